// Internal to the generic file handles (orva_file.cpp and its system part
// orva_file_<platform>.cpp).
#pragma once

#include "db/orva_db_texts.h"

inline constexpr const char* ORVA_FILE_SOURCE = ORVA_DB_SOURCE("orva_file");

// A handle nullptr where one is needed: a dump and CEA_BADARG.
void orva_file_bad_handle(int line, const char* function);
