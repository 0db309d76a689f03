// Database benchmark: the record layers' steps of a deletion on a large
// project, each paired in the same round with two yardsticks that move bytes
// with plain 1 MiB reads and writes and do nothing else.
//
//   orva_db_bench [--nets N] [--jobs N] [--groups N] [--entries N]
//                 [--rounds N] [--cold] [--read] [--dir DIR] [--keep]
//
// Defaults: 20000 job nets of 10 jobs (267 MiB), 1000 groups of 20 entries
// (116 MiB), 7 rounds, a fresh sandbox root under DIR (default $TMPDIR or
// /tmp), removed at the end unless --keep.
//
// Steps:
//   group step    JOBSCH_dbfile_open mode 2, get_grp_records (every record
//                 read and checked, the group records alone kept), mark
//                 every group, set_grp_info through the held descriptor,
//                 close: what delete_group does to the group file under its
//                 lock;
//   job net step  what delete_net does to the job net file under its lock:
//                 JOBSCH_dbfile_open mode 2, a check pass (visit_net_heads,
//                 the checked bytes of every job net read and judged,
//                 nothing kept), then the mark-and-
//                 rewrite pass (rewrite_net_info2: each job net read again,
//                 marked, its name kept, written back behind the read
//                 position, the file cut), close; both passes copy the
//                 records out of one read-only view of the file, as
//                 delete_net does (--read: through the descriptor instead,
//                 as where the file cannot be mapped);
//   job net read  get_net_info of the whole job net file (jobs included).
// Yardsticks of each step, in 1 MiB blocks, writing behind the read position
// and cutting the file where the step cuts it:
//   copy of kept  reads what the step must read (the group file whole, since
//                 every entry is checked; the job net records only, as one
//                 contiguous run, since the jobs can be passed over) and writes
//                 the bytes the step keeps;
//   whole copy    reads every byte of the file and writes it back in place.
//
// Every figure comes from a fresh process (this program exec'd again with
// --child) on a freshly written file: the parent writes a new copy, fsyncs
// it, and with --cold also drops its pages (posix_fadvise DONTNEED) before
// each measurement. Without --cold the file's pages stay in the page cache,
// clean, as a file the daemons have just written. Within a round the three
// measurements of a step run in an order that rotates from round to round.
//
// Time is the wall time from the open (the lock taken) to the close; ratios
// are formed per round (step / yardstick of the same round). The job net
// step's time is shown split as well: the open with the check pass, and the
// rewrite pass with the cut and the close. Memory is
// measured in the child against its own start: the anonymous memory (heap
// and private mappings: Anonymous of /proc/self/smaps_rollup) at the step's
// high points (after the read and after the write, before the lists are
// released), and the
// resident set's high-water mark (VmHWM, reset at the start with clear_refs
// where the kernel allows it). A read-only mapping of a file counts in the
// resident set but not in the anonymous memory.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "command/deletion_rules.h"
#include "command/deletion_step.h"
#include "db/orva_grp_rec.h"
#include "db/orva_io.h"
#include "db/orva_tasn_rec.h"
#include "log/orva_hooks.h"
#include "orva_sandbox.h"
#include "platform/orva_file_view.h"

namespace {

constexpr std::size_t BLOCK = 1 << 20;
constexpr const char* PROJECT = "BENCH";
constexpr long TMPFS_MAGIC_NUMBER = 0x01021994;
constexpr double MIB = 1048576.0;
// Anonymous memory a deletion step may use above the program's start.
constexpr double STEP_MEMORY_TARGET_MIB = 4.0;

struct settings {
    long nets = 20000;
    long jobs = 10;
    long groups = 1000;
    long entries = 20;
    int rounds = 7;
    bool cold = false;
    bool keep = false;
    std::string dir;
};

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "orva_db_bench: %s\n", what.c_str());
    std::exit(2);
}

// ---------------------------------------------------------------------------
// Building the files (not measured).

struct out_file {
    int fd;
    std::vector<char> buf;
    explicit out_file(const std::string& path) {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) die("cannot create " + path);
        buf.reserve(BLOCK);
    }
    void put(const void* p, std::size_t n) {
        const char* c = static_cast<const char*>(p);
        buf.insert(buf.end(), c, c + n);
        if (buf.size() >= BLOCK) flush();
    }
    void flush() {
        std::size_t off = 0;
        while (off < buf.size()) {
            const ssize_t w = ::write(fd, buf.data() + off, buf.size() - off);
            if (w <= 0) die("write failed while building the files");
            off += static_cast<std::size_t>(w);
        }
        buf.clear();
    }
    ~out_file() {
        flush();
        ::fsync(fd);
        ::close(fd);
    }
};

void build_net_file(const std::string& path, const settings& s) {
    out_file out(path);
    tasn_rec* net = tasn_rec_new();
    tast_rec* job = tast_rec_new();
    if (net == nullptr || job == nullptr) die("no memory");
    for (long n = 0; n < s.nets; ++n) {
        std::snprintf(net->tasknet_name, sizeof net->tasknet_name, "N%07ld", n % 10000000);
        net->tasknet_number = static_cast<std::int32_t>(n + 1);
        net->task_num = static_cast<std::int32_t>(s.jobs);
        out.put(static_cast<const tasn_image*>(net), sizeof(tasn_image));
        for (long j = 0; j < s.jobs; ++j) {
            job->task_number = static_cast<std::int32_t>(j + 1);
            out.put(static_cast<const tast_image*>(job), sizeof(tast_image));
        }
    }
    tasn_rec_dispose(net);
    tast_rec_dispose(job);
}

void build_group_file(const std::string& path, const settings& s) {
    out_file out(path);
    grp_rec* g = grp_rec_new();
    grp_netinfo* e = grp_netinfo_new();
    if (g == nullptr || e == nullptr) die("no memory");
    for (long i = 0; i < s.groups; ++i) {
        std::snprintf(g->rec.grp_name, sizeof g->rec.grp_name, "G%06ld", i % 1000000);
        g->rec.grp_id = static_cast<std::int32_t>(i + 1);
        g->rec.grp_net_count = static_cast<std::int32_t>(s.entries);
        out.put(&g->rec, sizeof g->rec);
        for (long k = 0; k < s.entries; ++k) {
            std::snprintf(e->rec.net_name, sizeof e->rec.net_name, "N%07ld",
                          (i * s.entries + k) % 10000000);
            e->rec.net_number = static_cast<std::int32_t>(k + 1);
            out.put(&e->rec, sizeof e->rec);
        }
    }
    grp_rec_dispose(g);
    grp_netinfo_dispose(e);
}

long file_size(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// A new file (new inode) at `to` with the bytes of `from`, synced; with
// `cold` its pages are dropped from the page cache as well.
void fresh_copy(const std::string& from, const std::string& to, bool cold) {
    ::unlink(to.c_str());
    const int in = ::open(from.c_str(), O_RDONLY);
    if (in < 0) die("cannot open " + from);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (out < 0) die("cannot create " + to);
    std::vector<char> b(BLOCK);
    for (;;) {
        const ssize_t n = ::read(in, b.data(), b.size());
        if (n < 0) die("read failed while copying");
        if (n == 0) break;
        for (ssize_t off = 0; off < n;) {
            const ssize_t w = ::write(out, b.data() + off, static_cast<std::size_t>(n - off));
            if (w <= 0) die("write failed while copying");
            off += w;
        }
    }
    if (::fsync(out) != 0) die("fsync failed");
    if (cold) ::posix_fadvise(out, 0, 0, POSIX_FADV_DONTNEED);
    ::close(out);
    ::close(in);
}

// ---------------------------------------------------------------------------
// The measured child.

// Reads a small /proc file with one read call (counted, so that the
// benchmark's own calls are left out of the step's figures).
long own_reads = 0;
std::string read_proc(const char* path) {
    std::array<char, 8192> b{};
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) return {};
    const ssize_t n = ::read(fd, b.data(), b.size() - 1);
    ++own_reads;
    ::close(fd);
    return n > 0 ? std::string(b.data(), static_cast<std::size_t>(n)) : std::string{};
}

// The number after `key` in a /proc text, or -1.
long field(const std::string& text, const char* key) {
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return -1;
    return std::atol(text.c_str() + at + std::strlen(key));
}

struct memory_kb {
    long rss = -1;   // VmRSS
    long anon = -1;  // Anonymous of smaps_rollup, else RssAnon
    long hwm = -1;   // VmHWM
};

memory_kb memory_now() {
    memory_kb m;
    const std::string status = read_proc("/proc/self/status");
    m.rss = field(status, "VmRSS:");
    m.hwm = field(status, "VmHWM:");
    const std::string rollup = read_proc("/proc/self/smaps_rollup");
    m.anon = field(rollup, "\nAnonymous:");
    if (m.anon < 0) m.anon = field(status, "RssAnon:");
    return m;
}

void io_calls(long& reads, long& writes) {
    const std::string io = read_proc("/proc/self/io");
    reads = field(io, "syscr:");
    writes = field(io, "syscw:");
}

double seconds_of(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

struct result {
    int ok = 0;
    double wall = 0, user = 0, sys = 0;
    double check = 0;  // job net step: the check pass alone (wall, s)
    long minflt = 0, reads = 0, writes = 0;
    long anon_kb = 0;  // anonymous memory at the high points above the start
    long rss_kb = 0;   // resident high-water mark above the start
};

// What a measured function calls where its memory may be highest (after a
// list is read, after it is written); keeps the highest figures seen. The
// time it takes is left out of the step's time.
struct high_point {
    memory_kb at;
    std::chrono::steady_clock::duration spent{};
    // The job net step's check pass: from its start to its end, without the
    // time of the high points in it.
    std::chrono::steady_clock::duration check{};
    void operator()() {
        const auto t0 = std::chrono::steady_clock::now();
        const memory_kb now = memory_now();
        at.rss = std::max(at.rss, now.rss);
        at.anon = std::max(at.anon, now.anon);
        at.hwm = std::max(at.hwm, now.hwm);
        spent += std::chrono::steady_clock::now() - t0;
    }
};

// The yardstick: reads read_bytes from the start of the file in 1 MiB
// blocks and writes the first write_bytes of what it read back behind the
// read position; the file is cut at write_bytes when that is shorter.
bool plain_copy(const char* path, long read_bytes, long write_bytes, high_point& peak) {
    const int fd = ::open(path, O_RDWR);
    if (fd < 0) return false;
    std::vector<char> b(BLOCK);
    long in = 0, out = 0;
    bool ok = true;
    while (ok && in < read_bytes) {
        const ssize_t n = ::read(fd, b.data(), std::min<long>(read_bytes - in, BLOCK));
        if (n <= 0) {
            ok = false;
            break;
        }
        in += n;
        const long w = std::min<long>(n, write_bytes - out);
        if (w > 0) ok = ::pwrite(fd, b.data(), static_cast<std::size_t>(w), out) == w;
        out += std::max(w, 0L);
    }
    if (ok && out < write_bytes) ok = false;
    if (ok && write_bytes > 0 && write_bytes < file_size(path))
        ok = ::ftruncate(fd, write_bytes) == 0;
    peak();
    ::close(fd);
    return ok;
}

bool group_step(const char* db, const char* path, long expect_size, high_point& peak) {
    const int fd = JOBSCH_dbfile_open(path, nullptr, 2);
    if (fd < 0) return false;
    grp_rec* list = get_grp_records(db, PROJECT, fd);
    peak();
    bool ok = list != nullptr;
    for (grp_rec* g = list; g; g = g->next) mark_group_for_deletion(*g);
    ok = ok && set_grp_info(list, db, PROJECT, fd) == list;
    peak();
    grp_rec_dispose(list);
    JOBSCH_dbfile_close(fd);
    return ok && file_size(path) == expect_size;
}

bool net_step(const char* db, const char* path, long expect_size, high_point& peak) {
    const auto check_start = std::chrono::steady_clock::now();
    const auto spent_before = peak.spent;
    const int fd = JOBSCH_dbfile_open(path, nullptr, 2);
    if (fd < 0) return false;
    // Mapped after the lock, as check_nets maps it; the pages it shows are
    // the file's, in resident but not in anon.
    orva_file_view view;
    if (std::getenv("ORVA_BENCH_READ") == nullptr) view.map(fd);
    long nets = 0;
    bool deletable = true;
    const db_runs fields = net_check_fields(net_pass::no_groups, 0);
    const auto judge = [&](const tasn_rec& n) {
        ++nets;
        deletable =
            judge_net(n, net_pass::no_groups, 0, carry_options{0, 0}) == net_verdict::deletable;
        return deletable;
    };
    bool ok = visit_net_heads(db, PROJECT, fd, fields.end(), judge, &view, &fields);
    peak.check = std::chrono::steady_clock::now() - check_start - (peak.spent - spent_before);
    peak();
    ok = ok && deletable;
    std::vector<std::array<char, sizeof tasn_rec::tasknet_name + 1>> names(
        static_cast<std::size_t>(nets));
    long named = 0;
    ok = ok && rewrite_net_info2(
                   db, PROJECT, fd, nets,
                   [&](tasn_rec& n) {
                       mark_net_for_deletion(n);
                       std::memcpy(names[named].data(), n.tasknet_name, sizeof n.tasknet_name);
                       names[named].back() = '\0';
                       // With the reader's and the writer's blocks in use.
                       if (++named == nets) peak();
                   },
                   NET_MARK_BYTES, &view);
    peak();
    view.unmap();
    JOBSCH_dbfile_close(fd);
    return ok && named == nets && file_size(path) == expect_size;
}

bool net_read(const char* db, long expect_nets, high_point& peak) {
    tasn_rec* list = get_net_info(db, PROJECT, -1);
    long count = 0;
    for (tasn_rec* n = list; n; n = n->next) ++count;
    peak();
    tasn_rec_dispose(list);
    return count == expect_nets;
}

// --child STEP MEASURE DB PATH READ WRITE EXPECT: one measurement, printed
// as one line on standard output.
int child_main(int argc, char** argv) {
    if (argc != 9) return 2;
    const std::string step = argv[2], what = argv[3];
    const char* db = argv[4];
    const char* path = argv[5];
    const long read_bytes = std::atol(argv[6]);
    const long write_bytes = std::atol(argv[7]);
    const long expect = std::atol(argv[8]);

    // Reset the high-water mark to the present, so that VmHWM is the
    // step's own peak (refused on some kernels: the fresh process is small).
    if (const int fd = ::open("/proc/self/clear_refs", O_WRONLY); fd >= 0) {
        (void)!::write(fd, "5", 1);
        ::close(fd);
    }
    const memory_kb start = memory_now();
    high_point peak;
    long r0 = 0, w0 = 0, r1 = 0, w1 = 0;
    io_calls(r0, w0);
    const long own0 = own_reads;
    rusage u0{}, u1{};
    ::getrusage(RUSAGE_SELF, &u0);
    const auto t0 = std::chrono::steady_clock::now();
    bool ok = false;
    if (what != "step")
        ok = plain_copy(path, read_bytes, write_bytes, peak);
    else if (step == "group")
        ok = group_step(db, path, expect, peak);
    else if (step == "net")
        ok = net_step(db, path, expect, peak);
    else if (step == "read")
        ok = net_read(db, expect, peak);
    const auto t1 = std::chrono::steady_clock::now();
    ::getrusage(RUSAGE_SELF, &u1);
    io_calls(r1, w1);
    const long own1 = own_reads;
    const memory_kb end = memory_now();

    result r;
    r.ok = ok ? 1 : 0;
    r.wall = std::chrono::duration<double>(t1 - t0 - peak.spent).count();
    r.check = std::chrono::duration<double>(peak.check).count();
    r.user = seconds_of(u1.ru_utime) - seconds_of(u0.ru_utime);
    r.sys = seconds_of(u1.ru_stime) - seconds_of(u0.ru_stime);
    r.minflt = u1.ru_minflt - u0.ru_minflt;
    // A counter read counts the reads before it, not itself: the first
    // counter read is in the difference, the last is not, and the two stand
    // for each other in own1 - own0.
    r.reads = r1 - r0 - (own1 - own0);
    r.writes = w1 - w0;
    r.anon_kb = std::max(peak.at.anon, end.anon) - start.anon;
    r.rss_kb = std::max(end.hwm, peak.at.hwm) - start.rss;
    std::printf("RESULT %d %.9f %.6f %.6f %ld %ld %ld %ld %ld %.9f\n", r.ok, r.wall, r.user, r.sys,
                r.minflt, r.reads, r.writes, r.anon_kb, r.rss_kb, r.check);
    return ok ? 0 : 1;
}

// ---------------------------------------------------------------------------
// The parent: rounds, pairing and the tables.

result run_child(const std::vector<std::string>& args) {
    int p[2];
    if (::pipe(p) != 0) die("pipe");
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid < 0) die("fork");
    if (pid == 0) {
        ::dup2(p[1], STDOUT_FILENO);
        ::close(p[0]);
        ::close(p[1]);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    ::close(p[1]);
    std::string out;
    char b[512];
    for (ssize_t n; (n = ::read(p[0], b, sizeof b)) > 0;)
        out.append(b, static_cast<std::size_t>(n));
    ::close(p[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    result r;
    const std::size_t at = out.find("RESULT ");
    if (at == std::string::npos ||
        std::sscanf(out.c_str() + at, "RESULT %d %lf %lf %lf %ld %ld %ld %ld %ld %lf", &r.ok,
                    &r.wall, &r.user, &r.sys, &r.minflt, &r.reads, &r.writes, &r.anon_kb, &r.rss_kb,
                    &r.check) != 10)
        r.ok = 0;
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) r.ok = 0;
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
double minimum(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}
double maximum(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

enum { STEP, KEPT, WHOLE, MEASURES };
constexpr const char* MEASURE_NAMES[MEASURES] = {"step", "kept", "whole"};

struct step_plan {
    const char* id;     // --child name
    const char* title;  // table name
    std::string orig, path;
    long file_bytes;
    long kept_read, kept_write;  // the copy of kept bytes
    long whole_write;            // the whole copy writes this (0 for a read-only step)
    long expect;
    double time_target;  // step / copy of kept, median; 0: none
    bool memory_target;
    std::vector<result> runs[MEASURES];
};

std::string mib(long bytes) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f MiB", bytes / MIB);
    return b;
}

void print_tables(const char* condition, std::vector<step_plan>& plans, int rounds) {
    std::printf("\n== %s, %d round%s ==\n", condition, rounds, rounds == 1 ? "" : "s");
    std::printf("\ntime (s; the step's time is its lock hold: open to close)\n");
    std::printf("%-44s %9s %9s %8s %8s %9s %9s %8s\n", "", "min", "median", "user", "sys", "faults",
                "reads", "writes");
    for (step_plan& p : plans) {
        const std::string what[MEASURES] = {
            p.title, "  copy of kept (" + mib(p.kept_read) + " in, " + mib(p.kept_write) + " out)",
            "  whole copy (" + mib(p.file_bytes) + " in, " + mib(p.whole_write) + " out)"};
        for (int m = 0; m < MEASURES; ++m) {
            std::vector<double> wall, user, sys, flt, rd, wr;
            for (const result& r : p.runs[m]) {
                wall.push_back(r.wall);
                user.push_back(r.user);
                sys.push_back(r.sys);
                flt.push_back(static_cast<double>(r.minflt));
                rd.push_back(static_cast<double>(r.reads));
                wr.push_back(static_cast<double>(r.writes));
            }
            std::printf("%-44s %9.4f %9.4f %8.3f %8.3f %9.0f %9.0f %8.0f\n", what[m].c_str(),
                        minimum(wall), median(wall), median(user), median(sys), median(flt),
                        median(rd), median(wr));
            if (m == STEP && std::strcmp(p.id, "net") == 0) {
                // The two passes of the job net step apart: the check pass
                // (with the open) and what follows it.
                std::vector<double> check, rest;
                for (const result& r : p.runs[m]) {
                    check.push_back(r.check);
                    rest.push_back(r.wall - r.check);
                }
                std::printf("%-44s %9.4f %9.4f\n", "  of which open and check pass", minimum(check),
                            median(check));
                std::printf("%-44s %9.4f %9.4f\n", "  of which rewrite pass, cut and close",
                            minimum(rest), median(rest));
            }
        }
        for (int m = KEPT; m <= WHOLE; ++m) {
            std::vector<double> ratio;
            for (std::size_t i = 0; i < p.runs[STEP].size(); ++i)
                ratio.push_back(p.runs[STEP][i].wall / p.runs[m][i].wall);
            std::printf("%-44s %9.2f %9.2f",
                        m == KEPT ? "  step / copy of kept" : "  step / whole copy", minimum(ratio),
                        median(ratio));
            if (m == KEPT && p.time_target > 0)
                std::printf("   target <= %.2f (median): %s", p.time_target,
                            median(ratio) <= p.time_target ? "met" : "MISSED");
            std::printf("\n");
        }
    }
    std::printf("\npeak memory above the process's start (MiB, highest of the rounds)\n");
    std::printf("%-44s %9s %9s %9s %9s %9s  %s\n", "", "file", "anon", "anon/file", "resident",
                "res/file", "target");
    for (step_plan& p : plans) {
        const std::string what[MEASURES] = {p.title, "  copy of kept", "  whole copy"};
        for (int m = 0; m < MEASURES; ++m) {
            std::vector<double> anon, rss;
            for (const result& r : p.runs[m]) {
                anon.push_back(r.anon_kb / 1024.0);
                rss.push_back(r.rss_kb / 1024.0);
            }
            const double file = p.file_bytes / MIB;
            std::printf("%-44s %9.1f %9.1f %9.2f %9.1f %9.2f", what[m].c_str(), file, maximum(anon),
                        maximum(anon) / file, maximum(rss), maximum(rss) / file);
            if (m == STEP && p.memory_target)
                std::printf("  anon <= %.0f MiB: %s", STEP_MEMORY_TARGET_MIB,
                            maximum(anon) <= STEP_MEMORY_TARGET_MIB ? "met" : "MISSED");
            std::printf("\n");
        }
    }
}

void usage() {
    std::fprintf(stderr,
                 "usage: orva_db_bench [--nets N] [--jobs N] [--groups N] [--entries N]\n"
                 "                     [--rounds N] [--cold] [--read] [--dir DIR] [--keep]\n");
    std::exit(1);
}

long count_arg(const char* v, long low) {
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    if (end == v || *end != '\0' || n < low) usage();
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    orva_install_hooks();
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0) return child_main(argc, argv);

    settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--cold")
            s.cold = true;
        else if (a == "--read")
            ::setenv("ORVA_BENCH_READ", "1", 1);  // the children see it
        else if (a == "--keep")
            s.keep = true;
        else if (!has_value)
            usage();
        else if (a == "--nets")
            s.nets = count_arg(argv[++i], 1);
        else if (a == "--jobs")
            s.jobs = count_arg(argv[++i], 0);
        else if (a == "--groups")
            s.groups = count_arg(argv[++i], 1);
        else if (a == "--entries")
            s.entries = count_arg(argv[++i], 0);
        else if (a == "--rounds")
            s.rounds = static_cast<int>(count_arg(argv[++i], 1));
        else if (a == "--dir")
            s.dir = argv[++i];
        else
            usage();
    }
    if (s.dir.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        s.dir = tmp && *tmp ? tmp : "/tmp";
    }

    std::string root_tmpl = s.dir + "/orva_bench.XXXXXX";
    std::vector<char> root_buf(root_tmpl.begin(), root_tmpl.end());
    root_buf.push_back('\0');
    if (::mkdtemp(root_buf.data()) == nullptr) die("mkdtemp in " + s.dir);
    const std::string root = root_buf.data();
    if (std::string e = orva_sandbox::create(root, {}); !e.empty()) die(e);
    ::setenv("ORVA_SYSROOT", root.c_str(), 1);
    const std::string db = orva_sandbox::db_dir(root, 0);

    struct statfs fs {};
    const bool tmpfs = ::statfs(db.c_str(), &fs) == 0 && fs.f_type == TMPFS_MAGIC_NUMBER;

    std::string load = read_proc("/proc/loadavg");
    load = load.substr(0, load.find(' ', load.find(' ', load.find(' ') + 1) + 1));
    std::printf(
        "orva_db_bench: %ld job nets x %ld jobs, %ld groups x %ld entries, in %s (%s);"
        " load average %s\n",
        s.nets, s.jobs, s.groups, s.entries, root.c_str(), tmpfs ? "tmpfs" : "not tmpfs",
        load.c_str());
    const std::string net_orig = db + "/orig.dbx";
    const std::string grp_orig = db + "/orig.grp";
    build_net_file(net_orig, s);
    build_group_file(grp_orig, s);
    const long net_bytes = file_size(net_orig);
    const long grp_bytes = file_size(grp_orig);
    const long net_records = s.nets * static_cast<long>(sizeof(tasn_image));
    const long grp_records = s.groups * static_cast<long>(sizeof(grp_record));
    std::printf("job net file %s (job net records %s), group file %s (group records %s)\n",
                mib(net_bytes).c_str(), mib(net_records).c_str(), mib(grp_bytes).c_str(),
                mib(grp_records).c_str());
    std::printf("job net step: records %s\n", std::getenv("ORVA_BENCH_READ") != nullptr
                                                  ? "read through the descriptor (--read)"
                                                  : "copied from a read-only view of the file");

    const std::string net_path = db + "/" + PROJECT + ".dbx";
    const std::string grp_path = db + "/" + PROJECT + ".grp";
    const std::vector<step_plan> plans0 = {
        {"group",
         "group step",
         grp_orig,
         grp_path,
         grp_bytes,
         grp_bytes,
         grp_records,
         grp_bytes,
         grp_records,
         1.10,
         true,
         {}},
        {"net",
         "job net step",
         net_orig,
         net_path,
         net_bytes,
         net_records,
         net_records,
         net_bytes,
         net_records,
         1.50,
         true,
         {}},
        {"read",
         "job net read (whole file)",
         net_orig,
         net_path,
         net_bytes,
         net_bytes,
         0,
         net_bytes,
         s.nets,
         0,
         false,
         {}},
    };

    std::vector<bool> conditions = {false};
    if (s.cold) {
        if (tmpfs)
            std::printf("--cold: the files are on tmpfs, where they are their pages: warm only\n");
        else
            conditions.push_back(true);
    }
    bool failed = false;
    for (const bool cold : conditions) {
        std::vector<step_plan> plans = plans0;
        for (int round = 0; round < s.rounds && !failed; ++round) {
            for (step_plan& p : plans) {
                for (int k = 0; k < MEASURES; ++k) {
                    const int m = (k + round) % MEASURES;
                    fresh_copy(p.orig, p.path, cold);
                    long rd = 0, wr = 0;
                    if (m == KEPT) rd = p.kept_read, wr = p.kept_write;
                    if (m == WHOLE) rd = p.file_bytes, wr = p.whole_write;
                    const result r = run_child({argv[0], "--child", p.id, MEASURE_NAMES[m], db,
                                                p.path, std::to_string(rd), std::to_string(wr),
                                                std::to_string(p.expect)});
                    if (!r.ok) {
                        std::fprintf(stderr, "orva_db_bench: %s / %s failed in round %d\n", p.id,
                                     MEASURE_NAMES[m], round + 1);
                        failed = true;
                    }
                    p.runs[m].push_back(r);
                }
            }
        }
        if (failed) break;
        print_tables(
            cold    ? "cold: each file freshly written, synced and dropped from the page cache"
            : tmpfs ? "tmpfs: each file freshly written (its pages are the file)"
                    : "warm: each file freshly written and synced, its pages in the page cache",
            plans, s.rounds);
    }
    ::unlink(net_path.c_str());
    ::unlink(grp_path.c_str());

    if (!s.keep) {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        if (ec) std::fprintf(stderr, "could not remove %s\n", root.c_str());
    }
    return failed ? 1 : 0;
}
