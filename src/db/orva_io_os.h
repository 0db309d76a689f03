// Internal to the access layer (orva_io.cpp and its system part
// orva_io_<platform>.cpp): the error dump and the checks both use.
#pragma once

#include "db/orva_db_texts.h"

namespace orva_io_detail {

inline constexpr const char* SOURCE = ORVA_DB_SOURCE("orva_io");

// Records err as the error of the layer's last failed call.
void io_note_errno(int err);
// Formats the text and writes one error dump (source "orva_io"); records err
// as the layer's last error and leaves errno as err.
[[gnu::format(printf, 5, 6)]] void dump(int line, const char* function, const char* call, int err,
                                        const char* fmt, ...);
// A path nullptr or longer than JOBSCH_PATH_MAX.
bool path_too_long(const char* path);

}  // namespace orva_io_detail
