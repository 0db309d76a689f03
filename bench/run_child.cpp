// Runs a program as its child and reports the child's own resource use, so
// that neither a tracer nor the shell around it is counted:
//
//   run_child PROGRAM ARGS...
//
// prints on standard error, after the child has ended,
//
//   BENCH wall_s user_s sys_s status maxrss_kB anon_peak_kB
//
// user and system time and the peak resident set (ru_maxrss) come from
// wait4; the peak of the child's anonymous memory (RssAnon) is sampled from
// /proc/<pid>/status about every millisecond by a second thread, which waits
// with poll() so that it adds no sleep calls to what a tracer of sleeps
// counts. status is the exit status, or -1 when the child did not exit.
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

long rss_anon_kb(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) return -1;
    char line[256];
    long v = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "RssAnon:", 8) == 0) v = std::atol(line + 8);
    std::fclose(f);
    return v;
}

double seconds_of(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: run_child PROGRAM ARGS...\n");
        return 2;
    }
    timespec t0{}, t1{};
    clock_gettime(CLOCK_MONOTONIC, &t0);
    const pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        execv(argv[1], argv + 1);
        _exit(127);
    }
    std::atomic<bool> done{false};
    std::atomic<long> anon_peak{0};
    std::thread sampler([&] {
        while (!done.load()) {
            const long v = rss_anon_kb(pid);
            if (v > anon_peak.load()) anon_peak.store(v);
            poll(nullptr, 0, 1);
        }
    });
    int st = 0;
    rusage ru{};
    const pid_t got = wait4(pid, &st, 0, &ru);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    done.store(true);
    sampler.join();
    if (got != pid) return 2;
    const double wall = (t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) / 1e9;
    std::fprintf(stderr, "BENCH %.6f %.6f %.6f %d %ld %ld\n", wall, seconds_of(ru.ru_utime),
                 seconds_of(ru.ru_stime), WIFEXITED(st) ? WEXITSTATUS(st) : -1, ru.ru_maxrss,
                 anon_peak.load());
    return 0;
}
