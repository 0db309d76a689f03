// How the process ends: memory exhaustion ends it abnormally.
#include <cstdlib>

#include "util/cmd_status.h"

void cmd_exit(int result) {
    // Memory ran out somewhere below: end abnormally so that the failure
    // cannot pass for an ordinary error status.
    if (cmd_exit_get() == MALLOC_EXIT) std::abort();
    std::exit(result != 0 ? 1 : 0);
}
