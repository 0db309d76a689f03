// Internal to the generic file handles (orva_file.cpp and its system part
// orva_file_<platform>.cpp).
#pragma once

#include "db/orva_db_texts.h"

inline constexpr const char* ORVA_FILE_SOURCE = ORVA_DB_SOURCE("orva_file");

// A handle nullptr where one is needed: a dump and CEA_BADARG.
void orva_file_bad_handle(int line, const char* function);

// The mode letter only the Windows build has: "d", JOBSCH_dbfile_open mode
// 12 (a creation that lets others delete the file while it is open),
// closed like "c". No caller uses it. '\0' (no letter) in the POSIX build.
#if defined(_WIN32)
inline constexpr char ORVA_FILE_LETTER_D = 'd';
#else
inline constexpr char ORVA_FILE_LETTER_D = '\0';
#endif
