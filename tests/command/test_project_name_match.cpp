// The comparison of project names where the file system does not tell case
// apart: single-byte letters fold, the bytes of a Shift-JIS double-byte
// character never do.
#include <gtest/gtest.h>

#include "command/project_name_match.h"
#include "util/orva_codeset.h"

namespace {

struct name_case {
    const char* a;
    const char* b;
    bool fold;
    int code_set;
    bool equal;
};

// 0x83 0x41 and 0x83 0x61 are two different katakana; a fold of the trail
// byte would take them for one. 0xB1 is a half-width katakana (one byte).
const name_case cases[] = {
    {"PRJ01", "PRJ01", false, LANG_CODE_NONE, true},
    {"PRJ01", "prj01", false, LANG_CODE_NONE, false},
    {"PRJ01", "prj01", true, LANG_CODE_NONE, true},
    {"PRJ01", "PRJ02", true, LANG_CODE_NONE, false},
    {"PRJ", "PRJ0", true, LANG_CODE_NONE, false},
    {"PRJ0", "PRJ", true, LANG_CODE_NONE, false},
    {"", "", true, LANG_CODE_NONE, true},
    {"A[", "a{", true, LANG_CODE_NONE, false},  // only letters fold
    {"\x83\x41", "\x83\x61", true, LANG_CODE_SJIS, false},
    {"\x83\x41", "\x83\x61", true, LANG_CODE_NONE, true},  // single-byte text: two letters
    {"\x83\x41X", "\x83\x41x", true, LANG_CODE_SJIS, true},
    {"x\x83\x41", "X\x83\x61", true, LANG_CODE_SJIS, false},
    {"\xE0\x5A", "\xE0\x7A", true, LANG_CODE_SJIS, false},  // a lead byte of the upper range
    {"\xB1"
     "A",
     "\xB1"
     "a",
     true, LANG_CODE_SJIS, true},
    {"A\x83", "a\x83", true, LANG_CODE_SJIS, true},  // a lead byte cut off at the end
    {"A\x83", "a", true, LANG_CODE_SJIS, false},
    {"\xA4\xA2"
     "A",
     "\xA4\xA2"
     "a",
     true, LANG_CODE_EUC, true},
    {"\xE3\x81\x82"
     "A",
     "\xE3\x81\x82"
     "a",
     true, LANG_CODE_UTF8, true},
};

TEST(ProjectNameMatch, FoldsSingleByteLettersOnly) {
    for (const name_case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.a << "\" \"" << c.b << "\" fold " << c.fold
                                        << " code set " << c.code_set);
        EXPECT_EQ(project_names_equal(c.a, c.b, c.fold, c.code_set), c.equal);
        EXPECT_EQ(project_names_equal(c.b, c.a, c.fold, c.code_set), c.equal);
    }
}

TEST(ProjectNameMatch, NoNameMatchesNothing) {
    EXPECT_FALSE(project_names_equal(nullptr, "A", true, LANG_CODE_NONE));
    EXPECT_FALSE(project_names_equal("A", nullptr, false, LANG_CODE_NONE));
}

}  // namespace
