// Faults in the deletion's rewrite of the group file and of the job net file:
// the read-mark-write cycle under the lock, with each write, cut and space
// reservation of the rewrite made to fail once, or from the N-th call on,
// with EIO, ENOSPC or EINTR. Small files and files of several write blocks.
//
// What must hold after each: an interrupted call changes nothing in the
// outcome; any other single failure leaves the file as it was, or (a failed
// final cut) completely rewritten; a device that refuses every write from
// some point on leaves a file that ends after a whole group or job net and is
// still readable. Never a file cut inside a record, never stale bytes after
// the records.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/orva_block_io.h"
#include "db/orva_grp_rec.h"
#include "db/orva_io.h"
#include "db/orva_tasn_rec.h"
#include "fixture_bytes.h"
#include "orva_test_support.h"
#include "platform/posix/orva_sys.h"
#include "util/cmd_status.h"

namespace {

// ---- the fault: one kind of call on one file --------------------------------

enum class call_kind { write, ftruncate, fallocate };
const char* name_of(call_kind k) {
    switch (k) {
        case call_kind::write: return "write";
        case call_kind::ftruncate: return "ftruncate";
        case call_kind::fallocate: return "fallocate";
    }
    return "";
}

struct fault_state {
    ino_t file = 0;
    call_kind kind = call_kind::write;
    int at = 0;         // the call (1 = first) that fails; 0 none
    bool from = false;  // and every later one
    int err = 0;
    int calls[3] = {0, 0, 0};
} fault;

bool on_fault_file(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_ino == fault.file;
}

// Counts the call and tells whether it is the one to fail.
bool fails_now(call_kind k, int fd) {
    if (!on_fault_file(fd)) return false;
    const int n = ++fault.calls[static_cast<int>(k)];
    if (fault.kind != k || fault.at == 0) return false;
    if (n == fault.at || (fault.from && n > fault.at)) {
        errno = fault.err;
        return true;
    }
    return false;
}

ssize_t faulty_write(int fd, const void* b, size_t n) {
    return fails_now(call_kind::write, fd) ? -1 : ::write(fd, b, n);
}
int faulty_ftruncate(int fd, off_t len) {
    return fails_now(call_kind::ftruncate, fd) ? -1 : ::ftruncate(fd, len);
}
int faulty_fallocate(int fd, int mode, off_t off, off_t len) {
    return fails_now(call_kind::fallocate, fd) ? -1 : ::fallocate(fd, mode, off, len);
}

void arm(ino_t file, call_kind kind, int at, bool from, int err) {
    fault = {};
    fault.file = file;
    fault.kind = kind;
    fault.at = at;
    fault.from = from;
    fault.err = err;
    orva_sys.write = faulty_write;
    orva_sys.ftruncate = faulty_ftruncate;
    orva_sys.fallocate = faulty_fallocate;
}

// ---- the files --------------------------------------------------------------

std::string group_file(int groups, int entries) {
    std::string s;
    for (int g = 1; g <= groups; ++g) {
        auto rec = fixture::grp_record("G" + std::to_string(g), g, entries);
        rec.u8(fixture::grp_off::oper_flag, 0x10).u8(fixture::grp_off::save_mode, 0x02);
        s += rec.str();
        for (int e = 1; e <= entries; ++e)
            s += fixture::grp_net_entry("N" + std::to_string(e), e).str();
    }
    return s;
}

std::string net_file(int nets, int jobs) {
    std::string s;
    for (int n = 1; n <= nets; ++n) {
        s += fixture::net_record("NET" + std::to_string(n), n, jobs).str();
        for (int j = 1; j <= jobs; ++j) s += fixture::job_record(j).str();
    }
    return s;
}

// One file of a deletion: its old bytes, the read-mark-write cycle of the
// deletion command on it, and the reader that must still take what is left.
struct subject {
    const char* what;
    const char* suffix;
    std::string old_image;
    std::size_t unit;  // size of one marked record
    std::function<bool(const std::string& db, int fd)> rewrite;
    std::function<long(const std::string& db)> readable_count;  // -1 unreadable
};

bool rewrite_groups(const std::string& db, int fd) {
    grp_rec* list = get_grp_info(db.c_str(), "P1", fd);
    if (list == nullptr) return false;
    for (grp_rec* g = list; g != nullptr; g = g->next) {
        grp_netinfo_dispose(g->netinfo);
        g->netinfo = nullptr;
        g->rec.grp_net_count = 0;
        g->rec.oper_flag = 0;
        g->rec.save_mode = GRP_SAVE_OPERATION | GRP_SAVE_DELETE;
    }
    const bool ok = set_grp_info(list, db.c_str(), "P1", fd) == list;
    grp_rec_dispose(list);
    return ok;
}

long count_groups(const std::string& db) {
    grp_rec* list = get_grp_info(db.c_str(), "P1", -1);
    if (list == nullptr) return -1;
    long n = 0;
    for (const grp_rec* g = list; g != nullptr; g = g->next) ++n;
    grp_rec_dispose(list);
    return n;
}

bool rewrite_nets(const std::string& db, int fd) {
    tasn_rec* list = get_net_info2(db.c_str(), "P1", fd);
    if (list == nullptr) return false;
    for (tasn_rec* n = list; n != nullptr; n = n->next) {
        tast_rec_dispose(n->task);
        n->task = nullptr;
        n->task_num = 0;
        n->tasknet_op.clear_all();
        n->save_flag.clear_all();
        n->save_flag.set(save_flag_bits::net_control);
        n->save_flag.set(save_flag_bits::net_delete);
    }
    const bool ok = set_net_info(list, db.c_str(), "P1", fd) == list;
    tasn_rec_dispose(list);
    return ok;
}

// The same marks the way the deletion command now puts them: a pass that
// counts the job nets, then the one-pass rewrite behind the read position.
bool rewrite_nets_one_pass(const std::string& db, int fd) {
    long nets = 0;
    if (!visit_net_info2(db.c_str(), "P1", fd, [&](const tasn_rec&) { return ++nets > 0; }))
        return false;
    return rewrite_net_info2(db.c_str(), "P1", fd, nets, [](tasn_rec& n) {
        n.task_num = 0;
        n.tasknet_op.clear_all();
        n.save_flag.clear_all();
        n.save_flag.set(save_flag_bits::net_control);
        n.save_flag.set(save_flag_bits::net_delete);
    });
}

long count_nets(const std::string& db) {
    tasn_rec* list = get_net_info2(db.c_str(), "P1", -1);
    if (list == nullptr) return -1;
    long n = 0;
    for (const tasn_rec* r = list; r != nullptr; r = r->next) ++n;
    tasn_rec_dispose(list);
    return n;
}

std::vector<subject> subjects() {
    return {
        // 20,400 bytes: the whole rewrite is one write call.
        {"small group file", ".grp", group_file(1, 3) + fixture::grp_record("G2", 2, 0).str(), 1200,
         rewrite_groups, count_groups},
        // 1100 marked groups are 1,320,000 bytes: two write blocks.
        {"group file of several blocks", ".grp", group_file(1100, 1), 1200, rewrite_groups,
         count_groups},
        // Groups without entries, 2,400,000 bytes before and after: three
        // write blocks, more than the writer keeps a copy of.
        {"group file of three blocks", ".grp", group_file(2000, 0), 1200, rewrite_groups,
         count_groups},
        {"small job net file", ".dbx", net_file(3, 2), 4000, rewrite_nets, count_nets},
        // 300 marked job nets are 1,200,000 bytes: two write blocks.
        {"job net file of several blocks", ".dbx", net_file(300, 2), 4000, rewrite_nets,
         count_nets},
        {"small job net file, one pass", ".dbx", net_file(3, 2), 4000, rewrite_nets_one_pass,
         count_nets},
        {"job net file of several blocks, one pass", ".dbx", net_file(300, 2), 4000,
         rewrite_nets_one_pass, count_nets},
    };
}

class RewriteFaults : public ::testing::Test {
protected:
    orva_test::Sandbox sb;
    std::string db;

    void SetUp() override {
        sb.use();
        db = sb.db_dir(0);
        cmd_error_init();
    }
    void TearDown() override { orva_sys_reset(); }

    std::string path_of(const subject& s) const { return db + "/P1" + s.suffix; }
    std::string dumps() const {
        const std::string f = sb.common_dir() + "/log/errdump.log";
        return orva_test::exists(f) ? orva_test::read_file(f) : std::string();
    }

    // The deletion's cycle on the subject's file, with the fault armed after
    // the open (the open is not under test). Returns the writer's result.
    bool run(const subject& s, call_kind kind, int at, bool from, int err) {
        const std::string p = path_of(s);
        orva_test::write_file(p, s.old_image);
        const int fd = JOBSCH_dbfile_open(p.c_str(), nullptr, 2);
        EXPECT_GE(fd, 0);
        struct stat st {};
        ::stat(p.c_str(), &st);
        arm(st.st_ino, kind, at, from, err);
        const bool ok = s.rewrite(db, fd);
        orva_sys_reset();
        JOBSCH_dbfile_close(fd);
        return ok;
    }
};

TEST_F(RewriteFaults, EveryCallFailingOnceOrFromThenOn) {
    const call_kind kinds[] = {call_kind::write, call_kind::ftruncate, call_kind::fallocate};
    for (const subject& s : subjects()) {
        SCOPED_TRACE(s.what);
        // A clean run: the bytes to expect and how many calls of each kind
        // the rewrite makes.
        ASSERT_TRUE(run(s, call_kind::write, 0, false, 0));
        const std::string clean = orva_test::read_file(path_of(s));
        const int counted[3] = {fault.calls[0], fault.calls[1], fault.calls[2]};
        const long records = static_cast<long>(clean.size() / s.unit);
        ASSERT_EQ(clean.size() % s.unit, 0u);
        ASSERT_GT(counted[0], 0);
        ASSERT_GT(counted[1], 0);
        ASSERT_EQ(counted[2], 1);

        for (call_kind k : kinds) {
            for (int at = 1; at <= counted[static_cast<int>(k)]; ++at) {
                for (int err : {EINTR, EIO, ENOSPC}) {
                    for (bool from : {false, true}) {
                        if (err == EINTR && from) continue;  // retried for ever, as it must be
                        SCOPED_TRACE(std::string(name_of(k)) + " #" + std::to_string(at) +
                                     (from ? " on" : " once") + ", " + std::strerror(err));
                        cmd_error_init();
                        const bool ok = run(s, k, at, from, err);
                        const std::string after = orva_test::read_file(path_of(s));
                        if (err == EINTR) {
                            EXPECT_TRUE(ok);
                            EXPECT_TRUE(after == clean);
                            continue;
                        }
                        EXPECT_FALSE(ok);
                        EXPECT_NE(dumps().find("file_name=" + path_of(s) +
                                               ", size=" + std::to_string(after.size()) + "\n"),
                                  std::string::npos)
                            << "the run says how the file was left";
                        if (k == call_kind::ftruncate && !from) {
                            // The final cut is made once more.
                            EXPECT_EQ(cmd_error_get(), CES_FTRUNCATE);
                            EXPECT_TRUE(after == clean) << after.size();
                        } else if (k == call_kind::ftruncate && clean.size() > DB_BLOCK_SIZE) {
                            // No cut at all and more written than the copy of
                            // the old bytes holds: every record is there; a
                            // file that had to shrink keeps stale bytes after
                            // them, and the dump says so.
                            EXPECT_TRUE(after.substr(0, clean.size()) == clean);
                            if (after.size() != clean.size()) {
                                EXPECT_NE(dumps().find("could be neither put back nor cut"),
                                          std::string::npos);
                            }
                        } else if (k != call_kind::write || at == 1 || (!from && at == 2)) {
                            // Reserved, not one byte reached the file, or no
                            // more than the first block and put back.
                            EXPECT_TRUE(after == s.old_image) << after.size();
                        } else {
                            // More written than the copy of the old bytes
                            // holds, or every later write refused: the file
                            // ends after a whole record.
                            EXPECT_EQ(after.size() % s.unit, 0u);
                            EXPECT_GT(after.size(), 0u);
                            EXPECT_LT(after.size(), clean.size());
                            EXPECT_TRUE(after == clean.substr(0, after.size()));
                            const long n = s.readable_count(db);
                            EXPECT_EQ(n, static_cast<long>(after.size() / s.unit));
                            EXPECT_LT(n, records);
                        }
                    }
                }
            }
        }
    }
}

// ---- a real file system without the space ---------------------------------

// Writes image as a sparse file: only the 4 KiB pages that hold a byte other
// than zero are written, the others stay holes.
bool write_sparse(const std::string& path, const std::string& image) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t off = 0; ok && off < image.size(); off += 4096) {
        const std::size_t n = std::min<std::size_t>(4096, image.size() - off);
        if (image.find_first_not_of('\0', off) >= off + n) continue;
        ok =
            ::pwrite(fd, image.data() + off, n, static_cast<off_t>(off)) == static_cast<ssize_t>(n);
    }
    ok = ok && ::ftruncate(fd, static_cast<off_t>(image.size())) == 0;
    ::close(fd);
    return ok;
}

// Fills the file system of dir until not one more page fits.
bool fill_up(const std::string& dir) {
    const int fd = ::open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    static const std::string chunk(65536, 'f');
    for (std::size_t piece : {std::size_t{65536}, std::size_t{4096}, std::size_t{1}})
        while (::write(fd, chunk.data(), piece) > 0) {
        }
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

constexpr int kNoNamespace = 77;

// Runs fn in a child with its own mount namespace and a small tmpfs over the
// database directory. fn returns "" when every check held, else what failed.
std::string on_small_tmpfs(const std::string& dir, const std::function<std::string()>& fn,
                           bool* skipped) {
    int pipefd[2];
    if (::pipe(pipefd) != 0) return "pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipefd[0]);
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=8m,mode=0755") != 0)
            ::_exit(kNoNamespace);
        const std::string what = fn();
        if (::write(pipefd[1], what.data(), what.size()) < 0) ::_exit(2);
        ::_exit(what.empty() ? 0 : 1);
    }
    ::close(pipefd[1]);
    std::string what;
    char buf[512];
    ssize_t n;
    while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0)
        what.append(buf, static_cast<std::size_t>(n));
    ::close(pipefd[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    *skipped = WIFEXITED(st) && WEXITSTATUS(st) == kNoNamespace;
    if (!WIFEXITED(st)) return "the child ended by a signal";
    return what;
}

// A group file with holes whose rewrite needs pages that the full tmpfs does
// not have: the reservation fails and not one byte changes, also where the
// file system's reservation is not there (then the holes are filled with
// zeros first, which fails the same way). With the space back, the same
// rewrite goes through.
TEST_F(RewriteFaults, FullFileSystemLeavesASparseGroupFileUnchanged) {
    const std::string image = group_file(40, 10);
    const std::string p = db + "/P1.grp";
    const std::string d = db;
    const auto deletion = [&] {
        const int fd = JOBSCH_dbfile_open(p.c_str(), nullptr, 2);
        if (fd < 0) return false;
        const bool ok = rewrite_groups(d, fd);
        JOBSCH_dbfile_close(fd);
        return ok;
    };
    bool skipped = false;
    const std::string failed = on_small_tmpfs(
        db,
        [&]() -> std::string {
            if (!write_sparse(p, image)) return "cannot write the sparse file";
            struct stat st {};
            ::stat(p.c_str(), &st);
            if (static_cast<std::size_t>(st.st_blocks) * 512 >= image.size())
                return "the file has no holes";
            if (!fill_up(d)) return "cannot fill the file system";
            if (deletion()) return "rewrite reported success without the space";
            if (orva_test::read_file(p) != image) return "the file changed (reservation)";
            if (cmd_error_get() != CES_WRITE || cmd_error_get_errno() != ENOSPC)
                return "not CES_WRITE/ENOSPC: " + std::to_string(cmd_error_get());

            orva_sys.fallocate = [](int, int, off_t, off_t) -> int {
                errno = EOPNOTSUPP;
                return -1;
            };
            const bool ok = deletion();
            orva_sys_reset();
            if (ok) return "rewrite reported success without the space (no reservation)";
            if (orva_test::read_file(p) != image) return "the file changed (filling the holes)";

            if (::unlink((d + "/filler").c_str()) != 0) return "unlink filler";
            if (!deletion()) return "rewrite failed with the space back";
            const std::string after = orva_test::read_file(p);
            if (after.size() != 40 * 1200) return "length after " + std::to_string(after.size());
            if (count_groups(d) != 40) return "the rewritten file is not readable";
            return "";
        },
        &skipped);
    if (skipped) GTEST_SKIP() << "no private mount namespace with a tmpfs (needs root)";
    EXPECT_EQ(failed, "");
    const std::string dl = dumps();
    EXPECT_NE(dl.find("JOBSCH_dbfile_reserve(fallocate)"), std::string::npos) << dl;
    EXPECT_NE(dl.find("the file is unchanged. \n file_name=" + p), std::string::npos) << dl;
}

}  // namespace
