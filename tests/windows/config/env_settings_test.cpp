// The settings readers of the Windows build: the product's values from the
// machine hive (get_inifile), the security parameter file found by the
// system's path search (DVKR_getparm), and the language code from the
// system's default language (jobsch_locale_get).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/orva_env.h"
#include "config_test_support.h"

namespace {

using config_test::key_of;

constexpr const char kSecurityDir[] = "C:\\Brenfold\\Corvex.JM\\zqjmsrv\\etc";
constexpr const char kSecurityFile[] = "C:\\Brenfold\\Corvex.JM\\zqjmsrv\\etc\\DVKRev.txt";

bool system_is_japanese() { return PRIMARYLANGID(GetSystemDefaultLangID()) == LANG_JAPANESE; }

// The sandbox holds "JM Type" 4 (a number), "JM Language" ENGLISH and
// "CODE" UTF-8; each case changes one of them first.
TEST(GetInifile, ProductValuesOfTheMachineHive) {
    ASSERT_FALSE(system_is_japanese()) << "the runner sets an English system language";
    reg_info reg{};
    get_inifile(&reg);
    EXPECT_EQ(reg.jm_type, 1);
    EXPECT_EQ(reg.jm_language, 0);
    EXPECT_EQ(reg.code, LANG_CODE_UTF8);
    EXPECT_EQ(reg.sys_code, 0) << "derived from the system, not from the values";

    struct {
        const char* what;
        void (*change)();
        int jm_type, jm_language, code;
    } const cases[] = {
        {"JM Type 8", [] { config_test::set_dword(key_of(""), "JM Type", 8); }, 2, 0, 3},
        {"JM Type 5", [] { config_test::set_dword(key_of(""), "JM Type", 5); }, 0, 0, 3},
        {"JM Type as the text 4",
         [] {
             config_test::delete_value(key_of(""), "JM Type");
             config_test::set_text(key_of(""), "JM Type", "4");
         },
         0, 0, 3},
        {"JM Language in lower case",
         [] { config_test::set_text(key_of(""), "JM Language", "japanese"); }, 0, 1, 3},
        {"CODE sjis", [] { config_test::set_text(key_of(""), "CODE", "sjis"); }, 0, 1, 2},
        {"CODE Euc", [] { config_test::set_text(key_of(""), "CODE", "Euc"); }, 0, 1, 1},
        {"CODE UTF8 without its hyphen", [] { config_test::set_text(key_of(""), "CODE", "UTF8"); },
         0, 1, 0},
        {"CODE of 261 characters",
         [] { config_test::set_text(key_of(""), "CODE", "EUC" + std::string(258, ' ')); }, 0, 1, 0},
        {"CODE missing", [] { config_test::delete_value(key_of(""), "CODE"); }, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        reg_info r{-1, -1, -1, -1};
        get_inifile(&r);
        EXPECT_EQ(r.jm_type, c.jm_type);
        EXPECT_EQ(r.jm_language, c.jm_language);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.sys_code, 0);
    }
}

TEST(GetInifile, WithoutTheKeyOnlyTheSystemsCodeIsSet) {
    config_test::delete_key(key_of(""));
    reg_info r{-1, -1, -1, -1};
    get_inifile(&r);
    EXPECT_EQ(r.jm_type, 0);
    EXPECT_EQ(r.jm_language, 0);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.sys_code, 0);
}

// The runner starts this case with an English system (LC_ALL en_US), the
// next one with a Japanese system (LC_ALL ja_JP): wine takes the system's
// default language from it. The registry's "JM Language" and "CODE" say
// Japanese and EUC here, to show that they do not count.
TEST(LocaleGet, EnglishSystemHasNoCode) {
    ASSERT_FALSE(system_is_japanese()) << "the runner sets an English system language";
    config_test::set_text(key_of(""), "JM Language", "JAPANESE");
    config_test::set_text(key_of(""), "CODE", "EUC");
    EXPECT_EQ(jobsch_locale_get(), LANG_CODE_NONE);
    reg_info r{};
    get_inifile(&r);
    EXPECT_EQ(r.sys_code, LANG_CODE_NONE);
    EXPECT_EQ(r.code, LANG_CODE_EUC);
}

TEST(LocaleGet, JapaneseSystemIsShiftJis) {
    ASSERT_TRUE(system_is_japanese()) << "the runner sets a Japanese system language";
    config_test::set_text(key_of(""), "CODE", "EUC");
    EXPECT_EQ(jobsch_locale_get(), LANG_CODE_SJIS);
    reg_info r{};
    get_inifile(&r);
    EXPECT_EQ(r.sys_code, LANG_CODE_SJIS);
    EXPECT_EQ(r.code, LANG_CODE_EUC);
    // Also when the product's key cannot be opened.
    config_test::delete_key(key_of(""));
    reg_info s{};
    get_inifile(&s);
    EXPECT_EQ(s.sys_code, LANG_CODE_SJIS);
    EXPECT_EQ(s.code, 0);
    EXPECT_EQ(jobsch_locale_get(), LANG_CODE_SJIS);
}

struct security_case {
    const char* what;
    std::string content;
    bool missing;  // no file at all
    int mode;
    std::string group;
};

TEST(DvkrGetparm, SecurityFileOfTheDefaultDirectory) {
    const security_case cases[] = {
        {"no file", "", true, 0, ""},
        {"mode on and a group", "[SECURITY]\r\nSECURITY_MODE=ON\r\nGROUP_NAME=jmadmins\r\n", false,
         1, "jmadmins"},
        {"mode is compared with its case", "[SECURITY]\r\nSECURITY_MODE=on\r\n", false, 0, ""},
        {"mode off", "[SECURITY]\r\nSECURITY_MODE=OFF\r\nGROUP_NAME=g\r\n", false, 0, "g"},
        {"group of the other section", "[OTHER]\r\nGROUP_NAME=g\r\n[SECURITY]\r\n", false, 0, ""},
        {"empty group", "[SECURITY]\r\nSECURITY_MODE=ON\r\nGROUP_NAME=\r\n", false, 1, ""},
        {"group of 259 characters, the most the buffer holds",
         "[SECURITY]\r\nGROUP_NAME=" + std::string(259, 'g') + "\r\n", false, 0,
         std::string(259, 'g')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileA(kSecurityFile);
        if (!c.missing) config_test::write_file(kSecurityFile, c.content);
        security_info sec;
        std::memset(&sec, 0x55, sizeof sec);
        ASSERT_EQ(DVKR_getparm(nullptr, &sec), 0);
        EXPECT_EQ(sec.security_mode, c.mode);
        EXPECT_EQ(std::string(sec.group_name), c.group);
        // The rest of the record is zero.
        const std::size_t used = c.group.size();
        for (std::size_t i = used; i < sizeof sec.group_name; ++i)
            ASSERT_EQ(sec.group_name[i], '\0') << "byte " << i;
    }
    static_assert(sizeof(security_info) == 268);
}

TEST(DvkrGetparm, GivenDirectoryAndNoDefaultDirectory) {
    const std::string dir = "C:\\Brenfold\\Corvex.CMN";
    config_test::write_file(dir + "\\DVKRev.txt", "[SECURITY]\r\nSECURITY_MODE=ON\r\n");
    config_test::write_file(kSecurityFile, "[SECURITY]\r\nGROUP_NAME=other\r\n");
    security_info sec{};
    ASSERT_EQ(DVKR_getparm(dir.c_str(), &sec), 0);
    EXPECT_EQ(sec.security_mode, 1);
    EXPECT_STREQ(sec.group_name, "");

    // A directory without the file: nothing, and no search elsewhere.
    ASSERT_EQ(DVKR_getparm("C:\\Brenfold\\Corvex.DM", &sec), 0);
    EXPECT_EQ(sec.security_mode, 0);
    EXPECT_STREQ(sec.group_name, "");

    // The default directory comes from "JM PathName": without it, 1.
    config_test::delete_value(key_of(""), "JM PathName");
    EXPECT_EQ(DVKR_getparm(nullptr, &sec), 1);
    EXPECT_EQ(DVKR_getparm(nullptr, nullptr), 1);
}

}  // namespace
