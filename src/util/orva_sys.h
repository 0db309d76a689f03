// The system-call table lives in the platform layer now; this name stays
// only until every includer has moved to "platform/posix/orva_sys.h".
#pragma once
#include "platform/posix/orva_sys.h"
