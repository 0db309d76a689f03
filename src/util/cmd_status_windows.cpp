// How the process ends in the Windows build: always by an exit status, never
// by an abort. Memory that ran out below still must not pass for success, so
// it ends with 1 whatever the result.
#include <cstdlib>

#include "util/cmd_status.h"

void cmd_exit(int result) { std::exit(result != 0 || cmd_exit_get() == MALLOC_EXIT ? 1 : 0); }
