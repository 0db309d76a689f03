// The error dump of the database layers: formats one text and writes it
// through the detailed error log under the unit's source name.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "db/orva_db_texts.h"
#include "platform/orva_handle.h"

// Writes one dump; errno is left as `err`, so that the cmd_error_set which
// follows a failed call saves the error of that call.
[[gnu::format(printf, 6, 7)]] void db_dump(const char* source, int line, const char* function,
                                           const char* call, int err, const char* fmt, ...);
[[gnu::format(printf, 6, 0)]] void db_vdump(const char* source, int line, const char* function,
                                            const char* call, int err, const char* fmt,
                                            std::va_list ap);
