// The profile reader: sections, key lines, the first block rule, the three
// entry points, the integer reader and the rewind failure.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "bounded_child.h"
#include "config/ORVA_ini_read.h"
#include "config/orva_env.h"
#include "log/ORVA_detail_errlog.h"
#include "orva_test_support.h"

namespace {

// A real file with the given content, rewound and read by the readers.
struct profile {
    FILE* fp;
    explicit profile(const std::string& content) : fp(std::tmpfile()) {
        std::fwrite(content.data(), 1, content.size(), fp);
        std::fflush(fp);
    }
    ~profile() { std::fclose(fp); }
};

// value buffer of the contract (255 bytes) followed by a guard that must
// never be touched.
struct value_buf {
    char bytes[255 + 32];
    value_buf() { std::memset(bytes, '#', sizeof bytes); }
    bool guard_intact() const {
        for (std::size_t i = 255; i < sizeof bytes; ++i)
            if (bytes[i] != '#') return false;
        return true;
    }
    bool untouched() const {
        for (char c : bytes)
            if (c != '#') return false;
        return true;
    }
};

struct lookup_case {
    const char* name;
    std::string content;
    const char* section;
    const char* key;
    int rc;
    std::string value;  // when rc == 0
};

const std::string long_prefix(254, 'a');

const lookup_case cases[] = {
    {"plain", "[SCHEDULE]\nDELTIME=90\n", "SCHEDULE", "DELTIME", 0, "90"},
    {"header_case_ignored", "[schedule]\nDELTIME=90\n", "SCHEDULE", "DELTIME", 0, "90"},
    {"blanks_inside_brackets", "[ SCHEDULE ]\nDELTIME=90\n", "SCHEDULE", "DELTIME", 1, ""},
    {"leading_blanks_and_trailing_words", "   [SCHEDULE] x\nDELTIME=5\n", "SCHEDULE", "DELTIME", 0,
     "5"},
    {"key_case_and_blanks", "[SCHEDULE]\nDelTime = 90\n", "SCHEDULE", "DELTIME", 0, "90"},
    {"key_blank_value", "[S]\nKEY VALUE\n", "S", "KEY", 0, "VALUE"},
    {"key_tab_value", "[S]\nKEY\tVALUE\n", "S", "KEY", 0, "VALUE"},
    {"double_equals", "[S]\nKEY==VALUE\n", "S", "KEY", 0, "VALUE"},
    {"first_word_only", "[S]\nKEY=two words\n", "S", "KEY", 0, "two"},
    {"empty_value_skipped", "[SCHEDULE]\nDELTIME=\nDELTIME=60\n", "SCHEDULE", "DELTIME", 0, "60"},
    {"first_value_wins", "[S]\nK=1\nK=2\n", "S", "K", 0, "1"},
    {"bracket_in_value_ends_section", "[SCHEDULE]\nDELTIME=1[0]\n", "SCHEDULE", "DELTIME", 1, ""},
    {"bracket_line_ends_section", "[S]\n#[note]\nK=1\n", "S", "K", 1, ""},
    {"key_before_first_header", "DELTIME=5\n[SCHEDULE]\nX=1\n", "SCHEDULE", "DELTIME", 1, ""},
    {"no_comment_syntax_hash", "[S]\n#K=1\n", "S", "K", 1, ""},
    {"no_comment_syntax_semicolon", "[S]\n;K=1\nK=2\n", "S", "K", 0, "2"},
    {"only_first_block", "[A]\nX=1\n[B]\nY=2\n[A]\nZ=3\n", "A", "Z", 1, ""},
    {"other_section", "[A]\nX=1\n[B]\nY=2\n", "B", "Y", 0, "2"},
    {"prefix_of_key_is_not_key", "[S]\nKEYS=1\n", "S", "KEY", 1, ""},
    {"empty_lines_skipped", "[S]\n\n\n   \nK=1\n", "S", "K", 0, "1"},
    {"last_line_without_newline", "[S]\nK=7", "S", "K", 0, "7"},
    {"missing_section", "[A]\nK=1\n", "B", "K", 1, ""},
    {"missing_key", "[A]\nK=1\n", "A", "L", 1, ""},
    {"empty_file", "", "A", "K", 1, ""},
    // Lines are read 254 characters at a time: the rest of a long line is
    // read as a line of its own.
    {"long_line_rest_is_a_line", "[S]\n" + long_prefix + "K=9\n", "S", "K", 0, "9"},
    {"long_header_line_rest_is_a_line", "  " + std::string(252, ' ') + "[S]\nK=3\n", "S", "K", 0,
     "3"},
    // CRLF line ends: the carriage return before the newline belongs to no
    // word, also when it ends one read of an overlong line; one inside a
    // line stays where it is.
    {"crlf", "[SCHEDULE]\r\nDELTIME=30\r\n", "SCHEDULE", "DELTIME", 0, "30"},
    {"crlf_blank_lines", "\r\n[S]\r\n\r\n  \r\nK=ON\r\n", "S", "K", 0, "ON"},
    {"crlf_value_after_blank", "[S]\r\nK = ON \r\n", "S", "K", 0, "ON"},
    {"crlf_last_line_cr_only", "[S]\r\nK=7\r", "S", "K", 0, "7"},
    {"crlf_empty_value_skipped", "[S]\r\nK=\r\nK=8\r\n", "S", "K", 0, "8"},
    {"crlf_cr_ends_a_read", "[S]\r\nK=" + std::string(251, 'v') + "\r\n", "S", "K", 0,
     std::string(251, 'v')},
    {"cr_inside_a_line_is_kept", "[S]\nK=a\rb\n", "S", "K", 0, "a\rb"},
};

void PrintTo(const lookup_case& c, std::ostream* os) { *os << c.name; }

class ProfileLookup : public ::testing::TestWithParam<lookup_case> {};

TEST_P(ProfileLookup, SameResultFromEveryReader) {
    const lookup_case& c = GetParam();
    using reader = int (*)(const char*, const char*, char*, FILE*);
    const reader readers[] = {ORVA_GetPrivateProfileString, GetPrivateProfileString,
                              get_inifile_strings};
    for (reader r : readers) {
        profile p(c.content);
        value_buf v;
        // Leave the stream somewhere in the middle: the reader rewinds.
        std::fseek(p.fp, 0, SEEK_END);
        EXPECT_EQ(r(c.section, c.key, v.bytes, p.fp), c.rc);
        if (c.rc == 0) {
            EXPECT_STREQ(v.bytes, c.value.c_str());
            EXPECT_TRUE(v.guard_intact());
        } else {
            EXPECT_TRUE(v.untouched()) << "value written on a miss";
        }
    }
}

// The stream of a settings file holds the content read at the open: every
// case reads the same through it as through a stream on the file, each key
// after a rewind from wherever the last read left it.
TEST_P(ProfileLookup, SameResultThroughTheSettingsOpen) {
    const lookup_case& c = GetParam();
    orva_test::Sandbox sb;
    const std::string path = sb.root() + "/orvamanager.ini";
    orva_test::write_file(path, c.content);
    FILE* fp = ORVA_settings_open(path.c_str());
    ASSERT_NE(fp, nullptr);
    for (int round = 0; round < 2; ++round) {
        value_buf v;
        std::fseek(fp, 0, round == 0 ? SEEK_END : SEEK_CUR);
        EXPECT_EQ(ORVA_GetPrivateProfileString(c.section, c.key, v.bytes, fp), c.rc);
        if (c.rc == 0) {
            EXPECT_STREQ(v.bytes, c.value.c_str());
            EXPECT_TRUE(v.guard_intact());
        } else {
            EXPECT_TRUE(v.untouched()) << "value written on a miss";
        }
    }
    // Read line by line to its end, it gives the file byte for byte.
    std::rewind(fp);
    std::string back;
    char line[255];
    while (std::fgets(line, sizeof line, fp) != nullptr) back += line;
    EXPECT_EQ(back, c.content);
    EXPECT_TRUE(std::feof(fp));
    std::fclose(fp);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileLookup, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileReader, LongValueIsCutAtOneReadAndStaysInTheBuffer) {
    profile p("[S]\nK=" + std::string(400, 'v') + "\n");
    value_buf v;
    ASSERT_EQ(ORVA_GetPrivateProfileString("S", "K", v.bytes, p.fp), 0);
    EXPECT_EQ(std::string(v.bytes), std::string(252, 'v'));  // 254 characters per read, less "K="
    EXPECT_TRUE(v.guard_intact());
}

TEST(ProfileReader, NoFileIsNotFound) {
    value_buf v;
    EXPECT_EQ(ORVA_GetPrivateProfileString("S", "K", v.bytes, nullptr), 1);
    EXPECT_EQ(GetPrivateProfileString("S", "K", v.bytes, nullptr), 1);
    EXPECT_EQ(get_inifile_strings("S", "K", v.bytes, nullptr), 1);
    int n = -7;
    EXPECT_EQ(ORVA_GetPrivateProfileInt("S", "K", &n, nullptr), 1);
    EXPECT_EQ(n, -7);
    EXPECT_TRUE(v.untouched());
}

TEST(ProfileReader, IntegerValues) {
    struct {
        const char* text;
        int expected;
    } const table[] = {
        {"90", 90}, {"abc", 0}, {"12abc", 12}, {"-5", -5}, {"0", 0}, {"99999999999", INT_MAX},
    };
    for (const auto& t : table) {
        profile p(std::string("[SCHEDULE]\nDELTIME=") + t.text + "\n");
        int n = -7;
        EXPECT_EQ(ORVA_GetPrivateProfileInt("SCHEDULE", "DELTIME", &n, p.fp), 0) << t.text;
        EXPECT_EQ(n, t.expected) << t.text;
    }
    profile p("[SCHEDULE]\nOTHER=1\n");
    int n = -7;
    EXPECT_EQ(ORVA_GetPrivateProfileInt("SCHEDULE", "DELTIME", &n, p.fp), 1);
    EXPECT_EQ(n, -7);
}

// A stream that cannot be rewound (a pipe): the checked reader dumps the
// failure and gives -1; the environment unit's copies read on from where
// the stream stands.
TEST(ProfileReader, FailedRewind) {
    orva_test::Sandbox sb;
    sb.use();

    auto pipe_stream = [] {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        const char text[] = "[S]\nK=1\n";
        EXPECT_EQ(::write(fds[1], text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
        ::close(fds[1]);
        return ::fdopen(fds[0], "r");
    };

    FILE* fp = pipe_stream();
    value_buf v;
    EXPECT_EQ(ORVA_GetPrivateProfileString("S", "K", v.bytes, fp), -1);
    EXPECT_TRUE(v.untouched());
    int n = -7;
    EXPECT_EQ(ORVA_GetPrivateProfileInt("S", "K", &n, fp), -1);
    EXPECT_EQ(n, -7);
    std::fclose(fp);

    const std::string dump = orva_test::read_file(sb.common_dir() + "/log/errdump.log");
    EXPECT_NE(
        dump.find("[Error information]\nFailed in the operation of the file. \n seek error.\n\n"),
        std::string::npos)
        << dump;
    EXPECT_NE(
        dump.find("\nGetPrivateProfileString(fseek)\nCode = " + std::to_string(ESPIPE) + "\n"),
        std::string::npos)
        << dump;
    EXPECT_NE(dump.find("\nORVA_ini_read("), std::string::npos);

    fp = pipe_stream();
    value_buf w;
    EXPECT_EQ(GetPrivateProfileString("S", "K", w.bytes, fp), 0);
    EXPECT_STREQ(w.bytes, "1");
    std::fclose(fp);
}

}  // namespace

// Only a regular file is opened as a settings file: the open never waits for
// a writer of a FIFO, and a device or directory in its place is "missing",
// with one dump that names it. A missing file is no error and writes none.
TEST(SettingsOpen, OnlyRegularFilesWithoutWaiting) {
    orva_test::Sandbox sb;
    sb.use();
    const std::string dir = sb.root() + "/settings";
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    const std::string dump_path = sb.common_dir() + "/log/errdump.log";
    struct kind {
        const char* what;
        bool (*make)(const std::string& path);
        bool opened;
    };
    const kind kinds[] = {
        {"regular",
         [](const std::string& p) {
             orva_test::write_file(p, "[S]\nK=1\n");
             return true;
         },
         true},
        {"link to a regular file",
         [](const std::string& p) {
             orva_test::write_file(p + ".real", "[S]\nK=1\n");
             return ::symlink((p + ".real").c_str(), p.c_str()) == 0;
         },
         true},
        {"fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, false},
        {"link to /dev/zero",
         [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; }, false},
        {"directory", [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; }, false},
        {"missing", [](const std::string&) { return true; }, false},
    };
    int n = 0;
    for (const kind& k : kinds) {
        SCOPED_TRACE(k.what);
        const std::string path = dir + "/f" + std::to_string(n++);
        ASSERT_TRUE(k.make(path));
        ::unlink(dump_path.c_str());
        // In a child: an open or read that blocks ends it with SIGALRM.
        const int rc = orva_test::in_bounded_child([&] {
            FILE* fp = ORVA_settings_open(path.c_str());
            if (fp == nullptr) return 2;
            char v[255] = {};
            const int found = ORVA_GetPrivateProfileString("S", "K", v, fp);
            std::fclose(fp);
            return found == 0 && std::strcmp(v, "1") == 0 ? 0 : 1;
        });
        EXPECT_EQ(rc, k.opened ? 0 : 2);
        const bool dumped = orva_test::exists(dump_path);
        const bool want_dump = !k.opened && std::string(k.what) != "missing";
        EXPECT_EQ(dumped, want_dump);
        if (dumped) {
            const std::string d = orva_test::read_file(dump_path);
            EXPECT_NE(d.find("not a regular file and is not read. \n file_name=" + path),
                      std::string::npos)
                << d;
        }
    }
    // The descriptor form tells the two failures apart.
    EXPECT_EQ(ORVA_settings_open_fd((dir + "/f2").c_str()), -2);
    errno = 0;
    EXPECT_EQ(ORVA_settings_open_fd((dir + "/none").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
}

// Each open reads the file as it is then: a change between two opens of the
// same file in one process is seen by the second, whether the file was
// rewritten in place with the same size, replaced, grown or shortened. A
// file beyond the size read whole at the open is read as a stream on the
// file and finds a key at its end.
TEST(SettingsOpen, EveryOpenReadsTheFileAsItIsThen) {
    orva_test::Sandbox sb;
    const std::string path = sb.root() + "/orvamanager.ini";
    auto deltime = [&] {
        FILE* fp = ORVA_settings_open(path.c_str());
        if (fp == nullptr) return -1;
        int v = -2;
        ORVA_GetPrivateProfileInt("SCHEDULE", "DELTIME", &v, fp);
        std::fclose(fp);
        return v;
    };
    orva_test::write_file(path, "[SCHEDULE]\nDELTIME=20\n");
    EXPECT_EQ(deltime(), 20);
    orva_test::write_file(path, "[SCHEDULE]\nDELTIME=30\n");  // same size, same file
    EXPECT_EQ(deltime(), 30);
    orva_test::write_file(path + ".new", "[SCHEDULE]\nDELTIME=45\n");
    ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
    EXPECT_EQ(deltime(), 45);
    orva_test::write_file(path, "[SCHEDULE]\n\n\nDELTIME=1234567\n");
    EXPECT_EQ(deltime(), 1234567);
    orva_test::write_file(path, "[SCHEDULE]\nX=1\n");
    EXPECT_EQ(deltime(), -2);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    EXPECT_EQ(deltime(), -1);

    std::string big = "[SCHEDULE]\n";
    while (big.size() <= (std::size_t{1} << 20)) big += "X" + std::to_string(big.size()) + "=1\n";
    orva_test::write_file(path, big + "DELTIME=77\n");
    EXPECT_EQ(deltime(), 77);
}
