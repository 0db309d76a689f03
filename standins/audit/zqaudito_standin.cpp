// Stand-in of the product's audit library. Every call appends one
// tab-separated line of key=value fields to the file named by
// ORVA_STANDIN_AUDIT_LOG, so that tests can read back each record whole:
//
//   open   kind=4  options=0  result=<r>
//   write  handle=<h>  from=..  exec=..  user=..  kind=..  target=..
//          text=..  result=..  component=..  additional=..  lang=<LANG>  ret=<r>
//   close  handle=<h>  ret=<r>
//
// A null text is written as "(null)", so a null stays distinguishable from
// an empty field; "lang" is LANG at the time of the write ("(unset)" when
// there is none).
//
// Failures on demand, each "CODE" or "CODE:ERRNO" (errno is set before the
// failing return):
//   ORVA_STANDIN_AUDIT_OPEN_FAIL, ORVA_STANDIN_AUDIT_WRITE_FAIL,
//   ORVA_STANDIN_AUDIT_CLOSE_FAIL
// Built twice: complete, and without Zq_CloseAuditLog
// (ORVA_STANDIN_AUDIT_NO_CLOSE).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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
    int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    ssize_t ignored = ::write(fd, line, std::strlen(line));
    (void)ignored;
    ::close(fd);
}

// 0 unless the variable asks for a failure; then its code, with errno set.
int injected(const char* var) {
    const char* v = std::getenv(var);
    if (v == nullptr || *v == '\0') return 0;
    int code = 0, err = 0;
    int n = std::sscanf(v, "%d:%d", &code, &err);
    if (n < 1) return 0;
    if (n == 2) errno = err;
    return code;
}

const char* text(const char* s) { return s != nullptr ? s : "(null)"; }

}  // namespace

extern "C" int Zq_OpenAuditLog(int kind, int options, std::uint32_t* handle, void*) {
    int saved_errno;
    int r = injected("ORVA_STANDIN_AUDIT_OPEN_FAIL");
    saved_errno = errno;
    if (r == 0 && handle != nullptr) *handle = kHandle;
    char line[128];
    std::snprintf(line, sizeof(line), "open\tkind=%d\toptions=%d\tret=%d\n", kind, options, r);
    record(line);
    errno = saved_errno;
    return r;
}

extern "C" int Zq_WriteAuditLog(std::uint32_t* handle, const char* from, const char* exec,
                                const char* user, const char* kind, const char* target,
                                const char* event_text, const char* result, const char* component,
                                const char* additional, void*) {
    int r = injected("ORVA_STANDIN_AUDIT_WRITE_FAIL");
    int saved_errno = errno;
    const char* lang = std::getenv("LANG");
    static char line[32768];
    std::snprintf(line, sizeof(line),
                  "write\thandle=%08x\tfrom=%s\texec=%s\tuser=%s\tkind=%s\ttarget=%s\ttext=%s\t"
                  "result=%s\tcomponent=%s\tadditional=%s\tlang=%s\tret=%d\n",
                  handle != nullptr ? *handle : 0u, text(from), text(exec), text(user), text(kind),
                  text(target), text(event_text), text(result), text(component), text(additional),
                  lang != nullptr ? lang : "(unset)", r);
    record(line);
    errno = saved_errno;
    return r;
}

#ifndef ORVA_STANDIN_AUDIT_NO_CLOSE
extern "C" int Zq_CloseAuditLog(std::uint32_t* handle, void*) {
    int r = injected("ORVA_STANDIN_AUDIT_CLOSE_FAIL");
    int saved_errno = errno;
    char line[128];
    std::snprintf(line, sizeof(line), "close\thandle=%08x\tret=%d\n",
                  handle != nullptr ? *handle : 0u, r);
    record(line);
    errno = saved_errno;
    return r;
}
static_assert(std::is_same_v<decltype(&Zq_CloseAuditLog), Zq_CloseAuditLog_fn>);
#endif

// The command binds these signatures; a drift breaks the build here.
static_assert(std::is_same_v<decltype(&Zq_OpenAuditLog), Zq_OpenAuditLog_fn>);
static_assert(std::is_same_v<decltype(&Zq_WriteAuditLog), Zq_WriteAuditLog_fn>);
