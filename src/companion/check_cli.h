// The command line of orvaSchDelCheck: the command's own selection (a
// project name or -d MMDD, with -mod, -sys and -ppid as the command takes
// them, checked by the command's own checkers) and the companion's options.
#pragma once
#include <string>
#include <vector>

#include "command/cmd_args.h"

// Exit statuses.
constexpr int CHECK_DELETABLE = 0;      // every selected project is deletable now
constexpr int CHECK_NOT_DELETABLE = 1;  // one is not (or --last-run: one was not deleted)
constexpr int CHECK_USAGE = 2;
constexpr int CHECK_NOT_READY = 3;        // the command would stop at its start-up checks
constexpr int CHECK_NO_INSTALLATION = 4;  // no database directory / no such run in the trace

struct check_cli {
    cmd_args args{};
    bool json = false;
    bool help = false;
    bool version = false;
    bool last_run = false;
    long run_pid = 0;  // --last-run PID; 0 the latest run
};

// Fills *out; false with a message in *error on a usage error.
bool parse_check_cli(const std::vector<std::string>& argv, check_cli* out, std::string* error);

inline constexpr const char* CHECK_USAGE_TEXT =
    "usage: orvaSchDelCheck project_name [ -mod 0 to 1 ] [ -sys 0 to 9 ] [ --json ]\n"
    "       orvaSchDelCheck -d MMDD [ -mod 0 to 1 ] [ -sys 0 to 9 ] [ --json ]\n"
    "       orvaSchDelCheck --last-run [ PID ] [ -sys 0 to 9 ] [ --json ]\n"
    "       orvaSchDelCheck --help | --version\n";
