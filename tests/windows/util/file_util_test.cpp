// The file utilities of the Windows build on real trees of the test's own
// prefix: removal with the find-first search, the refused paths, a file that
// cannot be removed, the system's copy, the build's names of the unlink
// helpers, and how the process ends.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "util/ORVA_file_util.h"
#include "util/cmd_status.h"
#include "util/orva_dump.h"
#include "wine_test_support.h"

namespace {

// One call of the dump hook. The texts are copied into strings, so a record stays readable
// whatever becomes of the pointers after the call; none of them may be null, because a std::string
// cannot be built from null.
struct dump_record {
    std::string source, function, call, text;
    int err;
};
// Filled by capture. The tests assert the count before they read dumps[0], since indexing an empty
// vector is undefined.
std::vector<dump_record> dumps;

// The two unnamed integers in front of the error and the one after source are dropped, so no test
// depends on them.
void capture(const char* source, int, const char* function, const char* call, int, int err,
             const char* text) {
    dumps.push_back({source, function, call, text, err});
}

// This directory must exist beforehand. The tests put their entries straight into it under names
// of their own, and the fixture removes nothing afterwards.
const std::string kRoot = "C:\\Brenfold\\Corvex.JM\\JOBDB";

class FileUtilWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // Emptied before the hook goes in, so that each count starts at zero and dumps[0] belongs
        // to the running test.
        dumps.clear();
        cmd_error_init();
        orva_dump_install(capture);
    }
    void TearDown() override { orva_dump_install(nullptr); }

    static std::string at(const std::string& rel) { return kRoot + "\\" + rel; }
    // Makes only the last component, so a parent has to be made first, and a name left from an
    // earlier run fails. The ASSERT leaves this helper only; the test that called it goes on.
    static void dir(const std::string& rel) {
        ASSERT_TRUE(CreateDirectoryA(at(rel).c_str(), nullptr)) << rel;
    }
    // CREATE_ALWAYS replaces what an existing file held. A read-only attribute takes effect for
    // later opens, so the content can still be written through the creating handle. The share mode
    // is 0, so the handle must be closed before the file can be opened again.
    static void file(const std::string& rel, const std::string& content = "x",
                     DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
        HANDLE h = CreateFileA(at(rel).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               attributes, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << rel;
        DWORD n = 0;
        WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &n, nullptr);
        CloseHandle(h);
    }
    static bool exists(const std::string& rel) {
        return GetFileAttributesA(at(rel).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // Reads at most 256 bytes, enough for the short texts used here. A file that cannot be opened
    // gives a marker instead of an empty string, so it cannot pass for an empty file.
    static std::string content(const std::string& rel) {
        HANDLE h = CreateFileA(at(rel).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return "<missing>";
        char buf[256];
        DWORD n = 0;
        ReadFile(h, buf, sizeof buf, &n, nullptr);
        CloseHandle(h);
        return std::string(buf, n);
    }
    // A nested tree below rel: files at every level, an empty directory.
    static void tree(const std::string& rel) {
        // Parents come before their children, as dir and file create no missing levels.
        dir(rel);
        dir(rel + "\\a");
        dir(rel + "\\a\\b");
        dir(rel + "\\empty");
        file(rel + "\\top.txt");
        file(rel + "\\a\\one.jsp");
        file(rel + "\\a\\b\\two.grz");
        file(rel + "\\a\\b\\Long Name With Spaces.dbz");
    }
};

TEST_F(FileUtilWindows, RemovesANestedTreeAndKeepsTheTopWhenAsked) {
    tree("x");
    EXPECT_EQ(del_directory(at("x\\").c_str(), 0), 0);  // a trailing separator goes
    EXPECT_FALSE(exists("x"));

    tree("y");
    // With 1 as the second argument the content goes and the directory itself stays.
    EXPECT_EQ(del_directory(at("y").c_str(), 1), 0);
    EXPECT_TRUE(exists("y"));
    EXPECT_FALSE(exists("y\\a"));
    EXPECT_FALSE(exists("y\\top.txt"));

    // Forward slashes are separators of the system too.
    tree("z");
    // Becomes C:/Brenfold/Corvex.JM/JOBDB/z//, which also tries two trailing separators at once.
    std::string slashed = at("z") + "//";
    for (char& c : slashed)
        if (c == '\\') c = '/';
    EXPECT_EQ(del_directory(slashed.c_str(), 0), 0);
    EXPECT_FALSE(exists("z"));

    // A path that does not exist is nothing to do.
    EXPECT_EQ(del_directory(at("missing\\deeper").c_str(), 0), 0);
    EXPECT_TRUE(dumps.empty());
}

TEST_F(FileUtilWindows, RefusedPathsRemoveNothing) {
    tree("keep");
    const std::string refused[] = {
        "",
        "\\",
        "\\\\",
        "C:",
        "C:\\",
        "C:\\\\",
        "C:/",
        at("keep\\."),
        at("keep\\.."),
        at("keep\\..\\"),
        at("keep/."),
        "\\\\server\\share",
        "\\\\server\\share\\",
    };
    // A refused path returns 0 and leaves no dump, just like a missing one, so only the surviving
    // tree shows that nothing was removed. Both values of the second argument are tried, and the
    // ASSERT stops at the first path that did harm.
    for (const std::string& path : refused) {
        EXPECT_EQ(del_directory(path.c_str(), 0), 0) << path;
        EXPECT_EQ(del_directory(path.c_str(), 1), 0) << path;
        ASSERT_TRUE(exists("keep\\a\\b\\two.grz")) << path;
    }
    EXPECT_TRUE(exists("keep"));
    EXPECT_TRUE(dumps.empty());
    // Null is treated differently from the empty path above: it returns an error and sets the
    // command's status.
    EXPECT_EQ(del_directory(nullptr, 0), EINVAL);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
}

TEST_F(FileUtilWindows, AReadOnlyFileStaysWithTheDirectoriesOnItsWay) {
    tree("t");
    // DeleteFile refuses a read-only file with ERROR_ACCESS_DENIED, which gives a failure deep in
    // the tree without any special rights.
    file("t\\a\\b\\locked.txt", "x", FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(del_directory(at("t").c_str(), 0), ERROR_ACCESS_DENIED);
    // Everything else is gone; the directories on the way to it stay.
    EXPECT_TRUE(exists("t\\a\\b\\locked.txt"));
    EXPECT_FALSE(exists("t\\a\\b\\two.grz"));
    EXPECT_FALSE(exists("t\\a\\one.jsp"));
    EXPECT_FALSE(exists("t\\top.txt"));
    EXPECT_FALSE(exists("t\\empty"));
    EXPECT_TRUE(exists("t\\a\\b"));
    // One dump for the file alone: t, a and b stay because they are not empty, and that is not
    // reported again.
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(dumps[0].source, "PRIVATE\\CommonJ\\ORVA_file_util");
    EXPECT_EQ(dumps[0].function, "del_directory");
    EXPECT_EQ(dumps[0].call, "DeleteFile");
    EXPECT_EQ(dumps[0].err, ERROR_ACCESS_DENIED);
    EXPECT_EQ(dumps[0].text, "Failed to delete file.\nfile = " + at("t\\a\\b\\locked.txt"));
}

TEST_F(FileUtilWindows, AFileAsTheDirectoryIsReported) {
    file("plain.txt");
    // The exact code is left open. What counts is that it is not 0 and that the dump carries the
    // same number.
    const int rc = del_directory(at("plain.txt").c_str(), 0);
    EXPECT_NE(rc, 0);
    EXPECT_TRUE(exists("plain.txt"));
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(dumps[0].call, "FindFirstFile");
    EXPECT_EQ(dumps[0].err, rc);
    EXPECT_EQ(dumps[0].text, "Failed to FindFirstFile.\npath = " + at("plain.txt"));
}

TEST_F(FileUtilWindows, CopyOverwritesAndReportsTheSystemError) {
    file("src.txt", "new");
    // Longer than the source on purpose: a copy that did not cut the old content would leave
    // "newolder and longer content".
    file("dst.txt", "an older and longer content");
    EXPECT_EQ(copy_file(at("src.txt").c_str(), at("dst.txt").c_str(), 0), 0);
    EXPECT_EQ(content("dst.txt"), "new");
    EXPECT_EQ(copy_file(at("src.txt").c_str(), at("fresh.txt").c_str(), 1), 0);
    EXPECT_EQ(content("fresh.txt"), "new");
    // Must hold before the failing copy below, whose dump is then the first and only one.
    EXPECT_TRUE(dumps.empty());

    EXPECT_EQ(copy_file(at("none.txt").c_str(), at("out.txt").c_str(), 0), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(exists("out.txt"));
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(dumps[0].source, "PRIVATE\\CommonJ\\ORVA_file_util");
    EXPECT_EQ(dumps[0].function, "copy_file");
    EXPECT_EQ(dumps[0].call, "CopyFile");
    EXPECT_EQ(dumps[0].err, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(dumps[0].text,
              "Failed to CopyFile.\n from = " + at("none.txt") + "\n to = " + at("out.txt"));

    dir("adir");
    // A directory is no source for a file copy. Only failure is required here, not a certain code.
    EXPECT_NE(copy_file(at("adir").c_str(), at("out.txt").c_str(), 0), 0);
    EXPECT_FALSE(exists("out.txt"));
    EXPECT_EQ(copy_file(nullptr, at("out.txt").c_str(), 0), EINVAL);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
}

TEST_F(FileUtilWindows, UnlinkHelpersRemoveTheBuildsNames) {
    for (const char* name : {"Proj.grz", "Proj.dbz", "Proj.grp", "Proj.dbx",
                             "Proj_NetA_0490000000000000.log", "Proj_NetA.log"})
        file(name);
    const std::string db = kRoot;
    // The helpers return 1 when a file was removed and 0 when there was none, so the second call
    // on the same name gives 0.
    EXPECT_EQ(grp_unlink(db.c_str(), "Proj"), 1);
    EXPECT_FALSE(exists("Proj.grz"));
    EXPECT_EQ(grp_unlink(db.c_str(), "Proj"), 0);
    EXPECT_EQ(net_unlink(db.c_str(), "Proj"), 1);
    EXPECT_FALSE(exists("Proj.dbz"));
    // The log name carries the map of the job net name's upper-case letters
    // (N and A: bits 0x80 and 0x10 of the first byte).
    EXPECT_EQ(log_unlink(db.c_str(), "Proj", "NetA"), 1);
    EXPECT_FALSE(exists("Proj_NetA_0490000000000000.log"));
    // Proj_NetA.log still exists at this point, so the 0 also shows that the helper does not fall
    // back to the name without the map.
    EXPECT_EQ(log_unlink(db.c_str(), "Proj", "NetA"), 0);
    // The POSIX names are not the build's.
    EXPECT_TRUE(exists("Proj.grp"));
    EXPECT_TRUE(exists("Proj.dbx"));
    EXPECT_TRUE(exists("Proj_NetA.log"));

    // Names that would leave the directory, by either separator.
    file("sub.grz");
    dir("d");
    // The file really exists, so a 0 for d\x comes from the refusal and not from a missing file.
    file("d\\x.grz");
    for (const char* project : {"d\\x", "d/x", ""}) {
        // A refusal and a missing file both return 0; only the status tells them apart. It is
        // reset for each name so that the CEA_BADARG of the previous one cannot satisfy the check.
        cmd_error_init();
        EXPECT_EQ(grp_unlink(db.c_str(), project), 0) << project;
        EXPECT_EQ(cmd_error_get(), CEA_BADARG) << project;
    }
    EXPECT_TRUE(exists("d\\x.grz"));
    cmd_error_init();
    EXPECT_EQ(log_unlink(db.c_str(), "Proj", "a/b"), 0);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
    cmd_error_init();
    EXPECT_EQ(net_unlink("", "Proj"), 0);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
}

// Runs in a process of its own, because cmd_exit ends the process that calls it. The first
// argument is the status set beforehand, the second the one passed to cmd_exit.
WINE_TEST_CHILD(exit_with) {
    cmd_exit_set(std::atoi(argv[0]));
    cmd_exit(std::atoi(argv[1]));
}

TEST(CmdExitWindows, EndsByTheStatusAndNeverAborts) {
    // The exit code is 0 only when both numbers are 0. Thus 5 and -3 both end as 1, and a status
    // of 1 set earlier wins over a final 0.
    const struct {
        const char* args;
        DWORD code;
    } cases[] = {
        {"0 5", 1},
        {"0 -3", 1},
        {"0 0", 0},
        // Memory ran out: an exit status, no abnormal end, and never 0.
        {"1 5", 1},
        {"1 0", 1},
    };
    for (const auto& c : cases) {
        wine_test::Child child;
        ASSERT_TRUE(child.start("exit_with", c.args));
        // An ASSERT, since the exit code means nothing while the child is still running.
        ASSERT_EQ(child.wait(60000), WAIT_OBJECT_0) << c.args;
        EXPECT_EQ(child.exit_code(), c.code) << c.args;
    }
}

}  // namespace
