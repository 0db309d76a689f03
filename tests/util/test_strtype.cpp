// Name validation: the scanner per code set, the checkers, the string
// utilities.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "config/orva_env.h"
#include "platform/posix/orva_sys.h"
#include "util/cmd_status.h"
#include "util/orva_strtype.h"

namespace {

// Feeds strings to the string classifier, the name checkers built for each kind of name and the
// small string helpers, and compares their results with tables. The code under test asks a
// callback for the current code set. The fixture installs test_codeset for that, so a test picks a
// code set by assigning g_codeset before the call. Most tables pair input bytes with an expected
// bit mask or a 1/0 verdict, and most inputs are passed as exact-size heap copies. Error and exit
// status are shared state, which the fixture clears before each test and some tests clear again
// between calls.
int g_codeset = LANG_CODE_NONE;
int test_codeset() { return g_codeset; }

constexpr int C0 = LANG_CODE_NONE, EUC = LANG_CODE_EUC, SJ = LANG_CODE_SJIS, U8 = LANG_CODE_UTF8;
// The five low bits, 0x01 to 0x10, are character classes and are reported only when the mask asks
// for them. The list hits 0x20 and 0x40 don't depend on the mask: "a,b" with mask 0 and the list
// "," still gives 0x20.
constexpr int ALL = 0x1F;  // every class the mask can ask for

// g_codeset is not put back between tests, so a test that calls anything dependent on the code set
// has to assign it first.
class Strtype : public ::testing::Test {
protected:
    // The error and exit status must start clear because several tests assert that a call left
    // them untouched, such as CE_NOERROR after a refused copy.
    void SetUp() override {
        orva_strtype_set_codeset_source(test_codeset);
        cmd_error_init();
        cmd_exit_init();
    }
    // Takes the callback out again and restores the system call table, which the allocation test
    // overrides with a failing malloc. Without the reset that failure would leak into later tests.
    void TearDown() override {
        orva_strtype_set_codeset_source(nullptr);
        orva_sys_reset();
    }
};

// An exact-size heap copy of s (terminator included): a scan that reads one
// byte past the terminator is caught by the address sanitizer build.
std::unique_ptr<char[]> exact(const std::string& s) {
    // One extra byte for the terminator: "abc" gets a block of 4, so index 4 is already outside
    // the allocation.
    auto p = std::make_unique<char[]>(s.size() + 1);
    // c_str() guarantees a terminator at index size(), so reading size() + 1 bytes from it stays
    // in bounds.
    std::memcpy(p.get(), s.c_str(), s.size() + 1);
    return p;
}

// One call of strtype and the bits it must return. A null list means there is nothing to look up.
struct scan_case {
    int cs;
    const char* str;
    // Limits which classes are reported, not how the bytes are split: EUC "\xA1\xA1" gives 0x06
    // under ALL, but 0x04 when only 0x04 is asked for.
    int mask;
    const char* single;
    // Walked as whole characters, not bytes. The EUC list A4 A4 A4 A2 contains A4 A2, while in the
    // list A2 A4 the same two bytes in the other order are no match.
    const char* multi;
    int expected;
};

TEST_F(Strtype, ClassesOfEveryByteSequencePerCodeSet) {
    // Results are the OR of the classes of all characters in the string. EUC "a\x8E\xB1\xA4\xA2"
    // is a single byte (0x01), half-width katakana (0x08) and a double-byte character (0x02), so
    // 0x0B. A full-width space counts as both double-byte and space, which is 0x02 | 0x04 = 0x06.
    const scan_case cases[] = {
        // Single-byte text: every byte is a single-byte character.
        {C0, "A", ALL, nullptr, nullptr, 0x01},
        {C0, "A B", ALL, nullptr, nullptr, 0x05},
        {C0, "\xA1\xA1", ALL, nullptr, nullptr, 0x01},
        {C0, "\x8E\xB1\x8F\xB0\xA1", ALL, nullptr, nullptr, 0x01},
        {C0, "\xE3\x80\x80", ALL, nullptr, nullptr, 0x01},
        {C0, "a\xA5", 0, "\xA5", nullptr, 0x20},
        // EUC.
        {EUC, "\xA4\xA2", ALL, nullptr, nullptr, 0x02},
        {EUC, "\xA1\xA1", ALL, nullptr, nullptr, 0x06},
        {EUC, "\xA1\xA1", 0x04, nullptr, nullptr, 0x04},
        {EUC, "\x8E\xB1", ALL, nullptr, nullptr, 0x08},
        {EUC, "\x8F\xB0\xA1", ALL, nullptr, nullptr, 0x10},
        {EUC, "a\x8E\xB1\xA4\xA2", ALL, nullptr, nullptr, 0x0B},
        {EUC, "\x8E\xB1", 0x04, nullptr, nullptr, 0},
        {EUC, "\xA4\xA2", 0, nullptr, "\xA4\xA4\xA4\xA2", 0x40},
        {EUC, "\xA4\xA2", 0, nullptr, "\xA2\xA4", 0},
        {EUC, "\x8E\xB1", 0, nullptr, "\x8E\xB1", 0},  // list matches plain characters only
        // Shift-JIS: half-width katakana is one byte; a trail byte may be ASCII.
        {SJ, "\x82\xA0", ALL, nullptr, nullptr, 0x02},
        {SJ, "\x81\x40", ALL, nullptr, nullptr, 0x06},
        {SJ, "\xB1", ALL, nullptr, nullptr, 0x08},
        {SJ, "\xA1\xDF", 0x08, nullptr, nullptr, 0x08},
        {SJ, "\x82\xA0\xB1", 0x02, nullptr, nullptr, 0x02},
        {SJ, "\x83\x5C", ALL, "\\", nullptr, 0x02},  // 0x5C is a trail byte here
        {SJ, "\x83\x5C\\", 0, "\\", nullptr, 0x20},
        {SJ, "\x83\x5C", 0, nullptr, "\x82\xA0\x83\x5C", 0x40},
        // UTF-8.
        {U8, "\xE3\x81\x82", ALL, nullptr, nullptr, 0x02},
        {U8, "\xE3\x80\x80", ALL, nullptr, nullptr, 0x06},
        {U8, "\xEF\xBD\xB1", ALL, nullptr, nullptr, 0x08},
        {U8, "\xEF\xBD\xA1", ALL, nullptr, nullptr, 0x08},
        {U8, "\xEF\xBE\x9F", ALL, nullptr, nullptr, 0x08},
        {U8, "\xEF\xBD\xA0", ALL, nullptr, nullptr, 0x02},  // full-width, not half-width
        {U8, "\xEF\xBE\xA0", ALL, nullptr, nullptr, 0x02},
        {U8, "\xC3\xA9", ALL, nullptr, nullptr, 0x02},
        {U8, "\xF0\x9F\x98\x80", ALL, nullptr, nullptr, 0x02},
        {U8, "\x8F\xB0\xA1", ALL, nullptr, nullptr, 0x02},  // no supplementary class in UTF-8
        {U8, "a\xE3\x80\x80", 0x01, nullptr, nullptr, 0x01},
        {U8, "\xC3\xA9", 0, nullptr, "\xE3\x81\x82\xC3\xA9", 0x40},
        {U8, "\xC3\xA9", 0, nullptr, "\xE3\xC3\xA9", 0},  // list walked by character lengths
        {U8, "a,b", 0, ",", nullptr, 0x20},
        // Nothing to report.
        {U8, "", ALL, ",", "\xC3\xA9", 0},
        {EUC, "abc", 0, "", "", 0},
    };
    for (const auto& c : cases) {
        // Must precede the call, since the scanner reads the code set through the callback while
        // it runs.
        g_codeset = c.cs;
        auto s = exact(c.str);
        EXPECT_EQ(strtype(s.get(), c.mask, c.single, c.multi), c.expected)
            << "code set " << c.cs << " string " << ::testing::PrintToString(std::string(c.str));
    }
    // A null string reports nothing, even with a full mask and a list supplied.
    EXPECT_EQ(strtype(nullptr, ALL, ",", nullptr), 0);
}

TEST_F(Strtype, MultibyteSequenceCutByTheEndIsTakenAsItIs) {
    // The lead byte alone decides the class when its trail bytes are missing: EUC "a\xA4" is 0x01
    // | 0x02 = 0x03. List lookups are stricter, so a lone A4 doesn't match the list character A4
    // A2 even though the first byte agrees.
    const scan_case cases[] = {
        {EUC, "a\xA4", ALL, nullptr, nullptr, 0x03},
        {EUC, "\xA1", ALL, nullptr, nullptr, 0x02},  // half a full-width space is no space
        {EUC, "\x8E", ALL, nullptr, nullptr, 0x08},
        {EUC, "\x8F", ALL, nullptr, nullptr, 0x10},
        {EUC, "\x8F\xB0", ALL, nullptr, nullptr, 0x10},
        {EUC, "\xA4", 0, nullptr, "\xA4\xA2", 0},
        {SJ, "\x81", ALL, nullptr, nullptr, 0x02},
        {SJ, "\x82", 0, nullptr, "\x82\xA0", 0},
        {U8, "\xE3\x80", ALL, nullptr, nullptr, 0x02},
        {U8, "\xEF\xBD", ALL, nullptr, nullptr, 0x02},
        {U8, "\xEF", ALL, nullptr, nullptr, 0x02},
        {U8, "\xF0\x9F\x98", ALL, nullptr, nullptr, 0x02},
        {U8, "\xC3", 0, nullptr, "\xC3\xA9", 0},
    };
    for (const auto& c : cases) {
        g_codeset = c.cs;
        // The exact-size block matters most here: a scanner that trusted the lead byte's length
        // would step over the terminator and read beyond the allocation.
        auto s = exact(c.str);
        EXPECT_EQ(strtype(s.get(), c.mask, c.single, c.multi), c.expected)
            << "code set " << c.cs << " string " << ::testing::PrintToString(std::string(c.str));
        // The work unit walk stops there too; only EUC's 8F is refused.
        const bool supplementary = c.cs == EUC && std::strchr(c.str, '\x8F') != nullptr;
        EXPECT_EQ(strtype_workunit(s.get()), supplementary ? 0 : 1) << c.str;
    }
    // The terminator ends the scan: the byte after it would add classes.
    g_codeset = EUC;
    // A4 announces two bytes. If the terminator were taken as its second byte, the scan would go
    // on to " x" and return 0x07, with the space and single-byte bits added, instead of 0x02.
    const char buf[] = "\xA4\0 x";
    EXPECT_EQ(strtype(buf, ALL, nullptr, nullptr), 0x02);
    EXPECT_EQ(strtype_workunit("\xA4\0 x"), 1);
}

// The same two bytes change meaning between the calls: in EUC they form a full-width space, which
// a project name may not contain, and without a code set they are two ordinary single bytes. A
// code set cached from the first call would make the second one fail.
TEST_F(Strtype, CodeSetIsAskedOnEveryCall) {
    g_codeset = EUC;
    EXPECT_EQ(isprojectnamestr("\xA1\xA1"), 0);
    g_codeset = C0;
    EXPECT_EQ(isprojectnamestr("\xA1\xA1"), 1);
}

using checker = int (*)(const char*);

// A checker with the longest name it accepts. The inputs are runs of "a", where one character is
// one byte.
struct length_case {
    const char* name;
    checker fn;
    std::size_t max;
};

// Probes both edges of each range: lengths 1 and max pass, while 0, max + 1 and null fail. For
// isgroupnamestr that means 8 letters are accepted and 9 refused.
TEST_F(Strtype, EveryCheckerHasItsLengthRange) {
    const length_case cases[] = {
        {"isusernamestr", isusernamestr, 12},
        {"isprojectnamestr", isprojectnamestr, 20},
        {"isgroupnamestr", isgroupnamestr, 8},
        {"isgroupcommentstr", isgroupcommentstr, 24},
        {"isjobnetnamestr", isjobnetnamestr, 8},
        {"isjobnetcommentstr", isjobnetcommentstr, 24},
        {"isexecpatternstr", isexecpatternstr, 24},
        {"isdefaulthoststr", isdefaulthoststr, 64},
        {"ismessagestr", ismessagestr, 12},
        {"isjobnamestr", isjobnamestr, 64},
        {"isjobparamstr", isjobparamstr, 1024},
        {"isexecuserstr", isexecuserstr, 64},
        {"isenvnamestr", isenvnamestr, 64},
        {"isenvvaluestr", isenvvaluestr, 256},
        {"isstdfilestr", isstdfilestr, 256},
        {"isjobname_jesstr", isjobname_jesstr, 64},
        {"isjobcommentstr", isjobcommentstr, 64},
        {"isdirectorystr", isdirectorystr, 64},
        {"isreq_hoststr", isreq_hoststr, 64},
        {"isexec_hoststr", isexec_hoststr, 16},
        {"isuser_definitionstr", isuser_definitionstr, 8},
        {"isfilenamestr", isfilenamestr, 64},
        {"isoptionstr", isoptionstr, 64},
        {"isqueuenamestr", isqueuenamestr, 15},
        {"isresourcestr", isresourcestr, 64},
        {"issystemnamestr", issystemnamestr, 7},
        {"issystemnamestr2", issystemnamestr2, 8},
        {"isworkunitnamestr", isworkunitnamestr, 36},
        {"isholipatternstr", isholipatternstr, 24},
        {"isintsworkunitstr", isintsworkunitstr, 36},
        {"isobjectnamestr", isobjectnamestr, 64},
        {"isobjectparmstr", isobjectparmstr, 64},
        {"isobjectfilestr", isobjectfilestr, 64},
        {"isbjobnamestr", isbjobnamestr, 64},
        {"isbjobqueuenamestr", isbjobqueuenamestr, 15},
        {"isbjobprmnamestr", isbjobprmnamestr, 64},
        {"isbjobprmvaluestr", isbjobprmvaluestr, 256},
        {"isbjoblogfilestr", isbjoblogfilestr, 256},
        {"isbjobstepnamestr", isbjobstepnamestr, 64},
    };
    g_codeset = U8;
    for (const auto& c : cases) {
        EXPECT_EQ(c.fn("a"), 1) << c.name;
        // The temporary returned by exact lives until the end of the full expression, so the
        // pointer stays valid for the whole checker call.
        EXPECT_EQ(c.fn(exact(std::string(c.max, 'a')).get()), 1) << c.name;
        EXPECT_EQ(c.fn(exact(std::string(c.max + 1, 'a')).get()), 0) << c.name;
        EXPECT_EQ(c.fn(""), 0) << c.name;
        EXPECT_EQ(c.fn(nullptr), 0) << c.name;
    }
    // isretrystr stands apart from the table because it judges a number, so "a" would fail. Length
    // counts as well: "010" is refused although its value 10 lies in the accepted range.
    EXPECT_EQ(isretrystr("30"), 1);
    EXPECT_EQ(isretrystr("010"), 0);
    EXPECT_EQ(isretrystr(""), 0);
    EXPECT_EQ(isretrystr(nullptr), 0);
}

// A name, the code set it is read in and the verdict of one checker. The checker's name is kept as
// text for failure messages, as a function pointer can't print it.
struct name_case {
    int cs;
    const char* checker_name;
    checker fn;
    const char* name;
    int expected;
};

// Expands to two initializers, the function's name as a string and the function itself, so it
// fills checker_name and fn together and the two can't drift apart.
#define CHK(f) #f, f

TEST_F(Strtype, CheckerRulesPerCodeSet) {
    // Some literals are split in two because a hex escape takes as many hex digits as follow:
    // "\x80" directly before "B" would be read as one escape, \x80B. The verdict often hinges on
    // the code set alone. E3 80 80 is refused as a project name in UTF-8, where it is a space, yet
    // accepted as three single bytes without a code set. For isretrystr the accepted values run
    // from 5 to 30, and a leading zero as in "05" is allowed.
    const name_case cases[] = {
        {U8, CHK(isprojectnamestr), "ABC", 1},
        {U8, CHK(isprojectnamestr), "A.B", 1},
        {U8, CHK(isprojectnamestr), ".ABC", 0},
        {U8, CHK(isprojectnamestr), "ABC.", 0},
        {U8, CHK(isprojectnamestr), ".", 0},
        {U8, CHK(isprojectnamestr), "A/B", 0},
        {U8, CHK(isprojectnamestr), "A:B", 0},
        {U8, CHK(isprojectnamestr), "A B", 0},
        {U8, CHK(isprojectnamestr),
         "A\xE3\x80\x80"
         "B",
         0},                                                         // ideographic space
        {U8, CHK(isprojectnamestr), "\xE6\xBC\xA2\xE5\xAD\x97", 1},  // two ideographs
        {U8, CHK(isprojectnamestr), "A\xEF\xBD\xB1", 0},             // half-width katakana
        {EUC, CHK(isprojectnamestr), "\xB4\xC1\xBB\xFA", 1},
        {EUC, CHK(isprojectnamestr), "A\xA1\xA1", 0},
        {EUC, CHK(isprojectnamestr), "\x8E\xB1", 0},
        {EUC, CHK(isprojectnamestr), "\x8F\xB0\xA1", 0},
        {SJ, CHK(isprojectnamestr), "\x8A\xBF\x8E\x9A", 1},
        {SJ, CHK(isprojectnamestr), "\x81\x40", 0},
        {SJ, CHK(isprojectnamestr), "\xB1", 0},
        {SJ, CHK(isprojectnamestr), "\x83\x5C", 1},  // trail byte 0x5C is no backslash
        {SJ, CHK(isprojectnamestr), "A\\", 0},
        {C0, CHK(isprojectnamestr), "\xA1\xA1\x8E\xB1\x8F", 1},
        {C0, CHK(isprojectnamestr), "\xE3\x80\x80", 1},
        {C0, CHK(isprojectnamestr), "A B", 0},
        {U8, CHK(isgroupnamestr), "A:B", 1},
        {U8, CHK(isgroupnamestr), "A;B", 0},
        {U8, CHK(isgroupnamestr), ".A.", 1},
        {U8, CHK(isjobnetnamestr), "A:B", 1},
        {U8, CHK(isjobnetnamestr), ".A", 0},
        {U8, CHK(isjobnetnamestr), "A,B", 0},
        {U8, CHK(isgroupcommentstr), "a/b:c", 1},
        {U8, CHK(isgroupcommentstr), "a b", 0},
        {U8, CHK(isjobnetcommentstr), "a,b", 1},
        {U8, CHK(isjobnetcommentstr), "a\"b", 0},
        {U8, CHK(ismessagestr), "a;b", 1},
        {U8, CHK(ismessagestr), "a:b", 0},
        {U8, CHK(ismessagestr), "a,b", 0},
        {U8, CHK(isjobnamestr), "a b", 1},
        {U8, CHK(isjobnamestr), "a\xEF\xBD\xB1", 0},
        {EUC, CHK(isjobnamestr), "\x8F\xB0\xA1", 0},
        {U8, CHK(isjobname_jesstr), "a;b", 1},
        {U8, CHK(isjobname_jesstr), "a(b", 0},
        {U8, CHK(isjobname_jesstr), "a)b", 0},
        {U8, CHK(isholipatternstr), "a|b", 0},
        {U8, CHK(isexec_hoststr), "host-1.example", 1},
        {U8, CHK(isexec_hoststr), "a,b", 0},
        {U8, CHK(isexec_hoststr), "a b", 0},
        {U8, CHK(isexec_hoststr), "h\xC3\xA9", 0},
        {C0, CHK(isexec_hoststr), "h\xE9", 0},
        {U8, CHK(isuser_definitionstr), "\xE3\x81\x82", 0},
        {U8, CHK(isfilenamestr), "a\xE3\x81\x82", 0},
        {U8, CHK(isfilenamestr), "a b", 0},
        {U8, CHK(isoptionstr), "a b", 1},
        {U8, CHK(isoptionstr), "\xE3\x81\x82", 0},
        {U8, CHK(isusernamestr), "a b/\xEF\xBD\xB1", 1},
        {U8, CHK(isenvnamestr), "PATH_1", 1},
        {U8, CHK(isenvnamestr), "PATH-1", 0},
        {U8, CHK(isretrystr), "5", 1},
        {U8, CHK(isretrystr), "05", 1},
        {U8, CHK(isretrystr), "30", 1},
        {U8, CHK(isretrystr), "4", 0},
        {U8, CHK(isretrystr), "31", 0},
        {U8, CHK(isretrystr), "5x", 0},
        {U8, CHK(isretrystr), "100", 0},
        {U8, CHK(issystemnamestr2), "a1B", 1},
        {U8, CHK(issystemnamestr2), "1a", 0},
        {U8, CHK(issystemnamestr2), "a_1", 0},
        {U8, CHK(isbjobnamestr), "a-b_c9", 1},
        {U8, CHK(isbjobnamestr), "-a", 0},
        {U8, CHK(isbjobnamestr), "a.b", 0},
        {U8, CHK(isbjobstepnamestr), "_a", 0},
        {U8, CHK(isintsworkunitstr), "wu-1_A", 1},
        {U8, CHK(isintsworkunitstr), "wu 1", 0},
        {U8, CHK(isintsworkunitstr), "\xE3\x83\xAF\xE3\x83\xBC", 1},
        {U8, CHK(isintsworkunitstr), "\xE3\x80\x80", 1},  // multibyte: accepted whatever it is
        {EUC, CHK(isintsworkunitstr), "\xA4\xA2-1", 1},
        {EUC, CHK(isintsworkunitstr), "\x8E\xB1", 1},
        {EUC, CHK(isintsworkunitstr), "a\x8F\xB0\xA1", 0},
        {SJ, CHK(isintsworkunitstr), "\x83\x5C", 1},
        {SJ, CHK(isintsworkunitstr), "\xB1\x83\x40", 1},
        {SJ, CHK(isintsworkunitstr), "\xB1:", 0},
        {C0, CHK(isintsworkunitstr), "\xA4\xA2", 0},
    };
    for (const auto& c : cases) {
        g_codeset = c.cs;
        // PrintToString escapes bytes that are not printable, so a failing multibyte name stays
        // readable in the log.
        EXPECT_EQ(c.fn(exact(c.name).get()), c.expected)
            << c.checker_name << " code set " << c.cs << " "
            << ::testing::PrintToString(std::string(c.name));
    }
}

// The lists differ between checkers, so adding or dropping a character in one of them has to be
// mirrored here. For example, ";" is listed for project names but not for isjobname_jesstr, which
// accepts "a;b".
TEST_F(Strtype, EachRejectedListCharacterIsRefused) {
    g_codeset = U8;
    const struct {
        const char* checker_name;
        checker fn;
        const char* rejected;
    } lists[] = {
        {CHK(isprojectnamestr), "/?*;\\\"<>|:,"},
        {CHK(isholipatternstr), "/?*;\\\"<>|:,"},
        {CHK(isgroupnamestr), "/?*;,"},
        {CHK(isjobnetnamestr), "/?*;,"},
        {CHK(isjobname_jesstr), "/?*\\\"<>()|:,"},
    };
    for (const auto& l : lists) {
        for (const char* p = l.rejected; *p; ++p) {
            // The character sits between two letters so that rules about the first or last
            // position, like the one refusing ".ABC", can't be the cause of the refusal.
            const char name[] = {'a', *p, 'b', '\0'};
            EXPECT_EQ(l.fn(name), 0) << l.checker_name << " accepts " << name;
        }
    }
}

// The walk finds nothing to object to in an empty string and returns 1. The minimum length is
// enforced by isintsworkunitstr, which refuses the same string, so a caller using strtype_workunit
// directly must handle empty names itself.
TEST_F(Strtype, WorkUnitRuleAcceptsEmptyAndRefusesNone) {
    g_codeset = U8;
    EXPECT_EQ(strtype_workunit(""), 1);
    EXPECT_EQ(strtype_workunit(nullptr), 0);
    EXPECT_EQ(isintsworkunitstr(""), 0);
}

TEST_F(Strtype, ByteClassHelpers) {
    // The "have" helpers look for at least one matching character, so an empty string gives 0. The
    // "is" helpers look for a character that breaks the rule, so an empty string gives 1 for all
    // three. In "Az09" the "z" breaks only the hexadecimal rule.
    struct {
        int cs;
        const char* s;
        int space, hankana, alnum, hex, ascii;
    } cases[] = {
        {U8, "", 0, 0, 1, 1, 1},
        {U8, "Az09", 0, 0, 1, 0, 1},
        {U8, "Af09", 0, 0, 1, 1, 1},
        {U8, "aF3", 0, 0, 1, 1, 1},
        {U8, "g", 0, 0, 1, 0, 1},
        {U8, "a b", 1, 0, 0, 0, 1},
        {U8, "a\xE3\x80\x80", 1, 0, 0, 0, 0},
        {U8, "\xEF\xBD\xB1", 0, 1, 0, 0, 0},
        {EUC, "\xA1\xA1", 1, 0, 0, 0, 0},
        {EUC, "\x8E\xB1", 0, 1, 0, 0, 0},
        {SJ, "\x81\x40", 1, 0, 0, 0, 0},
        {SJ, "\xDF", 0, 1, 0, 0, 0},
        {C0, "\xA1\xA1\xDF", 0, 0, 0, 0, 0},
        {U8, "a_b", 0, 0, 0, 0, 1},
        {U8, "\x7F", 0, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        g_codeset = c.cs;
        const std::string label = ::testing::PrintToString(std::string(c.s));
        EXPECT_EQ(havespacestr(c.s), c.space) << label;
        EXPECT_EQ(havehankanastr(c.s), c.hankana) << label;
        EXPECT_EQ(isalnumstr(c.s), c.alnum) << label;
        EXPECT_EQ(ishexadecimalstr(c.s), c.hex) << label;
        EXPECT_EQ(isasciistr(c.s), c.ascii) << label;
    }
    // Null is refused by both kinds, so unlike the empty string it doesn't pass the "is" helpers.
    EXPECT_EQ(havespacestr(nullptr), 0);
    EXPECT_EQ(havehankanastr(nullptr), 0);
    EXPECT_EQ(isalnumstr(nullptr), 0);
    EXPECT_EQ(ishexadecimalstr(nullptr), 0);
    EXPECT_EQ(isasciistr(nullptr), 0);
}

TEST_F(Strtype, StrchkcpyCopiesWithinTheLimit) {
    char dst[16];
    // Filling the buffer with "x" means the string comparison below passes only if the copy writes
    // its own terminator.
    std::memset(dst, 'x', sizeof dst);
    // The limit counts characters without the terminator, so "abc" fits a limit of 3 but needs 4
    // bytes in the destination.
    EXPECT_EQ(strchkcpy(dst, "abc", 3), dst);
    EXPECT_STREQ(dst, "abc");
    EXPECT_EQ(strchkcpy(dst, "abcdefgh", 0), dst);  // 0: no limit
    EXPECT_STREQ(dst, "abcdefgh");

    // Five bytes, to bring the terminator of "keep" along.
    std::memcpy(dst, "keep", 5);
    // A source that is too long is not truncated: the result is null, the destination keeps its
    // old text and no error is recorded. Callers have to check the return value, because the error
    // status stays CE_NOERROR.
    EXPECT_EQ(strchkcpy(dst, "abcd", 3), nullptr);
    EXPECT_STREQ(dst, "keep");
    EXPECT_EQ(cmd_error_get(), CE_NOERROR);

    struct {
        char* d;
        const char* s;
        int max;
    } bad[] = {{nullptr, "a", 1}, {dst, nullptr, 1}, {dst, "a", -1}};
    for (const auto& b : bad) {
        // Cleared for each case, otherwise the CEA_BADARG left by the first one would satisfy the
        // check for the others.
        cmd_error_init();
        EXPECT_EQ(strchkcpy(b.d, b.s, b.max), nullptr);
        EXPECT_EQ(cmd_error_get(), CEA_BADARG);
    }
}

TEST_F(Strtype, StrnallocOwnsAnExactCopy) {
    // The limit of 20 is only an upper bound on the source length. The caller owns the result and
    // releases it with free.
    char* copy = strnalloc("project", 20);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "project");
    std::free(copy);

    // A string over the limit and a null source both give null without touching the exit status.
    // Only a failed allocation sets it, as the last part of this test shows.
    EXPECT_EQ(strnalloc("project", 3), nullptr);
    EXPECT_EQ(strnalloc(nullptr, 3), nullptr);
    EXPECT_EQ(cmd_exit_get(), NORMAL_EXIT);

    // Makes the next allocation fail with a known errno, which must then reach the caller through
    // cmd_error_get_errno. The fixture's TearDown puts the real function back.
    orva_sys.malloc = [](size_t) -> void* {
        errno = ENOMEM;
        return nullptr;
    };
    EXPECT_EQ(strnalloc("project", 20), nullptr);
    EXPECT_EQ(cmd_error_get(), CES_MALLOC);
    EXPECT_EQ(cmd_error_get_errno(), ENOMEM);
    EXPECT_EQ(cmd_exit_get(), MALLOC_EXIT);
}

TEST_F(Strtype, StrnnumReadsLeadingDigits) {
    // n is the number of digits to read, and 0 means the whole string. "1a" with n = 1 gives 1
    // because the letter is never reached, but with n = 0 it is -1. Asking for more digits than
    // exist fails too, as "12" with n = 4 does. Signs and blanks are not digits. 2147483647 is the
    // largest int, so one more is refused rather than wrapped.
    const struct {
        const char* s;
        int n;
        int expected;
    } cases[] = {
        {"1234", 2, 12},
        {"1234", 4, 1234},
        {"1234", 0, 1234},
        {"12", 4, -1},
        {"", 0, 0},
        {"", 1, -1},
        {"1a", 0, -1},
        {"1a", 1, 1},
        {"-1", 0, -1},
        {" 1", 0, -1},
        {"+1", 0, -1},
        {"0042", 0, 42},
        {"2147483647", 0, 2147483647},
        {"2147483648", 0, -1},
        {"99999999999999999999", 0, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(strnnum(exact(c.s).get(), c.n), c.expected) << c.s << " n " << c.n;
    }
    // Both kinds of failure return -1, and only the error status separates them: unreadable text
    // leaves CE_NOERROR, while a null pointer or negative count records CEA_BADARG.
    EXPECT_EQ(cmd_error_get(), CE_NOERROR);
    EXPECT_EQ(strnnum(nullptr, 0), -1);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
    cmd_error_init();
    EXPECT_EQ(strnnum("12", -1), -1);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
}

}  // namespace

// A lead byte must not carry the byte after it into its character when that
// byte cannot continue it: "\xd5/P1" is a path with a "/" to every daemon and
// to the file system, whatever the code set says.
TEST_F(Strtype, LeadByteNeverHidesAForeignByte) {
    // In UTF-8, D5 announces two bytes, but "/" (0x2F) is not a continuation byte, so it has to be
    // judged on its own and refuses the name. A broken character also refuses the name when the
    // next byte is harmless, as in "\xD5P1". Shift-JIS differs in that trail bytes may be ASCII:
    // 82 40 is whole, whereas 7F can't be a trail byte.
    const name_case cases[] = {
        {U8, CHK(isprojectnamestr), "\xD5/P1", 0},
        {U8, CHK(isprojectnamestr), "\xE3\x81/", 0},
        {U8, CHK(isprojectnamestr), "\xF0\x9F/\x80", 0},
        {EUC, CHK(isprojectnamestr), "\xA1/", 0},
        {EUC, CHK(isprojectnamestr), "\x8F\xB0/", 0},
        {SJ, CHK(isprojectnamestr), "\x81/", 0},
        {U8, CHK(isgroupnamestr), "\xD5/", 0},
        {U8, CHK(isjobnetnamestr), "\xD5/", 0},
        // Not whole: a foreign byte that is allowed on its own, or the end.
        {U8, CHK(isprojectnamestr), "\xD5P1", 0},
        {U8, CHK(isprojectnamestr), "P1\xE3\x81", 0},
        {EUC, CHK(isprojectnamestr),
         "\xA4"
         "A",
         0},
        {EUC, CHK(isprojectnamestr), "A\xA4", 0},
        {SJ, CHK(isprojectnamestr), "\x82\x7F", 0},
        {SJ, CHK(isprojectnamestr), "P\x82", 0},
        {U8, CHK(isgroupcommentstr),
         "a\xC3"
         "b",
         0},
        // Whole characters stay acceptable, ASCII trail bytes of Shift-JIS too.
        {U8, CHK(isprojectnamestr), "\xD5\x80P1", 1},
        {EUC, CHK(isprojectnamestr), "\xA4\xA2P", 1},
        {SJ, CHK(isprojectnamestr), "\x82\x40P", 1},
        {SJ, CHK(isprojectnamestr), "\x83\x5C", 1},
        // Single-byte text has no lead bytes: only the "/" itself counts.
        {C0, CHK(isprojectnamestr), "\xD5P1", 1},
        {C0, CHK(isprojectnamestr), "\xD5/P1", 0},
        // The work unit walk leaves the foreign byte to the single-byte rule.
        {U8, CHK(isintsworkunitstr), "\xD5:", 0},
        {U8, CHK(isintsworkunitstr), "\xD5-", 1},
        {SJ, CHK(isintsworkunitstr), "\x81/", 0},
    };
    for (const auto& c : cases) {
        g_codeset = c.cs;
        EXPECT_EQ(c.fn(exact(c.name).get()), c.expected)
            << c.checker_name << " code set " << c.cs << " "
            << ::testing::PrintToString(std::string(c.name));
    }
    // The scanner itself finds the "/" behind the lead byte.
    g_codeset = U8;
    EXPECT_EQ(strtype("\xD5/P1", 0, "/", nullptr), STRTYPE_IN_SINGLE_LIST);
    // The lone lead byte still counts as double-byte (0x02) and the "/" as single-byte (0x01),
    // giving 0x03. Had the lead byte swallowed the "/", only 0x02 would come back.
    EXPECT_EQ(strtype("\xD5/", STRTYPE_DOUBLE | STRTYPE_SINGLE, nullptr, nullptr), 0x03);
    g_codeset = EUC;
    EXPECT_EQ(strtype("\xA1/", 0, "/", nullptr), STRTYPE_IN_SINGLE_LIST);
    g_codeset = SJ;
    EXPECT_EQ(strtype("\x81/", 0, "/", nullptr), STRTYPE_IN_SINGLE_LIST);
}
