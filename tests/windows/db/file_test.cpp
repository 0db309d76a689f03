// The generic file handles of the Windows build: the mode letters with their
// opens and closes (the sixth letter "d" included), the cut, the size and
// the two questions about a file by its name.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "db/orva_file.h"
#include "db/orva_io.h"
#include "db_test_support.h"
#include "util/cmd_status.h"

namespace {

// Each test starts with its own directory and no dumps on disk, so a dump found later comes from
// the test itself.
class WinFile : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = db_test::fresh_dir();
        db_test::clear_dumps();
        cmd_error_init();
    }
    std::string p(const std::string& name) const { return dir + "\\" + name; }
};

// Whether another open of the file can take a whole-range lock of that kind
// now.
bool lockable(const std::string& path, bool exclusive) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A file that cannot be opened counts as not lockable, so false alone does not prove that a
    // lock is held.
    if (h == INVALID_HANDLE_VALUE) return false;
    OVERLAPPED ov{};
    const DWORD kind = exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    // Without LOCKFILE_FAIL_IMMEDIATELY the call would wait for a lock that this same thread
    // holds, and the test would hang. The zero offset in ov with both length halves at their
    // maximum covers the whole range.
    const bool got =
        LockFileEx(h, kind | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &ov) != 0;
    // Closing the handle also gives up a lock just taken, so one probe does not disturb the next.
    CloseHandle(h);
    return got;
}

TEST_F(WinFile, LettersOpenLockAndCloseTheirWay) {
    struct LetterCase {
        const char* mode;
        bool exists_before;
        bool opens;
        bool exclusive;  // the lock held while open: exclusive, else shared
        bool shares_delete;
    };
    // "r" and "v" need an existing file, while "c" and "d" are shown creating one. Only "v" takes
    // a shared lock and only "d" lets the file be deleted while open. In rows that do not open,
    // the last two columns are not read.
    const LetterCase cases[] = {
        {"r", true, true, true, false},    {"r", false, false, false, false},
        {"c", false, true, true, false},   {"w", true, true, true, false},
        {"a", true, true, true, false},    {"v", true, true, false, false},
        {"v", false, false, false, false}, {"d", false, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.exists_before ? " existing" : " missing"));
        const std::string name = p(std::string("f_") + c.mode + ".grz");
        DeleteFileA(name.c_str());
        if (c.exists_before) db_test::write_file(name, "abc");
        // An error is set beforehand so that CE_NOERROR after a refused open shows that the open
        // itself reset it.
        cmd_error_set(CEA_BADARG);
        JOBSCH_FILE* f = jobsch_file_open(name.c_str(), c.mode);
        if (!c.opens) {
            EXPECT_EQ(f, nullptr);
            EXPECT_EQ(cmd_error_get(), CE_NOERROR);
            continue;
        }
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->mode, c.mode[0]);
        // An exclusive probe fails against either kind of lock; the shared probe that follows
        // tells them apart, as it passes only beside a shared one.
        EXPECT_FALSE(lockable(name, true));
        EXPECT_EQ(lockable(name, false), !c.exclusive);
        // Windows deletes an open file only if its handle shares deletion. Once that has worked,
        // the name can no longer be probed, so the lock is tested after the close only where the
        // delete was refused.
        const bool deleted = DeleteFileA(name.c_str()) != 0;
        EXPECT_EQ(deleted, c.shares_delete);
        jobsch_file_close(f);
        // The close released the lock.
        if (!deleted) EXPECT_TRUE(lockable(name, true));
    }
    EXPECT_TRUE(db_test::dumps().empty()) << db_test::dump_log();
}

// A mode is exactly one known lowercase letter: two letters, a capital, an empty text and an
// unknown letter are all refused.
TEST_F(WinFile, BadLettersAreRefusedWithTheUnitsDump) {
    for (const char* mode : {"rw", "R", "", "x"}) {
        SCOPED_TRACE(mode);
        // Cleared for each mode, since the test expects exactly one block per refusal.
        db_test::clear_dumps();
        EXPECT_EQ(jobsch_file_open(p("a.grz").c_str(), mode), nullptr);
        EXPECT_EQ(cmd_error_get(), CEA_BADARG);
        const auto d = db_test::dumps();
        ASSERT_EQ(d.size(), 1u) << db_test::dump_log();
        EXPECT_NE(d[0].find("A specified parameter is wrong. \n file_name=" + p("a.grz") +
                            ", mode=" + mode + "\nInternal logical error.\n"),
                  std::string::npos)
            << d[0];
        EXPECT_NE(d[0].find("\nPRIVATE\\CommonJ\\orva_file("), std::string::npos) << d[0];
    }
    EXPECT_FALSE(db_test::exists(p("a.grz")));
}

TEST_F(WinFile, ClearEmptiesAndSizeCountsSixtyFourBit) {
    const std::string name = p("c.grz");
    db_test::write_file(name, "0123456789");
    JOBSCH_FILE* f = jobsch_file_open(name.c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(jobsch_file_size(f), 10);
    // The position is moved off the start so that the later check for 0 shows that the clear also
    // rewinds; a cut alone would leave it at 6.
    EXPECT_EQ(JOBSCH_dbfile_lseek(f->fd, 6, SEEK_SET), 6);
    EXPECT_EQ(jobsch_file_clear(f), f);
    EXPECT_EQ(jobsch_file_size(f), 0);
    EXPECT_EQ(JOBSCH_dbfile_get_position(f->fd), 0);
    jobsch_file_close(f);
    // Asked by name after the close, this confirms that the file on disk was emptied, not just
    // what the handle reported.
    EXPECT_EQ(db_test::file_size(name), 0);
    EXPECT_EQ(jobsch_file_size(nullptr), -1);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
}

// The lock test is not made in this build: always "held", the cautious
// answer. The existence test is the standard library's.
TEST_F(WinFile, LockQuestionIsAlwaysHeldAndExistenceIsAsked) {
    const std::string name = p("e.grz");
    db_test::write_file(name, "x");
    EXPECT_EQ(jobsch_file_is_lock(name.c_str()), 1);
    // A missing file gets the same answer, so 1 says nothing about whether the file exists.
    EXPECT_EQ(jobsch_file_is_lock(p("none.grz").c_str()), 1);
    EXPECT_EQ(jobsch_file_is_exist(name.c_str()), 1);
    EXPECT_EQ(jobsch_file_is_exist(p("none.grz").c_str()), 0);
    // A missing file and a null name both answer 0; only the command error tells them apart,
    // CES_ACCESS for the first and CEA_BADARG for the second.
    EXPECT_EQ(cmd_error_get(), CES_ACCESS);
    EXPECT_EQ(jobsch_file_is_exist(nullptr), 0);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
}

}  // namespace
