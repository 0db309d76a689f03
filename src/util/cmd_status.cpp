/*
 * Keeps one error code, the errno saved beside it and one exit status in file-level variables,
 * which two groups of small functions set, read and print to standard output. The error pair and
 * the exit status are independent, so resetting one leaves the other as it was. The printers
 * change neither and flush at once, because an abort in cmd_exit need not write out buffered
 * output.
 */
#include "util/cmd_status.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
int cmd_error_error_code = CE_NOERROR;
int cmd_error_errno = 0;
int cmd_exit_error_code = NORMAL_EXIT;

// Names printed by cmd_error_print, indexed by code; codes 1 and 18 are not
// used and print as unknown.
constexpr const char* error_names[] = {
    "CE_NOERROR",
    "",
    "CES_OPENDIR",
    "CES_READDIR",
    "CES_OPEN",
    "CES_READ",
    "CES_WRITE",
    "CES_LSEEK",
    "CES_LOCKF",
    "CES_ACCESS",
    "CES_MALLOC",
    "CES_REALLOC",
    "CES_TIME",
    "CES_GETENV",
    "CES_GETPWUID",
    "CES_FOPEN",
    "CES_FSTAT",
    "CES_FTRUNCATE",
    "",
    "CEA_BADARG",
    "CEA_BADUSER",
    "CEA_BADDATA",
    "CEA_NOTFOUND",
    "CEA_DIRBRK",
    "CEA_FILEBRK",
    "CEA_DATABRK",
};
}  // namespace

void cmd_error_init() {
    cmd_error_error_code = CE_NOERROR;
    cmd_error_errno = 0;
}

void cmd_error_set(int code) {
    cmd_error_error_code = code;
    // Reads errno as it stands now, so a call that may change it must not come between the failure
    // and cmd_error_set.
    cmd_error_errno = errno;
}

int cmd_error_get() { return cmd_error_error_code; }
int cmd_error_get_errno() { return cmd_error_errno; }

void cmd_error_print() {
    const int code = cmd_error_error_code;
    if (code == CE_NOERROR) {
        std::printf("cmd_error:CE_NOERROR\n");
    } else if (code >= CES_OPENDIR && code <= CES_FTRUNCATE) {
        std::printf("cmd_error:%s(%s)\n", error_names[code], std::strerror(cmd_error_errno));
    } else if (code >= CEA_BADARG && code <= CEA_DATABRK) {
        // CEA codes print without the errno text, though cmd_error_set saved a value for them too.
        std::printf("cmd_error:%s\n", error_names[code]);
    } else {
        // The range tests above keep negative codes and codes over 25 from indexing the table.
        std::printf("cmd_error:unknown %d\n", code);
    }
    std::fflush(stdout);
}

void cmd_exit_init() { cmd_exit_error_code = NORMAL_EXIT; }
void cmd_exit_set(int status) { cmd_exit_error_code = status; }
int cmd_exit_get() { return cmd_exit_error_code; }

// cmd_exit is the system part (cmd_status_<os>.cpp).

void cmd_exit_print() {
    switch (cmd_exit_error_code) {
        case NORMAL_EXIT: std::printf("cmd_exit:NORMAL_EXIT\n"); break;
        case MALLOC_EXIT: std::printf("cmd_exit:MALLOC_EXIT\n"); break;
        default: std::printf("cmd_exit:unknown %d\n", cmd_exit_error_code); break;
    }
    std::fflush(stdout);
}
