// The report of one earlier run of the command, read back from the
// subsystem's trace (its numbered backups first, oldest first) and error
// dump: one entry per project the run touched, with what became of it.
//
// The trace is shared by every run, so a run is the lines of one process id
// from its "START:" line on; the run asked for is the latest one, or the
// latest one of the given process id.
#pragma once
#include <string>
#include <vector>

#include "companion/check_facts.h"

// One trace line, split into its fields.
struct trace_line {
    long pid = 0;
    std::string time;
    std::string function;
    std::string text;
};

// false for a line that is not a trace line.
bool parse_trace_line(const std::string& line, trace_line* out);

// The run of process pid (0: the latest run) in the lines; dump_texts are the
// "[Error information]" texts of the dump blocks, each with its process id.
last_run_report analyse_run(const std::vector<trace_line>& lines, long pid,
                            const std::vector<std::pair<long, std::string>>& dump_texts);

// Reads the trace files and the dump of the log directory and analyses.
last_run_report read_last_run(const std::string& trace_path, const std::string& dump_path,
                              long pid);
