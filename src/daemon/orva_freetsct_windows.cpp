// Detaching the daemon control table: unmapping the view of its mapping.
#include <windows.h>

#include "daemon/orva_freetsct.h"
#include "log/ORVA_detail_errlog.h"

int FreeTsct(TSCT* table) {
    if (table == nullptr) return 0;
    if (!UnmapViewOfFile(table)) {
        const DWORD err = GetLastError();
        detail_errlog("orva_freetsct", __LINE__, "FreeTsct", "UnmapViewOfFile", 0,
                      static_cast<int>(err), "Failed in liberating the shared memory.");
        return -1;
    }
    return 0;
}
