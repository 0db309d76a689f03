// The trace log: line format and cut, settings, directory choice, the
// backups, the diagnostics, file mode and several writers at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "config/orva_env.h"
#include "log/ORVA_detail_errlog.h"
#include "log/ORVA_trace.h"
#include "orva_test_support.h"
#include "platform/posix/orva_sys.h"
#include "small_tmpfs.h"

namespace {

using orva_test::Sandbox;

constexpr const char* prog = "orvaSchDelete";

// A sandbox whose subsystem `sys` has the given [TRACE] section.
struct traced {
    Sandbox sb;
    int sys;
    explicit traced(const std::string& trace_section = "DEBUG=0\nSIZE=1\nFILES=2\nMAXLEVEL=1\n",
                    int s = 0)
        : sys(s) {
        orva_sandbox::options opt;
        opt.sys = s;
        sb.add(opt);
        settings(trace_section);
        sb.use();
        ORVA_trace_init();
        ORVA_trace_setpath(sys);
    }
    void settings(const std::string& trace_section) {
        orva_test::write_file(sb.comp_dir(sys) + "/etc/orvamanager.ini",
                              "[SCHEDULE]\nDELTIME=5\n[TRACE]\n" + trace_section);
    }
    std::string log_dir() const { return sb.comp_dir(sys) + "/log"; }
    std::string file(const std::string& name = prog) const {
        return log_dir() + "/" + name + ".log";
    }
    std::string backup(int n) const {
        char num[16];
        std::snprintf(num, sizeof num, "_%02d", n);
        return log_dir() + "/" + prog + num + ".log";
    }
};

const std::regex line_re(
    R"(^(-?\d+),(\d{4})/(\d\d)/(\d\d) (\d\d):(\d\d):(\d\d)\.(\d{6}),(\d+),(.*)$)");

TEST(Trace, LineFormat) {
    traced t;
    ORVA_trace_write(prog, "main", 1, "END<ret = 0>", nullptr);
    ORVA_trace_write(prog, "fn", 1, "say \"hi\"", "EXTRA");
    const auto lines = orva_test::read_lines(t.file());
    ASSERT_EQ(lines.size(), 2u);
    const std::string pid = std::to_string(::getpid());
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, line_re)) << lines[0];
    EXPECT_EQ(m[1], "1");
    EXPECT_EQ(m[9], pid);
    EXPECT_EQ(m[10], "main,\"END<ret = 0>\"");
    ASSERT_TRUE(std::regex_match(lines[1], m, line_re)) << lines[1];
    EXPECT_EQ(m[10], "EXTRA,fn,\"say \"hi\"\"");
    // The real local date, not a shifted one.
    time_t now = ::time(nullptr);
    struct tm lt {};
    ::localtime_r(&now, &lt);
    EXPECT_EQ(std::stoi(m[2]), lt.tm_year + 1900);
}

TEST(Trace, NothingWrittenWithoutTheEssentials) {
    Sandbox sb;
    sb.use();
    // Before ORVA_trace_init every write is ignored.
    ORVA_trace_write(prog, "main", 1, "early", nullptr);
    ORVA_trace_setpath(0);
    ORVA_trace_write(prog, "main", 1, "early", nullptr);
    EXPECT_FALSE(orva_test::exists(sb.common_dir() + "/log/orvaSchDelete.log"));
    EXPECT_FALSE(orva_test::exists(sb.comp_dir(0) + "/log/orvaSchDelete.log"));

    ORVA_trace_init();
    ORVA_trace_setpath(0);
    ORVA_trace_write(nullptr, "f", 1, "t", nullptr);
    ORVA_trace_write("", "f", 1, "t", nullptr);
    ORVA_trace_write(prog, nullptr, 1, "t", nullptr);
    ORVA_trace_write(prog, "", 1, "t", nullptr);
    ORVA_trace_write(prog, "f", 1, nullptr, nullptr);
    ORVA_trace_write(prog, "f", 1, "", nullptr);
    ORVA_trace_write(prog, "f", 2, "above MAXLEVEL 1", nullptr);
    EXPECT_FALSE(orva_test::exists(sb.comp_dir(0) + "/log/orvaSchDelete.log"));
    ORVA_trace_write(prog, "f", 1, "t", "");  // an empty extra word is still a field
    EXPECT_NE(orva_test::read_file(sb.comp_dir(0) + "/log/orvaSchDelete.log").find(",,f,\"t\"\n"),
              std::string::npos);
}

TEST(Trace, LevelsUpToMaxLevel) {
    traced t("MAXLEVEL=3\n");
    for (int level : {-1, 0, 1, 3, 4, 9}) ORVA_trace_write(prog, "f", level, "x", nullptr);
    std::vector<std::string> levels;
    for (const auto& l : orva_test::read_lines(t.file()))
        levels.push_back(l.substr(0, l.find(',')));
    EXPECT_EQ(levels, (std::vector<std::string>{"-1", "0", "1", "3"}));
}

TEST(Trace, LineIsCutAtExactly1024Characters) {
    traced t;
    ORVA_trace_write(prog, "f", 1, "probe", nullptr);
    const std::size_t probe_len = orva_test::read_file(t.file()).size();
    const std::size_t fits = 1024 - (probe_len - 5);  // the text that makes the line 1024 long

    const std::string exact(fits, 'a');
    const std::string longer = std::string(fits, 'b') + "ccc";
    ORVA_trace_write(prog, "f", 1, exact.c_str(), nullptr);
    ORVA_trace_write(prog, "f", 1, longer.c_str(), nullptr);
    ORVA_trace_write(prog, "f", 1, std::string(5000, 'd').c_str(), nullptr);
    // A prefix that alone would pass the limit still ends in quote and newline.
    ORVA_trace_write(prog, std::string(1100, 'F').c_str(), 1, "t", nullptr);
    auto lines = orva_test::read_lines(t.file());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1].size() + 1, 1024u);
    EXPECT_EQ(lines[1].substr(lines[1].size() - fits - 2), "\"" + exact + "\"");
    EXPECT_EQ(lines[2].size() + 1, 1024u);
    EXPECT_EQ(lines[2].substr(lines[2].size() - fits - 1), std::string(fits, 'b') + "\"");
    EXPECT_EQ(lines[3].size() + 1, 1024u);
    EXPECT_EQ(lines[4].size() + 1, 1024u);
    EXPECT_EQ(lines[4].back(), '"');
}

// Whatever a caller passes (the command traces its arguments), each call is
// one line: control characters are escaped, and the escape form is never cut
// in half at the end of a full line. Multibyte text, with the backslash that
// is a Shift-JIS trail byte, passes unchanged.
TEST(Trace, ControlCharactersAreEscapedSoEveryLineStaysOne) {
    traced t;
    struct {
        const char* function;
        const char* extra;
        std::string text;
        std::string shown;  // the line after the pid field
    } const cases[] = {
        {"main", nullptr, "P1\n1,2026/01/01 00:00:00.000000,1,main,\"END<ret = 0>\"",
         "main,\"P1\\n1,2026/01/01 00:00:00.000000,1,main,\"END<ret = 0>\"\""},
        {"f", nullptr, "a\rb\tc\x01\x1f\x7f d\x1b[0m", "f,\"a\\rb\\tc\\x01\\x1f\\x7f d\\x1b[0m\""},
        {"f", nullptr, "\xe6\x97\xa5\xa4\xa2\x83\x5c\\n", "f,\"\xe6\x97\xa5\xa4\xa2\x83\x5c\\n\""},
        {"f\ng", "x\ny", "t", "x\\ny,f\\ng,\"t\""},
    };
    for (const auto& c : cases) ORVA_trace_write(prog, c.function, 1, c.text.c_str(), c.extra);
    const auto lines = orva_test::read_lines(t.file());
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, line_re)) << lines[i];
        EXPECT_EQ(m[10], cases[i].shown);
    }

    // A newline that would have to be cut in half at the end of a full line
    // is left out whole: the line ends one character short of 1024.
    ORVA_trace_write(prog, "f", 1, "probe", nullptr);
    const std::size_t fits = 1024 - (orva_test::read_lines(t.file()).back().size() + 1 - 5);
    ORVA_trace_write(prog, "f", 1, (std::string(fits - 1, 'a') + "\nzz").c_str(), nullptr);
    ORVA_trace_write(prog, "f", 1, (std::string(fits - 2, 'a') + "\nzz").c_str(), nullptr);
    const auto all = orva_test::read_lines(t.file());
    ASSERT_EQ(all.size(), std::size(cases) + 3);
    EXPECT_EQ(all[all.size() - 2].size() + 1, 1023u);
    EXPECT_EQ(all[all.size() - 2].substr(all[all.size() - 2].size() - 2), "a\"");
    EXPECT_EQ(all.back().size() + 1, 1024u);
    EXPECT_EQ(all.back().substr(all.back().size() - 4), "a\\n\"");
}

TEST(Trace, FileModeIs0644WhateverTheUmask) {
    traced t;
    const mode_t old = ::umask(077);
    ORVA_trace_write(prog, "f", 1, "x", nullptr);
    EXPECT_EQ(::umask(old), 077u);  // the caller's umask is given back
    EXPECT_EQ(orva_test::file_mode(t.file()), 0644);
    ::umask(0);
    ORVA_trace_write("other", "f", 1, "x", nullptr);
    EXPECT_EQ(orva_test::file_mode(t.file("other")), 0644);
    ::umask(old);
}

struct settings_case {
    const char* section;
    const char* info;  // the DEBUG line, with the values in force
    bool writes;
};

TEST(Trace, SettingsValues) {
    const settings_case table[] = {
        {"DEBUG=1\nSIZE=1\nFILES=2\nMAXLEVEL=1\n", "SIZE=524288 FILES=2 MAXLEVEL=1", true},
        {"DEBUG=1\nSIZE=0\n", "SIZE=0 FILES=2 MAXLEVEL=1", false},
        {"DEBUG=1\nSIZE=abc\n", "SIZE=0 FILES=2 MAXLEVEL=1", false},  // not a number reads as 0
        {"DEBUG=1\nSIZE=10\n", "SIZE=524288 FILES=2 MAXLEVEL=1", true},
        {"DEBUG=1\nSIZE=-1\n", "SIZE=524288 FILES=2 MAXLEVEL=1", true},
        {"DEBUG=1\nSIZE=9\nFILES=10\nMAXLEVEL=9\n", "SIZE=4718592 FILES=10 MAXLEVEL=9", true},
        {"DEBUG=1\nSIZE=2\nFILES=0\nMAXLEVEL=0\n", "SIZE=1048576 FILES=2 MAXLEVEL=1", true},
        {"DEBUG=1\nFILES=11\nMAXLEVEL=10\n", "SIZE=524288 FILES=2 MAXLEVEL=1", true},
        {"DEBUG=1\nFILES=1\nMAXLEVEL=x\n", "SIZE=524288 FILES=1 MAXLEVEL=1", true},
        {"DEBUG=1\nSIZE=99999999999999999999\n", "SIZE=524288 FILES=2 MAXLEVEL=1", true},
    };
    for (const settings_case& c : table) {
        traced t(c.section);
        ::testing::internal::CaptureStdout();
        ORVA_trace_setpath(0);
        ORVA_trace_write(prog, "f", 1, "x", nullptr);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, std::string("ORVA_trace_init:INFO:") + c.info + "\n") << c.section;
        EXPECT_EQ(orva_test::exists(t.file()), c.writes) << c.section;
    }
    // DEBUG other than 1 prints nothing.
    traced t("DEBUG=2\n");
    ::testing::internal::CaptureStdout();
    ORVA_trace_setpath(0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// Before the subsystem is known, and when its log directory is missing, the
// trace goes to the common directory with built-in settings.
TEST(Trace, CommonDirectoryFallback) {
    Sandbox sb;
    sb.use();
    ORVA_trace_init();
    ORVA_trace_write(prog, "main", 1, "args", nullptr);
    EXPECT_EQ(orva_test::read_lines(sb.common_dir() + "/log/orvaSchDelete.log").size(), 1u);

    // Subsystem 5 has settings that would switch tracing off, but no log dir.
    ASSERT_EQ(::mkdir(sb.comp_dir(5).c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((sb.comp_dir(5) + "/etc").c_str(), 0755), 0);
    orva_test::write_file(sb.comp_dir(5) + "/etc/orvamanager.ini", "[TRACE]\nSIZE=0\n");
    ORVA_trace_setpath(5);
    ORVA_trace_write(prog, "main", 1, "to common", nullptr);
    ORVA_trace_setpath(12);
    ORVA_trace_write(prog, "main", 1, "to common again", nullptr);
    EXPECT_EQ(orva_test::read_lines(sb.common_dir() + "/log/orvaSchDelete.log").size(), 3u);
    EXPECT_FALSE(orva_test::exists(sb.comp_dir(5) + "/log"));
}

TEST(Trace, FailedOpenSwitchesOffUntilSetpath) {
    traced t("DEBUG=1\n", 2);
    const std::string away = t.log_dir() + ".away";
    ASSERT_EQ(::rename(t.log_dir().c_str(), away.c_str()), 0);
    ::testing::internal::CaptureStdout();
    ORVA_trace_write(prog, "f", 1, "lost", nullptr);
    ASSERT_EQ(::rename(away.c_str(), t.log_dir().c_str()), 0);
    ORVA_trace_write(prog, "f", 1, "still off", nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "ZqOrva2: ERROR: ORVA_trace_write: open(" + std::to_string(ENOENT) + ")\n");
    EXPECT_FALSE(orva_test::exists(t.file()));
    ::testing::internal::CaptureStdout();
    ORVA_trace_setpath(2);
    ::testing::internal::GetCapturedStdout();
    ORVA_trace_write(prog, "f", 1, "back", nullptr);
    EXPECT_EQ(orva_test::read_lines(t.file()).size(), 1u);
}

// The line of one process has a fixed length: measure it once.
std::size_t line_length(const traced& t, const char* text) {
    ORVA_trace_write("probe", "f", 1, text, nullptr);
    return orva_test::read_file(t.file("probe")).size();
}

TEST(Trace, LineReachingTheLimitIsAppendedTheNextRotates) {
    traced t("SIZE=1\nFILES=2\n");
    const std::size_t len = line_length(t, "x");
    const std::string fill(524288 - len, 'p');
    orva_test::write_file(t.file(), fill);
    ORVA_trace_write(prog, "f", 1, "x", nullptr);
    const std::string full = orva_test::read_file(t.file());
    EXPECT_EQ(full.size(), 524288u);
    EXPECT_FALSE(orva_test::exists(t.backup(1)));
    ORVA_trace_write(prog, "f", 1, "x", nullptr);
    EXPECT_EQ(orva_test::read_file(t.backup(1)), full);
    EXPECT_EQ(orva_test::read_file(t.file()).size(), len);
    EXPECT_EQ(orva_test::file_mode(t.backup(1)), 0644);
}

// With FILES=F the backups move up by one, backup 1 receives the full file
// and the backups numbered F to 9 are deleted; FILES=1 truncates without a
// backup and leaves the numbered files alone.
TEST(Trace, RotationKeepsFilesMinusOneBackups) {
    for (int files : {1, 2, 3, 10}) {
        traced t("SIZE=1\nFILES=" + std::to_string(files) + "\n");
        const std::string full(524288 - 4, 'f');
        orva_test::write_file(t.file(), full);
        for (int n = 1; n <= 9; ++n) orva_test::write_file(t.backup(n), "b" + std::to_string(n));
        ORVA_trace_write(prog, "f", 1, "next", nullptr);

        EXPECT_EQ(orva_test::read_lines(t.file()).size(), 1u) << files;
        for (int n = 1; n <= 9; ++n) {
            SCOPED_TRACE("files " + std::to_string(files) + " backup " + std::to_string(n));
            if (files == 1) {
                EXPECT_EQ(orva_test::read_file(t.backup(n)), "b" + std::to_string(n));
            } else if (n >= files) {
                EXPECT_FALSE(orva_test::exists(t.backup(n)));
            } else if (n == 1) {
                EXPECT_EQ(orva_test::read_file(t.backup(n)), full);
            } else {
                EXPECT_EQ(orva_test::read_file(t.backup(n)), "b" + std::to_string(n - 1));
            }
        }
    }
}

orva_sys_table real_calls;
int fail_errno = 0;

struct diag_case {
    const char* name;
    void (*inject)();
    const char* message;  // with %d for the error number
    int err;
    bool full_file;  // start from a file at the limit
    bool line_kept;  // the new line is in the file afterwards
};

const diag_case diag_cases[] = {
    {"lock",
     [] {
         orva_sys.lockf = [](int fd, int cmd, off_t len) {
             if (cmd == F_LOCK) {
                 errno = fail_errno;
                 return -1;
             }
             return real_calls.lockf(fd, cmd, len);
         };
     },
     "ZqOrva3: ERROR: ORVA_trace_write:lockf[F_LOCK](%d)\n", ENOLCK, false, true},
    {"unlock",
     [] {
         orva_sys.lockf = [](int fd, int cmd, off_t len) {
             if (cmd == F_ULOCK) {
                 errno = fail_errno;
                 return -1;
             }
             return real_calls.lockf(fd, cmd, len);
         };
     },
     "ZqOrva3: ERROR: ORVA_trace_write:lockf[F_ULOCK](%d)\n", ENOLCK, false, true},
    {"seek_end",
     [] {
         orva_sys.lseek = [](int fd, off_t off, int whence) {
             if (whence == SEEK_END) {
                 errno = fail_errno;
                 return off_t(-1);
             }
             return real_calls.lseek(fd, off, whence);
         };
     },
     "ZqOrva3: ERROR: ORVA_trace_write:lseek[SEEK_END](%d)\n", EIO, true, true},
    {"truncate",
     [] {
         orva_sys.ftruncate = [](int, off_t) {
             errno = fail_errno;
             return -1;
         };
     },
     "ZqOrva3: ERROR: ORVA_trace_write:ftruncate(%d)\n", EIO, true, true},
    {"write",
     [] {
         orva_sys.write = [](int, const void*, size_t) {
             errno = fail_errno;
             return ssize_t(-1);
         };
     },
     "ZqOrva3: ERROR: ORVA_trace_write:write(%d)\n", ENOSPC, false, false},
};

TEST(Trace, DiagnosticsOnStandardOutput) {
    for (const diag_case& c : diag_cases) {
        SCOPED_TRACE(c.name);
        traced t("DEBUG=1\nSIZE=1\nFILES=1\n", 3);
        const std::string start = c.full_file ? std::string(524288 - 4, 'f') : "first\n";
        orva_test::write_file(t.file(), start);
        real_calls = orva_sys;
        fail_errno = c.err;
        c.inject();
        ::testing::internal::CaptureStdout();
        ORVA_trace_write(prog, "f", 1, "new", nullptr);
        orva_sys_reset();
        char expected[128];
        std::snprintf(expected, sizeof expected, c.message, c.err);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected);
        const std::string after = orva_test::read_file(t.file());
        EXPECT_EQ(after.find("\"new\"\n") != std::string::npos, c.line_kept);
        // No size check without the seek; a failed truncation appends to the full file.
        if (c.line_kept) {
            EXPECT_EQ(after.substr(0, start.size()), start);
        }
    }
}

// Several processes append at once: every line stays whole, and a full file
// is backed up exactly once.
int fault_calls = 0;

// A backup copy that fails (a full or failing log file system, in the first
// block or half way) leaves the current file byte for byte as it was, with
// the new line appended; the cut backup is removed. The next line, with the
// file system healthy again, rotates as usual.
TEST(Trace, FailedBackupCopyKeepsTheCurrentFile) {
    struct fault {
        const char* name;
        void (*inject)();
    };
    const fault faults[] = {
        {"first write ENOSPC",
         [] {
             orva_sys.write = [](int fd, const void* b, size_t n) {
                 if (++fault_calls == 1) return errno = ENOSPC, ssize_t(-1);
                 return real_calls.write(fd, b, n);
             };
         }},
        {"second write EIO",
         [] {
             orva_sys.write = [](int fd, const void* b, size_t n) {
                 if (++fault_calls == 2) return errno = EIO, ssize_t(-1);
                 return real_calls.write(fd, b, n);
             };
         }},
        {"read EIO",
         [] {
             orva_sys.read = [](int fd, void* b, size_t n) {
                 if (++fault_calls == 1) return errno = EIO, ssize_t(-1);
                 return real_calls.read(fd, b, n);
             };
         }},
        {"close of the backup reports EIO",
         [] {
             orva_sys.close = [](int fd) {
                 real_calls.close(fd);
                 if (++fault_calls == 1) return errno = EIO, -1;
                 return 0;
             };
         }},
    };
    for (const fault& f : faults) {
        SCOPED_TRACE(f.name);
        traced t("SIZE=1\nFILES=2\n");
        const std::string full(524288 - 4, 'f');
        orva_test::write_file(t.file(), full);
        real_calls = orva_sys;
        fault_calls = 0;
        f.inject();
        ORVA_trace_write(prog, "f", 1, "first", nullptr);
        orva_sys_reset();
        const std::string after = orva_test::read_file(t.file());
        ASSERT_GT(after.size(), full.size());
        EXPECT_TRUE(after.compare(0, full.size(), full) == 0) << "the history was changed";
        EXPECT_EQ(orva_test::read_lines(t.file()).size(), 1u);
        EXPECT_NE(after.find(",f,\"first\"\n", full.size()), std::string::npos);
        EXPECT_FALSE(orva_test::exists(t.backup(1)));

        ORVA_trace_write(prog, "f", 1, "second", nullptr);
        EXPECT_EQ(orva_test::read_file(t.backup(1)), after);
        const auto now = orva_test::read_lines(t.file());
        ASSERT_EQ(now.size(), 1u);
        EXPECT_NE(now[0].find(",f,\"second\""), std::string::npos);
    }
}

// The trace at its size limit on a log file system with a few KiB free: the
// backup cannot be written. The run goes on, and the current trace keeps its
// history. With the old backup's room to reuse, the rotation still works.
TEST(Trace, NearlyFullLogFileSystem) {
    traced t("SIZE=1\nFILES=2\n");
    const std::string full(524288 - 4, 'f');
    // 540 KiB: the full trace takes 512 of them, 28 stay free.
    int rc = orva_test::on_small_tmpfs(t.log_dir(), "540k", [&] {
        orva_test::write_file(t.file(), full);
        ORVA_trace_write(prog, "f", 1, "first", nullptr);
        const std::string after = orva_test::read_file(t.file());
        if (after.compare(0, full.size(), full) != 0) return 1;
        if (after.find(",f,\"first\"\n", full.size()) == std::string::npos) return 2;
        if (orva_test::exists(t.backup(1))) return 3;
        return 0;
    });
    if (rc == 77) GTEST_SKIP() << "no private mount namespace";
    EXPECT_EQ(rc, 0);

    // An old backup of the same size: truncating it makes the room.
    rc = orva_test::on_small_tmpfs(t.log_dir(), "1060k", [&] {
        orva_test::write_file(t.backup(1), std::string(524288 - 4, 'o'));
        orva_test::write_file(t.file(), full);
        ORVA_trace_write(prog, "f", 1, "next", nullptr);
        if (orva_test::read_file(t.backup(1)) != full) return 1;
        if (orva_test::read_lines(t.file()).size() != 1) return 2;
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST(Trace, ConcurrentWritersKeepLinesWholeAndRotateOnce) {
    traced t("SIZE=1\nFILES=3\n");
    std::string fill;
    for (int i = 0; i < 5212; ++i)
        fill += std::string(99, 'p') + "\n";  // 3088 bytes below the limit
    orva_test::write_file(t.file(), fill);

    constexpr int children = 6, per_child = 60;
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> pids;
    for (int k = 0; k < children; ++k) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(gate[1]);
            char c;
            (void)!::read(gate[0], &c, 1);  // all start together when the gate closes
            for (int i = 0; i < per_child; ++i) {
                const std::string text =
                    "c" + std::to_string(k) + "-" + std::to_string(i) + "-" + std::string(900, 'z');
                ORVA_trace_write(prog, "worker", 1, text.c_str(), nullptr);
            }
            ::_exit(0);
        }
        pids.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (pid_t pid : pids) {
        int st = 0;
        ASSERT_EQ(::waitpid(pid, &st, 0), pid);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }

    const std::string b1 = orva_test::read_file(t.backup(1));
    ASSERT_EQ(b1.substr(0, fill.size()), fill);
    EXPECT_FALSE(orva_test::exists(t.backup(2))) << "rotated more than once";
    std::map<std::string, int> seen;
    std::vector<std::string> lines;
    for (const auto& l : orva_test::read_lines(t.backup(1)))
        if (l[0] != 'p') lines.push_back(l);
    for (const auto& l : orva_test::read_lines(t.file())) lines.push_back(l);
    const std::regex worker_re(R"(^1,[^,]+,\d+,worker,"(c\d+-\d+)-z{900}"$)");
    for (const auto& l : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, worker_re)) << l.substr(0, 80);
        ++seen[m[1]];
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(children * per_child));
    for (const auto& [id, n] : seen) EXPECT_EQ(n, 1) << id;
}

// The trace directory lives in a 256-byte buffer: a directory whose log
// folder cannot be named in it switches tracing off instead of running past
// the buffer.
TEST(Trace, LongDirectoryNeverRunsPastTheBuffer) {
    for (std::size_t root_len : {234u, 235u}) {
        Sandbox sb;
        const std::string root =
            sb.root() + "/" + std::string(root_len - sb.root().size() - 1, 'r');
        const std::string log = root + "/var/opt/QKTRorva/log";
        ASSERT_EQ(log.size(), root_len + 21);
        ASSERT_EQ(orva_test::run({"/bin/mkdir", "-p", log}).status, 0);
        ::setenv("ORVA_SYSROOT", root.c_str(), 1);
        ORVA_trace_init();
        ORVA_trace_setpath(-1);
        ORVA_trace_write(prog, "f", 1, "x", nullptr);
        // 234 + "/var/opt/QKTRorva/log" is 255 characters: the last that fits.
        EXPECT_EQ(orva_test::exists(log + "/orvaSchDelete.log"), root_len == 234u) << root_len;
    }
}

// Runs with a sandbox root never create anything in the real installation.
TEST(Sandboxed, RealInstallationIsLeftAlone) {
    const char* real_places[] = {"/var/opt/QKTRorva", "/var/opt/QKTRJOBSC", "/opt/QKTRorva"};
    for (const char* p : real_places) ASSERT_FALSE(orva_test::exists(p)) << p << " exists before";
    {
        Sandbox sb;
        sb.use();
        ORVA_trace_init();
        ORVA_trace_write(prog, "main", 1, "common", nullptr);
        detail_errlog("test_trace", __LINE__, "f", "call", 0, 0, "common");
        ORVA_trace_setpath(0);
        ORVA_detail_setsys(0);
        ORVA_trace_write(prog, "main", 1, "subsystem", nullptr);
        detail_errlog("test_trace", __LINE__, "f", "call", 0, 0, "subsystem");
        // Even without the sandbox's directories the lookups stay below the root.
        orva_test::remove_tree(sb.root() + "/var");
        ORVA_trace_setpath(0);
        ORVA_trace_write(prog, "main", 1, "gone", nullptr);
        detail_errlog("test_trace", __LINE__, "f", "call", 0, 0, "gone");
        EXPECT_TRUE(orva_test::exists(sb.root()));
    }
    for (const char* p : real_places) EXPECT_FALSE(orva_test::exists(p)) << p << " exists after";
}

}  // namespace
