// The error dump log: block layout, directory choice, file mode, the move to
// the backup, failures of its own, and several writers at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "log/ORVA_detail_errlog.h"
#include "orva_test_support.h"
#include "platform/posix/orva_sys.h"
#include "small_tmpfs.h"

namespace {

using orva_test::Sandbox;

// Calls the dump function with chosen arguments inside a fresh sandbox, reads the log file back
// and compares it with the expected blocks. The file is split at the block header, so a test can
// address single lines of a block by index. Failures are brought about by replacing entries of the
// system call table, by spoiling the directory or by a small file system. A sandbox must be in use
// before the first dump, and a replaced call table must be reset before the next case, as both are
// state of the whole process.
const std::string marker = "\n******************** Occurring time of Error : ";
// Checks only the shape of the time stamp: 2020/99/99 99:99:99 between the asterisks would match
// as well.
const std::regex header_re(
    R"(^\*{20} Occurring time of Error : \d{4}/\d\d/\d\d \d\d:\d\d:\d\d \*{20}$)");

// The blocks of a dump file, each as its lines (the leading empty line and
// the header line included).
std::vector<std::vector<std::string>> blocks_of(const std::string& content) {
    std::vector<std::vector<std::string>> out;
    std::size_t pos = content.find(marker);
    while (pos != std::string::npos) {
        // Searching from pos + 1 steps past the marker just found. A block runs up to the line
        // break that opens the next marker, and text before the first marker belongs to no block.
        std::size_t next = content.find(marker, pos + 1);
        std::string block =
            content.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        std::vector<std::string> lines;
        std::size_t b = 0;
        for (std::size_t e; (e = block.find('\n', b)) != std::string::npos; b = e + 1)
            lines.push_back(block.substr(b, e - b));
        // A last line without its line break gets a suffix, so that a block cut short cannot
        // compare equal to a complete one.
        if (b < block.size()) lines.push_back(block.substr(b) + "<no newline>");
        out.push_back(lines);
        pos = next;
    }
    return out;
}

std::string dump_in(const std::string& dir) { return dir + "/log/errdump.log"; }

TEST(ErrDump, MinimalBlock) {
    Sandbox sb;
    sb.use();
    detail_errlog("orva_io", 120, "JOBSCH_dbfile_open", "open", 0, 0, nullptr);
    const std::string content = orva_test::read_file(dump_in(sb.common_dir()));
    ASSERT_EQ(content.substr(0, marker.size()), marker);
    const auto blocks = blocks_of(content);
    ASSERT_EQ(blocks.size(), 1u);
    const auto& l = blocks[0];
    // Without code, error number and text, the block shrinks to an empty line, the header, an
    // empty line, the title, the process, the unit with its line, and the function with its call:
    // 7 lines.
    ASSERT_EQ(l.size(), 7u) << content;
    EXPECT_EQ(l[0], "");
    EXPECT_TRUE(std::regex_match(l[1], header_re)) << l[1];
    EXPECT_EQ(l[2], "");
    EXPECT_EQ(l[3], "[Error information]");
    EXPECT_EQ(l[4], "PID:" + std::to_string(::getpid()));
    EXPECT_EQ(l[5], "orva_io(120)");
    EXPECT_EQ(l[6], "JOBSCH_dbfile_open(open)");
}

TEST(ErrDump, FullBlock) {
    Sandbox sb;
    sb.use();
    errno = EACCES;
    // The arguments after the call name are the message number, the error number and the text.
    // Here 10316 gives the "Error code" line, and ENOENT gives both its description and "Code = 2"
    // at the end.
    detail_errlog("grp_del", 77, "delete_group", "JOBSCH_dbfile_open", 10316, ENOENT,
                  "Failed to open file.\nfile = /x/y.grp");
    EXPECT_EQ(errno, EACCES) << "the caller's errno must survive the dump";
    // The edges of the optional parts: a null call name leaves the parentheses empty, message
    // number 0 and an empty text leave their lines out, and 4000 still prints its code.
    detail_errlog("grp_del", 78, "f", nullptr, 0, 4000, "");  // no description for 4000
    const auto blocks = blocks_of(orva_test::read_file(dump_in(sb.common_dir())));
    ASSERT_EQ(blocks.size(), 2u);
    // Starts at index 2, since the empty line and the header with its changing time come first.
    const std::vector<std::string> first(blocks[0].begin() + 2, blocks[0].end());
    EXPECT_EQ(first, (std::vector<std::string>{"Error code = [10316]", "", "[Error information]",
                                               "Failed to open file.", "file = /x/y.grp", "",
                                               "No such file or directory", "",
                                               "PID:" + std::to_string(::getpid()), "grp_del(77)",
                                               "delete_group(JOBSCH_dbfile_open)", "Code = 2"}));
    const std::vector<std::string> second(blocks[1].begin() + 2, blocks[1].end());
    EXPECT_EQ(second, (std::vector<std::string>{"", "[Error information]",
                                                "PID:" + std::to_string(::getpid()), "grp_del(78)",
                                                "f()", "Code = 4000"}));
}

// The caller's text keeps its line breaks and tabs, but it can never end
// the block: a line of it that would read as the header of a block starts
// with an escaped asterisk, and the other control characters are escaped.
TEST(ErrDump, TextCannotForgeABlock) {
    Sandbox sb;
    sb.use();
    // The second line of the text holds the marker exactly, line break included, so unescaped it
    // would make blocks_of count two blocks.
    const std::string forged =
        "name=P1\n\n******************** Occurring time of Error : 2020/01/01 00:00:00 "
        "********************\nError code = [10011]\r\n\ta\x01\xe6\x97\xa5\\";
    detail_errlog("u", 1, "f", "c", 0, 0, forged.c_str());
    const std::string content = orva_test::read_file(dump_in(sb.common_dir()));
    const auto blocks = blocks_of(content);
    ASSERT_EQ(blocks.size(), 1u) << content;
    // Indexes 0 to 3 are the empty line, the header, the empty line and the title, so the five
    // lines of the text are 4 to 8.
    const std::vector<std::string> text(blocks[0].begin() + 4, blocks[0].begin() + 9);
    // The tab, the UTF-8 bytes and the single backslash come out unchanged, while the carriage
    // return and byte 1 turn into visible escapes.
    EXPECT_EQ(text, (std::vector<std::string>{
                        "name=P1", "",
                        "\\x2a******************* Occurring time of Error : 2020/01/01 00:00:00 "
                        "********************",
                        "Error code = [10011]\\r", "\ta\\x01\xe6\x97\xa5\\"}));
    EXPECT_EQ(blocks[0][9], "");
    EXPECT_EQ(blocks[0][10], "PID:" + std::to_string(::getpid()));
}

TEST(ErrDump, DirectoryFollowsTheSubsystem) {
    Sandbox sb;
    sb.use();
    detail_errlog("u", 1, "before", "c", 0, 0, nullptr);
    ORVA_detail_setsys(0);
    detail_errlog("u", 2, "sys0", "c", 0, 0, nullptr);
    ORVA_detail_setsys(12);  // out of range: subsystem 0 stays
    detail_errlog("u", 3, "still0", "c", 0, 0, nullptr);
    ORVA_detail_setsys(4);  // no log directory for 4: the common directory
    detail_errlog("u", 4, "sys4", "c", 0, 0, nullptr);

    auto functions = [](const std::string& path) {
        std::vector<std::string> out;
        // The last line of a block names the function only because these dumps pass error number
        // 0; otherwise a "Code" line would follow it.
        for (const auto& b : blocks_of(orva_test::read_file(path))) out.push_back(b.back());
        return out;
    };
    EXPECT_EQ(functions(dump_in(sb.common_dir())),
              (std::vector<std::string>{"before(c)", "sys4(c)"}));
    EXPECT_EQ(functions(dump_in(sb.comp_dir(0))),
              (std::vector<std::string>{"sys0(c)", "still0(c)"}));
    // Falling back to the common directory must not create one for subsystem 4.
    EXPECT_FALSE(orva_test::exists(sb.comp_dir(4)));
}

TEST(ErrDump, FileModesAre0666WhateverTheUmask) {
    Sandbox sb;
    sb.use();
    // Under this mask a plain open with mode 0666 would leave 0600, so the modes checked below
    // show that the mask did not take effect.
    const mode_t old = ::umask(077);
    detail_errlog("u", 1, "f", "c", 0, 0, nullptr);
    orva_test::write_file(dump_in(sb.common_dir()), std::string(ORVA_ERRDUMP_LIMIT + 1, 'x'), 0666);
    detail_errlog("u", 2, "f", "c", 0, 0, nullptr);  // creates the backup
    // umask returns the mask it replaces, so this one call restores the old mask and also proves
    // that the dumps left 077 in place.
    EXPECT_EQ(::umask(old), 077u);
    EXPECT_EQ(orva_test::file_mode(dump_in(sb.common_dir())), 0666);
    EXPECT_EQ(orva_test::file_mode(dump_in(sb.common_dir()) + ".bak"), 0666);
}

TEST(ErrDump, MovedToTheBackupOnlyAboveOneMegabyte) {
    Sandbox sb;
    sb.use();
    const std::string cur = dump_in(sb.common_dir());
    const std::string exactly(ORVA_ERRDUMP_LIMIT, 'e');
    // At exactly the limit the block is still appended to the old content; a single byte more, as
    // in the second half, causes the move.
    orva_test::write_file(cur, exactly);
    detail_errlog("u", 1, "f", "c", 0, 0, nullptr);
    EXPECT_FALSE(orva_test::exists(cur + ".bak"));
    EXPECT_EQ(orva_test::read_file(cur).substr(0, exactly.size()), exactly);

    const std::string over(ORVA_ERRDUMP_LIMIT + 1, 'o');
    orva_test::write_file(cur, over);
    // Twice as long as the new content, so a backup that was overwritten without being emptied
    // first would keep a tail of B and fail the comparison.
    orva_test::write_file(cur + ".bak",
                          std::string(ORVA_ERRDUMP_LIMIT * 2, 'B'));  // an older, longer backup
    detail_errlog("u", 2, "f", "c", 0, 0, nullptr);
    EXPECT_TRUE(orva_test::read_file(cur + ".bak") == over);
    const std::string now = orva_test::read_file(cur);
    EXPECT_EQ(now.substr(0, marker.size()), marker);
    EXPECT_EQ(blocks_of(now).size(), 1u);
}

// Globals, because the replacements are lambdas converted to plain function pointers and so cannot
// capture anything.
orva_sys_table real_calls;
int write_calls = 0;

// The dump's own failures lose the block (or its rest) and nothing else.
TEST(ErrDump, OwnFailuresLoseTheBlockOnly) {
    {
        SCOPED_TRACE("write fails at the text");
        Sandbox sb;
        sb.use();
        real_calls = orva_sys;
        write_calls = 0;
        orva_sys.write = [](int fd, const void* b, size_t n) {
            // Three writes get through and leave five lines, ending with the title; the fourth,
            // which would carry the text, fails, and nothing may follow it.
            if (++write_calls == 4) {
                errno = ENOSPC;
                return ssize_t(-1);
            }
            return real_calls.write(fd, b, n);
        };
        detail_errlog("u", 1, "f", "c", 10316, 0, "text");
        orva_sys_reset();
        const auto l = orva_test::read_lines(dump_in(sb.common_dir()));
        ASSERT_EQ(l.size(), 5u);
        EXPECT_EQ(l[2], "Error code = [10316]");
        EXPECT_EQ(l[4], "[Error information]");
    }
    {
        SCOPED_TRACE("lock fails");
        Sandbox sb;
        sb.use();
        orva_sys.lockf = [](int, int, off_t) {
            errno = ENOLCK;
            return -1;
        };
        detail_errlog("u", 1, "f", "c", 0, 0, nullptr);
        orva_sys_reset();
        // Without the lock nothing may be written, not even a header.
        EXPECT_EQ(orva_test::read_file(dump_in(sb.common_dir())), "");
    }
    struct {
        const char* name;
        void (*spoil)(const std::string& cur);
    } const rotation_faults[] = {
        {"backup cannot be opened",
         [](const std::string& cur) { ::mkdir((cur + ".bak").c_str(), 0755); }},
        {"copy read fails",
         [](const std::string&) {
             // Copied when the table has just been reset by the round before. Were a replacement
             // still installed, real_calls.write would lead back to the replacement and never end.
             real_calls = orva_sys;
             orva_sys.read = [](int, void*, size_t) {
                 errno = EIO;
                 return ssize_t(-1);
             };
         }},
        {"copy write is short",
         [](const std::string&) {
             real_calls = orva_sys;
             orva_sys.write = [](int fd, const void* b, size_t n) {
                 // A write of 4096 bytes stores 4095, while a single byte passes whole. Repeating
                 // the call for the rest would therefore complete the copy; the test expects the
                 // short write to end the move instead.
                 return real_calls.write(fd, b, n > 1 ? n - 1 : n);
             };
         }},
    };
    for (const auto& f : rotation_faults) {
        SCOPED_TRACE(f.name);
        Sandbox sb;
        sb.use();
        const std::string cur = dump_in(sb.common_dir());
        const std::string over(ORVA_ERRDUMP_LIMIT + 1, 'o');
        // The full file has to be in place before the calls are replaced.
        orva_test::write_file(cur, over);
        f.spoil(cur);
        detail_errlog("u", 1, "f", "c", 0, 0, nullptr);
        orva_sys_reset();
        EXPECT_TRUE(orva_test::read_file(cur) == over) << "the full file must stay as it was";
    }
}

// A dump file past its limit on a log file system without room for the
// backup: the move fails, the block is lost, the current file stays as it
// was, and the caller goes on.
TEST(ErrDump, FullLogFileSystemKeepsTheCurrentFile) {
    Sandbox sb;
    sb.use();
    const std::string log = sb.common_dir() + "/log";
    const std::string over(ORVA_ERRDUMP_LIMIT + 1, 'o');
    // The size has room for the full file but not for a second copy of it.
    const int rc = orva_test::on_small_tmpfs(log, "1044k", [&] {
        orva_test::write_file(dump_in(sb.common_dir()), over);
        // A value that running out of space does not produce, so a leaked error number would be
        // noticed.
        errno = EINTR;
        detail_errlog("u", 1, "f", "c", 10316, ENOSPC, "text");
        // The return values tell which check failed; 77 is reserved for the skip below.
        if (errno != EINTR) return 1;
        if (orva_test::read_file(dump_in(sb.common_dir())) != over) return 2;
        return 0;
    });
    if (rc == 77) GTEST_SKIP() << "no private mount namespace";
    EXPECT_EQ(rc, 0);
}

// Many processes dump at once into a full file: blocks never interleave and
// the file is moved to the backup exactly once.
TEST(ErrDump, ConcurrentWritersKeepBlocksWholeAndRotateOnce) {
    Sandbox sb;
    sb.use();
    const std::string cur = dump_in(sb.common_dir());
    const std::string over(ORVA_ERRDUMP_LIMIT + 1, 'o');
    orva_test::write_file(cur, over);

    constexpr int children = 6, per_child = 40;
    // Holds the children back: each blocks in read until the last write end is closed, which the
    // parent does after the final fork. A child must close its own copy too, or it would wait for
    // itself forever.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> pids;
    for (int k = 0; k < children; ++k) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(gate[1]);
            char c;
            (void)!::read(gate[0], &c, 1);
            for (int i = 0; i < per_child; ++i) {
                // Child 3 in round 17 writes "c3-17", which identifies the block. The long second
                // line makes a mix of two blocks easier to hit.
                const std::string text = "c" + std::to_string(k) + "-" + std::to_string(i) +
                                         "\nsecond line " + std::string(300, 'z');
                detail_errlog("worker", k, "work", "call", 10316, ENOENT, text.c_str());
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

    // A second move would replace the old content in the backup with blocks of the children. The
    // 240 blocks stay far below one megabyte, so none is due.
    EXPECT_TRUE(orva_test::read_file(cur + ".bak") == over) << "moved to the backup more than once";
    const std::string content = orva_test::read_file(cur);
    ASSERT_EQ(content.substr(0, marker.size()), marker);
    std::map<std::string, int> seen;
    for (const auto& l : blocks_of(content)) {
        ASSERT_EQ(l.size(), 14u);
        EXPECT_TRUE(std::regex_match(l[1], header_re)) << l[1];
        EXPECT_EQ(l[2], "Error code = [10316]");
        EXPECT_EQ(l[4], "[Error information]");
        EXPECT_EQ(l[6], "second line " + std::string(300, 'z'));
        EXPECT_EQ(l[8], "No such file or directory");
        // Ties the text to the line number passed by the same child: from "c3-17" the part between
        // "c" and "-" gives "worker(3)". Lines from two children in one block would disagree here.
        EXPECT_EQ(l[11], "worker(" + l[5].substr(1, l[5].find('-') - 1) + ")");
        EXPECT_EQ(l[12], "work(call)");
        EXPECT_EQ(l[13], "Code = 2");
        ++seen[l[5]];
    }
    // 6 times 40 makes 240 different identifiers; with the count of one for each below, no block
    // is lost or written twice.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(children * per_child));
    for (const auto& [id, n] : seen) EXPECT_EQ(n, 1) << id;
}

TEST(ErrDump, NoDirectoryWritesNothing) {
    Sandbox sb;
    sb.use();
    orva_test::remove_tree(sb.common_dir() + "/log");
    errno = EINTR;
    detail_errlog("u", 1, "f", "c", 0, 0, nullptr);
    EXPECT_EQ(errno, EINTR);
    // The dump must not create the missing directory itself.
    EXPECT_FALSE(orva_test::exists(sb.common_dir() + "/log"));
    ::setenv("ORVA_SYSROOT", "relative", 1);  // no lookup, no real installation
    detail_errlog("u", 1, "f", "c", 0, 0, nullptr);
    EXPECT_FALSE(orva_test::exists("/var/opt/QKTRorva"));
}

}  // namespace
