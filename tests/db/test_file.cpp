// Generic file handles: the mode letters and what each opens, the last error
// codes of every failure, and the lock test seen from another process.
#include "db/orva_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "db/orva_io.h"
#include "orva_test_support.h"
#include "platform/posix/orva_sys.h"
#include "util/cmd_status.h"
#include "util/orva_process.h"

namespace {

using orva_test::exists;
using orva_test::file_mode;
using orva_test::read_file;
using orva_test::write_file;

// The next call of the replaced member fails; the dump writer's calls are real.
int shot_err = 0;
// Makes the fault a single shot: it is cleared as the fault fires, so later calls through the same
// replacement reach the real function.
bool shot_armed = false;
// Tells a replacement whether to fail now. It disarms itself first and sets errno, which the code
// under test is expected to record.
bool fire() {
    if (!shot_armed) return false;
    shot_armed = false;
    errno = shot_err;
    return true;
}
// Install the replacement in orva_sys before or after this call, but have just one installed: the
// shot goes to whichever replaced function is called first.
void arm(int e) {
    shot_err = e;
    shot_armed = true;
}
// The four replacements share one shot and return the failure value of the function they stand
// for: null for malloc, -1 for the others.
void* fail_malloc(size_t n) { return fire() ? nullptr : std::malloc(n); }
off_t fail_lseek(int fd, off_t o, int w) { return fire() ? -1 : ::lseek(fd, o, w); }
int fail_ftruncate(int fd, off_t l) { return fire() ? -1 : ::ftruncate(fd, l); }
int fail_fstat(int fd, struct stat* st) { return fire() ? -1 : ::fstat(fd, st); }

class DbFile : public ::testing::Test {
protected:
    orva_test::Sandbox box;
    std::string dir;

    void SetUp() override {
        box.use();
        dir = box.db_dir(0);
        ::umask(077);
        // These process-wide values are set again for each test, so that a group, error code or
        // exit code from an earlier test has no effect.
        access_group_id = -1;
        cmd_error_init();
        cmd_exit_init();
    }
    // Puts the real system calls back even when an assertion has ended the test early; otherwise
    // the next test would start with a replaced function.
    void TearDown() override { orva_sys_reset(); }
    std::string p(const std::string& name) const { return dir + "/" + name; }
    std::string dump_log() const { return read_file(box.common_dir() + "/log/errdump.log"); }
    // Counts dumps by a phrase of their heading. The search resumes one character after each hit,
    // so one heading counts once.
    int dump_count() const {
        const std::string all = dump_log();
        int n = 0;
        for (auto at = all.find("Occurring time of Error"); at != std::string::npos;
             at = all.find("Occurring time of Error", at + 1))
            ++n;
        return n;
    }
};

// Whether another process holds a lock on path, asked from a child process
// through jobsch_file_is_lock; the child also reports the last error code.
struct probe {
    int locked;
    int code;
};
// The question must come from another process. A POSIX record lock does not conflict with its own
// holder, and closing a second descriptor of the file would drop the holder's lock. A forked child
// does not inherit such locks and therefore sees them as a stranger would.
probe probe_from_child(const std::string& path) {
    int fds[2];
    // -1 matches neither 0 nor 1, so a probe that could not run fails the comparison in the
    // caller.
    if (::pipe(fds) != 0) return {-1, -1};
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child starts with a copy of the parent's error code, which must not be reported as
        // the result of the lock test.
        cmd_error_init();
        // The elements of a braced list are evaluated from left to right, so the error code is
        // fetched after the lock test that sets it.
        const int r[2] = {jobsch_file_is_lock(path.c_str()), cmd_error_get()};
        (void)::write(fds[1], r, sizeof r);
        // Leaves without exit handlers and without flushing output buffers copied from the test
        // process, which would otherwise be written twice.
        _exit(0);
    }
    ::close(fds[1]);
    // If the child ends without an answer, the read meets the end of the pipe, because the parent
    // has closed its own write end, and the -1 values remain.
    int r[2] = {-1, -1};
    (void)::read(fds[0], r, sizeof r);
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return {r[0], r[1]};
}

// For an existing file "r", "c" and "v" keep the contents, while "w" and also "a" empty it. For a
// missing file "r" and "v" fail and the others create it. Created files are opened for reading and
// writing even with "w" and "a", and "v" is the one letter that takes no lock.
TEST_F(DbFile, ModeLetters) {
    struct {
        const char* letter;
        bool exists;
        bool opens;
        int accmode;
        bool locked;
        std::size_t size_after;  // of the 4-byte file, or of the new file
        int created_mode;
    } cases[] = {
        {"r", true, true, O_RDWR, true, 4, -1},    {"r", false, false, 0, false, 0, -1},
        {"c", true, true, O_RDWR, true, 4, -1},    {"c", false, true, O_RDWR, true, 0, 0666},
        {"w", true, true, O_WRONLY, true, 0, -1},  {"w", false, true, O_RDWR, true, 0, 0666},
        {"a", true, true, O_WRONLY, true, 0, -1},  {"a", false, true, O_RDWR, true, 0, 0666},
        {"v", true, true, O_RDONLY, false, 4, -1}, {"v", false, false, 0, false, 0, -1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("mode \"") + c.letter + (c.exists ? "\" existing" : "\" missing"));
        const std::string path = p("f" + std::to_string(n++) + ".grp");
        if (c.exists) write_file(path, "data");
        // A code is planted beforehand, so that the CE_NOERROR expected for a missing file shows
        // that the open clears the code itself. A null result with this code means "no such file",
        // and no dump is written for it.
        cmd_error_set(CEA_NOTFOUND);
        JOBSCH_FILE* h = jobsch_file_open(path.c_str(), c.letter);
        if (!c.opens) {
            EXPECT_EQ(h, nullptr);
            EXPECT_EQ(cmd_error_get(), CE_NOERROR);
            EXPECT_FALSE(exists(path));
            continue;
        }
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->mode, c.letter[0]);
        EXPECT_EQ(::fcntl(h->fd, F_GETFL) & O_ACCMODE, c.accmode);
        EXPECT_EQ(probe_from_child(path).locked, c.locked ? 1 : 0);
        EXPECT_EQ(read_file(path).size(), c.size_after);
        if (!c.exists) {
            // SetUp has set the umask to 077, under which a plain creation with 0666 would end as
            // 0600. The expected 0666 therefore holds only if the open overrides the mask.
            EXPECT_EQ(file_mode(path), c.created_mode);
        }
        // Copied first, because the handle must not be read after the close.
        const int fd = h->fd;
        jobsch_file_close(h);
        EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "descriptor left open";
        EXPECT_EQ(probe_from_child(path).locked, 0) << "lock not released";
    }
    EXPECT_EQ(dump_count(), 0) << dump_log();
}

TEST_F(DbFile, BadArgumentsAreRefusedWithADump) {
    const std::string path = p("x.grp");
    write_file(path, "data");
    // The mode must be exactly one of the known lower-case letters: "rw" is refused whole, not
    // read as "r". Null arguments are refused as well and appear as (null) in the dump.
    struct {
        const char* name;
        const char* mode;
        const char* shown;
    } cases[] = {
        {path.c_str(), "rw", "mode=rw"},        {path.c_str(), "R", "mode=R"},
        {path.c_str(), "", "mode=\n"},          {path.c_str(), "x", "mode=x"},
        {path.c_str(), nullptr, "mode=(null)"}, {nullptr, "r", "file_name=(null), mode=r"},
    };
    int dumps = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        cmd_error_init();
        EXPECT_EQ(jobsch_file_open(c.name, c.mode), nullptr);
        EXPECT_EQ(cmd_error_get(), CEA_BADARG);
        // Each refusal writes one dump, in contrast to the missing files of the mode test, which
        // write none.
        EXPECT_EQ(dump_count(), ++dumps);
        const std::string log = dump_log();
        EXPECT_NE(log.rfind(c.shown), std::string::npos) << log;
    }
    const std::string log = dump_log();
    EXPECT_NE(log.find("[Error information]\nA specified parameter is wrong. \n file_name=" + path +
                       ", mode=rw\nInternal logical error.\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("\norva_file("), std::string::npos);
    EXPECT_NE(log.find("\njobsch_file_open()\n"), std::string::npos);
}

TEST_F(DbFile, MemoryExhaustionTakesTheMallocExit) {
    const std::string path = p("m.grp");
    orva_sys.malloc = fail_malloc;
    arm(ENOMEM);
    EXPECT_EQ(jobsch_file_open(path.c_str(), "c"), nullptr);
    // Exhausted memory is recorded twice, in the last error code and in the exit code of the
    // process, so callers can act on either.
    EXPECT_EQ(cmd_error_get(), CES_MALLOC);
    EXPECT_EQ(cmd_exit_get(), MALLOC_EXIT);
    // Mode "c" would have created the file, so its absence shows that the handle is allocated
    // before the open.
    EXPECT_FALSE(exists(path)) << "nothing is opened without a handle";
    const std::string log = dump_log();
    EXPECT_NE(log.find("Failed in the acquisition of the memory. \n size=" +
                       std::to_string(sizeof(JOBSCH_FILE)) + "\n malloc error.\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("\njobsch_file_open(malloc)\n"), std::string::npos);
    EXPECT_NE(log.find("Code = " + std::to_string(ENOMEM)), std::string::npos);
}

TEST_F(DbFile, CloseOfNoneAndOfAnUnknownLetter) {
    jobsch_file_close(nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);

    const std::string path = p("k.grp");
    write_file(path, "data");
    // The handle is built by hand, since jobsch_file_open does not hand out one with an unknown
    // letter.
    auto* h = static_cast<JOBSCH_FILE*>(std::malloc(sizeof(JOBSCH_FILE)));
    h->fd = ::open(path.c_str(), O_RDWR);
    h->mode = 'q';
    const int fd = h->fd;
    jobsch_file_close(h);
    EXPECT_EQ(cmd_error_get(), CEA_DATABRK);
    // The close acts by the stored letter and leaves the descriptor alone if it does not know it,
    // so the test closes it itself.
    EXPECT_NE(::fcntl(fd, F_GETFD), -1) << "an unknown letter must not close the descriptor";
    ::close(fd);
    EXPECT_EQ(dump_count(), 0);
}

TEST_F(DbFile, ClearEmptiesAndRewinds) {
    const std::string path = p("c.grp");
    write_file(path, std::string(5000, 'x'));
    JOBSCH_FILE* h = jobsch_file_open(path.c_str(), "r");
    ASSERT_NE(h, nullptr);
    // Moves the position away from the start. Without the rewind in jobsch_file_clear the three
    // bytes written below would land at 1234 and the size would be 1237 instead of 3.
    ASSERT_EQ(::lseek(h->fd, 1234, SEEK_SET), 1234);
    EXPECT_EQ(jobsch_file_clear(h), h);
    EXPECT_EQ(::lseek(h->fd, 0, SEEK_CUR), 0);
    EXPECT_EQ(jobsch_file_size(h), 0);
    EXPECT_EQ(read_file(path).size(), 0u);

    ASSERT_EQ(::write(h->fd, "abc", 3), 3);
    EXPECT_EQ(jobsch_file_size(h), 3);

    orva_sys.lseek = fail_lseek;
    arm(EIO);
    EXPECT_EQ(jobsch_file_clear(h), nullptr);
    EXPECT_EQ(cmd_error_get(), CES_LSEEK);
    EXPECT_EQ(cmd_error_get_errno(), EIO);
    EXPECT_NE(dump_log().find("fd=" + std::to_string(h->fd) + "\n seek(SEEK_SET) error.\n"),
              std::string::npos);
    EXPECT_NE(dump_log().find("\njobsch_file_clear(lseek)\n"), std::string::npos);

    // jobsch_file_clear calls lseek too, so with that replacement still installed it could take
    // the shot meant for ftruncate.
    orva_sys_reset();
    orva_sys.ftruncate = fail_ftruncate;
    arm(EIO);
    EXPECT_EQ(jobsch_file_clear(h), nullptr);
    EXPECT_EQ(cmd_error_get(), CES_FTRUNCATE);
    EXPECT_EQ(cmd_error_get_errno(), EIO);
    // Neither failed clear has removed anything: the contents survive both the failed seek and the
    // failed cut.
    EXPECT_EQ(read_file(path), "abc");

    orva_sys_reset();
    orva_sys.fstat = fail_fstat;
    arm(EIO);
    EXPECT_EQ(jobsch_file_size(h), -1);
    EXPECT_EQ(cmd_error_get(), CES_FSTAT);
    EXPECT_NE(dump_log().find("fd=" + std::to_string(h->fd) + "\n stat error.\n"),
              std::string::npos);
    EXPECT_NE(dump_log().find("\njobsch_file_size(fstat)\n"), std::string::npos);
    jobsch_file_close(h);

    const int before = dump_count();
    EXPECT_EQ(jobsch_file_clear(nullptr), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
    cmd_error_init();
    EXPECT_EQ(jobsch_file_size(nullptr), -1);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
    EXPECT_EQ(dump_count(), before + 2);
    EXPECT_NE(
        dump_log().find("A specified parameter(JOBSCH_FILE) is wrong. \n Internal logical error."),
        std::string::npos);
}

TEST_F(DbFile, LockTestSeesAnotherProcesssHold) {
    const std::string path = p("l.dbx");
    write_file(path, "data");

    // A child takes the file through the locked family and holds it until
    // told to close.
    int ready[2], go[2];
    // Two pipes order the processes: ready tells the parent that the child has opened or closed
    // the file, go tells the child to close it.
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        JOBSCH_FILE* h = jobsch_file_open(path.c_str(), "r");
        const char ok = h != nullptr ? 'Y' : 'N';
        (void)::write(ready[1], &ok, 1);
        char c;
        (void)::read(go[0], &c, 1);
        jobsch_file_close(h);
        (void)::write(ready[1], &ok, 1);
        _exit(0);
    }
    char c = 0;
    // Blocks until the child has reported its open, so the lock is surely held when it is tested.
    // The second read below waits in the same way for the release.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'Y');
    EXPECT_EQ(jobsch_file_is_lock(path.c_str()), 1);
    EXPECT_EQ(cmd_error_get(), CES_LOCKF);
    (void)::write(go[1], "x", 1);
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    // The free file is expected to leave CE_NOERROR, so the CES_LOCKF of the busy answer is
    // cleared first.
    cmd_error_init();
    EXPECT_EQ(jobsch_file_is_lock(path.c_str()), 0);
    EXPECT_EQ(cmd_error_get(), CE_NOERROR);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(dump_count(), 0);

    const std::string missing = p("none.dbx");
    // A result of 1 covers more than a held lock: a missing file, a failed seek and a null name
    // give 1 too. The error code tells them apart, and of these CES_LOCKF alone means that
    // somebody holds the file.
    EXPECT_EQ(jobsch_file_is_lock(missing.c_str()), 1);
    EXPECT_EQ(cmd_error_get(), CES_OPEN);
    EXPECT_NE(dump_log().find("Failed in the opening of the file. \n file_name=" + missing + "\n"),
              std::string::npos);
    EXPECT_NE(dump_log().find("\njobsch_file_is_lock(open)\n"), std::string::npos);

    orva_sys.lseek = fail_lseek;
    arm(EIO);
    EXPECT_EQ(jobsch_file_is_lock(path.c_str()), 1);
    EXPECT_EQ(cmd_error_get(), CES_LSEEK);
    EXPECT_NE(dump_log().find("file_name=" + path + "\n seek(SEEK_SET) error.\n"),
              std::string::npos);

    EXPECT_EQ(jobsch_file_is_lock(nullptr), 1);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
}

TEST_F(DbFile, ExistenceTest) {
    const std::string path = p("e.grp");
    write_file(path, "");
    EXPECT_EQ(jobsch_file_is_exist(path.c_str()), 1);
    EXPECT_EQ(cmd_error_get(), CE_NOERROR);
    // A missing file is reported through the code here, CES_ACCESS with ENOENT, whereas
    // jobsch_file_open returns null for it and leaves CE_NOERROR.
    EXPECT_EQ(jobsch_file_is_exist(p("none").c_str()), 0);
    EXPECT_EQ(cmd_error_get(), CES_ACCESS);
    EXPECT_EQ(cmd_error_get_errno(), ENOENT);
    cmd_error_init();
    EXPECT_EQ(jobsch_file_is_exist(nullptr), 0);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
}

}  // namespace
