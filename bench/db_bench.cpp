// Database benchmark: the record layers on a large project, each step beside
// the physical limit of moving the same bytes with plain 1 MiB reads and
// writes.
//
//   orva_db_bench [nets [jobs [groups [entries]]]]
//
// defaults 20000 job nets of 10 jobs (about 280 MB) and 1000 groups of 20
// entries (about 121 MB). A fresh sandbox root is made under $TMPDIR (or
// /tmp) and removed at the end (kept when ORVA_KEEP_SANDBOX is set).
//
// Steps, each on a fresh copy of the file (the copy is synced, then the
// measured child is forked, so every step starts with the file clean in the
// page cache and its peak memory is its own):
//   1. the job net deletion path: JOBSCH_dbfile_open mode 2, get_net_info2,
//      mark every job net, set_net_info through the held descriptor, close;
//   2. the group deletion path: the same with get_grp_info / set_grp_info;
//   3. get_net_info of the whole job net file.
// The limit of a step reads the bytes the step reads and writes the bytes it
// writes (then cuts the file like the step does), in 1 MiB blocks.
//
// A second reference, "keeping the records", does the same but copies every
// record into a heap block of its in-memory size, as a reader that returns a
// list must (see keeping_loop).
//
// Printed: time of the step and of its limit, their ratio (target 1.5), and
// the peak resident memory of the child above what it started with (target
// for get_net_info: 1.2 x the file size); then, for the step and its two
// references, the user and system time, the minor page faults (getrusage)
// and the read and write system calls (/proc/self/io) of the measured part.
// Each measurement is the best of ORVA_BENCH_REPEAT runs (default 3), each
// on its own fresh copy. Run manually; not a test.
//
// The readers keep one heap block per record, so most of their time is the
// first touch of fresh memory (the faults column); run with
// GLIBC_TUNABLES=glibc.malloc.hugetlb=1 to see the same steps with the heap
// on transparent huge pages.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "db/orva_grp_rec.h"
#include "db/orva_io.h"
#include "db/orva_tasn_rec.h"
#include "orva_sandbox.h"

namespace {

constexpr std::size_t BLOCK = 1 << 20;
constexpr const char* PROJECT = "BENCH";

struct settings {
    long nets = 20000;
    long jobs = 10;
    long groups = 1000;
    long entries = 20;
};

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "orva_db_bench: %s\n", what.c_str());
    std::exit(2);
}

// VmHWM / VmRSS of this process in kB.
long status_kb(const char* key) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return -1;
    char line[256];
    long v = -1;
    const std::size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0) v = std::atol(line + n);
    std::fclose(f);
    return v;
}

// Buffered writer for building the files (not measured).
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

void copy_file_synced(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY);
    if (in < 0) die("cannot open " + from);
    {
        out_file out(to);
        std::vector<char> b(BLOCK);
        for (;;) {
            const ssize_t n = ::read(in, b.data(), b.size());
            if (n < 0) die("read failed while copying");
            if (n == 0) break;
            out.put(b.data(), static_cast<std::size_t>(n));
        }
    }
    ::close(in);
}

long file_size(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// syscr / syscw of this process (/proc/self/io).
void io_calls(long& reads, long& writes) {
    reads = writes = -1;
    FILE* f = std::fopen("/proc/self/io", "r");
    if (f == nullptr) return;
    char line[128];
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "syscr:", 6) == 0) reads = std::atol(line + 6);
        if (std::strncmp(line, "syscw:", 6) == 0) writes = std::atol(line + 6);
    }
    std::fclose(f);
}

double seconds_of(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

struct measured {
    double seconds = -1;
    long peak_kb = -1;   // VmHWM at the end of the step
    long start_kb = -1;  // VmRSS when the child started
    double user = 0, sys = 0;
    long minflt = 0;
    long reads = 0, writes = 0;  // read / write system calls
    int ok = 0;
};

int repeat_count() {
    const char* r = std::getenv("ORVA_BENCH_REPEAT");
    const int n = r != nullptr ? std::atoi(r) : 3;
    return n > 0 ? n : 1;
}

// Runs fn in a forked child: its own time, peak memory, faults and calls.
measured in_child_once(const std::function<bool()>& fn) {
    int p[2];
    if (::pipe(p) != 0) die("pipe");
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid < 0) die("fork");
    if (pid == 0) {
        ::close(p[0]);
        measured m;
        m.start_kb = status_kb("VmRSS:");
        long r0 = 0, w0 = 0, r1 = 0, w1 = 0;
        io_calls(r0, w0);
        rusage u0 {}, u1 {};
        ::getrusage(RUSAGE_SELF, &u0);
        const auto t0 = std::chrono::steady_clock::now();
        m.ok = fn() ? 1 : 0;
        const auto t1 = std::chrono::steady_clock::now();
        ::getrusage(RUSAGE_SELF, &u1);
        io_calls(r1, w1);
        m.seconds = std::chrono::duration<double>(t1 - t0).count();
        m.peak_kb = status_kb("VmHWM:");
        m.user = seconds_of(u1.ru_utime) - seconds_of(u0.ru_utime);
        m.sys = seconds_of(u1.ru_stime) - seconds_of(u0.ru_stime);
        m.minflt = u1.ru_minflt - u0.ru_minflt;
        m.reads = r1 - r0;
        m.writes = w1 - w0;
        if (::write(p[1], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) _exit(3);
        _exit(0);
    }
    ::close(p[1]);
    measured m;
    if (::read(p[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) m = measured{};
    ::close(p[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    return m;
}

// The best of repeat_count() runs, each after prepare() (a fresh copy of the
// file the run changes).
measured in_child(const std::function<void()>& prepare, const std::function<bool()>& fn) {
    measured best;
    for (int i = 0, n = repeat_count(); i < n; ++i) {
        prepare();
        const measured m = in_child_once(fn);
        if (!m.ok) return m;
        if (best.seconds < 0 || m.seconds < best.seconds) best = m;
    }
    return best;
}

// The physical limit: read `read_bytes` from the start of path and write
// `write_bytes` back over its start, 1 MiB at a time, then cut the file
// there, as the rewrite in place does.
bool plain_loop(const std::string& path, long read_bytes, long write_bytes) {
    const int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) return false;
    std::vector<char> b(BLOCK);
    for (long left = read_bytes; left > 0;) {
        const ssize_t n = ::read(fd, b.data(), std::min<long>(left, BLOCK));
        if (n <= 0) break;
        left -= n;
    }
    bool ok = ::lseek(fd, 0, SEEK_SET) == 0;
    for (long left = write_bytes; ok && left > 0;) {
        const ssize_t n = ::write(fd, b.data(), std::min<long>(left, BLOCK));
        ok = n > 0;
        left -= n;
    }
    if (write_bytes > 0 && ok) ok = ::ftruncate(fd, write_bytes) == 0;
    ::close(fd);
    return ok;
}

// The limit of a reader that keeps what it reads: the same loop, but every
// record of `record` bytes is copied into a new heap block of `node` bytes
// (the size of its in-memory form), all released at the end. The difference
// to plain_loop is the cost of materialising the list: fresh pages faulted
// in and cleared by the kernel, and the allocator.
bool keeping_loop(const std::string& path, long read_bytes, long record, long node,
                  long write_bytes) {
    const int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) return false;
    std::vector<void*> kept;
    kept.reserve(static_cast<std::size_t>(read_bytes / record + 1));
    std::vector<char> b(BLOCK - BLOCK % record);
    for (long left = read_bytes; left > 0;) {
        const ssize_t n = ::read(fd, b.data(), std::min<long>(left, b.size()));
        if (n <= 0) break;
        for (long off = 0; off + record <= n; off += record) {
            void* p = std::malloc(static_cast<std::size_t>(node));
            if (p == nullptr) break;
            std::memcpy(p, b.data() + off, static_cast<std::size_t>(record));
            kept.push_back(p);
        }
        left -= n;
    }
    bool ok = ::lseek(fd, 0, SEEK_SET) == 0;
    for (long left = write_bytes; ok && left > 0;) {
        const ssize_t n = ::write(fd, b.data(), std::min<long>(left, b.size()));
        ok = n > 0;
        left -= n;
    }
    if (write_bytes > 0 && ok) ok = ::ftruncate(fd, write_bytes) == 0;
    ::close(fd);
    for (void* p : kept) std::free(p);
    return ok;
}

void report(const char* step, const measured& m, const measured& limit, const measured& keeping,
            long file_bytes, double memory_target) {
    const double ratio = limit.seconds > 0 ? m.seconds / limit.seconds : 0;
    const double mem_mb = (m.peak_kb - m.start_kb) / 1024.0;
    const double file_mb = file_bytes / 1048576.0;
    std::printf("%-34s %8.3f s  limit %8.3f s  ratio %5.2f (target 1.50) %s\n", step, m.seconds,
                limit.seconds, ratio, !m.ok ? "FAILED" : ratio <= 1.5 ? "ok" : "MISSED");
    std::printf("%-34s keeping the records %8.3f s: ratio %5.2f\n", "", keeping.seconds,
                keeping.seconds > 0 ? m.seconds / keeping.seconds : 0);
    std::printf("%-34s peak +%.1f MB (file %.1f MB, %.2f x)", "", mem_mb, file_mb,
                file_mb > 0 ? mem_mb / file_mb : 0);
    if (memory_target > 0)
        std::printf(" target %.2f x %s", memory_target,
                    mem_mb <= memory_target * file_mb ? "ok" : "MISSED");
    std::printf("\n");
    const struct {
        const char* name;
        const measured* m;
    } rows[] = {{"step", &m}, {"limit", &limit}, {"keeping", &keeping}};
    for (const auto& r : rows)
        std::printf("%-34s %-8s user %6.3f s  sys %6.3f s  faults %7ld  reads %7ld  writes %7ld\n",
                    "", r.name, r.m->user, r.m->sys, r.m->minflt, r.m->reads, r.m->writes);
}

}  // namespace

int main(int argc, char** argv) {
    settings s;
    long* fields[] = {&s.nets, &s.jobs, &s.groups, &s.entries};
    for (int i = 1; i < argc && i <= 4; ++i) {
        *fields[i - 1] = std::atol(argv[i]);
        if (*fields[i - 1] < 0) die("counts must not be negative");
    }

    const char* tmp = std::getenv("TMPDIR");
    std::string root_tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/orva_bench.XXXXXX";
    std::vector<char> root_buf(root_tmpl.begin(), root_tmpl.end());
    root_buf.push_back('\0');
    if (::mkdtemp(root_buf.data()) == nullptr) die("mkdtemp");
    const std::string root = root_buf.data();
    if (std::string e = orva_sandbox::create(root, {}); !e.empty()) die(e);
    ::setenv("ORVA_SYSROOT", root.c_str(), 1);
    const std::string db = orva_sandbox::db_dir(root, 0);
    const std::string net_path = db + "/" + PROJECT + ".dbx";
    const std::string grp_path = db + "/" + PROJECT + ".grp";
    const std::string net_orig = db + "/orig.dbx";
    const std::string grp_orig = db + "/orig.grp";
    const std::string scratch = db + "/limit.bin";

    std::printf("building %ld job nets x %ld jobs, %ld groups x %ld entries in %s\n", s.nets,
                s.jobs, s.groups, s.entries, root.c_str());
    build_net_file(net_orig, s);
    build_group_file(grp_orig, s);
    const long net_bytes = file_size(net_orig);
    const long grp_bytes = file_size(grp_orig);
    const long net_records = s.nets * static_cast<long>(sizeof(tasn_image));
    const long grp_records = s.groups * static_cast<long>(sizeof(grp_record));
    std::printf("job net file %.1f MB, group file %.1f MB\n\n", net_bytes / 1048576.0,
                grp_bytes / 1048576.0);

    // 1. Job net deletion path: reads the job net records (jobs skipped),
    //    writes them back without jobs.
    const auto fresh_scratch = [&] { copy_file_synced(net_orig, scratch); };
    const auto fresh_net = [&] { copy_file_synced(net_orig, net_path); };
    const measured net_limit =
        in_child(fresh_scratch, [&] { return plain_loop(scratch, net_records, net_records); });
    const measured net_keep = in_child(fresh_scratch, [&] {
        return keeping_loop(scratch, net_records, sizeof(tasn_image), sizeof(tasn_rec), net_records);
    });
    const measured net_step = in_child(fresh_net, [&] {
        const int fd = JOBSCH_dbfile_open(net_path.c_str(), nullptr, 2);
        if (fd < 0) return false;
        tasn_rec* list = get_net_info2(db.c_str(), PROJECT, fd);
        bool ok = list != nullptr;
        for (tasn_rec* n = list; n; n = n->next) {
            tast_rec_dispose(n->task);
            n->task = nullptr;
            n->task_num = 0;
            n->tasknet_op.clear_all();
            n->save_flag.assign(save_flag_bits::net_control | save_flag_bits::net_delete);
        }
        ok = ok && set_net_info(list, db.c_str(), PROJECT, fd) == list;
        JOBSCH_dbfile_close(fd);
        tasn_rec_dispose(list);
        return ok && file_size(net_path) == net_records;
    });
    report("get_net_info2 + mark + set_net_info", net_step, net_limit, net_keep, net_bytes, 0);

    // 2. Group deletion path: reads the whole group file, writes the group
    //    records back without entries.
    const auto fresh_grp_scratch = [&] { copy_file_synced(grp_orig, scratch); };
    const measured grp_limit =
        in_child(fresh_grp_scratch, [&] { return plain_loop(scratch, grp_bytes, grp_records); });
    // Entries dominate the group file: keep it as entry-sized nodes.
    const measured grp_keep = in_child(fresh_grp_scratch, [&] {
        return keeping_loop(scratch, grp_bytes, sizeof(grp_net_record), sizeof(grp_netinfo),
                            grp_records);
    });
    const measured grp_step = in_child([&] { copy_file_synced(grp_orig, grp_path); }, [&] {
        const int fd = JOBSCH_dbfile_open(grp_path.c_str(), nullptr, 2);
        if (fd < 0) return false;
        grp_rec* list = get_grp_info(db.c_str(), PROJECT, fd);
        bool ok = list != nullptr;
        for (grp_rec* g = list; g; g = g->next) {
            grp_netinfo_dispose(g->netinfo);
            g->netinfo = nullptr;
            g->rec.grp_net_count = 0;
            g->rec.oper_flag = 0;
            g->rec.save_mode = GRP_SAVE_OPERATION | GRP_SAVE_DELETE;
        }
        ok = ok && set_grp_info(list, db.c_str(), PROJECT, fd) == list;
        JOBSCH_dbfile_close(fd);
        grp_rec_dispose(list);
        return ok && file_size(grp_path) == grp_records;
    });
    report("get_grp_info + mark + set_grp_info", grp_step, grp_limit, grp_keep, grp_bytes, 0);

    // 3. The whole job net file with its jobs.
    // Nothing is written here: one copy serves every run.
    copy_file_synced(net_orig, scratch);
    copy_file_synced(net_orig, net_path);
    const auto nothing = [] {};
    const measured all_limit = in_child(nothing, [&] { return plain_loop(scratch, net_bytes, 0); });
    // Jobs dominate the job net file: keep it as job-sized nodes.
    const measured all_keep = in_child(nothing, [&] {
        return keeping_loop(scratch, net_bytes, sizeof(tast_image), sizeof(tast_rec), 0);
    });
    const measured all_step = in_child(nothing, [&] {
        tasn_rec* list = get_net_info(db.c_str(), PROJECT, -1);
        long count = 0;
        for (tasn_rec* n = list; n; n = n->next) ++count;
        tasn_rec_dispose(list);
        return count == s.nets;
    });
    report("get_net_info (whole file)", all_step, all_limit, all_keep, net_bytes, 1.2);

    if (std::getenv("ORVA_KEEP_SANDBOX") == nullptr) {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        if (ec) std::fprintf(stderr, "could not remove %s\n", root.c_str());
    }
    return 0;
}
