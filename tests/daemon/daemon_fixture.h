// DaemonStandin: runs orva-daemon-standin for one subsystem of a test's
// sandbox for the lifetime of the object.
//
//     orva_test::Sandbox sb;
//     orva_test::DaemonStandin daemon(sb, {"--carry-net"});   // waits for READY
//     ... run the command, or GetTsct(sb.db_dir().c_str()) ...
//     // the destructor stops it and removes every IPC object it made
//
// The constructor returns once the stand-in has printed READY: the control
// table, both queues and <db>/temp exist and both daemons are forked (and,
// with --hold-lock, the locks are held). It throws std::runtime_error when
// the stand-in ends before that.
//
// Nothing is left behind, also when a test fails half way: the destructor
// sends SIGTERM (the stand-in then removes its segment, queues and temp),
// waits for it, and always runs "orva-daemon-standin --cleanup", which
// removes whatever <db>/temp still names (after --die-after, or a stand-in
// killed hard). And should the test process itself die, the stand-in gets
// SIGTERM from the kernel (PR_SET_PDEATHSIG) and cleans up on its own.
//
// Header only, so that every test program can include it.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include "orva_test_support.h"

namespace orva_test {

inline std::string daemon_standin_path() { return ORVA_STANDIN_DIR "/orva-daemon-standin"; }

class DaemonStandin {
public:
    // Starts the stand-in for subsystem `sys` of the sandbox with the extra
    // switches `args` (those of orva-daemon-standin --help, without --sys).
    DaemonStandin(const Sandbox& sandbox, std::vector<std::string> args = {}, int sys = 0)
        : root_(sandbox.root()), db_(sandbox.db_dir(sys)), sys_(sys) {
        std::vector<std::string> argv = {daemon_standin_path(), "--sys", std::to_string(sys)};
        argv.insert(argv.end(), args.begin(), args.end());
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            // Our end: if the test process dies, the stand-in is told to stop.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            ::setenv("ORVA_SYSROOT", root_.c_str(), 1);
            std::vector<char*> cargv;
            for (auto& a : argv) cargv.push_back(a.data());
            cargv.push_back(nullptr);
            ::execv(cargv[0], cargv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
        // READY comes within milliseconds; the bound only keeps a stand-in
        // that is stuck before it from hanging the test.
        std::string seen;
        char c;
        int waited_ms = 0;
        while (seen.find("READY\n") == std::string::npos && waited_ms < kLimitMs) {
            pollfd p = {out_, POLLIN, 0};
            int ready = ::poll(&p, 1, 100);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) {
                waited_ms += 100;
                continue;
            }
            ssize_t n = ::read(out_, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            seen.push_back(c);
        }
        if (seen.find("READY\n") == std::string::npos) {
            int status = wait_exit();
            cleanup();
            throw std::runtime_error("orva-daemon-standin did not start (status " +
                                     std::to_string(status) + ")");
        }
    }

    ~DaemonStandin() {
        try {
            stop();
            cleanup();
        } catch (...) {
        }
    }
    DaemonStandin(const DaemonStandin&) = delete;
    DaemonStandin& operator=(const DaemonStandin&) = delete;

    // The stand-in's (parent) process id; -1 once it has ended.
    pid_t pid() const { return pid_; }
    const std::string& db_dir() const { return db_; }

    // SIGTERM and wait: the stand-in removes its segment, queues and temp.
    // Returns its exit status (-1 when it was already gone or was killed).
    int stop() {
        if (pid_ < 0) return -1;
        ::kill(pid_, SIGTERM);
        return wait_exit();
    }

    // Waits until the stand-in ends on its own (e.g. --die-after). Returns its
    // exit status, or -1 when a signal ended it. A stand-in still running
    // after kLimitMs (one that never got the requests it was to die after) is
    // killed with SIGKILL and reported as -1, so the test fails instead of
    // hanging; cleanup() then removes what it left.
    int wait_exit() {
        if (pid_ < 0) return -1;
        int st = 0;
        bool ended = false;
        for (int waited_ms = 0; waited_ms < kLimitMs; waited_ms += 10) {
            pid_t w = ::waitpid(pid_, &st, WNOHANG);
            if (w == pid_) {
                ended = true;
                break;
            }
            if (w < 0 && errno != EINTR) break;
            struct timespec ts = {0, 10 * 1000 * 1000};
            ::nanosleep(&ts, nullptr);
        }
        if (!ended) {
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
            }
            st = 0;
            pid_ = -1;
            if (out_ >= 0) ::close(out_);
            out_ = -1;
            return -1;
        }
        pid_ = -1;
        if (out_ >= 0) ::close(out_);
        out_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }

    // Makes the job net daemon re-read the project files into prj_table (for
    // projects written after the start) and waits until it has done so.
    // False when the stand-in is gone or did not answer within a minute.
    bool rescan() {
        if (pid_ < 0) return false;
        std::string flag = db_ + "/orva-standin.rescan";
        int fd = ::open(flag.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return false;
        ::close(fd);
        ::kill(pid_, SIGHUP);
        // The daemon removes the flag file once the table is updated.
        for (int i = 0; i < 6000; ++i) {
            if (!exists(flag)) return true;
            struct timespec ts = {0, 10 * 1000 * 1000};
            ::nanosleep(&ts, nullptr);
        }
        return false;
    }

    // Removes what <db>/temp still names ("orva-daemon-standin --cleanup").
    void cleanup() {
        run({daemon_standin_path(), "--cleanup", "--sys", std::to_string(sys_)},
            {{"ORVA_SYSROOT", root_}});
    }

private:
    // Bound of every wait on the stand-in's process (a minute, as for the
    // files the daemons remove).
    static constexpr int kLimitMs = 60 * 1000;

    std::string root_;
    std::string db_;
    int sys_;
    pid_t pid_ = -1;
    int out_ = -1;
};

// Polls until path no longer exists (the daemons work asynchronously).
// False when it is still there after about a minute. The bound only keeps a
// broken daemon from hanging the test; it is not a measurement.
inline bool wait_until_gone(const std::string& path) {
    for (int i = 0; i < 6000; ++i) {
        if (!exists(path)) return true;
        struct timespec ts = {0, 10 * 1000 * 1000};
        ::nanosleep(&ts, nullptr);
    }
    return false;
}

}  // namespace orva_test
