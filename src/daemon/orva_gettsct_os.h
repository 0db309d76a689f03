// The system part of the daemon control table (orva_gettsct_posix.cpp): the
// table is a System V shared memory segment named by the daemon's temp file.
#pragma once

#include "daemon/orva_gettsct.h"

inline constexpr const char* kGettsctSource = "orva_gettsct";

// Attaches segment shmid (read from temp_path, which names it in the dumps)
// and checks that it is large enough for every reader of the table; the
// table, or TSCT_NONE after a dump.
TSCT* gettsct_os_attach(int shmid, const char* temp_path);
