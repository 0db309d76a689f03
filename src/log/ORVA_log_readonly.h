// Read-only switch of the log layer: once set, the trace, the error dump,
// the numbered messages and the audit records write nothing for the rest of
// the process.
//
// A program that must leave the installation exactly as it found it (the
// read-only companion of the deletion command) sets it before its first call
// into any library layer, because those layers log their own failures: a
// record reader meeting a broken file dumps, the table attach dumps when the
// daemon is gone. The last dump that was held back is kept in memory so that
// such a program can still tell the reason (the loader's text of a library
// that does not load, say).
#pragma once

// Irreversible for the process.
void ORVA_log_set_readonly();
bool ORVA_log_readonly();

// "function(call): text (system error text)" of the last dump that was held
// back, on one line, or "" (none
// since the start or since ORVA_log_forget_held_dump).
const char* ORVA_log_held_dump();
void ORVA_log_forget_held_dump();
// Called by the dump writer instead of writing while the switch is set.
void ORVA_log_hold_dump(const char* function, const char* call, int err, const char* text);
