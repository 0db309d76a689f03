// The trace of the Windows build: the line, the [TRACE] settings through the
// profile call, the rotation by replace-move, the directory choice, the
// retried open, and the lock of the whole file between two processes.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>

#include "log/ORVA_trace.h"
#include "log_test_files.h"
#include "log_test_lock.h"
#include "wine_test_support.h"

namespace {

using log_test::comp_dir;

constexpr const char* prog = "orvaSchDelete";

std::string log_dir(int sys) { return comp_dir(sys) + "\\log"; }
std::string trace_file(int sys = 0) { return log_dir(sys) + "\\" + prog + ".log"; }
std::string backup(int n, int sys = 0) {
    char num[8];
    std::snprintf(num, sizeof num, "_%02d", n);
    return log_dir(sys) + "\\" + prog + num + ".log";
}

// Subsystem sys with the given [TRACE] keys, traced there.
void traced(const std::string& keys, int sys = 0) {
    ASSERT_TRUE(log_test::write(comp_dir(sys) + "\\etc\\orvamanager.ini",
                                "[SCHEDULE]\r\nDELTIME=5\r\n[TRACE]\r\n" + keys));
    ORVA_trace_init();
    ORVA_trace_setpath(sys);
}

void trace(const char* text) { ORVA_trace_write(prog, "main", 1, text, nullptr); }

TEST(Trace, LineFormat) {
    traced("SIZE=1\r\n");
    trace("END<ret = 0>");
    ORVA_trace_write("audit", "ORVA_WriteAudit", 1, "say \"hi\"", "extra");
    const std::regex re(
        R"(1,(\d{4})/(\d\d)/(\d\d) (\d\d):(\d\d):(\d\d)\.(\d{6}),(\d+),main,"END<ret = 0>"\n)");
    std::smatch m;
    const std::string line = log_test::read(trace_file());
    ASSERT_TRUE(std::regex_match(line, m, re)) << line;
    EXPECT_EQ(std::stoul(m[8]), GetCurrentProcessId());
    SYSTEMTIME now;
    GetLocalTime(&now);
    EXPECT_EQ(std::stoi(m[1]), now.wYear);
    const std::string audit = log_test::read(log_dir(0) + "\\audit.log");
    EXPECT_TRUE(std::regex_match(
        audit, std::regex(R"(1,[0-9/ :.]{26},\d+,extra,ORVA_WriteAudit,"say "hi""\n)")))
        << audit;
}

TEST(Trace, NothingWrittenWithoutTheEssentials) {
    traced("SIZE=1\r\nMAXLEVEL=2\r\n");
    struct {
        const char* program;
        const char* function;
        int level;
        const char* text;
    } const cases[] = {
        {nullptr, "f", 1, "t"},  {"", "f", 1, "t"},  {prog, nullptr, 1, "t"}, {prog, "", 1, "t"},
        {prog, "f", 1, nullptr}, {prog, "f", 1, ""}, {prog, "f", 3, "t"},
    };
    for (const auto& c : cases) ORVA_trace_write(c.program, c.function, c.level, c.text, nullptr);
    EXPECT_FALSE(log_test::exists(trace_file()));
    ORVA_trace_write(prog, "f", 2, "t", nullptr);
    EXPECT_TRUE(log_test::exists(trace_file()));
}

TEST(Trace, LineIsCutAtExactly1024Characters) {
    traced("SIZE=1\r\n");
    const std::string text(2000, 'x');
    trace(text.c_str());
    const std::string line = log_test::read(trace_file());
    ASSERT_EQ(line.size(), 1024u);
    EXPECT_EQ(line.substr(1022), "\"\n");
    EXPECT_EQ(line[1021], 'x');
}

// The keys read with the profile-integer call and its defaults (DEBUG 0,
// SIZE 1, FILES 2, MAXLEVEL 1), then the range rules; DEBUG=1 prints what
// was taken.
TEST(Trace, SettingsFromTheProfileCall) {
    struct {
        const char* keys;
        const char* taken;
    } const cases[] = {
        {"", "SIZE=524288 FILES=2 MAXLEVEL=1"},
        {"SIZE=3\r\nFILES=5\r\nMAXLEVEL=9\r\n", "SIZE=1572864 FILES=5 MAXLEVEL=9"},
        {"SIZE=9\r\nFILES=10\r\nMAXLEVEL=1\r\n", "SIZE=4718592 FILES=10 MAXLEVEL=1"},
        {"SIZE=10\r\nFILES=11\r\nMAXLEVEL=0\r\n", "SIZE=524288 FILES=2 MAXLEVEL=1"},
        {"SIZE=-1\r\nFILES=-1\r\nMAXLEVEL=10\r\n", "SIZE=524288 FILES=2 MAXLEVEL=1"},
        {"SIZE=0\r\n", "SIZE=0 FILES=2 MAXLEVEL=1"},
        {"SIZE=abc\r\n", "SIZE=0 FILES=2 MAXLEVEL=1"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        traced(std::string("DEBUG=1\r\n") + c.keys);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("ORVA_trace_init:INFO:") + c.taken + "\n")
            << c.keys;
    }
    // SIZE 0 (the last case) writes nothing.
    trace("dropped");
    EXPECT_FALSE(log_test::exists(trace_file()));
}

// FILES=3: a line that brings the file exactly to the limit is appended;
// the next moves backup 1 to 2 (replacing it), copies the full file to
// backup 1, deletes backups 3 to 9 and starts the file with that line.
TEST(Trace, RotationMovesTheBackupsUpAndStartsAFreshFile) {
    traced("SIZE=1\r\nFILES=3\r\n");
    ASSERT_TRUE(log_test::write(backup(1), "old1"));
    ASSERT_TRUE(log_test::write(backup(2), "old2"));
    ASSERT_TRUE(log_test::write(backup(5), "stale"));
    trace("first");
    const std::size_t line_len = log_test::read(trace_file()).size();
    // Fill up to exactly one line below the limit.
    const std::string full = log_test::read(trace_file()) + std::string(524288 - 2 * line_len, '.');
    ASSERT_TRUE(log_test::write(trace_file(), full));
    trace("fills");
    const std::string at_limit = log_test::read(trace_file());
    ASSERT_EQ(at_limit.size(), 524288u);
    EXPECT_EQ(log_test::read(backup(1)), "old1");

    trace("fresh");
    const std::string now = log_test::read(trace_file());
    EXPECT_EQ(now.size(), line_len);
    EXPECT_NE(now.find("\"fresh\"\n"), std::string::npos);
    EXPECT_EQ(log_test::read(backup(1)), at_limit);
    EXPECT_EQ(log_test::read(backup(2)), "old1");
    EXPECT_FALSE(log_test::exists(backup(3)));
    EXPECT_FALSE(log_test::exists(backup(5)));
}

TEST(Trace, OneFileIsCutWithoutABackup) {
    traced("SIZE=1\r\nFILES=1\r\n");
    ASSERT_TRUE(log_test::write(trace_file(), std::string(524288, '.')));
    trace("fresh");
    EXPECT_NE(log_test::read(trace_file()).find("\"fresh\"\n"), std::string::npos);
    EXPECT_LT(log_test::read(trace_file()).size(), 100u);
    EXPECT_FALSE(log_test::exists(backup(1)));
}

// Without its log directory the subsystem's trace stays in the common
// directory with the built-in settings: its SIZE=0 is not read.
TEST(Trace, SubsystemWithoutLogDirectoryTracesInTheCommonDirectory) {
    ASSERT_TRUE(RemoveDirectoryA(log_dir(3).c_str()));
    // The installation has the common log directory; make sure of it.
    CreateDirectoryA((log_test::common_dir + "\\log").c_str(), nullptr);
    ASSERT_TRUE(log_test::exists(log_test::common_dir + "\\log"));
    traced("SIZE=0\r\n", 3);
    trace("here");
    EXPECT_NE(log_test::read(log_test::common_dir + "\\log\\" + prog + ".log").find("\"here\""),
              std::string::npos);
}

// Another program holds the file without sharing: the open is retried
// RETRY_COUNT times and the line gets through once the file is free.
TEST(Trace, OpenIsRetriedWhileAnotherProgramHoldsTheFile) {
    ASSERT_TRUE(log_test::log_retries(100, 20, 0));  // up to 2 s
    traced("SIZE=1\r\n");
    wine_test::Handle held(log_test::hold_unshared(trace_file()));
    ASSERT_TRUE(held.valid());
    std::thread writer([] { trace("waited"); });
    Sleep(300);
    held.reset();
    writer.join();
    EXPECT_NE(log_test::read(trace_file()).find("\"waited\""), std::string::npos);
}

// When the retries are used up tracing is off for the process, even once
// the file is free again, until the next ORVA_trace_setpath.
TEST(Trace, FailedOpenSwitchesOffUntilSetpath) {
    ASSERT_TRUE(log_test::log_retries(2, 1, 0));
    testing::internal::CaptureStdout();
    traced("DEBUG=1\r\nSIZE=1\r\n");
    {
        wine_test::Handle held(log_test::hold_unshared(trace_file()));
        ASSERT_TRUE(held.valid());
        trace("lost");
    }
    const std::string diag = testing::internal::GetCapturedStdout();
    EXPECT_NE(diag.find("ZqOrva0: ERROR: ORVA_trace_write: CreateFile(32)\n"), std::string::npos)
        << diag;
    trace("still off");
    EXPECT_EQ(log_test::read(trace_file()), "");
    ORVA_trace_setpath(0);
    trace("on again");
    const std::string content = log_test::read(trace_file());
    EXPECT_EQ(content.find("lost"), std::string::npos);
    EXPECT_EQ(content.find("still off"), std::string::npos);
    EXPECT_NE(content.find("\"on again\""), std::string::npos);
}

// A full file that another program maps cannot be cut: the cut is retried,
// and the rotation completes once the view is gone.
TEST(Trace, CutIsRetriedWhileAnotherProgramMapsTheFile) {
    ASSERT_TRUE(log_test::log_retries(100, 20, 0));  // up to 2 s
    traced("SIZE=1\r\nFILES=1\r\n");
    ASSERT_TRUE(log_test::write(trace_file(), std::string(524288, '.')));
    log_test::mapped_view view(trace_file());
    ASSERT_TRUE(view.ok());
    std::thread writer([] { trace("fresh"); });
    Sleep(300);
    view.release();
    writer.join();
    const std::string now = log_test::read(trace_file());
    EXPECT_LT(now.size(), 100u);
    EXPECT_NE(now.find("\"fresh\"\n"), std::string::npos);
}

// When the cut keeps failing the line is appended to the full file, with the
// diagnostic of the failed call.
TEST(Trace, FailedCutAppendsToTheFullFile) {
    ASSERT_TRUE(log_test::log_retries(2, 1, 0));
    traced("DEBUG=1\r\nSIZE=1\r\nFILES=1\r\n");
    ASSERT_TRUE(log_test::write(trace_file(), std::string(524288, '.')));
    {
        log_test::mapped_view view(trace_file());
        ASSERT_TRUE(view.ok());
        testing::internal::CaptureStdout();
        trace("kept");
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "ZqOrva0: ERROR: ORVA_trace_write:SetEndOfFile(1224)\n");
    }
    const std::string now = log_test::read(trace_file());
    EXPECT_EQ(now.substr(0, 524288), std::string(524288, '.'));
    EXPECT_NE(now.find("\"kept\"\n", 524288), std::string::npos);
}

constexpr const char* kChildWrites = "orva_trace_child_writes";

WINE_TEST_CHILD(trace_one) {
    wine_test::Handle writes(OpenEventA(EVENT_MODIFY_STATE, FALSE, kChildWrites));
    if (!writes.valid()) return 4;
    ORVA_trace_init();
    ORVA_trace_setpath(0);
    SetEvent(writes.get());
    trace("from the child");
    return 0;
}

// A line is written under the lock of the whole file: a second process waits
// while another holds it, and writes once it is released.
TEST(Trace, SecondProcessWaitsForTheLockOfTheWholeFile) {
    traced("SIZE=1\r\n");
    log_test::expect_writer_waits_for_the_whole_file_lock(trace_file(), "trace_one", kChildWrites,
                                                          "\"from the child\"");
}

}  // namespace
