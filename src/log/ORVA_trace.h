// Trace log: one line per call in <trace dir>/<program>.log, held below a
// size limit by truncation after copying the full file to numbered backups
// <program>_01.log ... Tracing never fails its caller: a failed write is
// dropped (with a diagnostic on standard output when [TRACE] DEBUG=1), and
// after a failed open tracing stays off until the next ORVA_trace_setpath.
//
// Several processes append to the same trace files. Each line is written
// under an exclusive lockf lock of the whole current file, taken after the
// open and held across the size check, the backup, the truncation and the
// write, so lines of different processes never interleave and one full file
// is backed up once. The backups are touched only under that lock. (The
// Windows build locks the whole range with LockFileEx, writes no line
// without the lock, and retries its opens and cuts.)
#pragma once

// Longest trace line, closing quote and newline included.
constexpr int ORVA_TRACE_LINE_MAX = 1024;
// Built-in size limit, and the unit of [TRACE] SIZE.
constexpr long ORVA_TRACE_SIZE_UNIT = 524288;

// First call: takes the process id and starts tracing in the common
// directory with built-in settings. Later calls do nothing.
void ORVA_trace_init();
// Moves the trace to subsystem sys (0 to 9) and its [TRACE] settings, or to
// the common directory with built-in settings for -1 or a subsystem without
// a log directory. Does nothing before ORVA_trace_init.
void ORVA_trace_setpath(int sys);
// Appends one line of text to the trace file of program; extra (may be
// nullptr) is an optional word written before the function name.
void ORVA_trace_write(const char* program, const char* function, int level, const char* text,
                      const char* extra);
