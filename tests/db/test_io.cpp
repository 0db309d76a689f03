// Database file access layer: open modes, creation permissions and groups,
// the removal of a file after a failed step, the lock across processes, and
// the remaining file operations with their error dumps.
#include "db/orva_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "orva_test_support.h"
#include "platform/posix/orva_sys.h"
#include "util/orva_process.h"

namespace {

using orva_test::exists;
using orva_test::file_mode;
using orva_test::read_file;
using orva_test::write_file;

// ---- One-shot fault injection: the next call of the replaced member fails
// with the given errno, later calls (the dump writer's among them) are real.
struct shot {
    // The state is static because the replacements are plain functions stored in orva_sys and
    // carry no object of their own. A test installs a replacement, arms the shot, makes the call
    // under test and can then read armed: false means the failure was reached.
    static inline int err = 0;
    static inline int skip = 0;  // calls that pass before the failing one
    static inline bool armed = false;
    // Decides for one call whether it fails. The shot disarms itself before it sets errno, so a
    // retry or the dump writer's next call goes through. With arm(EIO, 1) the first call passes,
    // the second fails with EIO and the third passes again.
    static bool fire() {
        if (!armed) return false;
        if (skip > 0) {
            --skip;
            return false;
        }
        armed = false;
        errno = err;
        return true;
    }
    // Arming again replaces an earlier shot, fired or not. An error of 0 suits the replacements
    // that report a false success or a shortened write, where no system error is part of the
    // result.
    static void arm(int e, int s = 0) {
        err = e;
        skip = s;
        armed = true;
    }
};
// A fail_ replacement asks fire() first, so the failing call never reaches the system and opens,
// locks, changes or writes nothing. What a test finds on disk afterwards is the work of the other
// calls.
int fail_open(const char* p, int f, mode_t m) { return shot::fire() ? -1 : ::open(p, f, m); }
int fail_lockf(int fd, int cmd, off_t len) { return shot::fire() ? -1 : ::lockf(fd, cmd, len); }
int fail_fchmod(int fd, mode_t m) { return shot::fire() ? -1 : ::fchmod(fd, m); }
int fail_fchown(int fd, uid_t u, gid_t g) { return shot::fire() ? -1 : ::fchown(fd, u, g); }
ssize_t fail_read(int fd, void* b, size_t n) { return shot::fire() ? -1 : ::read(fd, b, n); }
ssize_t fail_write(int fd, const void* b, size_t n) {
    return shot::fire() ? -1 : ::write(fd, b, n);
}
// n > 1 is tested before fire(), so a one-byte write does not use up the shot. The fired call
// really writes n - 1 bytes, for example 4095 of 4096, and returns that count.
ssize_t short_write(int fd, const void* b, size_t n) {
    return ::write(fd, b, n > 1 && shot::fire() ? n - 1 : n);
}
int fail_ftruncate(int fd, off_t l) { return shot::fire() ? -1 : ::ftruncate(fd, l); }
int fail_fstat(int fd, struct stat* st) { return shot::fire() ? -1 : ::fstat(fd, st); }
int fail_fsync(int fd) { return shot::fire() ? -1 : ::fsync(fd); }
// The existence test says "there" once: the file vanished before the open.
int vanished_access(const char* p, int m) { return shot::fire() ? 0 : ::access(p, m); }
int fail_access(const char* p, int m) { return shot::fire() ? -1 : ::access(p, m); }
int fail_lstat(const char* p, struct stat* st) { return shot::fire() ? -1 : ::lstat(p, st); }

// The count includes the two dot entries and the descriptor that opendir itself holds. These
// extras are the same on each call, so a count means something only next to another one: equal
// counts before and after a call show that it left no descriptor open.
int open_fd_count() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d) != nullptr) ++n;
        ::closedir(d);
    }
    return n;
}

// Tests put their files into the database directory of the sandbox and read the error log back
// from its common directory. Dumps pile up in that log during a test, so a check for exactly one
// dump has to run before further failures are provoked.
class DbIo : public ::testing::Test {
protected:
    orva_test::Sandbox box;
    std::string dir;
    mode_t saved_umask = 0;

    void SetUp() override {
        box.use();
        dir = box.db_dir(0);
        // Creations must give exactly the layer's bits whatever the caller's mask.
        saved_umask = ::umask(077);
        // -1 stands for no access group: standard creation then gives database names 0666 and
        // leaves their group alone. Setting it here also undoes the value an earlier test left
        // behind.
        access_group_id = -1;
    }
    void TearDown() override {
        // This also runs after a fatal assertion has left a test early, so a replacement that was
        // still installed cannot reach the next test.
        orva_sys_reset();
        ::umask(saved_umask);
    }
    std::string p(const std::string& name) const { return dir + "/" + name; }
    std::string dump_log() const { return read_file(box.common_dir() + "/log/errdump.log"); }
    // The error dump blocks written so far.
    std::vector<std::string> dumps() const {
        std::vector<std::string> out;
        const std::string all = dump_log();
        const std::string mark = "******************** Occurring time of Error";
        // A block runs from its mark to the next one, or to the end of the log for the last. With
        // marks at 0 and 400 the result is [0, 400) and [400, end). Searching from at + 1 keeps
        // the current mark from being found again, and a log without a mark gives an empty vector.
        for (std::size_t at = all.find(mark); at != std::string::npos;) {
            const std::size_t next = all.find(mark, at + 1);
            out.push_back(all.substr(at, next == std::string::npos ? next : next - at));
            at = next;
        }
        return out;
    }
    // Asserts that exactly one dump was written, with this text, function,
    // call and error number, from source orva_io.
    void expect_one_dump(const std::string& text, const std::string& function,
                         const std::string& call, int err) const {
        const auto d = dumps();
        // The count is a fatal assertion because d[0] below needs a block to exist. It leaves only
        // this helper; the calling test goes on.
        ASSERT_EQ(d.size(), 1u) << dump_log();
        EXPECT_NE(d[0].find("[Error information]\n" + text + "\n"), std::string::npos) << d[0];
        EXPECT_NE(d[0].find("\norva_io("), std::string::npos) << d[0];
        EXPECT_NE(d[0].find("\n" + function + "(" + call + ")\n"), std::string::npos) << d[0];
        // Callers pass -1 where no error number is to be checked, as for a user name that getpwnam
        // does not find.
        if (err > 0) {
            EXPECT_NE(d[0].find("Code = " + std::to_string(err) + "\n"), std::string::npos) << d[0];
        }
    }
};

struct stat_of {
    struct stat st {};
    bool ok = false;
    explicit stat_of(const std::string& path) { ok = ::stat(path.c_str(), &st) == 0; }
};

// ---------------------------------------------------------------- modes

enum class fam { db, file };
// One row of the open table: the state before the call, then the expected descriptor and file
// afterwards. When result is negative, the columns after it are not looked at.
struct mode_case {
    fam family;
    int mode;
    bool exists;
    int result;   // 0: a descriptor; else the negative result
    int accmode;  // O_RDONLY/O_WRONLY/O_RDWR of the descriptor
    bool append;
    bool emptied;      // the existing content is gone
    int created_mode;  // permission bits of a file this call created, or -1
};

constexpr int NONE = -1;
// The families number their modes differently above 6: creation with 0600 is 10 for db and 11 for
// file, and db refuses 8, 9, 11 and 101, which the other family accepts. Mode 6 on an existing
// file gives O_RDWR in the db family, which locks, and O_RDONLY in the other; lockf needs a
// descriptor open for writing. One mode can also give two kinds of access: db mode 3 creates with
// O_RDWR but opens an existing file with O_WRONLY and append.
const mode_case mode_cases[] = {
    // family   mode exists result accmode  append emptied created
    {fam::db, 0, false, 0, O_RDWR, false, false, 0644},
    {fam::db, 0, true, -1, 0, false, false, NONE},
    {fam::db, 1, false, 0, O_RDWR, false, false, 0644},
    {fam::db, 1, true, 0, O_RDWR, false, false, NONE},
    {fam::db, 2, false, -3, 0, false, false, NONE},
    {fam::db, 2, true, 0, O_RDWR, false, false, NONE},
    {fam::db, 3, false, 0, O_RDWR, false, false, 0644},
    {fam::db, 3, true, 0, O_WRONLY, true, false, NONE},
    {fam::db, 4, false, 0, O_RDWR, false, false, 0644},
    {fam::db, 4, true, 0, O_WRONLY, false, true, NONE},
    {fam::db, 5, false, 0, O_RDWR, false, false, 0644},
    {fam::db, 5, true, 0, O_WRONLY, false, true, NONE},
    {fam::db, 6, false, -3, 0, false, false, NONE},
    {fam::db, 6, true, 0, O_RDWR, false, false, NONE},
    {fam::db, 7, false, 0, O_RDWR, false, false, 0666},
    {fam::db, 7, true, 0, O_RDWR, false, false, NONE},
    {fam::db, 10, false, 0, O_RDWR, false, false, 0600},
    {fam::db, 10, true, 0, O_RDWR, false, false, NONE},
    {fam::db, 8, false, -1, 0, false, false, NONE},
    {fam::db, 8, true, -1, 0, false, false, NONE},
    {fam::db, 9, true, -1, 0, false, false, NONE},
    {fam::db, 11, false, -1, 0, false, false, NONE},
    {fam::db, 11, true, -1, 0, false, false, NONE},
    {fam::db, -1, true, -1, 0, false, false, NONE},
    {fam::db, 101, false, -1, 0, false, false, NONE},
    {fam::file, 0, false, 0, O_RDWR, false, false, 0644},
    {fam::file, 0, true, -1, 0, false, false, NONE},
    {fam::file, 1, false, 0, O_RDWR, false, false, 0644},
    {fam::file, 2, false, -3, 0, false, false, NONE},
    {fam::file, 3, true, 0, O_WRONLY, true, false, NONE},
    {fam::file, 4, true, 0, O_WRONLY, false, true, NONE},
    {fam::file, 5, false, 0, O_RDWR, false, false, 0644},
    {fam::file, 6, true, 0, O_RDONLY, false, false, NONE},
    {fam::file, 6, false, -3, 0, false, false, NONE},
    {fam::file, 7, false, 0, O_RDWR, false, false, 0666},
    {fam::file, 8, false, 0, O_RDWR, false, false, 0666},
    {fam::file, 8, true, 0, O_RDWR, false, false, NONE},
    {fam::file, 9, true, 0, O_RDONLY, false, false, NONE},
    {fam::file, 9, false, -3, 0, false, false, NONE},
    {fam::file, 10, false, -1, 0, false, false, NONE},
    {fam::file, 10, true, -1, 0, false, false, NONE},
    {fam::file, 11, false, 0, O_RDWR, false, false, 0600},
    {fam::file, 101, false, 0, O_RDWR, false, false, 0644},
    {fam::file, 101, true, 0, O_RDWR, false, false, NONE},
    {fam::file, 102, true, 0, O_RDWR, false, false, NONE},
    {fam::file, 102, false, -3, 0, false, false, NONE},
    {fam::file, 12, true, -1, 0, false, false, NONE},
};

// Each row has a path of its own, so a file left by one row cannot decide another row's case. The
// position check near the end singles out mode 3: O_APPEND alone leaves a new descriptor at 0, so
// 10 is reached only if the layer seeks to the end of the ten bytes.
TEST_F(DbIo, ModeTable) {
    int n = 0;
    for (const auto& c : mode_cases) {
        SCOPED_TRACE(std::string(c.family == fam::db ? "JOBSCH_dbfile_open" : "JOBSCH_file_open") +
                     " mode " + std::to_string(c.mode) + (c.exists ? " existing" : " missing"));
        // A name outside the permission rule shows the bits of the open itself.
        const std::string path = p("case" + std::to_string(n++) + ".log");
        // The explicit chmod in this branch sets 0640 whatever the mask is. With 077 in force, a
        // plain creation with 0640 would end as 0600.
        if (c.exists) {
            write_file(path, "0123456789", 0640);
            ::chmod(path.c_str(), 0640);
        }
        const int fd = c.family == fam::db ? JOBSCH_dbfile_open(path.c_str(), nullptr, c.mode)
                                           : JOBSCH_file_open(path.c_str(), nullptr, c.mode);
        // umask returns the previous mask while it sets the new one, so this reads what the open
        // left behind and also puts 077 in place for the next row.
        EXPECT_EQ(::umask(077), 077) << "mask not restored";
        if (c.result != 0) {
            EXPECT_EQ(fd, c.result);
            EXPECT_EQ(exists(path), c.exists);
            continue;
        }
        ASSERT_GE(fd, 0);
        const int fl = ::fcntl(fd, F_GETFL);
        // O_RDONLY is 0 and cannot be tested as a flag, so the access mode is compared as a value
        // after masking.
        EXPECT_EQ(fl & O_ACCMODE, c.accmode);
        EXPECT_EQ((fl & O_APPEND) != 0, c.append);
        if (c.exists) {
            EXPECT_EQ(file_mode(path), 0640) << "an existing file keeps its bits";
            EXPECT_EQ(read_file(path).size(), c.emptied ? 0u : 10u);
        } else {
            EXPECT_EQ(file_mode(path), c.created_mode);
        }
        // Mode 3 is positioned at the end after locking.
        EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), c.mode == 3 && c.exists ? 10 : 0);
        if (c.family == fam::db)
            JOBSCH_dbfile_close(fd);
        else
            JOBSCH_file_close(fd);
    }
    // The "fail" entries and the missing files write no dump.
    EXPECT_TRUE(dumps().empty()) << dump_log();
}

// ---------------------------------------------------------------- permission rules

struct perm_case {
    const char* name;
    fam family;
    int mode;
    int group;  // access_group_id
    int want_mode;
    int want_gid;
};

// The mode, the name and access_group_id decide the outcome together. Under standard creation
// a.grp with group 100 becomes 0664 and group 100, while b.grp with -1 becomes 0666 and keeps
// group 0. Shared creation treats s.log the same way although its extension is not in the rule.
// Private creation and mode 101 keep 0600 and 0644 even for a .grp name.
TEST_F(DbIo, CreationPermissionsAndGroup) {
    ORVA_SKIP_UNLESS_ROOT("gives files to group 100");
    const perm_case cases[] = {
        // standard creation of the database names
        {"a.grp", fam::db, 1, 100, 0664, 100},
        {"a.dbx", fam::db, 0, 100, 0664, 100},
        {"a.prm", fam::file, 1, 100, 0664, 100},
        {"b.grp", fam::db, 1, -1, 0666, 0},
        {"b.dbx", fam::db, 4, -1, 0666, 0},
        {"b.prm", fam::db, 5, -1, 0666, 0},
        // other names and the bare extension keep the open's bits
        {"a.log", fam::db, 1, 100, 0644, 0},
        {".grp", fam::db, 1, 100, 0644, 0},
        {"a.grpx", fam::db, 1, 100, 0644, 0},
        // shared creation: any name
        {"s.log", fam::db, 7, 100, 0664, 100},
        {"t.log", fam::db, 7, -1, 0666, 0},
        {"u.grp", fam::file, 8, 100, 0664, 100},
        // private creation and creation without rules
        {"p.grp", fam::db, 10, 100, 0600, 0},
        {"q.grp", fam::file, 11, 100, 0600, 0},
        {"r.grp", fam::file, 101, 100, 0644, 0},
    };
    // Relative names: the rule looks at the whole path, and only a path of
    // four characters can be the bare extension.
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode) + " group " +
                     std::to_string(c.group));
        access_group_id = c.group;
        const std::string path = c.name;
        const int fd = c.family == fam::db ? JOBSCH_dbfile_open(path.c_str(), nullptr, c.mode)
                                           : JOBSCH_file_open(path.c_str(), nullptr, c.mode);
        ASSERT_GE(fd, 0);
        stat_of s(path);
        // The mask 07777 takes in the set-id and sticky bits as well, so a stray one would fail
        // the comparison.
        EXPECT_EQ(static_cast<int>(s.st.st_mode & 07777), c.want_mode);
        EXPECT_EQ(static_cast<int>(s.st.st_gid), c.want_gid);
        EXPECT_EQ(s.st.st_uid, 0u);
        ::close(fd);
    }
    EXPECT_TRUE(dumps().empty()) << dump_log();
}

// The group setting still decides the permission bits, hence 0664 for o.grp, but the user's own
// group 65534 replaces 100. The test needs a system where the account nobody has 65534 as both
// user and group id.
TEST_F(DbIo, OwnerRuleGivesTheUsersIdsAndOverridesTheGroup) {
    ORVA_SKIP_UNLESS_ROOT("gives files to another user");
    access_group_id = 100;
    const std::string path = p("o.grp");
    const int fd = JOBSCH_dbfile_open(path.c_str(), "nobody", 1);
    ASSERT_GE(fd, 0);
    stat_of s(path);
    EXPECT_EQ(s.st.st_uid, 65534u);
    EXPECT_EQ(s.st.st_gid, 65534u);
    EXPECT_EQ(s.st.st_mode & 07777, 0664u);
    JOBSCH_dbfile_close(fd);

    // An empty name is no name; an existing file is not given away.
    const std::string other = p("o2.log");
    const int fd2 = JOBSCH_dbfile_open(other.c_str(), "", 1);
    ASSERT_GE(fd2, 0);
    EXPECT_EQ(stat_of(other).st.st_uid, 0u);
    JOBSCH_dbfile_close(fd2);
    // This open names a user too, but o2.log exists by now and its uid stays 0: ownership goes
    // with the creation of a file and not with each open.
    const int fd3 = JOBSCH_dbfile_open(other.c_str(), "nobody", 1);
    ASSERT_GE(fd3, 0);
    EXPECT_EQ(stat_of(other).st.st_uid, 0u);
    JOBSCH_dbfile_close(fd3);
    EXPECT_TRUE(dumps().empty()) << dump_log();
}

// Both the file and its descriptor must be gone after the failure. The result -3 is the same as
// for a missing file, so the dump is what tells the two cases apart: a missing file writes none.
TEST_F(DbIo, UnknownUserRemovesTheFileAndReturnsMinus3) {
    const int before = open_fd_count();
    const std::string path = p("u.log");
    EXPECT_EQ(JOBSCH_dbfile_open(path.c_str(), "no-such-user-xq", 1), -3);
    EXPECT_FALSE(exists(path));
    expect_one_dump("Failed in the acquisition of user information.\n user_name=no-such-user-xq",
                    "JOBSCH_dbfile_open", "getpwnam", -1);
    EXPECT_EQ(JOBSCH_file_open(path.c_str(), "no-such-user-xq", 1), -3);
    EXPECT_FALSE(exists(path));
    // expect_one_dump accepts a log with a single block, so after the second failure the new block
    // is checked by hand as d[1].
    const auto d = dumps();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_NE(d[1].find("user_name=no-such-user-xq\n\n"), std::string::npos) << d[1];
    EXPECT_NE(d[1].find("\nJOBSCH_file_open(getpwnam)\n"), std::string::npos) << d[1];
    EXPECT_EQ(open_fd_count(), before);
}

// ---------------------------------------------------------------- failed steps

struct step_case {
    // Names the orva_sys member to replace. The test body maps it to the matching fail_ function;
    // a name it does not know would install nothing and end in the check that the failure was
    // reached.
    const char* what;
    int mode;
    bool exists;
    const char* name;
    int group;
    const char* user;
    int skip;  // calls of the member that pass before the failure
    int want;
    bool file_stays;
    const char* text;  // expected dump text (%s = the path)
    const char* call;
};

// A failed fchmod or fchown removes the new file in modes 1 and 7 alike. A failed lock is
// different: the file goes in modes 0 and 1 but stays in modes 3, 7 and 10, even though the call
// created it. A file that was there before stays. The result is -1 for the open itself and -2 for
// the steps after it.
TEST_F(DbIo, FailedStepsRemoveExactlyTheFilesThisCallCreated) {
    ORVA_SKIP_UNLESS_ROOT("gives files to group 100");
    // w2.grp has a group and a user, which takes two fchown calls: skip 1 lets the group's pass
    // and fails the owner's, as the uid and gid in its dump show. w1.log has no group to set, so
    // its first fchown is already the owner's.
    const step_case cases[] = {
        {"lockf", 1, false, "l1.grp", -1, nullptr, 0, -2, false,
         "Failed in the operation of the file. \n file_name=%s\n lock error.", "lockf"},
        {"lockf", 0, false, "l0.log", -1, nullptr, 0, -2, false,
         "Failed in the operation of the file. \n file_name=%s\n lock error.", "lockf"},
        {"lockf", 3, false, "l3.log", -1, nullptr, 0, -2, true,
         "Failed in the operation of the file. \n file_name=%s\n lock error.", "lockf"},
        {"lockf", 7, false, "l7.log", -1, nullptr, 0, -2, true,
         "Failed in the operation of the file. \n file_name=%s\n lock error.", "lockf"},
        {"lockf", 10, false, "l10.log", -1, nullptr, 0, -2, true,
         "Failed in the operation of the file. \n file_name=%s\n lock error.", "lockf"},
        {"lockf", 1, true, "l1e.grp", -1, nullptr, 0, -2, true,
         "Failed in the operation of the file. \n file_name=%s\n lock error.", "lockf"},
        {"fchmod", 1, false, "c1.grp", 100, nullptr, 0, -2, false,
         "Failed in the operation of the file. \n file_name=%s\n chmod error.", "fchmod"},
        {"fchmod", 1, false, "c1n.dbx", -1, nullptr, 0, -2, false,
         "Failed in the operation of the file. \n file_name=%s\n chmod error.", "fchmod"},
        {"fchmod", 7, false, "c7.log", 100, nullptr, 0, -2, false,
         "Failed in the operation of the file. \n file_name=%s\n chmod error.", "fchmod"},
        {"fchown", 1, false, "g1.prm", 100, nullptr, 0, -2, false,
         "Failed in the operation of the file. \n file_name=%s\n chown error.", "fchown"},
        {"fchown", 7, false, "g7.log", 100, nullptr, 0, -2, false,
         "Failed in the operation of the file. \n file_name=%s\n chown error.", "fchown"},
        {"fchown", 1, false, "w1.log", -1, "nobody", 0, -2, false,
         "Failed in the operation of the file. \n file_name=%s, uid=65534, gid=65534\n chown "
         "error.",
         "fchown"},
        {"fchown", 1, false, "w2.grp", 100, "nobody", 1, -2, false,
         "Failed in the operation of the file. \n file_name=%s, uid=65534, gid=65534\n chown "
         "error.",
         "fchown"},
        {"open", 1, false, "o1.grp", -1, nullptr, 0, -1, false,
         "Failed in the opening of the file. \n file_name=%s", "open"},
        {"open", 2, true, "o2.grp", -1, nullptr, 0, -1, true,
         "Failed in the opening of the file. \n file_name=%s", "open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " fails, mode " + std::to_string(c.mode) + " " + c.name);
        // Drops the previous row's replacement before this row prepares its file and installs its
        // own.
        orva_sys_reset();
        access_group_id = c.group;
        const std::string path = p(c.name);
        if (c.exists) write_file(path, "keep");
        // The log grows from row to row. Keeping its length from before the call lets the checks
        // below look at just the part this call added.
        const std::string log_before = dump_log();
        const int fds_before = open_fd_count();
        const std::string call = c.what;
        if (call == "lockf") orva_sys.lockf = fail_lockf;
        if (call == "fchmod") orva_sys.fchmod = fail_fchmod;
        if (call == "fchown") orva_sys.fchown = fail_fchown;
        if (call == "open") orva_sys.open = fail_open;
        // Armed last, so the preparation above cannot use up the shot. The choice between EACCES
        // and ENOLCK is repeated in the expected Code line below; the two have to be changed
        // together.
        shot::arm(call == "open" ? EACCES : ENOLCK, c.skip);

        EXPECT_EQ(JOBSCH_dbfile_open(path.c_str(), c.user, c.mode), c.want);
        // A shot that is still armed means the layer made fewer than skip + 1 calls of the member,
        // and the other checks would then say nothing about the step the row names.
        EXPECT_FALSE(shot::armed) << "the failure was not reached";
        EXPECT_EQ(exists(path), c.file_stays);
        EXPECT_EQ(open_fd_count(), fds_before) << "a descriptor was left open";

        const std::string added = dump_log().substr(log_before.size());
        char text[1024];
        // The text of the row is itself the format, so it must hold exactly one %s and no other
        // percent sign.
        std::snprintf(text, sizeof text, c.text, path.c_str());
        EXPECT_NE(added.find("[Error information]\n" + std::string(text) + "\n\n"),
                  std::string::npos)
            << added;
        EXPECT_NE(added.find("\nJOBSCH_dbfile_open(" + call + ")\n"), std::string::npos) << added;
        EXPECT_NE(added.find("Code = " + std::to_string(call == "open" ? EACCES : ENOLCK) + "\n"),
                  std::string::npos)
            << added;
        ::unlink(path.c_str());
    }
}

TEST_F(DbIo, FileOpenFailedRuleRemovesTheFileAndTakesNoLock) {
    ORVA_SKIP_UNLESS_ROOT("gives files to group 100");
    access_group_id = 100;
    // The shot serves as a detector here. A lock attempt would use it up, so finding it still
    // armed after the open proves that this family took no lock.
    orva_sys.lockf = fail_lockf;
    shot::arm(ENOLCK);
    const std::string path = p("n.grp");
    const int fd = JOBSCH_file_open(path.c_str(), nullptr, 1);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(shot::armed) << "JOBSCH_file_open must not lock";
    ::close(fd);
    shot::armed = false;

    // A new .grp file under group 100 needs a chown. Its failure has to undo the creation in this
    // family too, with the same -2 and a dump that names JOBSCH_file_open.
    orva_sys.fchown = fail_fchown;
    shot::arm(EPERM);
    const std::string path2 = p("m.grp");
    EXPECT_EQ(JOBSCH_file_open(path2.c_str(), nullptr, 1), -2);
    EXPECT_FALSE(exists(path2));
    const auto d = dumps();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_NE(d[0].find("\nJOBSCH_file_open(fchown)\n"), std::string::npos) << d[0];
}

// The files do not exist, but vanished_access claims once that they do, so the open that follows
// finds nothing. Modes that may create must then create with the full rules: 0664 for modes 1 and
// 7 under group 100, 0600 for mode 10. Modes 2 and 6 may not create and answer -3.
TEST_F(DbIo, FileThatVanishesAfterTheTestIsCreatedOrReportedMissing) {
    ORVA_SKIP_UNLESS_ROOT("gives files to group 100");
    orva_sys.access = vanished_access;
    access_group_id = 100;
    struct {
        int mode;
        int want;
        int want_mode;
    } cases[] = {{1, 0, 0664}, {7, 0, 0664}, {10, 0, 0600}, {2, -3, -1}, {6, -3, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        const std::string path = p("v" + std::to_string(c.mode) + ".grp");
        shot::arm(0);
        const int fd = JOBSCH_dbfile_open(path.c_str(), nullptr, c.mode);
        // Shows that the layer really asked the existence test and got the false answer; otherwise
        // the row would only repeat the plain missing-file case.
        EXPECT_FALSE(shot::armed);
        if (c.want < 0) {
            EXPECT_EQ(fd, c.want);
            EXPECT_FALSE(exists(path));
            continue;
        }
        ASSERT_GE(fd, 0);
        EXPECT_EQ(file_mode(path), c.want_mode);
        JOBSCH_dbfile_close(fd);
    }
    // The read-only modes of the other family report it missing as well.
    const std::string path = p("v9.grp");
    shot::arm(0);
    EXPECT_EQ(JOBSCH_file_open(path.c_str(), nullptr, 9), -3);
    shot::arm(0);
    // Mode 9 made nothing, so the same path serves again for mode 8, which does create and applies
    // the group's 0664.
    const int fd = JOBSCH_file_open(path.c_str(), nullptr, 8);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(file_mode(path), 0664);
    JOBSCH_file_close(fd);
    EXPECT_TRUE(dumps().empty()) << dump_log();
}

TEST_F(DbIo, LongPathIsRefusedBeforeAnythingIsMade) {
    // With a directory of 30 bytes the name gets JOBSCH_PATH_MAX - 30 bytes, and the slash brings
    // the path to JOBSCH_PATH_MAX + 1. Dropping the last x further down gives exactly the limit,
    // which is accepted.
    std::string name(JOBSCH_PATH_MAX - dir.size(), 'x');  // one byte too long with the "/"
    const std::string path = dir + "/" + name;
    ASSERT_EQ(path.size(), JOBSCH_PATH_MAX + 1);
    EXPECT_EQ(JOBSCH_dbfile_open(path.c_str(), nullptr, 1), -1);
    EXPECT_EQ(JOBSCH_file_open(path.c_str(), nullptr, 1), -1);
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(JOBSCH_dbfile_get_errno(), ENAMETOOLONG);
    // The refusal is an error and not a quiet result: each of the two calls writes its dump.
    EXPECT_EQ(dumps().size(), 2u);
    // 255 bytes are fine.
    const std::string ok = path.substr(0, path.size() - 1);
    const int fd = JOBSCH_dbfile_open(ok.c_str(), nullptr, 1);
    EXPECT_GE(fd, 0);
    JOBSCH_dbfile_close(fd);
}

// ---------------------------------------------------------------- the lock

// Blocks of a process waiting for a record lock are listed in /proc/locks as
// "->" lines with its pid: that tells, without any timing, that the child is
// blocked in the lock rather than merely slow.
bool waiting_for_lock(pid_t pid) {
    std::ifstream in("/proc/locks");
    std::string line;
    // The spaces on both sides keep pid 123 from matching inside 1234.
    const std::string id = " " + std::to_string(pid) + " ";
    while (std::getline(in, line))
        if (line.find("->") != std::string::npos && line.find(id) != std::string::npos) return true;
    return false;
}

// Runs jobsch-free F_TEST in a child: 1 when another process holds a lock.
int locked_seen_by_child(const std::string& path) {
    // Another process has to ask, because record locks belong to a process: F_TEST by the holder
    // would not see its own lock as an obstacle, and closing a second descriptor of the file there
    // would drop the lock. A forked child does not inherit it. _exit skips the exit handlers
    // copied from the parent.
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(path.c_str(), O_RDWR);
        _exit(fd >= 0 && ::lockf(fd, F_TEST, 0) != 0 ? 1 : 0);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    // A child that did not exit normally gives -1, which matches neither of the two answers the
    // callers expect.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The parent holds the lock, starts a child that opens the same file, sees it queued, then writes,
// closes and reads the child's verdict. Y requires the five bytes written while the child was
// waiting; an open that returned too early would find an empty file and report N.
TEST_F(DbIo, SecondOpenWaitsUntilTheHolderClosesWhereverItsPositionStands) {
    const std::string path = p("lock.dbx");
    const int fd = JOBSCH_dbfile_open(path.c_str(), nullptr, 1);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(locked_seen_by_child(path), 1);

    int to_parent[2];
    ASSERT_EQ(::pipe(to_parent), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(to_parent[0]);
        // This open gives the child a file position of its own, starting at 0. The descriptor
        // inherited from the parent shares the parent's position, which is moved to 4096 below.
        const int cfd = JOBSCH_dbfile_open(path.c_str(), nullptr, 2);
        // What the holder wrote before it closed must be there.
        char buf[16] = {};
        const ssize_t n = cfd >= 0 ? ::read(cfd, buf, sizeof buf - 1) : -1;
        const char r = (cfd >= 0 && n == 5 && std::strcmp(buf, "held!") == 0) ? 'Y' : 'N';
        (void)::write(to_parent[1], &r, 1);
        // Without _exit the child would run on into the parent's half of the test and the
        // fixture's teardown.
        _exit(0);
    }
    ::close(to_parent[1]);
    // Wait until the child is queued on our lock, or has (wrongly) got the
    // file and reported; no time limit is asserted.
    pollfd pf{to_parent[0], POLLIN, 0};
    // poll waits at most 1 ms per round, so the loop is bounded: a child that neither queues nor
    // reports ends in the assertion below and not in a hang.
    for (int i = 0; i < 20000 && !waiting_for_lock(child); ++i)
        if (::poll(&pf, 1, 1) > 0) break;
    ASSERT_TRUE(waiting_for_lock(child)) << "the child is not waiting for the lock";
    ::fcntl(to_parent[0], F_SETFL, O_NONBLOCK);
    char r = 0;
    // The pipe has just been made non-blocking, so an empty one gives -1 at once. A result of 1
    // would mean that the child's open had already returned.
    EXPECT_EQ(::read(to_parent[0], &r, 1), -1) << "the child got the file while it was held";

    // Write, then leave the position far from the start before closing.
    ASSERT_EQ(::write(fd, "held!", 5), 5);
    // lockf counts its range from the current position. An unlock made at 4096 would cover only
    // the bytes from there on and leave 0 to 4095 held, so the close has to free the file from any
    // position. The seek does not lengthen the file, which stays at five bytes.
    ASSERT_EQ(::lseek(fd, 4096, SEEK_SET), 4096);
    JOBSCH_dbfile_close(fd);

    ::fcntl(to_parent[0], F_SETFL, 0);
    // The read blocks again. The parent closed its write end after the fork, so a child that died
    // without reporting gives end of file, 0, and fails the assertion instead of blocking forever.
    ASSERT_EQ(::read(to_parent[0], &r, 1), 1);
    EXPECT_EQ(r, 'Y');
    int st = 0;
    ::waitpid(child, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    EXPECT_EQ(locked_seen_by_child(path), 0);
}

TEST_F(DbIo, ExplicitLockAndUnlockOfTheUnlockedFamily) {
    const std::string path = p("ex.dbx");
    write_file(path, std::string(100, 'a'));
    const int fd = JOBSCH_file_open(path.c_str(), nullptr, 2);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(locked_seen_by_child(path), 0);
    EXPECT_EQ(JOBSCH_file_lock(fd), 0);
    EXPECT_EQ(locked_seen_by_child(path), 1);
    ::lseek(fd, 50, SEEK_SET);
    // The position is 50 of 100 bytes here. If the range were counted from there, bytes 0 to 49
    // would stay locked and the child's test from offset 0 would still give 1.
    EXPECT_EQ(JOBSCH_file_unlock(fd), 0);
    EXPECT_EQ(locked_seen_by_child(path), 0);

    orva_sys.lockf = fail_lockf;
    shot::arm(ENOLCK);
    EXPECT_EQ(JOBSCH_file_lock(fd), -1);
    expect_one_dump(
        "Failed in the operation of the file. \n fd=" + std::to_string(fd) + "\n lock error.",
        "JOBSCH_file_lock", "lockf", ENOLCK);
    // This failure adds a second block to the log, so its text is searched in the whole log and
    // not with expect_one_dump.
    shot::arm(ENOLCK);
    EXPECT_EQ(JOBSCH_file_unlock(fd), -1);
    EXPECT_NE(dump_log().find("fd=" + std::to_string(fd) + "\n unlock error.\n"),
              std::string::npos);
    JOBSCH_file_close(fd);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "JOBSCH_file_close left the descriptor open";
}

// ---------------------------------------------------------------- copy

TEST_F(DbIo, CopyMakesTheDestinationExactlyTheSource) {
    const std::string src = p("src.dbx"), dst = p("dst.dbx");
    std::string content(10000, '\0');
    // With the copy working in pieces of 4096 bytes, 10000 bytes make 4096, 4096 and 1808. Since
    // 4096 is not a multiple of 26, the pieces start with a, o and c, and a repeated or swapped
    // piece would show.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
    write_file(src, content);
    // The destination is twice as long as the source, so the copy has to cut off the last 10000
    // bytes besides overwriting the first.
    write_file(dst, std::string(20000, 'z'));
    const int s = JOBSCH_file_open(src.c_str(), nullptr, 2);
    const int d = JOBSCH_file_open(dst.c_str(), nullptr, 2);
    ASSERT_GE(s, 0);
    ASSERT_GE(d, 0);
    ::lseek(s, 123, SEEK_SET);  // copy starts from the start whatever the positions
    ::lseek(d, 777, SEEK_SET);
    EXPECT_EQ(JOBSCH_dbfile_copy(s, d), 0);
    EXPECT_EQ(read_file(dst), content);

    // An empty source gives an empty destination.
    ASSERT_EQ(::ftruncate(s, 0), 0);
    // There is nothing to read now, but the cut must still happen, or the 10000 bytes of the first
    // copy would remain.
    EXPECT_EQ(JOBSCH_dbfile_copy(s, d), 0);
    EXPECT_EQ(read_file(dst).size(), 0u);
    ::close(s);
    ::close(d);
    EXPECT_TRUE(dumps().empty());
}

// The codes name the step that failed: -1 the read, -2 the write, -3 a write that took fewer bytes
// than given, -4 the cut. The source is read as 4096, 4096 and 808 bytes, so skipping one call
// puts the first failure on the second piece.
TEST_F(DbIo, CopyFailuresGiveTheirCodes) {
    const std::string src = p("src.dbx"), dst = p("dst.dbx");
    write_file(src, std::string(9000, 's'));
    write_file(dst, std::string(20000, 'z'));
    const int s = JOBSCH_file_open(src.c_str(), nullptr, 2);
    const int d = JOBSCH_file_open(dst.c_str(), nullptr, 2);
    ASSERT_GE(s, 0);
    ASSERT_GE(d, 0);

    orva_sys.read = fail_read;
    shot::arm(EIO, 1);  // the second piece fails
    EXPECT_EQ(JOBSCH_dbfile_copy(s, d), -1);
    // Left as far as it got: the first piece is in, the old tail is not cut.
    EXPECT_EQ(read_file(dst), std::string(4096, 's') + std::string(20000 - 4096, 'z'));
    EXPECT_NE(dump_log().find("fd=" + std::to_string(s) + ", data_size=4096\n read error.\n"),
              std::string::npos);
    orva_sys_reset();

    orva_sys.write = fail_write;
    shot::arm(ENOSPC);
    EXPECT_EQ(JOBSCH_dbfile_copy(s, d), -2);
    // The copy writes through JOBSCH_dbfile_write, so the dump names that function and not the
    // copy.
    EXPECT_NE(dump_log().find("\nJOBSCH_dbfile_write(write)\n"), std::string::npos);
    orva_sys_reset();

    orva_sys.write = short_write;
    // A short write is no system error, hence the armed 0. The first piece puts 4095 of 4096 bytes
    // into the file, and the copy has to notice it from the returned count.
    shot::arm(0);
    EXPECT_EQ(JOBSCH_dbfile_copy(s, d), -3);
    orva_sys_reset();

    orva_sys.ftruncate = fail_ftruncate;
    shot::arm(EIO);
    EXPECT_EQ(JOBSCH_dbfile_copy(s, d), -4);
    EXPECT_NE(dump_log().find("fd=" + std::to_string(d) + "\n truncate error.\n"),
              std::string::npos);
    orva_sys_reset();
    ::close(s);
    ::close(d);
}

// ---------------------------------------------------------------- the rest

TEST_F(DbIo, PositionTruncateSizeAndKindOfFile) {
    // The position runs 120, 130, back to 0, 3 after the write and 11 after the read. The cut
    // takes no length and works at the current position, which makes the file 130 bytes long.
    // Overwriting the start leaves that size, and a read at the end gives 0, which is not an
    // error.
    const std::string path = p("t.dbx");
    write_file(path, std::string(300, 'x'));
    const int fd = JOBSCH_file_open(path.c_str(), nullptr, 2);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(JOBSCH_dbfile_lseek(fd, 120, SEEK_SET), 120);
    EXPECT_EQ(JOBSCH_dbfile_lseek(fd, 10, SEEK_CUR), 130);
    EXPECT_EQ(JOBSCH_dbfile_get_position(fd), 130);
    EXPECT_EQ(JOBSCH_dbfile_truncate(fd), 0);
    EXPECT_EQ(JOBSCH_dbfile_get_size(fd), 130);
    EXPECT_EQ(JOBSCH_dbfile_lseek(fd, 0, SEEK_END), 130);
    EXPECT_EQ(JOBSCH_dbfile_rewind(fd), 0);
    EXPECT_EQ(JOBSCH_dbfile_write(fd, "abc", 3), 3);
    char buf[8] = {};
    EXPECT_EQ(JOBSCH_dbfile_read(fd, buf, sizeof buf), 8);
    EXPECT_EQ(JOBSCH_dbfile_lseek(fd, 0, SEEK_END), 130);
    EXPECT_EQ(JOBSCH_dbfile_read(fd, buf, sizeof buf), 0);
    EXPECT_EQ(JOBSCH_dbfile_flush(fd), 0);
    // 0 means a regular file and 1 another kind, as the pipe below shows, so using the result as a
    // boolean would turn its meaning round.
    EXPECT_EQ(JOBSCH_dbfile_isregularfile(fd), 0);
    int pfd[2];
    ASSERT_EQ(::pipe(pfd), 0);
    EXPECT_EQ(JOBSCH_dbfile_isregularfile(pfd[0]), 1);
    ::close(pfd[0]);
    ::close(pfd[1]);
    EXPECT_TRUE(dumps().empty()) << dump_log();

    // A bad whence is the system's error, dumped with the arguments.
    EXPECT_EQ(JOBSCH_dbfile_lseek(fd, -5, 99), -1);
    expect_one_dump("Failed in the operation of the file. \n fd=" + std::to_string(fd) +
                        ", offset=-5, whence=99\n seek error.",
                    "JOBSCH_dbfile_lseek", "lseek", EINVAL);
    EXPECT_EQ(JOBSCH_dbfile_get_errno(), EINVAL);
    ::close(fd);
}

// Three rows need no injection: writing to the read-only descriptor gives EBADF, cutting it gives
// EINVAL, and reading from -1 gives EBADF before the null buffer matters. fsync and fstat would
// succeed on this descriptor, so their rows arm the shot.
TEST_F(DbIo, CallFailuresAreDumpedWithTheirTexts) {
    const std::string path = p("f.dbx");
    write_file(path, "data");
    const int ro = JOBSCH_file_open(path.c_str(), nullptr, 6);
    ASSERT_GE(ro, 0);
    const std::string fd = std::to_string(ro);
    struct {
        std::function<long()> run;
        std::function<void()> inject;
        std::string text;
        std::string function;
        std::string call;
        int err;
    } cases[] = {
        {[&] { return static_cast<long>(JOBSCH_dbfile_write(ro, "x", 1)); }, [] {},
         "fd=" + fd + ", data_size=1\n write error.", "JOBSCH_dbfile_write", "write", EBADF},
        {[&] { return static_cast<long>(JOBSCH_dbfile_read(-1, nullptr, 7)); }, [] {},
         "fd=-1, data_size=7\n read error.", "JOBSCH_dbfile_read", "read", EBADF},
        {[&] { return static_cast<long>(JOBSCH_dbfile_truncate(ro)); }, [] {},
         "fd=" + fd + "\n truncate error.", "JOBSCH_dbfile_truncate", "ftruncate", EINVAL},
        {[&] { return static_cast<long>(JOBSCH_dbfile_flush(ro)); },
         [] {
             orva_sys.fsync = fail_fsync;
             shot::arm(EIO);
         },
         "fd=" + fd + "\n flush error.", "JOBSCH_dbfile_flush", "fsync", EIO},
        {[&] { return static_cast<long>(JOBSCH_dbfile_isregularfile(ro)); },
         [] {
             orva_sys.fstat = fail_fstat;
             shot::arm(EIO);
         },
         "fd=" + fd + "\n fstat error.", "JOBSCH_dbfile_isregularfile", "fstat", EIO},
        {[&] { return JOBSCH_dbfile_get_size(ro); },
         [] {
             orva_sys.fstat = fail_fstat;
             shot::arm(EIO);
         },
         "fd=" + fd + "\n stat error.", "JOBSCH_dbfile_get_size", "fstat", EIO},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.function);
        orva_sys_reset();
        const std::string before = dump_log();
        c.inject();
        EXPECT_EQ(c.run(), -1);
        // Writing the dump makes system calls of its own, so the reported number has to be that of
        // the failed call and not whatever errno holds after the dump.
        EXPECT_EQ(JOBSCH_dbfile_get_errno(), c.err);
        const std::string added = dump_log().substr(before.size());
        EXPECT_NE(added.find("[Error information]\nFailed in the operation of the file. \n " +
                             c.text + "\n\n"),
                  std::string::npos)
            << added;
        EXPECT_NE(added.find("\n" + c.function + "(" + c.call + ")\n"), std::string::npos) << added;
        EXPECT_NE(added.find("Code = " + std::to_string(c.err) + "\n"), std::string::npos) << added;
    }
    ::close(ro);
}

// An interrupted write or cut wrote nothing: it is made again, and neither
// the caller nor the error dump sees it.
TEST_F(DbIo, InterruptedWriteAndCutAreMadeAgain) {
    // The shot fires once, so the repeated calls are real. The write ends at position 3, and the
    // cut made there leaves abc of the 100 bytes.
    const std::string path = p("i.dbx");
    write_file(path, std::string(100, 'x'));
    const int fd = JOBSCH_file_open(path.c_str(), nullptr, 2);
    ASSERT_GE(fd, 0);
    orva_sys.write = fail_write;
    shot::arm(EINTR);
    EXPECT_EQ(JOBSCH_dbfile_write(fd, "abc", 3), 3);
    orva_sys.ftruncate = fail_ftruncate;
    shot::arm(EINTR);
    EXPECT_EQ(JOBSCH_dbfile_truncate(fd), 0);
    ::close(fd);
    EXPECT_EQ(read_file(path), "abc");
    EXPECT_TRUE(dumps().empty()) << dump_log();
}

// Lets the test see that an unsupported reservation is asked for once and not again for each hole.
int allocate_calls = 0;
int unsupported_fallocate(int, int, off_t, off_t) {
    ++allocate_calls;
    errno = EOPNOTSUPP;
    return -1;
}
// ENOSPC means that the space is lacking, not the feature. The expected answer is a failure with a
// dump, without falling back to writing zeros.
int full_fallocate(int, int, off_t, off_t) {
    errno = ENOSPC;
    return -1;
}

// The reservation allocates the range without changing the file's size,
// content or position. Where the file system has no reservation, the holes
// inside the file are written with zeros instead (the content stays) and the
// part past the end is left. Without the space it fails with its dump.
TEST_F(DbIo, ReserveAllocatesWithoutChangingTheFile) {
    const std::string path = p("r.grp");
    // Holes read as zeros, so this is what the sparse file made below must give when read.
    // Comparing with it afterwards shows that filling the holes left the data at 0 and at 65532
    // alone.
    std::string image(64 * 1024, '\0');
    image.replace(0, 4, "head");
    image.replace(image.size() - 4, 4, "tail");
    for (const bool real : {true, false}) {
        SCOPED_TRACE(real ? "the file system's reservation" : "no reservation");
        // A file of one page of data at each end and holes between.
        const int w = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(w, 0);
        ASSERT_EQ(::pwrite(w, "head", 4, 0), 4);
        ASSERT_EQ(::pwrite(w, "tail", 4, static_cast<off_t>(image.size() - 4)), 4);
        struct stat st {};
        ASSERT_EQ(::fstat(w, &st), 0);
        // st_blocks counts units of 512 bytes. With blocks of 4096 bytes the two ends take 16
        // units, 8192 bytes, against a size of 65536. If the whole size is already allocated, the
        // test could prove nothing and is skipped.
        const blkcnt_t sparse_blocks = st.st_blocks;
        ::close(w);
        if (sparse_blocks * 512 >= static_cast<blkcnt_t>(image.size()))
            GTEST_SKIP() << "the file system keeps no holes";

        const int fd = JOBSCH_file_open(path.c_str(), nullptr, 2);
        ASSERT_GE(fd, 0);
        // The reservation starts at the current position. From 100 over 65536 bytes it reaches
        // 65636, 100 bytes past the end, so the size check below also shows that the end does not
        // move.
        ASSERT_EQ(::lseek(fd, 100, SEEK_SET), 100);
        allocate_calls = 0;
        if (!real) orva_sys.fallocate = unsupported_fallocate;
        EXPECT_EQ(JOBSCH_dbfile_reserve(fd, static_cast<long>(image.size())), 0);
        orva_sys_reset();
        EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 100);
        ASSERT_EQ(::fstat(fd, &st), 0);
        EXPECT_EQ(st.st_size, static_cast<off_t>(image.size()));
        // Every page from the position on is allocated.
        EXPECT_GE(st.st_blocks * 512, static_cast<blkcnt_t>(image.size() - 4096)) << st.st_blocks;
        EXPECT_EQ(allocate_calls, real ? 0 : 1);
        ::close(fd);
        EXPECT_TRUE(read_file(path) == image);
        EXPECT_TRUE(dumps().empty()) << dump_log();
    }

    const int fd = JOBSCH_file_open(path.c_str(), nullptr, 2);
    ASSERT_GE(fd, 0);
    orva_sys.fallocate = full_fallocate;
    EXPECT_EQ(JOBSCH_dbfile_reserve(fd, 5000), -1);
    orva_sys_reset();
    EXPECT_EQ(JOBSCH_dbfile_get_errno(), ENOSPC);
    expect_one_dump("Failed in the operation of the file. \n fd=" + std::to_string(fd) +
                        ", offset=0, length=5000\n reserve error.",
                    "JOBSCH_dbfile_reserve", "fallocate", ENOSPC);
    ::close(fd);
    EXPECT_TRUE(read_file(path) == image);
}

// The existence test has three answers: 0 for there, 1 for missing, -1 when the test itself fails.
// Unlinking a missing file counts as done, while renaming one is an error.
TEST_F(DbIo, RenameUnlinkAndExistence) {
    const std::string a = p("a.grp"), b = p("b.grp"), missing = p("none.grp");
    write_file(a, "A");
    EXPECT_EQ(JOBSCH_dbfile_isexist(a.c_str()), 0);
    EXPECT_EQ(JOBSCH_dbfile_isexist(missing.c_str()), 1);
    EXPECT_EQ(JOBSCH_dbfile_rename(a.c_str(), b.c_str()), 0);
    EXPECT_FALSE(exists(a));
    EXPECT_EQ(read_file(b), "A");
    EXPECT_EQ(JOBSCH_dbfile_unlink(b.c_str()), 0);
    EXPECT_FALSE(exists(b));
    EXPECT_EQ(JOBSCH_dbfile_unlink(missing.c_str()), 0);
    EXPECT_TRUE(dumps().empty()) << dump_log();

    EXPECT_EQ(JOBSCH_dbfile_rename(missing.c_str(), b.c_str()), -1);
    expect_one_dump("Failed in the operation of the file. \n old_filename=" + missing +
                        ", new_filename=" + b + "\n rename error.",
                    "JOBSCH_dbfile_rename", "rename", ENOENT);

    // A directory is not unlinked; a path through a file is no test result.
    const std::string sub = p("sub");
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    EXPECT_EQ(JOBSCH_dbfile_unlink(sub.c_str()), -1);
    EXPECT_NE(dump_log().find("file_name=" + sub + "\n unlink error.\n"), std::string::npos);
    EXPECT_NE(dump_log().find("\nJOBSCH_dbfile_unlink(unlink)\n"), std::string::npos);
    write_file(a, "A");
    const std::string through = a + "/x";
    EXPECT_EQ(JOBSCH_dbfile_isexist(through.c_str()), -1);
    EXPECT_NE(dump_log().find("Failed to check file.\nfile = " + through + "\n"),
              std::string::npos);
    EXPECT_NE(dump_log().find("\nJOBSCH_dbfile_isexist(access)\n"), std::string::npos);
    // One dump each from the failed rename, the failed unlink and the failed existence test.
    EXPECT_EQ(dumps().size(), 3u);
}

TEST_F(DbIo, TemporaryNamesAreUniqueAndReserved) {
    char a[JOBSCH_TEMP_NAME_SIZE], b[JOBSCH_TEMP_NAME_SIZE];
    JOBSCH_dbfile_get_temp_file_name(a);
    JOBSCH_dbfile_get_temp_file_name(b);
    ASSERT_NE(a[0], '\0');
    ASSERT_NE(b[0], '\0');
    EXPECT_STRNE(a, b);
    for (const char* n : {a, b}) {
        const std::string s(n);
        EXPECT_EQ(s.rfind(std::string(P_tmpdir) + "/KWDPRX", 0), 0u) << s;
        // The name is KWDPRX and six more characters, 12 after the slash; with /tmp as P_tmpdir
        // that makes 17 in all. The file already exists at this point, which keeps the name from
        // being handed out twice.
        EXPECT_EQ(s.size(), std::strlen(P_tmpdir) + 1 + 12);
        EXPECT_TRUE(exists(s));
        EXPECT_EQ(file_mode(s), 0600);
        // The caller can take the name with a mode that accepts the file.
        const int fd = JOBSCH_dbfile_open(n, nullptr, 1);
        EXPECT_GE(fd, 0);
        JOBSCH_dbfile_close(fd);
        EXPECT_EQ(JOBSCH_dbfile_unlink(n), 0);
    }
}

// Only "does not exist" means missing: an existence test that fails
// otherwise is an open failure with a dump, never -3 (a caller would skip a
// file that is there).
TEST_F(DbIo, ExistenceTestThatFailsIsAnOpenFailure) {
    const std::string path = p("P1.grp");
    write_file(path, "G");
    // Both tests are replaced because the plain open asks access and the open that does not follow
    // asks lstat. One shot is armed per round, and the call named in the dump tells which of them
    // took it; the function is given as JOBSCH_dbfile_open for both.
    orva_sys.access = fail_access;
    orva_sys.lstat = fail_lstat;
    for (int err : {EIO, ELOOP}) {
        for (bool no_follow : {false, true}) {
            SCOPED_TRACE(std::to_string(err) + (no_follow ? " nofollow" : ""));
            const std::size_t before = dumps().size();
            shot::arm(err);
            const int fd = no_follow ? JOBSCH_dbfile_open_nofollow(path.c_str(), nullptr, 2)
                                     : JOBSCH_dbfile_open(path.c_str(), nullptr, 2);
            EXPECT_EQ(fd, -1);
            EXPECT_FALSE(shot::armed);
            const auto d = dumps();
            ASSERT_EQ(d.size(), before + 1);
            EXPECT_NE(d.back().find("Failed to check file.\nfile = " + path + "\n"),
                      std::string::npos);
            EXPECT_NE(d.back().find(std::string("\nJOBSCH_dbfile_open(") +
                                    (no_follow ? "lstat" : "access") + ")\n"),
                      std::string::npos)
                << d.back();
            EXPECT_NE(d.back().find("Code = " + std::to_string(err) + "\n"), std::string::npos);
        }
    }
    EXPECT_EQ(read_file(path), "G");
    // A missing file is still -3 without a dump.
    const std::size_t before = dumps().size();
    // The last shot is spent, so lstat is the real one here and reports that the file does not
    // exist.
    EXPECT_EQ(JOBSCH_dbfile_open_nofollow(p("none.grp").c_str(), nullptr, 2), -3);
    EXPECT_EQ(dumps().size(), before);
}

// A link as the file: the open that does not follow refuses it (dangling or
// not) and the file it points to is neither locked nor changed.
TEST_F(DbIo, NoFollowOpenRefusesALinkAsTheFile) {
    const std::string outside = box.path("outside.grp");
    write_file(outside, "outside bytes");
    ASSERT_EQ(::symlink(outside.c_str(), p("P1.grp").c_str()), 0);
    ASSERT_EQ(::symlink(box.path("nowhere").c_str(), p("P2.grp").c_str()), 0);
    EXPECT_EQ(JOBSCH_dbfile_open_nofollow(p("P1.grp").c_str(), nullptr, 2), -1);
    // The dangling link must give -1 as well. A -3 would tell the caller that nothing is there,
    // although the link itself exists under that name.
    EXPECT_EQ(JOBSCH_dbfile_open_nofollow(p("P2.grp").c_str(), nullptr, 2), -1);
    const auto d = dumps();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_NE(d[0].find("\nJOBSCH_dbfile_open(open)\n"), std::string::npos) << d[0];
    EXPECT_NE(d[0].find("Code = " + std::to_string(ELOOP) + "\n"), std::string::npos) << d[0];
    EXPECT_EQ(read_file(outside), "outside bytes");
    // The plain file opens as before.
    write_file(p("P3.grp"), "G");
    const int fd = JOBSCH_dbfile_open_nofollow(p("P3.grp").c_str(), nullptr, 2);
    EXPECT_GE(fd, 0);
    JOBSCH_dbfile_close(fd);
}

// Unlink through a directory link: followed only when it is a safe
// transition (root's link to root's directory in a directory only root can
// write); a link another user owns is refused and nothing is removed.
TEST_F(DbIo, UnlinkFollowsOnlySafeDirectoryLinks) {
    const std::string real = box.path("realdir");
    ASSERT_EQ(::mkdir(real.c_str(), 0755), 0);
    write_file(real + "/P1.prm", "1");
    write_file(real + "/P2.prm", "2");
    const std::string link = p("linked");
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    EXPECT_EQ(JOBSCH_dbfile_unlink((link + "/P1.prm").c_str()), 0);
    EXPECT_FALSE(exists(real + "/P1.prm"));

    // lchown changes the link itself, where chown would follow it to realdir. The directory stays
    // as it was, so the new owner of the link is what turns the second unlink into a refusal,
    // reported as ENOLINK.
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    EXPECT_EQ(JOBSCH_dbfile_unlink((link + "/P2.prm").c_str()), -1);
    EXPECT_EQ(read_file(real + "/P2.prm"), "2");
    const auto d = dumps();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_NE(d[0].find("Code = " + std::to_string(ENOLINK) + "\n"), std::string::npos) << d[0];
}

}  // namespace
