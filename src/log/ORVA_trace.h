// Trace log: one line per call in <trace dir>/<program>.log, rotated by size
// into numbered backups. Tracing never fails its caller.
#pragma once

void ORVA_trace_init();
void ORVA_trace_setpath(int sys);
void ORVA_trace_write(const char* program, const char* function, int level, const char* text,
                      const char* extra);
