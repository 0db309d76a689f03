// The platform layer's portable contracts: path joining (both forms), the
// directory listing against a real directory and an injected read failure,
// the C-locale case compare, the host name in a buffer too small for it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include "orva_test_support.h"
#include "platform/orva_dir.h"
#include "platform/orva_identity.h"
#include "platform/orva_path.h"
#include "platform/posix/orva_sys.h"
#include "util/orva_strtype.h"

namespace {

TEST(PathJoin, JoinsWithTheSeparatorAndReportsACutLikeSnprintf) {
    EXPECT_EQ(orva_path_join("/var/db", "p.grp"), "/var/db/p.grp");
    // The separator is always written: the callers' names are built exactly
    // as they were with "%s/%s".
    EXPECT_EQ(orva_path_join("", "x"), "/x");
    EXPECT_EQ(orva_path_join("/d/", "x"), "/d//x");

    struct buffer_case {
        std::size_t size;
        std::size_t result;
        const char* text;
    };
    // "ab" + "/" + "cd" needs 5 bytes and the terminator.
    const buffer_case cases[] = {
        {6, 5, "ab/cd"},  // exactly fits
        {5, 5, "ab/c"},   // one short: cut, terminated, result says so
        {3, 5, "ab"},     // the separator itself is cut
        {1, 5, ""},
    };
    for (const buffer_case& c : cases) {
        char out[8];
        std::memset(out, 'Z', sizeof out);
        EXPECT_EQ(orva_path_join(out, c.size, "ab", "cd"), c.result) << c.size;
        EXPECT_STREQ(out, c.text) << c.size;
        EXPECT_EQ(out[c.size], 'Z') << "wrote past the buffer of " << c.size;
    }
    char untouched = 'Z';
    EXPECT_EQ(orva_path_join(&untouched, 0, "ab", "cd"), 5u);
    EXPECT_EQ(untouched, 'Z');
}

class DirList : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = sb_.path("listed");
        ASSERT_EQ(::mkdir(dir_.c_str(), 0755), 0);
        orva_test::write_file(dir_ + "/a", "1");
        orva_test::write_file(dir_ + "/temp", "2");
        ASSERT_EQ(::mkdir((dir_ + "/sub").c_str(), 0755), 0);
    }
    void TearDown() override { orva_sys_reset(); }

    orva_test::Sandbox sb_;
    std::string dir_;
};

TEST_F(DirList, ListsEveryEntryAsTheSystemDoes) {
    orva::dir_list dir(dir_.c_str());
    ASSERT_TRUE(dir.is_open());
    std::set<std::string> names;
    errno = 0;
    while (const char* name = dir.next()) names.insert(name);
    EXPECT_EQ(errno, 0) << "the end of a listing is not a failure";
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "a", "sub", "temp"}));
}

TEST_F(DirList, FailuresSetErrno) {
    errno = 0;
    orva::dir_list missing((dir_ + "/none").c_str());
    EXPECT_FALSE(missing.is_open());
    EXPECT_EQ(errno, ENOENT);

    orva_sys.readdir = [](DIR*) -> struct dirent* {
        errno = EIO;
        return nullptr;
    };
    orva::dir_list dir(dir_.c_str());
    ASSERT_TRUE(dir.is_open());
    errno = 0;
    EXPECT_EQ(dir.next(), nullptr);
    EXPECT_EQ(errno, EIO);
}

TEST(CaseCompare, FoldsOnlyAsciiLetters) {
    struct compare_case {
        const char* a;
        const char* b;
        int sign;
    };
    const compare_case cases[] = {
        {"[NOTICE]", "[notice]", 0},
        {"utf-8", "UTF-8", 0},
        {"", "", 0},
        {"abc", "abd", -1},
        {"abd", "ABC", 1},
        {"ab", "abc", -1},
        {"\xC4", "\xE4", -1},  // not letters of the C locale: compared as bytes
        {"Z", "a", 1},         // 'z' > 'a' once folded, although 'Z' < 'a'
    };
    for (const compare_case& c : cases) {
        const int r = orva_strcasecmp(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
    EXPECT_EQ(orva_strncasecmp("KEYx", "keyY", 3), 0);
    EXPECT_NE(orva_strncasecmp("KEYx", "keyY", 4), 0);
}

TEST(Identity, HostNameIsWholeOrEmpty) {
    char full[256];
    ASSERT_EQ(orva_host_name(full, sizeof full), 0);
    ASSERT_GT(std::strlen(full), 1u);
    EXPECT_LT(strnlen(full, sizeof full), sizeof full);
    // A buffer too small for the name never holds an unterminated or cut
    // name: either the call fails and leaves it empty, or it is terminated.
    char small[2] = {'Z', 'Z'};
    const int err = orva_host_name(small, sizeof small);
    if (err != 0)
        EXPECT_EQ(small[0], '\0');
    else
        EXPECT_EQ(small[1], '\0');
    EXPECT_EQ(orva_process_id(), static_cast<long>(::getpid()));
}

}  // namespace
