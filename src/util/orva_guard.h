// The descriptor guards live in the platform layer now; this name stays only
// until every includer has moved to "platform/posix/orva_guard.h".
#pragma once
#include "platform/posix/orva_guard.h"
