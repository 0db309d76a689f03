// Runs a piece of a test in a forked child that SIGALRM ends after a few
// seconds, so that a read which would block for ever (a FIFO in place of a
// settings file) or spin (a link to /dev/zero) shows up as a failed result
// instead of a test that hangs until CTest's time-out.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

namespace orva_test {

// fn returns a small number; the result is that number, or 128 + the signal
// that ended the child (SIGALRM: it did not finish in `seconds`).
template <class F>
int in_bounded_child(F fn, unsigned seconds = 10) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::alarm(seconds);
        const int rc = fn();
        ::_exit(rc & 0x7f);
    }
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0) {
    }
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

}  // namespace orva_test
