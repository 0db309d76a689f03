// Directory streams of the Windows build on real directories of the test's
// own prefix: the entries of the system's search, the one record per stream,
// rewind, the 64 slots and the errors told through the last-error value.
#include "windows/orva_dirent.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr const char* kDir = "C:\\Brenfold\\Corvex.JM\\JOBDB\\streams";

class DirStreams : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateDirectoryA(kDir, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
        for (const char* name : {"a.jsp", "longer_project_name.jsp"}) make_file(name);
        ASSERT_TRUE(CreateDirectoryA(path("sub").c_str(), nullptr));
    }
    static std::string path(const std::string& name) { return std::string(kDir) + "\\" + name; }
    static void make_file(const char* name) {
        HANDLE h = CreateFileA(path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        CloseHandle(h);
    }
    // Every name a stream gives until its end.
    static std::vector<std::string> read_all(ORVA_DIR* dir) {
        std::vector<std::string> names;
        while (orva_dirent* e = orva_readdir(dir)) names.emplace_back(e->d_name);
        return names;
    }
};

TEST_F(DirStreams, ReadsEveryEntryWithDotsAndAttributesThenRewinds) {
    ORVA_DIR* dir = orva_opendir(kDir);
    ASSERT_NE(dir, nullptr);

    std::vector<std::string> names;
    orva_dirent* first = nullptr;
    while (orva_dirent* e = orva_readdir(dir)) {
        if (first == nullptr) first = e;
        // One record per stream, filled anew by each read.
        EXPECT_EQ(e, first);
        names.emplace_back(e->d_name);
        const bool is_dir = (e->d_attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
        EXPECT_EQ(is_dir, names.back() == "." || names.back() == ".." || names.back() == "sub")
            << names.back();
        if (names.back() == "longer_project_name.jsp") {
            // Its 8.3 name as the system gives it.
            WIN32_FIND_DATAA fd;
            HANDLE h = FindFirstFileA(path(names.back()).c_str(), &fd);
            ASSERT_NE(h, INVALID_HANDLE_VALUE);
            FindClose(h);
            EXPECT_STREQ(e->d_shortname, fd.cAlternateFileName);
        }
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted,
              (std::vector<std::string>{".", "..", "a.jsp", "longer_project_name.jsp", "sub"}));
    // At the end it stays at the end.
    EXPECT_EQ(orva_readdir(dir), nullptr);

    orva_rewinddir(dir);
    EXPECT_EQ(read_all(dir), names);
    EXPECT_EQ(orva_closedir(dir), 0);
}

TEST_F(DirStreams, TheRecordIsOverwrittenByTheNextRead) {
    ORVA_DIR* dir = orva_opendir(kDir);
    ASSERT_NE(dir, nullptr);
    orva_dirent* e1 = orva_readdir(dir);
    ASSERT_NE(e1, nullptr);
    const std::string name1 = e1->d_name;
    orva_dirent* e2 = orva_readdir(dir);
    ASSERT_EQ(e2, e1);
    EXPECT_NE(std::string(e1->d_name), name1);
    // Two streams have a record each.
    ORVA_DIR* other = orva_opendir(kDir);
    ASSERT_NE(other, nullptr);
    orva_dirent* o1 = orva_readdir(other);
    ASSERT_NE(o1, nullptr);
    EXPECT_NE(o1, e1);
    EXPECT_EQ(std::string(o1->d_name), name1);
    EXPECT_EQ(orva_closedir(other), 0);
    EXPECT_EQ(orva_closedir(dir), 0);
}

TEST_F(DirStreams, OpenRefusesWhatIsNoDirectory) {
    struct Case {
        std::string path;
        DWORD error;
    };
    const Case cases[] = {
        {path("a.jsp"), ERROR_DIRECTORY},                // a file
        {path("missing"), ERROR_FILE_NOT_FOUND},         // the system's own error
        {path("missing\\below"), ERROR_PATH_NOT_FOUND},  // the system's own error
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(orva_opendir(c.path.c_str()), nullptr) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
    SetLastError(0);
    EXPECT_EQ(orva_opendir(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(DirStreams, SixtyFourStreamsAtOnceAndASlotFreedIsTakenAgain) {
    std::vector<ORVA_DIR*> open;
    for (int i = 0; i < ORVA_DIR_STREAMS; ++i) {
        ORVA_DIR* dir = orva_opendir(kDir);
        ASSERT_NE(dir, nullptr) << "stream " << i + 1 << ": " << GetLastError();
        ASSERT_EQ(std::count(open.begin(), open.end(), dir), 0);
        open.push_back(dir);
    }
    // Every stream reads on its own, with a search of its own.
    for (ORVA_DIR* dir : open) ASSERT_NE(orva_readdir(dir), nullptr);

    SetLastError(0);
    EXPECT_EQ(orva_opendir(kDir), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_SEARCH_HANDLES));

    // The first free slot in order is taken.
    ASSERT_EQ(orva_closedir(open[10]), 0);
    ASSERT_EQ(orva_closedir(open[3]), 0);
    EXPECT_EQ(orva_opendir(kDir), open[3]);
    EXPECT_EQ(orva_opendir(kDir), open[10]);
    // A reused slot starts a new search, not the closed stream's.
    EXPECT_STREQ(orva_readdir(open[3])->d_name, orva_readdir(open[10])->d_name);
    for (ORVA_DIR* dir : open) EXPECT_EQ(orva_closedir(dir), 0);
}

TEST_F(DirStreams, AClosedStreamIsRefused) {
    ORVA_DIR* dir = orva_opendir(kDir);
    ASSERT_NE(dir, nullptr);
    ASSERT_NE(orva_readdir(dir), nullptr);
    EXPECT_EQ(orva_closedir(dir), 0);

    SetLastError(0);
    EXPECT_EQ(orva_closedir(dir), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetLastError(0);
    EXPECT_EQ(orva_readdir(dir), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    orva_rewinddir(dir);  // nothing to end
    SetLastError(0);
    EXPECT_EQ(orva_closedir(nullptr), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
