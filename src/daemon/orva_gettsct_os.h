// What the system parts of the daemon control table (orva_gettsct_posix.cpp,
// orva_gettsct_windows.cpp) share with its portable readers.
#pragma once

#include "daemon/orva_gettsct.h"

inline constexpr const char* kGettsctSource = "orva_gettsct";
