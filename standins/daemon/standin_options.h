// The switches of the daemon stand-in, shared by its POSIX and Windows
// programs.
#pragma once
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace standin {

inline constexpr const char* kProgram = "orva-daemon-standin";

struct hold_lock {
    std::string project;
    long ms = 0;
};

struct options {
    int sys = 0;
    bool starting1 = false;  // init_done1 = 0
    bool starting2 = false;  // init_done2 = 0
    bool lang_code_set = false;
    int lang_code = 0;
    bool carry_group = false;
    bool carry_net = false;
    bool carry_canceled = false;
    int time_offset = 0;
    long delay_ms = 0;
    bool ignore = false;
    std::set<std::string> keep;
    std::vector<hold_lock> holds;
    long die_after = -1;
    bool rescan = false;
    std::string ready_file;
    std::string log_file;
    bool cleanup = false;
    // The Windows program's switches (its pipes and its table).
    long answer_short = -1;      // answer with this many bytes instead of 1028
    bool not_listening = false;  // create no pipe
    bool term_flag = false;      // term_flag = 1
    long prj_max = 256;          // entries of prj_table
};

// Parses argv into o. Returns 0 to go on, -1 after --help (usage written to
// standard output), otherwise the exit status of a bad command line (the
// reason and the usage on standard error). The Windows switches
// (--answer-short, --not-listening, --term-flag, --prj-max) are known only
// when windows_switches is set.
int parse_options(int argc, char** argv, options& o, void (*usage)(FILE*), bool windows_switches);

}  // namespace standin
