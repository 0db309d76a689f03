// Stand-in of the product's audit library "zqaudito.dll". Every call appends
// one tab-separated line of key=value fields to the file named by
// ORVA_STANDIN_AUDIT_LOG, so that tests can read back each record whole:
//
//   open   kind=4  options=0  ret=<r>
//   write  handle=<h>  from=..  exec=..  user=..  kind=..  target=..
//          text=..  result=..  component=..  additional=..  ret=<r>
//   close  handle=<h>  ret=<r>
//
// A null text is written as "(null)", so a null stays distinguishable from
// an empty field.
//
// Failures on demand, each "CODE" or "CODE:ERROR" (the system's last error
// is set to ERROR before the failing return):
//   ORVA_STANDIN_AUDIT_OPEN_FAIL, ORVA_STANDIN_AUDIT_WRITE_FAIL,
//   ORVA_STANDIN_AUDIT_CLOSE_FAIL
// Built twice: complete, and without Zq_CloseAuditLog
// (ORVA_STANDIN_AUDIT_NO_CLOSE).
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "log/ORVA_audit_log.h"

namespace {

constexpr std::uint32_t kHandle = 0x5A510001u;

void record(const char* line) {
    const char* path = std::getenv("ORVA_STANDIN_AUDIT_LOG");
    if (path == nullptr || *path == '\0') return;
    const int fd =
        ::_open(path, _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return;
    ::_write(fd, line, static_cast<unsigned>(std::strlen(line)));
    ::_close(fd);
}

// 0 unless the variable asks for a failure; then its code, and the error to
// set in *err (0 for none).
int injected(const char* var, DWORD* err) {
    *err = 0;
    const char* v = std::getenv(var);
    if (v == nullptr || *v == '\0') return 0;
    int code = 0;
    unsigned long e = 0;
    const int n = std::sscanf(v, "%d:%lu", &code, &e);
    if (n < 1) return 0;
    if (n == 2) *err = static_cast<DWORD>(e);
    return code;
}

const char* text(const char* s) { return s != nullptr ? s : "(null)"; }

}  // namespace

extern "C" int Zq_OpenAuditLog(int kind, int options, std::uint32_t* handle, void*) {
    DWORD err;
    const int r = injected("ORVA_STANDIN_AUDIT_OPEN_FAIL", &err);
    if (r == 0 && handle != nullptr) *handle = kHandle;
    char line[128];
    std::snprintf(line, sizeof(line), "open\tkind=%d\toptions=%d\tret=%d\n", kind, options, r);
    record(line);
    if (err != 0) ::SetLastError(err);
    return r;
}

extern "C" int Zq_WriteAuditLog(std::uint32_t* handle, const char* from, const char* exec,
                                const char* user, const char* kind, const char* target,
                                const char* event_text, const char* result, const char* component,
                                const char* additional, void*) {
    DWORD err;
    const int r = injected("ORVA_STANDIN_AUDIT_WRITE_FAIL", &err);
    static char line[32768];
    std::snprintf(line, sizeof(line),
                  "write\thandle=%08x\tfrom=%s\texec=%s\tuser=%s\tkind=%s\ttarget=%s\ttext=%s\t"
                  "result=%s\tcomponent=%s\tadditional=%s\tret=%d\n",
                  handle != nullptr ? *handle : 0u, text(from), text(exec), text(user), text(kind),
                  text(target), text(event_text), text(result), text(component), text(additional),
                  r);
    record(line);
    if (err != 0) ::SetLastError(err);
    return r;
}

#ifndef ORVA_STANDIN_AUDIT_NO_CLOSE
extern "C" int Zq_CloseAuditLog(std::uint32_t* handle, void*) {
    DWORD err;
    const int r = injected("ORVA_STANDIN_AUDIT_CLOSE_FAIL", &err);
    char line[128];
    std::snprintf(line, sizeof(line), "close\thandle=%08x\tret=%d\n",
                  handle != nullptr ? *handle : 0u, r);
    record(line);
    if (err != 0) ::SetLastError(err);
    return r;
}
static_assert(std::is_same_v<decltype(&Zq_CloseAuditLog), Zq_CloseAuditLog_fn>);
#endif

// The command binds these signatures; a drift breaks the build here.
static_assert(std::is_same_v<decltype(&Zq_OpenAuditLog), Zq_OpenAuditLog_fn>);
static_assert(std::is_same_v<decltype(&Zq_WriteAuditLog), Zq_WriteAuditLog_fn>);
