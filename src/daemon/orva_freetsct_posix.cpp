// Detaching the daemon control table.
#include "daemon/orva_freetsct.h"

#if defined(_WIN32)
#error "the control table detach has no Windows form yet"
#endif

#include <sys/shm.h>

#include <cerrno>

#include "log/ORVA_detail_errlog.h"

int FreeTsct(TSCT* table) {
    if (table == nullptr) return 0;
    // TSCT_NONE is not null, so passing it gets here and ends as a failed detach with a dump.
    if (::shmdt(table) != 0) {
        // Saved at once, because later library calls may overwrite errno.
        int err = errno;
        detail_errlog("orva_freetsct", __LINE__, "FreeTsct", "shmdt", 0, err,
                      "Failed in liberating the shared memory.");
        return -1;
    }
    return 0;
}
