// Process-wide command status: the last error code with the system error
// number saved when it was set, and the exit status that tells whether the
// process must end abnormally (memory exhaustion).
//
// Library functions of the database and utility layers leave the reason of a
// failure here; callers read it right after the failing call, because every
// cmd_error_set overwrites the previous code. Single-threaded by design.
#pragma once

enum cmd_error_code : int {
    CE_NOERROR = 0,
    CES_OPENDIR = 2,
    CES_READDIR = 3,
    CES_OPEN = 4,
    CES_READ = 5,
    CES_WRITE = 6,
    CES_LSEEK = 7,
    CES_LOCKF = 8,
    CES_ACCESS = 9,
    CES_MALLOC = 10,
    CES_REALLOC = 11,
    CES_TIME = 12,
    CES_GETENV = 13,
    CES_GETPWUID = 14,
    CES_FOPEN = 15,
    CES_FSTAT = 16,
    CES_FTRUNCATE = 17,
    CEA_BADARG = 19,
    CEA_BADUSER = 20,
    CEA_BADDATA = 21,
    CEA_NOTFOUND = 22,
    CEA_DIRBRK = 23,
    CEA_FILEBRK = 24,
    CEA_DATABRK = 25,
};

enum cmd_exit_status : int {
    NORMAL_EXIT = 0,
    MALLOC_EXIT = 1,
};

void cmd_error_init();
void cmd_error_set(int code);
int cmd_error_get();
int cmd_error_get_errno();
void cmd_error_print();

void cmd_exit_init();
void cmd_exit_set(int status);
int cmd_exit_get();
[[noreturn]] void cmd_exit(int result);
void cmd_exit_print();
