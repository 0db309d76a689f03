// Audit records through the product's audit library, loaded at run time.
//
// Error contract: none of these functions fails its caller; each failure is
// reported on its own channels (error dump, message 10210/10211, a trace
// line under the program name "audit") and told by the result, which the
// command ignores. An audit library that cannot be loaded or bound costs one
// warning; every later record of the process is skipped.
#pragma once
#include <cstdint>

// Flag bits of the three operations.
constexpr int AUDIT_FLAG_LANG = 1;         // switch LANG to the installation's locale for the text
constexpr int AUDIT_FLAG_CLOSE = 4;        // close the log and unload the library after each record
constexpr int AUDIT_FLAG_SYSLOG_ONLY = 8;  // load/open failures go to the system log only

// Audit event numbers: 1000 ("Executed the command.(COMMAND=%s)") to 1029.
constexpr int AUDIT_ID_MIN = 1000;
constexpr int AUDIT_ID_MAX = 1029;

// The audit library is a C library; its three entry points are bound by
// name. The handle is 4 bytes, filled by the open and passed by address to
// the write and the close. The trailing argument of each call is reserved
// and passed as 0.
//   Zq_OpenAuditLog(4, 0, &handle, 0): 0 open; 4 and 7 mean errno tells why.
//   Zq_WriteAuditLog(&handle, from, exec, user, kind, target, text, result,
//                    "ZQORVA", additional, 0): 0 written; 5 failed (errno
//                    tells why); 255 failed and the handle is unusable.
//   Zq_CloseAuditLog(&handle, 0): 0 closed; 6 and 7 mean errno tells why.
extern "C" {
typedef int (*Zq_OpenAuditLog_fn)(int kind, int options, std::uint32_t* handle, void* reserved);
typedef int (*Zq_WriteAuditLog_fn)(std::uint32_t* handle, const char* from, const char* exec,
                                   const char* user, const char* kind, const char* target,
                                   const char* text, const char* result, const char* component,
                                   const char* additional, void* reserved);
typedef int (*Zq_CloseAuditLog_fn)(std::uint32_t* handle, void* reserved);
}

// Loads and binds the library if needed and opens the audit log.
// 0 open (or already open); -1 library not loadable or incomplete (final for
// the process); -2 the library's open failed (the next record tries again).
int ORVA_OpenAudit(int flags);

// Closes the audit log if open and unloads the library if loaded.
// 0, or -20 when the library's close failed.
int ORVA_CloseAudit(int flags);

// Writes one record; every text may be null (see the defaults below).
// 0 written (with AUDIT_FLAG_CLOSE: the result of the close); -11 id outside
// 1000 to 1029; -1/-2 the log could not be opened; 1 skipped because the
// library is unavailable; -10 the library's write failed.
// Defaults: from and exec this host's name, user the process user's name,
// kind/target/details/result empty; the additional field is "PID=<pid>;"
// followed by the caller's text.
int ORVA_WriteAudit(int id, int flags, const char* from, const char* exec, const char* user,
                    const char* kind, const char* target, const char* details, const char* result,
                    const char* additional);

// With AUDIT_FLAG_LANG: on = 1 points LANG at the installation's locale
// (from the product registry's code set), on = 0 puts the previous value
// back. Without the flag nothing happens. Always 0.
int set_lang_env(int flags, int on);

// Look up, once per process, the real user's name and this host's name for
// the record defaults; a failure is dumped and leaves the name empty.
void get_process_user();
void get_hostname();
