// The numbered messages of the Windows build on the consoles: the table of
// defined numbers and its index rule, the texts of the message resource
// library, the insert. (The event log is read by errlog_eventlog.sh.)
#include <gtest/gtest.h>

#include <string>

#include "log/ORVA_errlog.h"
#include "log_test_files.h"
#include "wine_test_support.h"

namespace {

// A build folder of the host as the prefix sees it (drive Z: is the root).
std::string host_dir(const char* unix_path) {
    std::string win = "Z:";
    for (const char* p = unix_path; *p != '\0'; ++p) win += *p == '/' ? '\\' : *p;
    return win;
}

// Where the system's library search finds r8tssmyerrlist.dll: the stand-in,
// the tests' marked library, or none (nullptr). The search for a library
// loaded as a data file takes the current directory (wine's leaves out the
// one of SetDllDirectory); C:\ and the folders of this program and of the
// system hold no such library.
void library_from(const char* unix_dir) {
    ASSERT_TRUE(SetCurrentDirectoryA(unix_dir ? host_dir(unix_dir).c_str() : "C:\\"));
}

std::string console(int msgno, const char* insert, int dest = ERRLOG_STDERR) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    errLog(msgno, insert, dest);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    return out + err;
}

struct IndexCase {
    int msgno;
    const char* line;  // "" for a number that is not defined
};

// Each defined number's text sits at the index the rule gives it: a wrong
// offset in any block prints a neighbour's text (or nothing). The cases are
// the ends of every block, the numbers only this build defines and the
// holes next to them.
TEST(ErrLogTable, IndexRuleOfEveryBlock) {
    library_from(nullptr);
    const IndexCase cases[] = {
        {10000, ""},
        {10001, "ZqOrva: INFO: 10001: Creating schedule information. x\n"},
        {10008, "ZqOrva: INFO: 10008: Operation Change has been canceled successfully.\n"},
        {10009, ""},
        {10010, "ZqOrva: INFO: 10010: A job net on the previous day is not completed.\n"},
        {10016, "ZqOrva: INFO: 10016: IP address has been assigned successfully.\n"},
        {10017, ""},
        {10099, ""},
        {10100, "ZqOrva: ERROR: 10100: Schedule information already exists. Cannot create it. x\n"},
        {10114,
         "ZqOrva: ERROR: 10114: Same IP address is defined more than once in the definition on "
         "Schedule Server. x\n"},
        {10115, ""},
        {10118, ""},
        {10119, "ZqOrva: ERROR: 10119: Environment is not configured correctly. x\n"},
        {10122, ""},
        {10123, "ZqOrva: ERROR: 10123: Cannot create schedule information for the past date. x\n"},
        {10128, "ZqOrva: ERROR: 10128: Schedule information does not exist. x\n"},
        {10129, ""},
        {10130, "ZqOrva: ERROR: 10130: Failed to apply the schedule information. x\n"},
        {10150,
         "ZqOrva: ERROR: 10150: Cannot distribute schedules to an earlier version of the "
         "schedule server. x\n"},
        {10151,
         "ZqOrva: ERROR: 10151: One or more functions in the definitions are not supported. x\n"},
        {10152, "ZqOrva: ERROR: 10152: Cannot schedule for a date in the previous year. x\n"},
        {10153, ""},
        {10200, ""},
        {10201, "ZqOrva: WARNING: 10201: There is no information to create a schedule.\n"},
        {10210, "ZqOrva: WARNING: 10210: Failed to load the audit log library.\n"},
        {10213, "ZqOrva: WARNING: 10213: Failed to set up policy information.\n"},
        {10214,
         "ZqOrva: WARNING: 10214: Cannot create schedule information for the past date. x\n"},
        {10215, ""},
        {10299, ""},
        {10300, "ZqOrva: ERROR: 10300: x: Invalid option is specified.\n"},
        {10301, ""},
        {10302, "ZqOrva: ERROR: 10302: Not a privileged user.\n"},
        {10303, ""},
        {10304, ""},
        {10314, ""},
        {10316, "ZqOrva: ERROR: 10316: Failed to read the job net information. x\n"},
        {10322, ""},
        {10327, "ZqOrva: ERROR: 10327: Starting Dedadavaziru daemon.\n"},
        {10328, "ZqOrva: ERROR: 10328: Halvantix VoZaduro stopped and cannot be controlled.\n"},
        {10329, "ZqOrva: ERROR: 10329: Failed to occur a message event.\n"},
        {10376, "ZqOrva: ERROR: 10376: The option is not supported on the specified host. x\n"},
        {10377, ""},
        {9999, ""},
    };
    for (const IndexCase& c : cases) EXPECT_EQ(console(c.msgno, "x"), c.line) << c.msgno;
}

// The stand-in library is built from the catalog's texts: every defined
// number reads the same from it as from the built-in table, and the numbers
// that are not defined stay silent with it too.
TEST(ErrLogResource, StandInHoldsTheBuiltInTextOfEveryNumber) {
    int defined = 0;
    for (int msgno = 10000; msgno < 10400; ++msgno) {
        library_from(nullptr);
        const std::string builtin = console(msgno, "ins");
        library_from(ORVA_MSGRES_PLAIN_DIR);
        EXPECT_EQ(console(msgno, "ins"), builtin) << msgno;
        if (!builtin.empty()) ++defined;
    }
    EXPECT_EQ(defined, 148);
}

// With the library found, the console text is its message of that number,
// formatted with the insert; without it, the built-in text.
TEST(ErrLogResource, ConsoleTextComesFromTheLibraryByMessageNumber) {
    library_from(ORVA_MSGRES_MARKED_DIR);
    EXPECT_EQ(console(10316, "abc"), "ZqOrva: ERROR: 10316: resource 10316: abc\n");
    EXPECT_EQ(console(10011, nullptr, ERRLOG_STDOUT), "ZqOrva: INFO: 10011: resource 10011: \n");
    EXPECT_EQ(console(10214, "d", ERRLOG_STDOUT | ERRLOG_STDERR),
              "ZqOrva: WARNING: 10214: resource 10214: d\n"
              "ZqOrva: WARNING: 10214: resource 10214: d\n");
    // An undefined number is dropped before any text is looked up.
    EXPECT_EQ(console(10009, "x"), "");
    // Printf conversions in an insert are text, not directives.
    EXPECT_EQ(console(10316, "%s%n%1"), "ZqOrva: ERROR: 10316: resource 10316: %s%n%1\n");

    library_from(nullptr);
    EXPECT_EQ(console(10316, "abc"),
              "ZqOrva: ERROR: 10316: Failed to read the job net information. abc\n");
}

// An installation without a code set takes every text from the built-in
// table, library or not.
TEST(ErrLogResource, NoCodeValueMeansBuiltInTexts) {
    ASSERT_EQ(RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brenfold\\Corvex\\CurrentVersion",
                                 "CODE"),
              ERROR_SUCCESS);
    library_from(ORVA_MSGRES_MARKED_DIR);
    EXPECT_EQ(console(10316, "abc"),
              "ZqOrva: ERROR: 10316: Failed to read the job net information. abc\n");
}

// The insert is cut at 1024 characters, with the library and without.
TEST(ErrLogResource, InsertIsCutAt1024Characters) {
    const std::string insert(1500, 'y');
    const std::string kept(1024, 'y');
    library_from(ORVA_MSGRES_MARKED_DIR);
    EXPECT_EQ(console(10316, insert.c_str()),
              "ZqOrva: ERROR: 10316: resource 10316: " + kept + "\n");
    library_from(nullptr);
    EXPECT_EQ(console(10316, insert.c_str()),
              "ZqOrva: ERROR: 10316: Failed to read the job net information. " + kept + "\n");
}

TEST(ErrLogResource, SubsystemNamesTheIdentifier) {
    library_from(ORVA_MSGRES_MARKED_DIR);
    ORVA_syslog_setsys(3);
    EXPECT_EQ(console(10318, nullptr), "ZqOrva3: ERROR: 10318: resource 10318: \n");
    ORVA_syslog_setsys(10);  // out of range: unchanged
    EXPECT_EQ(console(10318, nullptr), "ZqOrva3: ERROR: 10318: resource 10318: \n");
    ORVA_syslog_setsys(0);
    EXPECT_EQ(console(10318, nullptr), "ZqOrva: ERROR: 10318: resource 10318: \n");
}

}  // namespace
