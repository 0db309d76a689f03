// The system part of the trace (ORVA_trace_posix.cpp, ORVA_trace_windows.cpp):
// appending one line to a program's trace file under the file's lock, the
// rotation of a full file into its numbered backups, and reading the [TRACE]
// keys of the settings file.
#pragma once
#include <cstddef>

// Files of one program at most: the current file and nine backups.
inline constexpr int trace_max_files = 10;

// One program's trace file in the trace directory.
struct trace_target {
    const char* dir;      // the trace directory, without a trailing separator
    const char* program;  // the program's name: dir/program.log, dir/program_NN.log
    const char* path;     // dir/program.log
    int files;            // current file plus files - 1 backups, 1 to 10
};

// Diagnostic of a failed step: a printf format taking the subsystem and the
// error number.
using trace_diag_fn = void (*)(const char* fmt, int err);

// Appends line (len bytes) to target.path (created with mode 0644), first
// rotating the file when the line would take it past size_limit. false only
// when the file cannot be opened (the caller switches tracing off); every
// other failed step is reported to diag and the line is still tried.
bool trace_os_append(const trace_target& target, const char* line, std::size_t len,
                     unsigned long size_limit, trace_diag_fn diag);

// True when path is a directory.
bool trace_os_is_directory(const char* path);

// The [TRACE] keys of a settings file, as numbers; a key that is missing has
// its has_ flag false. The range rules are the caller's.
struct trace_keys {
    bool has_debug = false, has_size = false, has_files = false, has_max_level = false;
    long debug = 0, size = 0, files = 0, max_level = 0;
};

// Reads the [TRACE] keys of the settings file at path into keys; false when
// the file cannot be read, so that the built-in settings apply unchanged.
bool trace_os_read_settings(const char* path, trace_keys* keys);

// Once per process, from ORVA_trace_init: what the system part needs before
// the first line (the Windows build loads the log files' retry parameters).
void trace_os_init();
