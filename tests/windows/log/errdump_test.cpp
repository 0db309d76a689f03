// The error dump of the Windows build: the CRLF block with the caller's text
// cut and split, the system's message text of an error number, the move to
// the .bak, the directory choice, the retried open and the lock of the whole
// file between two processes.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>

#include "log/ORVA_detail_errlog.h"
#include "log_test_files.h"
#include "log_test_lock.h"
#include "wine_test_support.h"

namespace {

using log_test::comp_dir;

std::string dump_file(int sys = 0) { return comp_dir(sys) + "\\log\\errdump.log"; }

// The system's own text of an error number, as the dump must quote it.
std::string system_text(DWORD err) {
    char buf[1025] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, err, LANG_USER_DEFAULT, buf, sizeof buf, nullptr);
    return std::string(buf, n);
}

// The block's header line with its time replaced by T, and the PID line's
// number by P, so that the rest compares exactly.
std::string normalized(const std::string& block) {
    std::string s = std::regex_replace(
        block, std::regex(R"(Error : \d{4}/\d\d/\d\d \d\d:\d\d:\d\d \*)"), "Error : T *");
    return std::regex_replace(s, std::regex(R"(PID:\d+\r)"), "PID:P\r");
}

const std::string header =
    "\r\n******************** Occurring time of Error : T ********************\r\n";

TEST(ErrDump, BlockLinesEndInCrlfAndTheTextIsSplitAtItsNewlines) {
    ORVA_detail_setsys(0);
    detail_errlog("PRIVATE\\CommonJ\\orva_io", 42, "delete_group", "CreateFile", 10316, 2,
                  "first line\n\n\nsecond line\r\nthird\n");
    const std::string expected = header +
                                 "Error code = [10316]\r\n"
                                 "\r\n[Error information]\r\n"
                                 "first line\r\nsecond line\r\nthird\r\n\r\n" +
                                 system_text(2) + "\r\n" +
                                 "PID:P\r\n"
                                 "PRIVATE\\CommonJ\\orva_io(42)\r\n"
                                 "delete_group(CreateFile)\r\n"
                                 "Code = 2\r\n";
    ASSERT_FALSE(system_text(2).empty());
    const std::string block = log_test::read(dump_file());
    EXPECT_EQ(normalized(block), expected);
    EXPECT_NE(block.find("PID:" + std::to_string(GetCurrentProcessId()) + "\r\n"),
              std::string::npos);
}

TEST(ErrDump, BareBlockAndAnErrorWithoutSystemText) {
    ORVA_detail_setsys(0);
    detail_errlog("unit", 7, "fn", "call", 0, 0, nullptr);
    // 0x2000FFFF: a customer-defined number the system has no text for.
    ASSERT_EQ(system_text(0x2000FFFF), "");
    detail_errlog("unit", 8, "fn", "call", 0, 0x2000FFFF, "");
    EXPECT_EQ(normalized(log_test::read(dump_file())),
              header + "\r\n[Error information]\r\nPID:P\r\nunit(7)\r\nfn(call)\r\n" + header +
                  "\r\n[Error information]\r\nPID:P\r\nunit(8)\r\nfn(call)\r\nCode = " +
                  std::to_string(0x2000FFFF) + "\r\n");
}

// The text is cut to 1025 characters before it is split: what lies beyond
// never reaches the file, whatever lines it holds. An asterisk that starts a
// line of the text cannot pass for the header of another block.
TEST(ErrDump, TextIsCutAt1025CharactersThenSplit) {
    ORVA_detail_setsys(0);
    const std::string text = std::string(1000, 'a') + "\n" + std::string(30, 'b') + "\nlost\n";
    detail_errlog("unit", 1, "fn", "call", 0, 0, text.c_str());
    detail_errlog("unit", 2, "fn", "call", 0, 0, "***** forged\n\tindented");
    const std::string s = log_test::read(dump_file());
    EXPECT_NE(
        s.find("\r\n" + std::string(1000, 'a') + "\r\n" + std::string(24, 'b') + "\r\n\r\nPID:"),
        std::string::npos);
    EXPECT_EQ(s.find("lost"), std::string::npos);
    EXPECT_NE(s.find("\r\n\\x2a**** forged\r\n\tindented\r\n\r\nPID:"), std::string::npos);
}

// Above 1048576 bytes the file is copied to errdump.log.bak (replacing the
// backup) and emptied, so the new block starts it; at exactly 1048576 the
// block is appended.
TEST(ErrDump, FileAboveOneMegabyteMovesToTheBackup) {
    ORVA_detail_setsys(0);
    const std::string bak = dump_file() + ".bak";
    ASSERT_TRUE(log_test::write(bak, "an older backup that is longer than nothing"));

    const std::string at_limit(1048576, '.');
    ASSERT_TRUE(log_test::write(dump_file(), at_limit));
    detail_errlog("unit", 1, "fn", "call", 0, 0, "appended");
    std::string s = log_test::read(dump_file());
    EXPECT_EQ(s.substr(0, at_limit.size()), at_limit);
    EXPECT_NE(s.find("appended"), std::string::npos);
    EXPECT_EQ(log_test::read(bak), "an older backup that is longer than nothing");

    const std::string full = s;  // now above the limit
    detail_errlog("unit", 2, "fn", "call", 0, 0, "fresh");
    s = log_test::read(dump_file());
    EXPECT_EQ(normalized(s), header +
                                 "\r\n[Error information]\r\nfresh\r\n\r\nPID:P\r\nunit(2)\r\n"
                                 "fn(call)\r\n");
    EXPECT_EQ(log_test::read(bak), full);
}

// Before a subsystem is set, and for a subsystem without a log directory,
// the block goes to the common directory's log directory.
TEST(ErrDump, DirectoryChoice) {
    // The installation has the common log directory; make sure of it.
    CreateDirectoryA((log_test::common_dir + "\\log").c_str(), nullptr);
    ASSERT_TRUE(log_test::exists(log_test::common_dir + "\\log"));
    ASSERT_TRUE(RemoveDirectoryA((comp_dir(3) + "\\log").c_str()));
    const std::string common = log_test::common_dir + "\\log\\errdump.log";
    detail_errlog("unit", 1, "fn", "before", 0, 0, nullptr);
    ORVA_detail_setsys(3);
    detail_errlog("unit", 2, "fn", "nolog", 0, 0, nullptr);
    ORVA_detail_setsys(5);
    detail_errlog("unit", 3, "fn", "five", 0, 0, nullptr);
    ORVA_detail_setsys(12);  // out of range: still 5
    detail_errlog("unit", 4, "fn", "still", 0, 0, nullptr);
    const std::string c = log_test::read(common);
    EXPECT_NE(c.find("fn(before)"), std::string::npos);
    EXPECT_NE(c.find("fn(nolog)"), std::string::npos);
    const std::string five = log_test::read(dump_file(5));
    EXPECT_NE(five.find("fn(five)"), std::string::npos);
    EXPECT_NE(five.find("fn(still)"), std::string::npos);
}

TEST(ErrDump, OpenIsRetriedWhileAnotherProgramHoldsTheFile) {
    ASSERT_TRUE(log_test::log_retries(100, 20, 0));  // up to 2 s
    ORVA_detail_setsys(0);
    wine_test::Handle held(log_test::hold_unshared(dump_file()));
    ASSERT_TRUE(held.valid());
    std::thread writer([] { detail_errlog("unit", 1, "fn", "waited", 0, 0, nullptr); });
    Sleep(300);
    held.reset();
    writer.join();
    EXPECT_NE(log_test::read(dump_file()).find("fn(waited)"), std::string::npos);
}

TEST(ErrDump, BlockIsLostWhenTheRetriesAreUsedUp) {
    ASSERT_TRUE(log_test::log_retries(2, 1, 0));
    ORVA_detail_setsys(0);
    {
        wine_test::Handle held(log_test::hold_unshared(dump_file()));
        ASSERT_TRUE(held.valid());
        detail_errlog("unit", 1, "fn", "lost", 0, 0, nullptr);
    }
    detail_errlog("unit", 2, "fn", "next", 0, 0, nullptr);
    const std::string s = log_test::read(dump_file());
    EXPECT_EQ(s.find("fn(lost)"), std::string::npos);
    EXPECT_NE(s.find("fn(next)"), std::string::npos);
}

// After the copy to the backup the full file is cut; another program's view
// of it makes the cut fail until the view is gone, and it is retried.
TEST(ErrDump, CutIsRetriedWhileAnotherProgramMapsTheFile) {
    ASSERT_TRUE(log_test::log_retries(100, 20, 0));  // up to 2 s
    ORVA_detail_setsys(0);
    const std::string full(1048577, '.');
    ASSERT_TRUE(log_test::write(dump_file(), full));
    log_test::mapped_view view(dump_file());
    ASSERT_TRUE(view.ok());
    std::thread writer([] { detail_errlog("unit", 1, "fn", "fresh", 0, 0, nullptr); });
    Sleep(300);
    view.release();
    writer.join();
    EXPECT_EQ(normalized(log_test::read(dump_file())),
              header + "\r\n[Error information]\r\nPID:P\r\nunit(1)\r\nfn(fresh)\r\n");
    EXPECT_EQ(log_test::read(dump_file() + ".bak"), full);
}

constexpr const char* kChildWrites = "orva_errdump_child_writes";

WINE_TEST_CHILD(dump_one) {
    wine_test::Handle writes(OpenEventA(EVENT_MODIFY_STATE, FALSE, kChildWrites));
    if (!writes.valid()) return 4;
    ORVA_detail_setsys(0);
    SetEvent(writes.get());
    detail_errlog("unit", 1, "child", "call", 0, 0, nullptr);
    return 0;
}

TEST(ErrDump, SecondProcessWaitsForTheLockOfTheWholeFile) {
    log_test::expect_writer_waits_for_the_whole_file_lock(dump_file(), "dump_one", kChildWrites,
                                                          "child(call)");
}

}  // namespace
