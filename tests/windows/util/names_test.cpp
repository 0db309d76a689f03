// The name checkers with the Windows build's lengths and lists: longer
// names, and group and job net names refused the characters a project name
// is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "util/cmd_status.h"
#include "util/orva_codeset.h"
#include "util/orva_strtype.h"

namespace {

// Each checker is tried on both sides of its limit: isusernamestr takes 20 letters and refuses 21.
// The letter A is allowed by all of them, so the length alone decides.
TEST(NamesWindows, LengthsOfTheBuild) {
    const struct {
        const char* checker;
        int (*fn)(const char*);
        std::size_t max;
    } cases[] = {
        {"isusernamestr", isusernamestr, 20},
        {"isprojectnamestr", isprojectnamestr, 50},
        {"isgroupnamestr", isgroupnamestr, 50},
        {"isjobnetnamestr", isjobnetnamestr, 50},
        {"isgroupcommentstr", isgroupcommentstr, 100},
        {"isjobnetcommentstr", isjobnetcommentstr, 100},
        {"isjobnamestr", isjobnamestr, 300},
        // The others are as in the POSIX build.
        {"isexecpatternstr", isexecpatternstr, 24},
        {"isdefaulthoststr", isdefaulthoststr, 64},
        {"isqueuenamestr", isqueuenamestr, 15},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.fn(std::string(c.max, 'A').c_str()), 1) << c.checker;
        EXPECT_EQ(c.fn(std::string(c.max + 1, 'A').c_str()), 0) << c.checker;
        EXPECT_EQ(c.fn(""), 0) << c.checker;
    }
}

// The character stands between two letters, so its position cannot be the reason for the refusal.
TEST(NamesWindows, GroupAndJobNetNamesRefuseTheProjectsCharacters) {
    for (const char* name :
         {"A:B", "A\\B", "A\"B", "A<B", "A>B", "A|B", "A/B", "A?B", "A*B", "A;B", "A,B"}) {
        EXPECT_EQ(isprojectnamestr(name), 0) << name;
        EXPECT_EQ(isgroupnamestr(name), 0) << name;
        EXPECT_EQ(isjobnetnamestr(name), 0) << name;
    }
    // A dot inside a name is accepted; the last two checks refuse it at the start of a job net
    // name and at the end of a project name.
    for (const char* name : {"ABC", "A-B_C", "A.B"}) {
        EXPECT_EQ(isgroupnamestr(name), 1) << name;
        EXPECT_EQ(isjobnetnamestr(name), 1) << name;
    }
    EXPECT_EQ(isjobnetnamestr(".AB"), 0);
    EXPECT_EQ(isprojectnamestr("AB."), 0);
}

// The source is a plain function without arguments, so the loop below hands it the code set of
// each case through this variable.
int codeset = LANG_CODE_NONE;
int test_codeset() { return codeset; }

// The limit counts bytes without the terminating zero, so dst needs max + 1. In the UTF-8 case
// with 6, the first character takes 3 bytes and the next needs 4, 7 in all, so the copy ends after
// 3 rather than splitting it.
TEST(NamesWindows, StrncharcpyKeepsWholeCharacters) {
    orva_strtype_set_codeset_source(test_codeset);
    const struct {
        int cs;
        const char* src;
        int max;
        const char* expected;
    } cases[] = {
        {LANG_CODE_NONE, "ab\x82\xa0", 3, "ab\x82"},  // every byte is a character
        {LANG_CODE_SJIS, "a\x82\xa0\xb1", 2, "a"},    // the two-byte character does not fit
        {LANG_CODE_SJIS, "a\x82\xa0\xb1", 3, "a\x82\xa0"},
        {LANG_CODE_SJIS, "a\x82\xa0\xb1", 4, "a\x82\xa0\xb1"},  // half-width katakana: one byte
        {LANG_CODE_SJIS, "a\x82", 5, "a"},                      // cut by the end of src
        {LANG_CODE_EUC, "\x8f\xa1\xa1x", 2, ""},                // three-byte supplementary
        {LANG_CODE_EUC, "\x8f\xa1\xa1x", 4, "\x8f\xa1\xa1x"},
        {LANG_CODE_EUC, "\xa4\xa2\x8e\xb1", 3, "\xa4\xa2"},
        {LANG_CODE_UTF8, "\xe3\x81\x82\xf0\x9f\x98\x80", 6, "\xe3\x81\x82"},
        {LANG_CODE_UTF8, "\xe3\x81\x82\xf0\x9f\x98\x80", 7, "\xe3\x81\x82\xf0\x9f\x98\x80"},
        {LANG_CODE_UTF8, "", 4, ""},
        {LANG_CODE_UTF8, "abc", 0, ""},
    };
    for (const auto& c : cases) {
        codeset = c.cs;
        char dst[16];
        // Filled with a visible byte, so that a missing terminating zero shows up in the
        // comparison.
        std::memset(dst, '#', sizeof dst);
        EXPECT_EQ(strncharcpy(dst, c.src, c.max), dst);
        EXPECT_STREQ(dst, c.expected) << c.cs << " " << c.max;
    }
    // The source is global to the library and would otherwise stay in force for later tests.
    orva_strtype_set_codeset_source(nullptr);
    char dst[4];
    cmd_error_init();
    EXPECT_EQ(strncharcpy(dst, nullptr, 3), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
    cmd_error_init();
    // A negative limit is a bad argument, whereas the limit 0 above is valid and gives an empty
    // string.
    EXPECT_EQ(strncharcpy(dst, "a", -1), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
}

}  // namespace
