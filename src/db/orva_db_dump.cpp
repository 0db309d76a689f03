/*
 * Formats a database error text into a fixed buffer and passes it to the detailed error log; the
 * variadic form only wraps the va_list one.
 */
#include "db/orva_db_dump.h"

#include <cerrno>
#include <cstdio>

#include "log/ORVA_detail_errlog.h"

void db_vdump(const char* source, int line, const char* function, const char* call, int err,
              const char* fmt, std::va_list ap) {
    // A longer text is cut to 2047 characters plus the terminator.
    char text[2048];
    std::vsnprintf(text, sizeof text, fmt, ap);
    detail_errlog(source, line, function, call, 0, err, text);
    errno = err;
}

void db_dump(const char* source, int line, const char* function, const char* call, int err,
             const char* fmt, ...) {
    std::va_list ap;
    va_start(ap, fmt);
    db_vdump(source, line, function, call, err, fmt, ap);
    va_end(ap);
}
