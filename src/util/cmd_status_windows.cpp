// How the process ends in the Windows build: always by its exit status, so
// memory exhaustion ends with status 1 like any other failure.
#include <cstdlib>

#include "util/cmd_status.h"

void cmd_exit(int result) { std::exit(result != 0 ? 1 : 0); }
