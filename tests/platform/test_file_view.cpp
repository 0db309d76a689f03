// The read-only file view: copies of what the file holds (and of what was
// written through the descriptor since), the refusals that leave the caller
// reading, and a file cut short under the view, which fails the copy with
// EIO instead of ending the program while a fault outside a copy still ends
// it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "orva_test_support.h"
#include "platform/orva_file_view.h"
#include "platform/posix/orva_sys.h"

namespace {

class FileView : public ::testing::Test {
protected:
    void SetUp() override {
        dir = sb.root();
        path = dir + "/f.dbx";
        page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        // Three pages and a bit, every byte telling its position.
        for (std::size_t i = 0; i < 3 * page + 100; ++i)
            bytes.push_back(static_cast<char>((i * 7 + i / 251) & 0xFF));
        orva_test::write_file(path, bytes);
        fd = ::open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override {
        if (fd >= 0) ::close(fd);
        orva_sys_reset();
    }
    std::string copied(const orva_file_view& v, long long at, std::size_t n) {
        std::string out(n, '\0');
        const std::ptrdiff_t r = v.copy(at, out.data(), n);
        out.resize(r < 0 ? 0 : static_cast<std::size_t>(r));
        return out;
    }

    orva_test::Sandbox sb;
    std::string dir, path, bytes;
    std::size_t page = 4096;
    int fd = -1;
};

TEST_F(FileView, CopiesWhatTheFileHoldsAndWhatWasWrittenSince) {
    orva_file_view v;
    ASSERT_TRUE(v.map(fd));
    EXPECT_EQ(v.size(), static_cast<long long>(bytes.size()));
    struct copy_case {
        long long at;
        std::size_t n;
        std::size_t expect;  // bytes copied
    };
    const copy_case cases[] = {
        {0, 10, 10},
        {static_cast<long long>(page) - 5, 10, 10},         // across a page
        {static_cast<long long>(bytes.size()) - 4, 10, 4},  // short at the end
        {static_cast<long long>(bytes.size()), 10, 0},      // at the end
        {static_cast<long long>(bytes.size()) + 5000, 1, 0},
        {-1, 10, 0},
    };
    for (const copy_case& c : cases) {
        SCOPED_TRACE(c.at);
        const std::string got = copied(v, c.at, c.n);
        ASSERT_EQ(got.size(), c.expect);
        if (c.expect != 0) {
            EXPECT_EQ(got, bytes.substr(static_cast<std::size_t>(c.at), c.expect));
        }
    }
    // A view, not a copy taken at the map: a write behind it is seen.
    ASSERT_EQ(::pwrite(fd, "WXYZ", 4, static_cast<off_t>(2 * page)), 4);
    EXPECT_EQ(copied(v, static_cast<long long>(2 * page) - 1, 6),
              bytes.substr(2 * page - 1, 1) + "WXYZ" + bytes.substr(2 * page + 4, 1));
    v.unmap();
    EXPECT_FALSE(v.mapped());
    EXPECT_EQ(copied(v, 0, 4), "");
}

TEST_F(FileView, MapsNothingWhereTheCallerMustRead) {
    orva_file_view v;
    // An empty file, a directory, a closed descriptor.
    const std::string empty = dir + "/empty";
    orva_test::write_file(empty, "");
    const int efd = ::open(empty.c_str(), O_RDONLY);
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    for (const int f : {efd, dfd, -1}) {
        SCOPED_TRACE(f);
        errno = 1234;
        EXPECT_FALSE(v.map(f));
        EXPECT_FALSE(v.mapped());
        EXPECT_EQ(errno, 1234);
    }
    ::close(efd);
    ::close(dfd);
    // The system refuses the mapping: nothing is held, errno is as it was.
    orva_sys.mmap = [](void*, size_t, int, int, int, off_t) -> void* {
        errno = ENOMEM;
        return MAP_FAILED;
    };
    errno = 0;
    EXPECT_FALSE(v.map(fd));
    EXPECT_EQ(errno, 0);
    orva_sys_reset();
    // A view held is dropped by the next map.
    ASSERT_TRUE(v.map(fd));
    ASSERT_TRUE(v.map(fd));
    EXPECT_EQ(copied(v, 1, 3), bytes.substr(1, 3));
}

// A program that ignores the lock cuts the file short: the copies of the
// pages past the new end fail with EIO, those before it still work, and once
// the last view is gone the signal is handled as before.
TEST_F(FileView, FileCutShortUnderTheViewFailsTheCopy) {
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGBUS, nullptr, &before), 0);
    {
        orva_file_view v, second;
        ASSERT_TRUE(v.map(fd));
        ASSERT_TRUE(second.map(fd));
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(page)), 0);
        for (orva_file_view* view : {&v, &second}) {
            errno = 0;
            char b[16];
            EXPECT_EQ(view->copy(static_cast<long long>(2 * page) + 8, b, sizeof b), -1);
            EXPECT_EQ(errno, EIO);
            EXPECT_EQ(copied(*view, 8, 8), bytes.substr(8, 8));
        }
        second.unmap();
        // The first view still has the handler.
        char b[4];
        EXPECT_EQ(v.copy(static_cast<long long>(3 * page), b, sizeof b), -1);
    }
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGBUS, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// While a view is held, a fault that is not a view's copy (here a mapping of
// the test's own, touched past the file's end) ends the program exactly as it
// does without the view (killed by the signal, or by the handler the program
// had before, as under a sanitizer).
TEST_F(FileView, AFaultOutsideACopyStillEndsTheProgram) {
    const auto fault = [&](bool with_view) {
        orva_file_view v;
        if (with_view && !v.map(fd)) std::_Exit(93);
        auto* other =
            static_cast<volatile char*>(::mmap(nullptr, 2 * page, PROT_READ, MAP_SHARED, fd, 0));
        if (other == MAP_FAILED) std::_Exit(94);
        if (::ftruncate(fd, 0) != 0) std::_Exit(95);
        const char c = other[page + 1];
        (void)c;
        std::_Exit(0);
    };
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) fault(false);
    int without = 0;
    ASSERT_EQ(::waitpid(pid, &without, 0), pid);
    // The fault itself ended it (not a failed step of the child).
    ASSERT_FALSE(WIFEXITED(without) && (WEXITSTATUS(without) == 0 || WEXITSTATUS(without) >= 93))
        << without;
    orva_test::write_file(path, bytes);
    EXPECT_EXIT(
        fault(true), [without](int status) { return status == without; }, "");
}

}  // namespace
