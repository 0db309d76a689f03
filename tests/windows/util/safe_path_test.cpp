// The safe directory walk of the Windows build and the removal relative to
// the directory it opened: plain directories open, a file on the way is
// ENOTDIR, a missing one ENOENT, a climb out of the held directory is
// refused, and the handle names the directory asked for.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "util/ORVA_file_util.h"
#include "util/orva_safe_path.h"

namespace {

const std::string kDb = "C:\\Brenfold\\Corvex.JM\\JOBDB";

std::string handle_path(orva_handle h) {
    char buf[MAX_PATH + 8];
    const DWORD n = GetFinalPathNameByHandleA(static_cast<HANDLE>(h), buf, sizeof buf, 0);
    std::string p(buf, n);
    return p.rfind("\\\\?\\", 0) == 0 ? p.substr(4) : p;
}

class SafePathWindows : public ::testing::Test {
protected:
    // Parents are listed before their children. Both CreateDirectoryA and CREATE_NEW fail on a
    // name that exists, and nothing is cleaned up afterwards, so each test needs a database
    // directory without these entries.
    void SetUp() override {
        for (const char* d :
             {"\\jobschbackup", "\\net.spool", "\\net.spool\\P1", "\\net.spool\\P1\\deep"})
            ASSERT_TRUE(CreateDirectoryA((kDb + d).c_str(), nullptr)) << d;
        for (const char* f : {"\\P1.jsp", "\\net.spool\\P1\\a.out", "\\net.spool\\P1\\deep\\b"}) {
            HANDLE h =
                CreateFileA((kDb + f).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
            ASSERT_NE(h, INVALID_HANDLE_VALUE) << f;
            CloseHandle(h);
        }
    }
    static bool exists(const std::string& p) {
        return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
};

TEST_F(SafePathWindows, OpensTheDirectoryAskedForAndBelowIt) {
    // The caller owns each handle returned and closes it with CloseHandle. This one stays open
    // until the relative open below has used it.
    const orva_handle db = orva_safe_open_dir(kDb.c_str());
    ASSERT_NE(db, ORVA_INVALID_HANDLE) << errno;
    EXPECT_EQ(handle_path(db), kDb);
    // Trailing and doubled separators, forward slashes, "." components.
    const orva_handle same = orva_safe_open_dir("C:/Brenfold//Corvex.JM/./JOBDB/");
    ASSERT_NE(same, ORVA_INVALID_HANDLE) << errno;
    // Comparing the handle's own path proves which directory was opened, not merely that some open
    // succeeded.
    EXPECT_EQ(handle_path(same), kDb);
    CloseHandle(static_cast<HANDLE>(same));

    const orva_handle p1 = orva_safe_openat_dir(db, "net.spool\\P1");
    ASSERT_NE(p1, ORVA_INVALID_HANDLE) << errno;
    EXPECT_EQ(handle_path(p1), kDb + "\\net.spool\\P1");
    CloseHandle(static_cast<HANDLE>(p1));
    CloseHandle(static_cast<HANDLE>(db));
}

TEST_F(SafePathWindows, RefusesWhatIsNoDirectoryOrLeavesTheOneHeld) {
    const struct {
        const char* path;
        int err;
    } cases[] = {
        {"C:\\Brenfold\\Corvex.JM\\JOBDB\\missing", ENOENT},
        {"C:\\Brenfold\\Corvex.JM\\JOBDB\\missing\\deeper", ENOENT},
        {"C:\\Brenfold\\Corvex.JM\\JOBDB\\P1.jsp", ENOTDIR},
        {"C:\\Brenfold\\Corvex.JM\\JOBDB\\P1.jsp\\x", ENOTDIR},
        {"", ENOENT},
    };
    for (const auto& c : cases) {
        // Cleared before each call, so that a value left by the previous case cannot pass.
        errno = 0;
        EXPECT_EQ(orva_safe_open_dir(c.path), ORVA_INVALID_HANDLE) << c.path;
        EXPECT_EQ(errno, c.err) << c.path;
    }
    const orva_handle db = orva_safe_open_dir(kDb.c_str());
    ASSERT_NE(db, ORVA_INVALID_HANDLE);
    // The last path would end inside the held directory again, yet it is refused as well: a ".."
    // component is not resolved, even when the result would be harmless.
    for (const char* rel : {"..", "net.spool\\..\\..", "jobschbackup\\..\\net.spool"}) {
        errno = 0;
        EXPECT_EQ(orva_safe_openat_dir(db, rel), ORVA_INVALID_HANDLE) << rel;
        EXPECT_EQ(errno, EINVAL) << rel;
    }
    errno = 0;
    EXPECT_EQ(orva_safe_openat_dir(db, "P1.jsp"), ORVA_INVALID_HANDLE);
    EXPECT_EQ(errno, ENOTDIR);
    errno = 0;
    // Null gives the same error as the empty path in the table.
    EXPECT_EQ(orva_safe_openat_dir(db, nullptr), ORVA_INVALID_HANDLE);
    EXPECT_EQ(errno, ENOENT);
    CloseHandle(static_cast<HANDLE>(db));
}

TEST_F(SafePathWindows, RemovesEntriesOfTheDirectoryHeld) {
    const orva_handle spool = orva_safe_open_dir((kDb + "\\net.spool").c_str());
    ASSERT_NE(spool, ORVA_INVALID_HANDLE);
    // Starts with a text so that the check below proves a successful removal clears it.
    std::string failed = "unchanged";
    // P1 is looked up relative to the handle and goes with all its content, the nested directory
    // included. The handle on its parent stays usable for the next calls.
    EXPECT_EQ(del_entry_at(spool, "P1", "net.spool\\P1", &failed), 0);
    EXPECT_EQ(failed, "");
    EXPECT_FALSE(exists(kDb + "\\net.spool\\P1"));
    EXPECT_TRUE(exists(kDb + "\\net.spool"));
    EXPECT_EQ(del_entry_at(spool, "P1", "net.spool\\P1", nullptr), 0);  // gone: nothing to do
    // The entry must be a single name. The empty name, the dot names and a path with a separator
    // are refused with EINVAL, unlike a missing entry, which returns 0.
    for (const char* bad : {"", ".", "..", "a\\b"})
        EXPECT_EQ(del_entry_at(spool, bad, bad), EINVAL);
    CloseHandle(static_cast<HANDLE>(spool));

    // A file entry of the database directory.
    const orva_handle db = orva_safe_open_dir(kDb.c_str());
    ASSERT_NE(db, ORVA_INVALID_HANDLE);
    // The same call removes a plain file, and the last argument may be left out.
    EXPECT_EQ(del_entry_at(db, "P1.jsp", "P1.jsp"), 0);
    EXPECT_FALSE(exists(kDb + "\\P1.jsp"));
    CloseHandle(static_cast<HANDLE>(db));
}

TEST_F(SafePathWindows, AnEntryThatStaysIsNamed) {
    // The read-only file sits two levels below the held directory, so its error has to come up
    // through deep and P1.
    HANDLE h = CreateFileA((kDb + "\\net.spool\\P1\\deep\\ro").c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_READONLY, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    const orva_handle spool = orva_safe_open_dir((kDb + "\\net.spool").c_str());
    ASSERT_NE(spool, ORVA_INVALID_HANDLE);
    std::string failed;
    EXPECT_EQ(del_entry_at(spool, "P1", "net.spool\\P1", &failed), ERROR_ACCESS_DENIED);
    // The full path of the file that stayed, not the relative text passed in and not the entry P1.
    EXPECT_EQ(failed, kDb + "\\net.spool\\P1\\deep\\ro");
    EXPECT_TRUE(exists(kDb + "\\net.spool\\P1\\deep\\ro"));
    // The failure does not keep its removable neighbour a.out in the tree.
    EXPECT_FALSE(exists(kDb + "\\net.spool\\P1\\a.out"));
    CloseHandle(static_cast<HANDLE>(spool));
}

}  // namespace
