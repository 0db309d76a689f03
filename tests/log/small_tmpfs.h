// A small tmpfs for the tests of a full log file system: mounted in a
// private mount namespace of a child process, so that the parent's view and
// the rest of the machine never see it.
#pragma once
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace orva_test {

// Runs fn in a child whose mount namespace has a fresh tmpfs of `size` on
// dir (the parent's view is untouched). The result is fn's, 77 when the
// namespace or the mount is not permitted, or 128 + the signal that ended
// the child (SIGBUS, 135, was what a rotation through shared mappings did
// on a full file system).
template <class F>
int on_small_tmpfs(const std::string& dir, const std::string& size, F fn) {
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
            ::_exit(77);
        ::alarm(60);
        ::_exit(fn());
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

}  // namespace orva_test
