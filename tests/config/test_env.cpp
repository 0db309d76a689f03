// Path lookups below the sandbox root with link resolution, the security
// parameter file, the product registry file and the language code.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bounded_child.h"
#include "config/orva_env.h"
#include "orva_test_support.h"

namespace {

using orva_test::Sandbox;

// Caller's buffer of the contract followed by a guard.
template <int N>
struct path_buf {
    char bytes[N + 64];
    path_buf() { std::memset(bytes, '#', sizeof bytes); }
    bool guard_intact() const {
        for (std::size_t i = N; i < sizeof bytes; ++i)
            if (bytes[i] != '#') return false;
        return true;
    }
    bool untouched() const {
        for (char c : bytes)
            if (c != '#') return false;
        return true;
    }
};

std::string real(const std::string& p) {
    char* r = ::realpath(p.c_str(), nullptr);
    std::string s = r ? r : p;
    std::free(r);
    return s;
}

TEST(OrvaenvGetpath, KindsBelowTheRoot) {
    Sandbox sb;
    sb.use();
    const std::string root = real(sb.root());
    struct {
        int kind, sys;
        std::string expected;
    } const table[] = {
        {0, 0, root + "/opt/QKTRorva"},
        {1, 0, root + "/var/opt/QKTRorva/orvaDB0"},
        {1, 7, root + "/var/opt/QKTRorva/orvaDB7"},  // does not exist: unresolved, success
        {2, 9, root + "/var/opt/QKTRorva"},
        {10, 0, root + "/opt/QKTRorva"},
        {11, 3, root + "/var/opt/QKTRorva/orvaDB3"},
        {12, 0, root + "/var/opt/QKTRorva"},
    };
    for (const auto& t : table) {
        path_buf<ORVAENV_PATH_SIZE> b;
        EXPECT_EQ(orvaenv_getpath(t.kind, b.bytes, t.sys), 0) << t.kind;
        EXPECT_EQ(std::string(b.bytes), t.expected) << t.kind;
        EXPECT_TRUE(b.guard_intact());
    }
}

TEST(OrvaenvGetpath, RefusedWithoutWriting) {
    Sandbox sb;
    sb.use();
    struct {
        int kind, sys;
    } const table[] = {{1, 10}, {0, -1}, {2, 100}, {3, 0}, {9, 0}, {13, 0}, {-1, 0}};
    for (const auto& t : table) {
        path_buf<ORVAENV_PATH_SIZE> b;
        EXPECT_EQ(orvaenv_getpath(t.kind, b.bytes, t.sys), 1) << t.kind << "," << t.sys;
        EXPECT_TRUE(b.untouched());
    }
}

TEST(EnvGetpath, KindsBelowTheRoot) {
    Sandbox sb;
    orva_sandbox::options opt;
    opt.sys = 3;
    sb.add(opt);
    sb.use();
    const std::string root = real(sb.root());
    struct {
        int kind, sys;
        std::string expected;
    } const table[] = {
        {0, 0, root + "/opt/QKTRJOBSC"},
        {1, 0, root + "/var/opt/QKTRJOBSC"},
        {1, 3, root + "/var/opt/QKTRJOBSC/JOBDB3"},
        {1, 10, root + "/var/opt/QKTRJOBSC"},
        {1, -1, root + "/var/opt/QKTRJOBSC"},
        {2, 0, root + "/var/opt/QKTRJMCMN"},
        {3, 0, root + "/opt/QKTRJMCMN"},
        {4, 0, root + "/var/opt"},
        {5, 0, root + "/var/opt/QKTRjmcal/caldb"},
        {6, 0, root + "/opt/QKTRjmcal"},
        {8, 0, root + "/opt/QKTRorva"},
        {9, 12, root + "/var/opt/QKTRorva/orvaDB12"},
        {11, 3, root + "/var/opt/QKTRJOBSC/JOBDB3"},
    };
    for (const auto& t : table) {
        path_buf<ENV_PATH_SIZE> b;
        EXPECT_EQ(ENV_getpath(t.kind, b.bytes, t.sys), 0) << t.kind;
        EXPECT_EQ(std::string(b.bytes), t.expected) << t.kind;
        EXPECT_TRUE(b.guard_intact());
    }
    for (int kind : {7, 10, 12, -1}) {
        path_buf<ENV_PATH_SIZE> b;
        EXPECT_EQ(ENV_getpath(kind, b.bytes, 0), 1) << kind;
        EXPECT_TRUE(b.untouched());
    }
}

// The root is applied first and the rooted path is then canonicalised: links
// and "." or ".." in it are removed, except for the unresolved kinds.
TEST(PathLookups, LinksAreResolvedAfterTheRoot) {
    Sandbox sb;
    const std::string root = real(sb.root());
    ASSERT_EQ(::rename((root + "/var/opt/QKTRorva").c_str(), (root + "/var/opt/orva.real").c_str()),
              0);
    ASSERT_EQ(::symlink("orva.real", (root + "/var/opt/QKTRorva").c_str()), 0);
    ASSERT_EQ(
        ::rename((root + "/var/opt/QKTRJOBSC").c_str(), (root + "/var/opt/jobs.real").c_str()), 0);
    ASSERT_EQ(
        ::symlink((root + "/var/opt/jobs.real").c_str(), (root + "/var/opt/QKTRJOBSC").c_str()), 0);
    ::setenv("ORVA_SYSROOT", (sb.root() + "/opt/..").c_str(), 1);

    path_buf<ORVAENV_PATH_SIZE> a;
    ASSERT_EQ(orvaenv_getpath(1, a.bytes, 0), 0);
    EXPECT_EQ(std::string(a.bytes), root + "/var/opt/orva.real/orvaDB0");
    ASSERT_EQ(orvaenv_getpath(11, a.bytes, 0), 0);
    EXPECT_EQ(std::string(a.bytes), sb.root() + "/opt/../var/opt/QKTRorva/orvaDB0");

    path_buf<ENV_PATH_SIZE> b;
    ASSERT_EQ(ENV_getpath(1, b.bytes, 0), 0);
    EXPECT_EQ(std::string(b.bytes), root + "/var/opt/jobs.real");
    ASSERT_EQ(ENV_getpath(11, b.bytes, 0), 0);
    EXPECT_EQ(std::string(b.bytes), sb.root() + "/opt/../var/opt/QKTRJOBSC");
}

// A resolved form longer than the buffer leaves the path as built; a rooted
// path that does not fit at all is a failed lookup. Nothing is written past
// the buffer in either case.
TEST(PathLookups, LengthRules) {
    Sandbox sb;
    const std::string root = real(sb.root());
    // <root>/var/opt/QKTRorva -> a directory whose name makes the resolved
    // path longer than 255 characters.
    const std::string deep = root + "/" + std::string(250, 'd');
    ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
    ASSERT_EQ(orva_test::remove_tree(root + "/var/opt/QKTRorva"), true);
    ASSERT_EQ(::symlink(deep.c_str(), (root + "/var/opt/QKTRorva").c_str()), 0);
    ::setenv("ORVA_SYSROOT", root.c_str(), 1);
    path_buf<ORVAENV_PATH_SIZE> a;
    ASSERT_EQ(orvaenv_getpath(2, a.bytes, 0), 0);
    EXPECT_EQ(std::string(a.bytes), root + "/var/opt/QKTRorva");
    EXPECT_TRUE(a.guard_intact());

    // A root that leaves no room for the rooted path of 256 bytes, but fits
    // the 1025 bytes of ENV_getpath.
    const std::string long_root = "/" + std::string(240, 'r');
    ::setenv("ORVA_SYSROOT", long_root.c_str(), 1);
    path_buf<ORVAENV_PATH_SIZE> c;
    EXPECT_EQ(orvaenv_getpath(1, c.bytes, 0), 1);
    EXPECT_TRUE(c.untouched());
    path_buf<ENV_PATH_SIZE> d;
    EXPECT_EQ(ENV_getpath(1, d.bytes, 0), 0);
    EXPECT_EQ(std::string(d.bytes), long_root + "/var/opt/QKTRJOBSC");

    const std::string longer_root = "/" + std::string(1010, 'r');
    ::setenv("ORVA_SYSROOT", longer_root.c_str(), 1);
    path_buf<ENV_PATH_SIZE> e;
    EXPECT_EQ(ENV_getpath(1, e.bytes, 0), 1);
    EXPECT_TRUE(e.untouched());
}

TEST(PathLookups, WithoutRootTheFixedPlacesAreUsed) {
    ::unsetenv("ORVA_SYSROOT");
    path_buf<ORVAENV_PATH_SIZE> a;
    ASSERT_EQ(orvaenv_getpath(11, a.bytes, 4), 0);
    EXPECT_STREQ(a.bytes, "/var/opt/QKTRorva/orvaDB4");
    path_buf<ENV_PATH_SIZE> b;
    ASSERT_EQ(ENV_getpath(11, b.bytes, 2), 0);
    EXPECT_STREQ(b.bytes, "/var/opt/QKTRJOBSC/JOBDB2");

    // A root that is not absolute never falls back to the real places.
    ::setenv("ORVA_SYSROOT", "relative/root", 1);
    path_buf<ORVAENV_PATH_SIZE> c;
    EXPECT_EQ(orvaenv_getpath(1, c.bytes, 0), 1);
    path_buf<ENV_PATH_SIZE> d;
    EXPECT_EQ(ENV_getpath(1, d.bytes, 0), 1);
    security_info s;
    EXPECT_EQ(DVKR_getparm(nullptr, &s), 1);
}

TEST(DvkrGetparm, SecurityFile) {
    struct {
        bool mode_on;
        std::string group;
        int expected_mode;
    } const table[] = {{true, "jp1admin", 1}, {false, "", 0}, {false, "ops", 0}};
    for (const auto& t : table) {
        orva_sandbox::options opt;
        opt.security_mode = t.mode_on;
        opt.security_group = t.group;
        Sandbox sb(opt);
        sb.use();
        security_info s;
        std::memset(&s, 0x5a, sizeof s);
        EXPECT_EQ(DVKR_getparm(nullptr, &s), 0);
        EXPECT_EQ(s.security_mode, t.expected_mode);
        EXPECT_EQ(std::string(s.group_name), t.group);
    }

    Sandbox sb;
    sb.use();
    const std::string dir = sb.root() + "/elsewhere";
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    // ON is compared with case; the group name is the first word.
    orva_test::write_file(dir + "/DVKRev.txt",
                          "[security]\nsecurity_mode = on\nGROUP_NAME=adm more\n");
    security_info s;
    EXPECT_EQ(DVKR_getparm(dir.c_str(), &s), 0);
    EXPECT_EQ(s.security_mode, 0);
    EXPECT_STREQ(s.group_name, "adm");

    // No file: success with the record zero.
    std::memset(&s, 0x5a, sizeof s);
    EXPECT_EQ(DVKR_getparm((dir + "/missing").c_str(), &s), 0);
    const security_info zero{};
    EXPECT_EQ(std::memcmp(&s, &zero, sizeof s), 0);

    // CRLF line ends: the carriage return is not part of ON nor of the name.
    orva_test::write_file(dir + "/DVKRev.txt",
                          "[SECURITY]\r\nSECURITY_MODE=ON\r\nGROUP_NAME=adm\r\n");
    EXPECT_EQ(DVKR_getparm(dir.c_str(), &s), 0);
    EXPECT_EQ(s.security_mode, 1);
    EXPECT_STREQ(s.group_name, "adm");

    // A FIFO in its place is not waited for: security off, as for no file.
    ASSERT_EQ(::unlink((dir + "/DVKRev.txt").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir + "/DVKRev.txt").c_str(), 0644), 0);
    const int rc = orva_test::in_bounded_child([&] {
        security_info f;
        std::memset(&f, 0x5a, sizeof f);
        return DVKR_getparm(dir.c_str(), &f) == 0 && std::memcmp(&f, &zero, sizeof f) == 0 ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
}

TEST(GetInifile, RegistryValues) {
    struct {
        const char* content;
        reg_info expected;
    } const table[] = {
        {"[Corvex_CurrentVersion]\nJM_Type=4\nJM_Language=ENGLISH\nCode=UTF-8\n", {1, 0, 3, 0}},
        {"[Corvex_CurrentVersion]\nJM_Type=8\nJM_Language=japanese\nCode=sjis\n", {2, 1, 2, 2}},
        {"[Corvex_CurrentVersion]\nJM_Type=04\nJM_Language=Japanese\nCode=euc\n", {0, 1, 1, 1}},
        {"[Corvex_CurrentVersion]\nJM_Language=JAPANESE\n", {0, 1, 0, 1}},
        {"[Corvex_CurrentVersion]\nJM_Language=JAPANESE\nCode=utf-8\n", {0, 1, 3, 3}},
        {"[Corvex_CurrentVersion]\nJM_Language=JAPANESE\nCode=UTF8\n", {0, 1, 0, 1}},
        {"[Other]\nJM_Type=4\nJM_Language=JAPANESE\nCode=EUC\n", {0, 0, 0, 0}},
        {"[Corvex_CurrentVersion]\r\nJM_Type=8\r\nJM_Language=JAPANESE\r\nCode=UTF-8\r\n",
         {2, 1, 3, 3}},
    };
    for (const auto& t : table) {
        Sandbox sb;
        sb.use();
        orva_test::write_file(sb.root() + "/opt/halvantix/etc/halvantix.reg", t.content);
        reg_info r{9, 9, 9, 9};
        get_inifile(&r);
        EXPECT_EQ(r.jm_type, t.expected.jm_type) << t.content;
        EXPECT_EQ(r.jm_language, t.expected.jm_language) << t.content;
        EXPECT_EQ(r.code, t.expected.code) << t.content;
        EXPECT_EQ(r.sys_code, t.expected.sys_code) << t.content;
    }
    orva_sandbox::options opt;
    opt.write_registry = false;
    Sandbox sb(opt);
    sb.use();
    reg_info r{9, 9, 9, 9};
    get_inifile(&r);
    EXPECT_EQ(r.jm_type + r.jm_language + r.code + r.sys_code, 0);
}

// Catalogs of our own, compiled with the system's gencat, one per LANG value,
// each naming a code set as message 159 of set 1.
class LocaleGet : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* word : {"EUC", "SJIS", "UTF8", "UTF-8"}) {
            const std::string dir = sb.root() + "/nls/" + word;
            ASSERT_EQ(::mkdir((sb.root() + "/nls").c_str(), 0755) == 0 || errno == EEXIST, true);
            ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
            orva_test::write_file(dir + "/QKTRorva.msg",
                                  std::string("$set 1\n158 other\n159 ") + word + "\n");
            auto r =
                orva_test::run({"/usr/bin/gencat", dir + "/QKTRorva.cat", dir + "/QKTRorva.msg"});
            ASSERT_EQ(r.status, 0) << r.err;
        }
        sb.use();
        ::setenv("NLSPATH", (sb.root() + "/nls/%L/%N.cat").c_str(), 1);
    }
    void registry(const std::string& language, const std::string& code) {
        std::string reg = "[Corvex_CurrentVersion]\nJM_Type=4\nJM_Language=" + language + "\n";
        if (!code.empty()) reg += "Code=" + code + "\n";
        orva_test::write_file(sb.root() + "/opt/halvantix/etc/halvantix.reg", reg);
    }
    Sandbox sb;
};

TEST_F(LocaleGet, CodeSetOfTheCatalog) {
    registry("ENGLISH", "UTF-8");
    struct {
        const char* lang;
        int expected;
    } const table[] = {
        {"EUC", LANG_CODE_EUC},      {"SJIS", LANG_CODE_SJIS}, {"UTF8", LANG_CODE_UTF8},
        {"UTF-8", LANG_CODE_UTF8},    // the message layer's spelling means the same
        {"nowhere", LANG_CODE_NONE},  // no catalog: the default text "C"
    };
    for (const auto& t : table) {
        ::setenv("LANG", t.lang, 1);
        EXPECT_EQ(jobsch_locale_get(), t.expected) << t.lang;
    }
}

TEST_F(LocaleGet, JapaneseProductWithoutCodeIsEuc) {
    ::setenv("LANG", "SJIS", 1);
    registry("JAPANESE", "");
    EXPECT_EQ(jobsch_locale_get(), LANG_CODE_EUC);  // the catalog is not consulted
    registry("JAPANESE", "SJIS");
    EXPECT_EQ(jobsch_locale_get(), LANG_CODE_SJIS);
    registry("JAPANESE", "UTF-8");
    ::setenv("LANG", "UTF8", 1);
    EXPECT_EQ(jobsch_locale_get(), LANG_CODE_UTF8);
    // No registry file: the catalog decides.
    ::unlink((sb.root() + "/opt/halvantix/etc/halvantix.reg").c_str());
    ::setenv("LANG", "EUC", 1);
    EXPECT_EQ(jobsch_locale_get(), LANG_CODE_EUC);
}

}  // namespace

// One judgement of the code-set word for the language code and for the
// console rule of the message layer: case and hyphens do not count.
TEST(CodesetWord, BothSpellingsOfEachCodeSet) {
    struct {
        const char* word;
        int code;
    } const table[] = {
        {"EUC", LANG_CODE_EUC},    {"euc", LANG_CODE_EUC},        {"SJIS", LANG_CODE_SJIS},
        {"sjis", LANG_CODE_SJIS},  {"UTF8", LANG_CODE_UTF8},      {"UTF-8", LANG_CODE_UTF8},
        {"utf-8", LANG_CODE_UTF8}, {"Utf8", LANG_CODE_UTF8},      {"C", LANG_CODE_NONE},
        {"", LANG_CODE_NONE},      {"UTF-16", LANG_CODE_NONE},    {"UTF8 ", LANG_CODE_NONE},
        {"EUCJP", LANG_CODE_NONE}, {"SHIFT_JIS", LANG_CODE_NONE},
    };
    for (const auto& t : table) EXPECT_EQ(ENV_codeset_word(t.word), t.code) << t.word;
    EXPECT_EQ(ENV_codeset_word(nullptr), LANG_CODE_NONE);
}
