/*
 * Forwards error dumps through one replaceable function pointer, saving errno around the call so
 * that the hook's own work cannot disturb the caller's error handling.
 */
#include "util/orva_dump.h"

#include <cerrno>

namespace {
orva_dump_fn installed = nullptr;
}  // namespace

void orva_dump_install(orva_dump_fn fn) { installed = fn; }

void orva_dump(const char* source, int line, const char* function, const char* call, int msgno,
               int err, const char* text) {
    if (installed == nullptr) return;
    const int saved = errno;
    installed(source, line, function, call, msgno, err, text);
    errno = saved;
}
