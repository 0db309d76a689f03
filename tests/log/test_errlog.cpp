// Numbered messages: the message table, the console lines, the catalogs, the
// insert conversion between code sets and the system log read back from a
// real receiver.
//
// Every emission runs in a forked child, so that each one starts from the
// unit's initial state (the one-time initialization reads the registry and
// the settings of the sandbox as they are at that moment) and its standard
// output and standard error can be captured.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <iconv.h>
#include <locale.h>
#include <nl_types.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "config/orva_env.h"
#include "log/ORVA_errlog.h"
#include "orva_test_support.h"

namespace {

const std::string kCatDir = ORVA_CATALOG_DIR;
const std::string kNlsPath = kCatDir + "/%L/%N.cat";

// ---------------------------------------------------------------------------
// Running one emission in a child.

struct child_result {
    int status = -1;
    std::string out;
    std::string err;
    std::string merged;               // standard output and error in one file
    std::vector<std::string> syslog;  // datagrams received at /dev/log
    bool no_namespace = false;        // the private /dev could not be set up
};

std::string slurp(std::FILE* f) {
    std::string s;
    std::rewind(f);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

constexpr int kNoNamespace = 77;

// Gives the child its own mount namespace with a private tmpfs on /dev, and
// binds a datagram socket at /dev/log there: the system log of the child is
// this socket, which nothing else on the machine sees.
int private_syslog_receiver() {
    if (::unshare(CLONE_NEWNS) != 0) return -1;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return -1;
    if (::mount("tmpfs", "/dev", "tmpfs", 0, "mode=0755") != 0) return -1;
    int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    if (fd < 0) return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, "/dev/log");
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
    return fd;
}

// Runs fn in a child. With merged, standard output and standard error share
// one file (to see their order). With syslog, the child receives its own
// system log (datagrams are already queued when errLog returns, so they are
// read without waiting).
child_result in_child(const std::function<void()>& fn, bool merged = false, bool syslog = false) {
    child_result r;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    std::FILE* mix = std::tmpfile();
    std::FILE* log = std::tmpfile();
    if (!out || !err || !mix || !log) throw std::runtime_error("tmpfile");
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        int sock = -1;
        if (syslog && (sock = private_syslog_receiver()) < 0) ::_exit(kNoNamespace);
        ::dup2(fileno(merged ? mix : out), 1);
        ::dup2(fileno(merged ? mix : err), 2);
        fn();
        // No flush here: errLog must have written its lines itself.
        if (sock >= 0) {
            char buf[4096];
            ssize_t n;
            while ((n = ::recv(sock, buf, sizeof buf, MSG_DONTWAIT)) >= 0) {
                std::string d(buf, static_cast<std::size_t>(n));
                d.push_back('\x1e');
                if (::write(fileno(log), d.data(), d.size()) < 0) break;
            }
        }
        ::_exit(0);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.no_namespace = r.status == kNoNamespace;
    r.out = slurp(out);
    r.err = slurp(err);
    r.merged = slurp(mix);
    std::string l = slurp(log);
    std::size_t pos = 0, next;
    while ((next = l.find('\x1e', pos)) != std::string::npos) {
        r.syslog.push_back(l.substr(pos, next - pos));
        pos = next + 1;
    }
    return r;
}

#define SKIP_WITHOUT_NAMESPACE(r)                                                             \
    if ((r).no_namespace) {                                                                   \
        GTEST_SKIP() << "cannot give the child a private /dev (unshare/mount not permitted)"; \
    }

// ---------------------------------------------------------------------------
// The message table, written out independently of the unit: the ranges and
// exclusions, and the index rule by hundreds blocks.

struct range_def {
    int first;
    int last;
    std::set<int> excluded;
    const char* severity;
};
const std::vector<range_def> kRanges = {
    {10001, 10016, {10009}, "INFO"},
    {10100, 10128, {10115, 10116, 10117, 10118, 10122}, "ERROR"},
    {10130, 10150, {}, "ERROR"},
    {10201, 10213, {}, "WARNING"},
    {10300, 10376, {10301, 10303, 10304, 10314, 10322, 10328}, "ERROR"},
};

int block_index(int n) {
    const int in_block = n % 100;
    switch (n / 100 * 100) {
        case 10000: return in_block;
        case 10100: return 16 + (in_block + 1);
        case 10200: return 51 + 16 + (in_block + 1);
        case 10300: return 14 + 51 + 16 + (in_block + 1);
        default: return -1;
    }
}

struct expected_msg {
    int index;
    std::string severity;
};
std::map<int, expected_msg> expected_table() {
    std::map<int, expected_msg> t;
    for (const range_def& r : kRanges)
        for (int n = r.first; n <= r.last; ++n)
            if (!r.excluded.count(n)) t[n] = {block_index(n), r.severity};
    return t;
}

// ---------------------------------------------------------------------------
// Code sets.

std::string convert(const std::string& s, const char* to, const char* from) {
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
    std::string out(s.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(s.data());
    std::size_t in_left = s.size();
    char* o = out.data();
    std::size_t o_left = out.size();
    if (::iconv(cd, &in, &in_left, &o, &o_left) == static_cast<std::size_t>(-1))
        throw std::runtime_error("iconv");
    ::iconv_close(cd);
    out.resize(out.size() - o_left);
    return out;
}

// Japanese text of message 10316 (index 98) in the test catalogs, in UTF-8.
const std::string kJa98 = "ジョブネット情報の読み込みに失敗しました。 ";
const std::string kJaInsert = "日本語の名前";

// ---------------------------------------------------------------------------

class ErrLog : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("NLSPATH", kNlsPath.c_str(), 1);
        ::setenv("LANG", "C", 1);
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        ::setenv("LOCPATH", ORVA_LOCALE_DIR, 1);
        ::setlocale(LC_ALL, "C");
    }

    // A sandbox whose registry names a code set (so catalogs are used) unless
    // the options say otherwise.
    orva_test::Sandbox& sandbox(const orva_sandbox::options& opt = {}) {
        sb_ = std::make_unique<orva_test::Sandbox>(opt);
        sb_->use();
        return *sb_;
    }

    static bool have_catalog(const std::string& folder) {
        return orva_test::exists(kCatDir + "/" + folder + "/QKTRorva.cat");
    }

    // Puts the process into a locale of the build's LOCPATH (the consoles
    // find their catalog through the message category).
    static bool enter_locale(const char* name) {
        ::setenv("LANG", name, 1);
        return ::setlocale(LC_ALL, "") != nullptr;
    }

    std::unique_ptr<orva_test::Sandbox> sb_;
};

#define REQUIRE_CATALOG(folder)                                                           \
    if (!have_catalog(folder)) {                                                          \
        GTEST_SKIP() << "catalog " << (folder) << " was not built (no gencat or locale)"; \
    }
#define REQUIRE_LOCALE(name)                                                                  \
    if (!enter_locale(name)) {                                                                \
        GTEST_SKIP() << "locale " << (name) << " could not be generated in " ORVA_LOCALE_DIR; \
    }

// ---------------------------------------------------------------------------
// The table.

TEST_F(ErrLog, EveryDefinedNumberSelectsItsIndexAndSeverity) {
    REQUIRE_CATALOG("test/index");
    sandbox();  // registry with a code set: catalog texts are used
    ::setenv("NLSPATH", (kCatDir + "/test/index/%N.cat").c_str(), 1);
    const auto table = expected_table();
    ASSERT_EQ(table.size(), 144u);
    std::set<int> indexes;
    for (const auto& [n, e] : table) {
        EXPECT_TRUE(e.index >= 1 && e.index <= 158) << n;
        indexes.insert(e.index);
    }
    EXPECT_EQ(indexes.size(), 144u);

    child_result r = in_child([] {
        for (int n = 9990; n < 10400; ++n) errLog(n, "X", ERRLOG_STDOUT);
    });
    std::string expected;
    for (const auto& [n, e] : table)
        expected += "ZqOrva: " + e.severity + ": " + std::to_string(n) + ": index " +
                    std::to_string(e.index) + ": X\n";
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
}

TEST_F(ErrLog, BuiltInTexts) {
    orva_sandbox::options opt;
    opt.code = "";  // no code set configured: built-in texts only
    sandbox(opt);
    struct row {
        int n;
        const char* insert;
        const char* line;
    };
    const std::vector<row> rows = {
        {10001, "P1", "ZqOrva: INFO: 10001: Creating schedule information. P1"},
        {10007, "job", "ZqOrva: INFO: 10007: job exited normally."},
        {10011, nullptr, "ZqOrva: INFO: 10011: The project has been deleted successfully."},
        {10016, nullptr, "ZqOrva: INFO: 10016: IP address has been assigned successfully."},
        {10100, "p",
         "ZqOrva: ERROR: 10100: Schedule information already exists. Cannot create it. p"},
        {10119, nullptr, "ZqOrva: ERROR: 10119: Environment is not configured correctly. "},
        {10128, nullptr, "ZqOrva: ERROR: 10128: Schedule information does not exist. "},
        {10130, nullptr, "ZqOrva: ERROR: 10130: Failed to apply the schedule information. "},
        {10150, "v",
         "ZqOrva: ERROR: 10150: Cannot distribute schedules to an earlier version of the schedule "
         "server. v"},
        {10201, nullptr, "ZqOrva: WARNING: 10201: There is no information to create a schedule."},
        {10210, nullptr, "ZqOrva: WARNING: 10210: Failed to load the audit log library."},
        {10212, "x", "ZqOrva: WARNING: 10212: x Failed to set up policy information."},
        {10213, nullptr, "ZqOrva: WARNING: 10213: Failed to set up policy information."},
        {10300, "orvaSchDelete project_name [ -mod 0 to 1 ] [ -sys 0 to 9 ]",
         "ZqOrva: ERROR: 10300: orvaSchDelete project_name [ -mod 0 to 1 ] [ -sys 0 to 9 ]: "
         "Invalid option is specified."},
        {10302, nullptr, "ZqOrva: ERROR: 10302: Not a privileged user."},
        {10305, "d",
         "ZqOrva: ERROR: 10305: Cannot preset Operation Change because the Operation Change "
         "process has failed previously. d"},
        {10327, nullptr, "ZqOrva: ERROR: 10327: Starting Dedadavaziru daemon."},
        {10345, nullptr,
         "ZqOrva: ERROR: 10345: The project has a job net to carry over across the day change "
         "time. Cannot delete the project."},
        {10348, nullptr, "ZqOrva: ERROR: 10348: Cannot find the DB path."},
        {10376, "h", "ZqOrva: ERROR: 10376: The option is not supported on the specified host. h"},
    };
    child_result r = in_child([&] {
        for (const row& x : rows) errLog(x.n, x.insert, ERRLOG_STDERR);
    });
    std::string expected;
    for (const row& x : rows) expected += std::string(x.line) + "\n";
    EXPECT_EQ(r.err, expected);
    EXPECT_EQ(r.out, "");
}

TEST_F(ErrLog, EnglishCatalogHoldsEveryTextOfTheBuiltInTable) {
    REQUIRE_CATALOG("C");
    const std::string path = kCatDir + "/C/QKTRorva.cat";
    nl_catd cd = ::catopen(path.c_str(), 0);
    ASSERT_NE(cd, reinterpret_cast<nl_catd>(-1));
    const auto table = expected_table();
    for (const auto& [n, e] : table)
        EXPECT_NE(::catgets(cd, 1, e.index, nullptr), nullptr) << "message " << n;
    EXPECT_STREQ(::catgets(cd, 1, 159, "none"), "C");
    EXPECT_STREQ(::catgets(cd, 2, 1, "none"), "Executed the command.(COMMAND=%s)");
    EXPECT_STREQ(::catgets(cd, 2, 30, "none"),
                 "Logged out the Schedule Distribution Environment Setup dialog box.");
    ::catclose(cd);

    // The same lines from the catalog and from the built-in table.
    auto emit_all = [&] {
        for (const auto& [n, e] : table) errLog(n, "ins", ERRLOG_STDOUT);
    };
    sandbox();
    child_result from_catalog = in_child(emit_all);
    orva_sandbox::options opt;
    opt.code = "";
    sandbox(opt);
    child_result built_in = in_child(emit_all);
    EXPECT_EQ(from_catalog.out, built_in.out);
    EXPECT_EQ(std::count(built_in.out.begin(), built_in.out.end(), '\n'), 144);
}

// ---------------------------------------------------------------------------
// Console lines.

TEST_F(ErrLog, ConsoleLinesCarryTheIdentifierOfTheSubsystem) {
    sandbox();
    child_result r = in_child([] {
        errLog(10302, nullptr, ERRLOG_STDERR);
        ORVA_syslog_setsys(3);
        errLog(10318, nullptr, ERRLOG_STDERR);
        ORVA_syslog_setsys(10);  // out of range: no change
        ORVA_syslog_setsys(-1);
        errLog(10011, nullptr, ERRLOG_STDOUT);
        ORVA_syslog_setsys(0);
        errLog(10334, nullptr, ERRLOG_STDERR);
    });
    EXPECT_EQ(r.err,
              "ZqOrva: ERROR: 10302: Not a privileged user.\n"
              "ZqOrva3: ERROR: 10318: Failed to read the group information.\n"
              "ZqOrva: ERROR: 10334: Failed to delete the project.\n");
    EXPECT_EQ(r.out, "ZqOrva3: INFO: 10011: The project has been deleted successfully.\n");
}

TEST_F(ErrLog, UndefinedNumbersAndNoDestinationPrintNothing) {
    sandbox();
    child_result r = in_child([] {
        for (int n : {10009, 10377, 10000, 10017, 10099, 10115, 10122, 10129, 10151, 10200, 10214,
                      10301, 10328, 9999, 0, -10302})
            errLog(n, "x", ERRLOG_STDOUT | ERRLOG_STDERR);
        errLog(10011, "x", 0);
    });
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

TEST_F(ErrLog, InsertIsCutAt128CharactersAndMissingInsertLeavesTheBlank) {
    sandbox();
    const std::string long_insert(200, 'a');
    child_result r = in_child([&] {
        errLog(10316, long_insert.c_str(), ERRLOG_STDERR);
        errLog(10316, nullptr, ERRLOG_STDERR);
    });
    EXPECT_EQ(r.err, "ZqOrva: ERROR: 10316: Failed to read the job net information. " +
                         std::string(128, 'a') + "\n" +
                         "ZqOrva: ERROR: 10316: Failed to read the job net information. \n");
}

TEST_F(ErrLog, BothConsolesGetTheLineStandardOutputFirst) {
    sandbox();
    const char* line = "ZqOrva: INFO: 10011: The project has been deleted successfully.\n";
    child_result split = in_child([] { errLog(10011, nullptr, ERRLOG_STDOUT | ERRLOG_STDERR); });
    EXPECT_EQ(split.out, line);
    EXPECT_EQ(split.err, line);
    // One file for both: each line is out before errLog returns, in call order,
    // even though the child ends without flushing its streams.
    child_result mixed = in_child(
        [] {
            errLog(10011, nullptr, ERRLOG_STDOUT | ERRLOG_STDERR);
            errLog(10300, "usage", ERRLOG_STDOUT);
            errLog(10302, nullptr, ERRLOG_STDERR);
        },
        /*merged=*/true);
    EXPECT_EQ(mixed.merged, std::string(line) + line +
                                "ZqOrva: ERROR: 10300: usage: Invalid option is specified.\n"
                                "ZqOrva: ERROR: 10302: Not a privileged user.\n");
}

// ---------------------------------------------------------------------------
// Catalogs.

TEST_F(ErrLog, CatalogTextsOnlyWhenTheRegistryNamesACodeSet) {
    REQUIRE_CATALOG("test/badfmt");
    ::setenv("NLSPATH", (kCatDir + "/test/badfmt/%N.cat").c_str(), 1);
    const std::string catalog_line =
        "ZqOrva: INFO: 10011: Catalog text with 100% of the insert: P\n";
    const std::string builtin_line =
        "ZqOrva: INFO: 10011: The project has been deleted successfully.\n";
    struct row {
        const char* what;
        bool registry;
        const char* language;
        const char* code;
        std::string line;
    };
    const std::vector<row> rows = {
        {"code set UTF-8", true, "ENGLISH", "UTF-8", catalog_line},
        {"code set EUC", true, "JAPANESE", "eUc", catalog_line},
        {"no registry file", false, "ENGLISH", "UTF-8", builtin_line},
        {"no Code key", true, "JAPANESE", "", builtin_line},
        {"unknown code", true, "ENGLISH", "UTF8", builtin_line},
    };
    for (const row& x : rows) {
        orva_sandbox::options opt;
        opt.write_registry = x.registry;
        opt.jm_language = x.language;
        opt.code = x.code;
        sandbox(opt);
        child_result r = in_child([] { errLog(10011, "P", ERRLOG_STDOUT); });
        EXPECT_EQ(r.out, x.line) << x.what;
    }
}

TEST_F(ErrLog, UnsafeCatalogFormatsFallBackToTheBuiltInText) {
    REQUIRE_CATALOG("test/badfmt");
    ::setenv("NLSPATH", (kCatDir + "/test/badfmt/%N.cat").c_str(), 1);
    sandbox();
    child_result r = in_child([] {
        errLog(10302, "x", ERRLOG_STDERR);  // many %s and a %n
        errLog(10316, "x", ERRLOG_STDERR);  // %d
        errLog(10318, "x", ERRLOG_STDERR);  // lone % at the end
        errLog(10331, "x", ERRLOG_STDERR);  // not in the catalog
    });
    EXPECT_EQ(r.err,
              "ZqOrva: ERROR: 10302: Not a privileged user.\n"
              "ZqOrva: ERROR: 10316: Failed to read the job net information. x\n"
              "ZqOrva: ERROR: 10318: Failed to read the group information.\n"
              "ZqOrva: ERROR: 10331: Project information does not exist.\n");
}

TEST_F(ErrLog, ConsoleCatalogFollowsTheLocaleNotLang) {
    REQUIRE_CATALOG("ja_JP.UTF-8");
    REQUIRE_LOCALE("ja_JP.UTF-8");
    orva_sandbox::options opt;
    opt.jm_language = "JAPANESE";
    opt.code = "UTF-8";
    sandbox(opt);
    child_result ja = in_child([] {
        errLog(10302, nullptr, ERRLOG_STDERR);
        errLog(10331, nullptr, ERRLOG_STDERR);  // not translated: built-in text
    });
    EXPECT_EQ(ja.err,
              "ZqOrva: ERROR: 10302: 特権ユーザーではありません。\n"
              "ZqOrva: ERROR: 10331: Project information does not exist.\n");

    // LANG still names the Japanese catalog, but the message category is C.
    ASSERT_NE(::setlocale(LC_ALL, "C"), nullptr);
    child_result c = in_child([] { errLog(10302, nullptr, ERRLOG_STDERR); });
    EXPECT_EQ(c.err, "ZqOrva: ERROR: 10302: Not a privileged user.\n");

    // Console texts from the catalog switched off.
    ASSERT_NE(::setlocale(LC_ALL, ""), nullptr);
    child_result off = in_child([] {
        setErrLang(2, 0);
        errLog(10302, nullptr, ERRLOG_STDERR);
        setErrLang(2, 1);
        errLog(10302, nullptr, ERRLOG_STDERR);
    });
    EXPECT_EQ(off.err,
              "ZqOrva: ERROR: 10302: Not a privileged user.\n"
              "ZqOrva: ERROR: 10302: 特権ユーザーではありません。\n");
}

// ---------------------------------------------------------------------------
// Insert conversion.

TEST_F(ErrLog, InsertIsConvertedToTheCodeSetOfTheConsoleCatalog) {
    struct row {
        const char* what;
        const char* registry_code;  // with JM_Language JAPANESE (sys_code = code)
        const char* locale;         // console catalog of the same name
        const char* insert_set;     // glibc names, for building the expectation
        const char* catalog_set;
        bool converted;
    };
    const std::vector<row> rows = {
        {"EUC to UTF-8", "EUC", "ja_JP.utf8", "EUC-JP", "UTF-8", true},
        {"UTF-8 to EUC", "UTF-8", "ja_JP.eucJP", "UTF-8", "EUC-JP", true},
        {"EUC to Shift-JIS", "EUC", "ja_JP.SJIS", "EUC-JP", "SHIFT_JIS", true},
        {"Shift-JIS to UTF-8", "SJIS", "ja_JP.utf8", "SHIFT_JIS", "UTF-8", true},
        {"same code set", "SJIS", "ja_JP.SJIS", "SHIFT_JIS", "SHIFT_JIS", false},
        // The catalog spells its code set "UTF8" (the ja_JP.utf8 one "UTF-8"):
        // the language code is 3 and the console gets UTF-8 either way.
        {"catalog word UTF8", "EUC", "ja_JP.UTF-8", "EUC-JP", "UTF-8", true},
    };
    for (const row& x : rows) {
        SCOPED_TRACE(x.what);
        if (!have_catalog(x.locale)) GTEST_SKIP() << "catalog " << x.locale << " was not built";
        if (!enter_locale(x.locale))
            GTEST_SKIP() << "locale " << x.locale << " could not be generated";
        orva_sandbox::options opt;
        opt.jm_language = "JAPANESE";
        opt.code = x.registry_code;
        sandbox(opt);
        // The language code the command announces names the same code set
        // that the console converts to.
        const std::string set = x.catalog_set;
        const int code = set == "UTF-8"    ? LANG_CODE_UTF8
                         : set == "EUC-JP" ? LANG_CODE_EUC
                                           : LANG_CODE_SJIS;
        EXPECT_EQ(jobsch_locale_get(), code);
        const std::string insert = convert(kJaInsert, x.insert_set, "UTF-8");
        child_result r =
            in_child([&] { errLog(10316, insert.c_str(), ERRLOG_STDOUT | ERRLOG_STDERR); });
        const std::string shown = x.converted ? convert(kJaInsert, x.catalog_set, "UTF-8") : insert;
        const std::string line =
            "ZqOrva: ERROR: 10316: " + convert(kJa98, x.catalog_set, "UTF-8") + shown + "\n";
        EXPECT_EQ(r.out, line);
        EXPECT_EQ(r.err, line);  // the second console converts the original insert again
    }
}

TEST_F(ErrLog, ConversionEdgesKeepTheLineInOneCodeSet) {
    REQUIRE_CATALOG("ja_JP.utf8");
    REQUIRE_LOCALE("ja_JP.utf8");
    const std::string prefix = "ZqOrva: ERROR: 10316: " + kJa98;
    struct row {
        const char* what;
        const char* registry_code;
        std::string insert;
        std::string shown;
    };
    // 64 two-byte EUC characters after one ASCII byte: the 128-byte cut splits
    // the last one, which is dropped.
    const std::string euc_day = convert("日", "EUC-JP", "UTF-8");
    std::string euc_insert = "a";
    for (int i = 0; i < 64; ++i) euc_insert += euc_day;
    std::string euc_shown = "a";
    for (int i = 0; i < 63; ++i) euc_shown += "日";
    // 128 one-byte Shift-JIS half-width katakana become 384 UTF-8 bytes; the
    // 256 bytes of room hold the first 85 characters.
    const std::string sjis_insert(128, '\xb1');
    std::string sjis_shown;
    for (int i = 0; i < 85; ++i) sjis_shown += "ｱ";
    const std::vector<row> rows = {
        {"cut character", "EUC", euc_insert, euc_shown},
        {"result too long", "SJIS", sjis_insert, sjis_shown},
        {"invalid input copied unchanged", "EUC", "ab\xff\xfe", "ab\xff\xfe"},
    };
    for (const row& x : rows) {
        orva_sandbox::options opt;
        opt.jm_language = "JAPANESE";
        opt.code = x.registry_code;
        sandbox(opt);
        child_result r = in_child([&] { errLog(10316, x.insert.c_str(), ERRLOG_STDERR); });
        EXPECT_EQ(r.err, prefix + x.shown + "\n") << x.what;
    }
}

// ---------------------------------------------------------------------------
// The system log, read back from a receiver of the child's own.

// "<PRI>Mmm dd hh:mm:ss Halvantix[pid]: TEXT"
void expect_syslog_line(const std::string& datagram, int pri, pid_t pid, const std::string& text) {
    static const std::regex re(
        R"(^<(\d+)>[A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d Halvantix\[(\d+)\]: (.*)$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(datagram, m, re)) << datagram;
    EXPECT_EQ(std::stoi(m[1]), pri) << datagram;
    if (pid > 0) {
        EXPECT_EQ(std::stoi(m[2]), pid) << datagram;
    }
    EXPECT_EQ(m[3].str(), text);
}

TEST_F(ErrLog, SystemLogLinesCarryIdentityFacilityPriorityAndText) {
    sandbox();
    child_result r = in_child(
        [] {
            std::printf("%d", static_cast<int>(::getpid()));
            std::fflush(stdout);
            errLog(10302, nullptr, ERRLOG_SYSLOG);
            errLog(10011, nullptr, ERRLOG_SYSLOG);
            errLog(10210, nullptr, ERRLOG_SYSLOG);
            ORVA_syslog_setsys(3);
            errLog(10318, "ignored", ERRLOG_SYSLOG | ERRLOG_STDERR);
            errLog(10009, nullptr, ERRLOG_SYSLOG);
        },
        false, true);
    SKIP_WITHOUT_NAMESPACE(r);
    const pid_t pid = static_cast<pid_t>(std::stoi(r.out));
    ASSERT_EQ(r.syslog.size(), 4u);
    // Facility user (8) plus the severity's priority.
    expect_syslog_line(r.syslog[0], 8 + 3, pid, "UX:ZqOrva: ERROR: 10302: Not a privileged user.");
    expect_syslog_line(r.syslog[1], 8 + 6, pid,
                       "UX:ZqOrva: INFO: 10011: The project has been deleted successfully.");
    expect_syslog_line(r.syslog[2], 8 + 4, pid,
                       "UX:ZqOrva: WARNING: 10210: Failed to load the audit log library.");
    expect_syslog_line(r.syslog[3], 8 + 3, pid,
                       "UX:ZqOrva3: ERROR: 10318: Failed to read the group information.");
    EXPECT_EQ(r.err, "ZqOrva3: ERROR: 10318: Failed to read the group information.\n");
}

TEST_F(ErrLog, SystemLogCatalogFollowsLang) {
    REQUIRE_CATALOG("ja_JP.UTF-8");
    orva_sandbox::options opt;
    opt.jm_language = "JAPANESE";
    opt.code = "UTF-8";
    sandbox(opt);
    // LANG names the Japanese catalog; the message category stays C, so the
    // console takes the English catalog and needs no generated locale.
    ::setenv("LANG", "ja_JP.UTF-8", 1);
    ASSERT_NE(::setlocale(LC_ALL, "C"), nullptr);
    child_result r = in_child(
        [] {
            errLog(10302, nullptr, ERRLOG_SYSLOG | ERRLOG_STDERR);
            setErrLang(1, 0);
            errLog(10302, nullptr, ERRLOG_SYSLOG);
        },
        false, true);
    SKIP_WITHOUT_NAMESPACE(r);
    ASSERT_EQ(r.syslog.size(), 2u);
    expect_syslog_line(r.syslog[0], 11, 0, "UX:ZqOrva: ERROR: 10302: 特権ユーザーではありません。");
    expect_syslog_line(r.syslog[1], 11, 0, "UX:ZqOrva: ERROR: 10302: Not a privileged user.");
    EXPECT_EQ(r.err, "ZqOrva: ERROR: 10302: Not a privileged user.\n");
}

TEST_F(ErrLog, NoticeSettingsSwitchSystemLogMessagesOff) {
    struct row {
        const char* what;
        const char* ini;  // nullptr: no settings file
        std::set<int> off;
        // Something else than a regular file in its place: it is not read
        // (a FIFO would block the open, /dev/zero would never end a line).
        bool (*place)(const std::string& path) = nullptr;
    };
    const std::vector<row> rows = {
        {"SCHSTART=OFF", "[SCHEDULE]\nDELTIME=5\n[NOTICE]\nSCHSTART=OFF\n", {10001}},
        {"key without value, then OFF", "[NOTICE]\nSCHSTART\nSCHSTART=OFF\n", {10001}},
        {"first value wins", "[NOTICE]\nSCHSTART=ON\nSCHSTART=OFF\n", {}},
        {"all keys, case and separators",
         "[notice]\nschstart = Off\nSCHEND OFF\nSchChange==off\n\tCARRYOVER\t=OFF\n",
         {10001, 10002, 10003, 10006, 10010}},
        {"other values keep it on", "[NOTICE]\nSCHSTART=NO\nSCHEND=0\n", {}},
        {"blank and empty lines skipped", "  [NOTICE]  \n\n   \n\t\nSCHEND=OFF\n", {10002, 10003}},
        {"next section ends it", "[NOTICE]\n[TRACE]\nSCHSTART=OFF\n", {}},
        {"a [ inside a line does not end it", "[NOTICE]\nX=a[b]\nSCHSTART=OFF\n", {10001}},
        {"indented section word ends it", "[NOTICE]\n  [X] SCHSTART=OFF\nSCHEND=OFF\n", {}},
        {"key before the section", "SCHSTART=OFF\n[NOTICE]\n", {}},
        {"no section", "[SCHEDULE]\nSCHSTART=OFF\n", {}},
        {"no settings file", nullptr, {}},
        {"CRLF line ends",
         "[NOTICE]\r\nSCHSTART=OFF\r\nSCHEND = OFF\r\n\r\n[TRACE]\r\nSCHCHANGE=OFF\r\n",
         {10001, 10002, 10003}},
        {"a FIFO",
         nullptr,
         {},
         [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }},
        {"a link to /dev/zero",
         nullptr,
         {},
         [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; }},
    };
    const std::vector<int> numbers = {10001, 10002, 10003, 10006, 10010, 10011};
    for (const row& x : rows) {
        SCOPED_TRACE(x.what);
        orva_test::Sandbox& sb = sandbox();
        const std::string ini = sb.comp_dir(0) + "/etc/orvamanager.ini";
        if (x.ini)
            orva_test::write_file(ini, x.ini);
        else
            ::unlink(ini.c_str());
        if (x.place) {
            ASSERT_TRUE(x.place(ini));
        }
        child_result r = in_child(
            [&] {
                ::alarm(10);  // a read that never ends fails the row instead of hanging
                for (int n : numbers) errLog(n, "p", ERRLOG_SYSLOG | ERRLOG_STDOUT);
            },
            false, true);
        SKIP_WITHOUT_NAMESPACE(r);
        EXPECT_EQ(r.status, 0);
        std::set<int> logged;
        for (const std::string& d : r.syslog) {
            std::smatch m;
            static const std::regex num(R"(: UX:ZqOrva: [A-Z]+: (\d+): )");
            if (std::regex_search(d, m, num)) logged.insert(std::stoi(m[1]));
        }
        std::set<int> expected;
        for (int n : numbers)
            if (!x.off.count(n)) expected.insert(n);
        EXPECT_EQ(logged, expected);
        // The consoles are never switched off.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 6);
    }
}

TEST_F(ErrLog, NoticeSettingsComeFromTheSubsystemSetBeforeTheFirstMessage) {
    orva_test::Sandbox& sb = sandbox();
    orva_sandbox::options two;
    two.sys = 2;
    sb.add(two);
    orva_test::write_file(sb.comp_dir(2) + "/etc/orvamanager.ini", "[NOTICE]\nSCHSTART=OFF\n");
    child_result r = in_child(
        [] {
            ORVA_syslog_setsys(2);
            errLog(10001, nullptr, ERRLOG_SYSLOG);
            errLog(10002, nullptr, ERRLOG_SYSLOG);
        },
        false, true);
    SKIP_WITHOUT_NAMESPACE(r);
    ASSERT_EQ(r.syslog.size(), 1u);
    expect_syslog_line(r.syslog[0], 14, 0,
                       "UX:ZqOrva2: INFO: 10002: Created the schedule information. ");

    // Read once: a message before the switch fixes subsystem 0's settings.
    child_result early = in_child(
        [] {
            errLog(10002, nullptr, ERRLOG_SYSLOG);
            ORVA_syslog_setsys(2);
            errLog(10001, nullptr, ERRLOG_SYSLOG);
        },
        false, true);
    ASSERT_EQ(early.syslog.size(), 2u);
}

}  // namespace
