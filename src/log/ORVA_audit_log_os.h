// The system part of the audit unit (ORVA_audit_log_posix.cpp,
// ORVA_audit_log_windows.cpp): loading the audit library, the event text,
// the language switch, the user and host names. Each reports its own
// failures in the error dump log under the source name "ORVA_audit_log".
#pragma once
#include <cstddef>

#include "log/ORVA_audit_log.h"

// The loaded audit library with its three functions.
struct audit_library {
    void* handle = nullptr;
    Zq_OpenAuditLog_fn open = nullptr;
    Zq_WriteAuditLog_fn write = nullptr;
    Zq_CloseAuditLog_fn close = nullptr;
};

// Loads the library and binds the three functions. true: all bound. false:
// the failure is in the error dump log (function "ORVA_OpenAudit") and
// nothing stays loaded.
bool audit_os_load(audit_library* lib);
// Unloads a loaded library and clears lib.
void audit_os_unload(audit_library* lib);

// The system error number that the library's result codes refer to (errno;
// the Windows build: the last error).
int audit_os_error();

// The event text of `id` with `details` as its insert, into out. `def` is the
// built-in English text.
void audit_os_event_text(int id, const char* def, const char* details, char* out, std::size_t size);

// The process user's name and this host's name, into out; a failure is
// dumped and leaves out empty.
void audit_os_user(char* out, std::size_t size);
void audit_os_host(char* out, std::size_t size);

// Formats an event text with `insert` in place of its first "%s" and "%%" as
// "%"; any other conversion is copied as it stands (the text may come from
// a file, so it is never handed to printf as a format).
void audit_format_event(char* out, std::size_t size, const char* fmt, const char* insert);
