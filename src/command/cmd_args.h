// The parsed command line of orvaSchDelete.
#pragma once
#include "util/orva_names.h"

// Longest project name the command accepts (the build's), and its buffer
// with terminator.
constexpr int CMD_PROJECT_NAME_MAX = ORVA_PROJECT_NAME_MAX;
constexpr int CMD_DATE_LEN = 4;  // MMDD

struct cmd_args {
    const char* program;                     // last component of argv[0]
    int mod;                                 // -mod: 1 refuses projects with carry-over
    int sys;                                 // -sys: subsystem 0 to 9
    int ppid;                                // -ppid: nonzero suppresses the audit records
    char project[CMD_PROJECT_NAME_MAX + 1];  // name mode; empty in date mode
    char date[CMD_DATE_LEN + 1];             // date mode (MMDD); empty in name mode
};

// The usage text, also the insert of message 10300.
inline constexpr const char* CMD_USAGE_TEXT =
    "orvaSchDelete project_name [ -mod 0 to 1 ] [ -sys 0 to 9 ]";
// Program name of every trace line of the command.
inline constexpr const char* CMD_PROGRAM = "orvaSchDelete";
