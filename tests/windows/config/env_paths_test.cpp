// The path lookups of the Windows build against the sandbox prefix's
// registry: every kind, the result codes 1 (bad sys, undefined kind), 2 (the
// key cannot be opened) and 3 (the value cannot be read), and the length
// limits of the 261-byte value buffer and of the caller's buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "config/orva_env_paths.h"
#include "config/orva_sysroot.h"
#include "config_test_support.h"

namespace {

using config_test::guarded_buf;
using config_test::key_of;

struct kind_case {
    bool orvaenv;  // orvaenv_getpath, else ENV_getpath
    int kind;
    int sys;
    const char* expected;
};

// The values tools/wine-prefix.sh puts into the template; wine reports an
// NT-family system, so kinds 0, 2 and 7 of ENV_getpath get their suffix.
const kind_case kinds[] = {
    {true, 0, 0, "C:\\Brenfold\\QKTRorva"},
    {true, 10, 9, "C:\\Brenfold\\QKTRorva"},
    {true, 1, 0, "C:\\Brenfold\\QKTRorva\\zqorvasv\\orvaDB0"},
    {true, 11, 7, "C:\\Brenfold\\QKTRorva\\zqorvasv\\orvaDB7"},
    {true, 2, 0, "C:\\Brenfold\\QKTRorva\\zqorvasv"},
    {true, 12, 3, "C:\\Brenfold\\QKTRorva\\zqorvasv"},
    {false, 0, 0, "C:\\Brenfold\\Corvex.JM"},
    {false, 1, 0, "C:\\Brenfold\\Corvex.JM\\JOBDB"},
    {false, 1, 3, "C:\\Brenfold\\Corvex.JM\\JOBDB3"},
    {false, 1, 9, "C:\\Brenfold\\Corvex.JM\\JOBDB9"},
    {false, 2, 5, "C:\\Brenfold\\Corvex.JM"},
    {false, 3, 0, "C:\\Brenfold\\Corvex.CMN"},
    {false, 4, 0, "C:\\Brenfold\\Corvex.JM\\uty"},
    {false, 5, 4, "C:\\Brenfold\\Corvex.JM\\caldb"},
    {false, 7, 0, "C:\\Brenfold\\Corvex.DM"},
    {false, 9, 0, "C:\\Brenfold\\QKTRorva\\zqorvasv\\orvaDB0"},
    {false, 9, 6, "C:\\Brenfold\\QKTRorva\\zqorvasv\\orvaDB6"},
};

int lookup(bool orvaenv, int kind, char* buf, int sys) {
    return orvaenv ? orvaenv_getpath(kind, buf, sys) : ENV_getpath(kind, buf, sys);
}

std::string label(bool orvaenv, int kind, int sys) {
    return std::string(orvaenv ? "orvaenv_getpath(" : "ENV_getpath(") + std::to_string(kind) +
           ", sys " + std::to_string(sys) + ")";
}

TEST(EnvPaths, EveryKindFromTheSandboxRegistry) {
    for (const kind_case& c : kinds) {
        SCOPED_TRACE(label(c.orvaenv, c.kind, c.sys));
        guarded_buf<ENV_PATH_SIZE> b;
        ASSERT_EQ(lookup(c.orvaenv, c.kind, b.bytes, c.sys), 0);
        EXPECT_STREQ(b.bytes, c.expected);
        EXPECT_TRUE(b.guard_intact());
    }
}

// Kind 6 names the calendar product's directory, under that product's key,
// which the sandbox does not have until a test gives it one.
TEST(EnvPaths, KindSixIsTheCalendarProductsKey) {
    guarded_buf<ENV_PATH_SIZE> b;
    EXPECT_EQ(ENV_getpath(6, b.bytes, 0), 2);
    EXPECT_TRUE(b.untouched());
    config_test::set_text("SOFTWARE\\Brenfold\\QKTRjmcal\\CurrentVersion", "SYSTEMDIR",
                          "C:\\Brenfold\\jmcal");
    ASSERT_EQ(ENV_getpath(6, b.bytes, 0), 0);
    EXPECT_STREQ(b.bytes, "C:\\Brenfold\\jmcal");
}

TEST(EnvPaths, BadSysAndUndefinedKindsAreOneWithoutWriting) {
    struct {
        bool orvaenv;
        int kind;
        int sys;
    } const refused[] = {
        // orvaenv_getpath checks sys first, for every kind.
        {true, 0, -1},
        {true, 1, 10},
        {true, 2, -1},
        {true, 12, 10},
        {true, 99, -1},
        {true, 3, 0},
        {true, 9, 0},
        {true, 13, 0},
        {true, -1, 0},
        // ENV_getpath: kind 8 and every kind above 9, a negative one included.
        {false, 8, 0},
        {false, 10, 0},
        {false, 11, 1},
        {false, 12, 0},
        {false, -1, 0},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(label(r.orvaenv, r.kind, r.sys));
        guarded_buf<ENV_PATH_SIZE> b;
        EXPECT_EQ(lookup(r.orvaenv, r.kind, b.bytes, r.sys), 1);
        EXPECT_TRUE(b.untouched());
    }
    EXPECT_EQ(orvaenv_getpath(0, nullptr, 0), 1);
    EXPECT_EQ(ENV_getpath(1, nullptr, 0), 1);
}

// A missing key is 2, a missing value of an existing key 3; either leaves
// the caller's buffer alone.
TEST(EnvPaths, MissingKeyIsTwoMissingValueIsThree) {
    config_test::delete_key(key_of("zqorvasv3"));
    config_test::delete_value(key_of("zqjobssv5"), "DBPATH");
    config_test::delete_value(key_of(""), "JM FullPathName");
    struct {
        bool orvaenv;
        int kind;
        int sys;
        int rc;
    } const cases[] = {
        {true, 1, 3, 2},
        {false, 9, 3, 2},
        // ENV_getpath does not check sys: a subsystem without its key.
        {false, 1, 10, 2},
        {false, 1, -1, 2},
        {false, 9, 42, 2},
        {false, 1, 5, 3},
        {true, 0, 0, 3},
        {true, 2, 0, 3},
        {true, 12, 4, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(label(c.orvaenv, c.kind, c.sys));
        guarded_buf<ENV_PATH_SIZE> b;
        EXPECT_EQ(lookup(c.orvaenv, c.kind, b.bytes, c.sys), c.rc);
        EXPECT_TRUE(b.untouched());
    }
    // The other subsystems and places are still found.
    guarded_buf<ENV_PATH_SIZE> b;
    EXPECT_EQ(orvaenv_getpath(1, b.bytes, 4), 0);
    EXPECT_EQ(ENV_getpath(1, b.bytes, 4), 0);
}

// A value is a text: a number in its place cannot be read as a path.
TEST(EnvPaths, ValueThatIsNotATextIsThree) {
    config_test::delete_value(key_of("zqjobssv"), "DBPATH");
    config_test::set_dword(key_of("zqjobssv"), "DBPATH", 4);
    guarded_buf<ENV_PATH_SIZE> b;
    EXPECT_EQ(ENV_getpath(1, b.bytes, 0), 3);
    EXPECT_TRUE(b.untouched());
}

// 260 characters fill the 261-byte buffer with the terminator; 261 do not
// fit and are refused, never cut, with or without a stored terminator.
TEST(EnvPaths, ValuesOfTwoHundredSixtyAndSixtyOneCharacters) {
    const std::string v260 = "C:\\" + std::string(257, 'd');
    const std::string v261 = v260 + "e";
    ASSERT_EQ(v260.size(), 260u);
    for (bool terminated : {true, false}) {
        SCOPED_TRACE(terminated ? "stored with its terminator" : "stored without a terminator");
        guarded_buf<ENV_PATH_SIZE> b;
        config_test::set_text(key_of("zqjobssv2"), "DBPATH", v260, terminated);
        ASSERT_EQ(ENV_getpath(1, b.bytes, 2), 0);
        EXPECT_EQ(std::string(b.bytes), v260);

        guarded_buf<ENV_PATH_SIZE> c;
        config_test::set_text(key_of("zqjobssv2"), "DBPATH", v261, terminated);
        EXPECT_EQ(ENV_getpath(1, c.bytes, 2), 3);
        EXPECT_TRUE(c.untouched());
    }
}

// orvaenv_getpath writes into 256 bytes: a value that fits the value buffer
// but not, with what is appended, the caller's buffer is refused as well.
TEST(EnvPaths, ComponentPathsLongerThanTheCallersBufferAreThree) {
    const std::string v255 = "C:\\" + std::string(252, 'o');
    config_test::set_text(key_of("zqorvasv1"), "orvaDBPATH", v255);
    guarded_buf<ORVAENV_PATH_SIZE> a;
    ASSERT_EQ(orvaenv_getpath(1, a.bytes, 1), 0);
    EXPECT_EQ(std::string(a.bytes), v255);
    EXPECT_TRUE(a.guard_intact());

    config_test::set_text(key_of("zqorvasv1"), "orvaDBPATH", v255 + "o");
    guarded_buf<ORVAENV_PATH_SIZE> b;
    EXPECT_EQ(orvaenv_getpath(1, b.bytes, 1), 3);
    EXPECT_TRUE(b.untouched());

    // Kind 2 appends "\zqorvasv" (9 characters): 246 + 9 fit, 247 + 9 do not.
    const std::string v246 = "C:\\" + std::string(243, 'f');
    config_test::set_text(key_of(""), "JM FullPathName", v246);
    guarded_buf<ORVAENV_PATH_SIZE> c;
    ASSERT_EQ(orvaenv_getpath(2, c.bytes, 0), 0);
    EXPECT_EQ(std::string(c.bytes), v246 + "\\zqorvasv");
    EXPECT_TRUE(c.guard_intact());
    config_test::set_text(key_of(""), "JM FullPathName", v246 + "f");
    guarded_buf<ORVAENV_PATH_SIZE> d;
    EXPECT_EQ(orvaenv_getpath(2, d.bytes, 0), 3);
    EXPECT_TRUE(d.untouched());
    // Kind 0 appends nothing: the same value is found.
    guarded_buf<ORVAENV_PATH_SIZE> e;
    EXPECT_EQ(orvaenv_getpath(0, e.bytes, 0), 0);
}

}  // namespace

namespace {

// The Windows sandbox is the wine prefix: the installation root of the
// POSIX build is not honoured, so a value that the POSIX build refuses to run
// with changes nothing here.
TEST(Sysroot, IgnoredInTheWindowsBuild) {
    ASSERT_EQ(_putenv_s("ORVA_SYSROOT", "relative\\root"), 0);
    EXPECT_EQ(orva_sysroot_valid(), 1);
    char buf[64] = {};
    ASSERT_EQ(orva_sysroot_path("r8trsapi.dll", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "r8trsapi.dll");
    guarded_buf<ENV_PATH_SIZE> b;
    ASSERT_EQ(ENV_getpath(1, b.bytes, 0), 0);
    EXPECT_STREQ(b.bytes, "C:\\Brenfold\\Corvex.JM\\JOBDB");
}

}  // namespace
