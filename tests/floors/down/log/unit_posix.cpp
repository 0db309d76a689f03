// A log unit's system part that includes lower floors and a POSIX header:
// the floors check passes.
#include <unistd.h>

#include "config/orva_env.h"
#include "platform/posix/orva_sys.h"
#include "util/orva_dump.h"
