// The process-wide error code and exit status: what is saved, what is
// printed, and how the process ends.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "util/cmd_status.h"

namespace {

// Runs one print function with standard output captured and returns what it wrote; the capture
// ends before the return, so calls can follow one another.
std::string printed(void (*print)()) {
    ::testing::internal::CaptureStdout();
    print();
    return ::testing::internal::GetCapturedStdout();
}

TEST(CmdError, SavesTheErrnoOfTheMomentItIsSet) {
    // The code is process-wide, so these first two checks need a process in which nothing has set
    // an error yet.
    EXPECT_EQ(cmd_error_get(), CE_NOERROR);
    EXPECT_EQ(cmd_error_get_errno(), 0);
    errno = EACCES;
    cmd_error_set(CES_OPEN);
    errno = ENOENT;  // later changes do not reach the saved number
    EXPECT_EQ(cmd_error_get(), CES_OPEN);
    EXPECT_EQ(cmd_error_get_errno(), EACCES);
    // With errno at 0 the second set must also replace the saved EACCES, not just the code.
    errno = 0;
    cmd_error_set(CEA_FILEBRK);  // each set overwrites the pair
    EXPECT_EQ(cmd_error_get(), CEA_FILEBRK);
    EXPECT_EQ(cmd_error_get_errno(), 0);
    errno = EIO;
    cmd_error_set(CES_READ);
    cmd_error_init();
    EXPECT_EQ(cmd_error_get(), CE_NOERROR);
    EXPECT_EQ(cmd_error_get_errno(), 0);
}

// The codes form two runs, and the tables follow their order: 2 to 17 index sys_names from 0, 19
// to 25 index logic_names from 0. So 17 is sys_names[15], "CES_FTRUNCATE". Only the first run
// prints the saved errno's text.
TEST(CmdError, PrintNamesEveryCode) {
    const std::string sys_names[] = {"CES_OPENDIR",  "CES_READDIR", "CES_OPEN",  "CES_READ",
                                     "CES_WRITE",    "CES_LSEEK",   "CES_LOCKF", "CES_ACCESS",
                                     "CES_MALLOC",   "CES_REALLOC", "CES_TIME",  "CES_GETENV",
                                     "CES_GETPWUID", "CES_FOPEN",   "CES_FSTAT", "CES_FTRUNCATE"};
    const std::string logic_names[] = {"CEA_BADARG", "CEA_BADUSER", "CEA_BADDATA", "CEA_NOTFOUND",
                                       "CEA_DIRBRK", "CEA_FILEBRK", "CEA_DATABRK"};
    cmd_error_set(CE_NOERROR);
    EXPECT_EQ(printed(cmd_error_print), "cmd_error:CE_NOERROR\n");
    for (int code = 2; code <= 17; ++code) {
        errno = ENOSPC;
        cmd_error_set(code);
        // Clearing errno proves that the printed text comes from the saved number.
        errno = 0;
        EXPECT_EQ(printed(cmd_error_print),
                  "cmd_error:" + sys_names[code - 2] + "(" + std::strerror(ENOSPC) + ")\n");
    }
    for (int code = 19; code <= 25; ++code) {
        cmd_error_set(code);
        EXPECT_EQ(printed(cmd_error_print), "cmd_error:" + logic_names[code - 19] + "\n");
    }
    // The values just outside the two runs, and a negative one, are printed as plain numbers.
    for (int code : {1, 18, 26, -1}) {
        cmd_error_set(code);
        EXPECT_EQ(printed(cmd_error_print), "cmd_error:unknown " + std::to_string(code) + "\n");
    }
}

TEST(CmdExit, PrintAndStatus) {
    EXPECT_EQ(cmd_exit_get(), NORMAL_EXIT);
    EXPECT_EQ(printed(cmd_exit_print), "cmd_exit:NORMAL_EXIT\n");
    cmd_exit_set(MALLOC_EXIT);
    EXPECT_EQ(cmd_exit_get(), MALLOC_EXIT);
    EXPECT_EQ(printed(cmd_exit_print), "cmd_exit:MALLOC_EXIT\n");
    // An unlisted status is stored as it is and named only when printed.
    cmd_exit_set(7);
    EXPECT_EQ(printed(cmd_exit_print), "cmd_exit:unknown 7\n");
    cmd_exit_init();
    EXPECT_EQ(cmd_exit_get(), NORMAL_EXIT);
}

// EXPECT_EXIT runs each call in a child process, so the test itself survives. Any nonzero result,
// 5 or -3, ends with status 1. The first three checks need the stored status not to be
// MALLOC_EXIT.
TEST(CmdExit, EndsTheProcess) {
    EXPECT_EXIT(cmd_exit(5), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(cmd_exit(-3), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(cmd_exit(0), ::testing::ExitedWithCode(0), "");
    // After memory ran out the end must be abnormal, whatever the result.
    cmd_exit_set(MALLOC_EXIT);
    // The status set in the test reaches the child, where it overrides the argument: 0 and 5 both
    // end in SIGABRT.
    EXPECT_EXIT(cmd_exit(0), ::testing::KilledBySignal(SIGABRT), "");
    EXPECT_EXIT(cmd_exit(5), ::testing::KilledBySignal(SIGABRT), "");
}

}  // namespace
