// Generic file handles: the queries that ask the system directly (Windows
// build).
#include <windows.h>

#include <io.h>

#include <cerrno>

#include "db/orva_db_dump.h"
#include "db/orva_file.h"
#include "db/orva_file_os.h"
#include "util/cmd_status.h"

jobsch_off jobsch_file_size(JOBSCH_FILE* handle) {
    if (handle == nullptr) {
        orva_file_bad_handle(__LINE__, "jobsch_file_size");
        return -1;
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle->fd, &size)) {
        db_dump(ORVA_FILE_SOURCE, __LINE__, "jobsch_file_size", "GetFileSizeEx",
                static_cast<int>(::GetLastError()),
                "Failed in the operation of the file. \n fd=%p\n GetFileSizeEx error.", handle->fd);
        cmd_error_set(CES_FSTAT);
        return -1;
    }
    return size.QuadPart;
}

// Byte-range locks cannot be tested without taking them, and a lock taken
// to test would keep a daemon out for that moment: the answer is always
// "held", which sends the caller the cautious way.
int jobsch_file_is_lock(const char* file_name) {
    if (file_name == nullptr) cmd_error_set(CEA_BADARG);
    return 1;
}

int jobsch_file_is_exist(const char* file_name) {
    if (file_name == nullptr) {
        cmd_error_set(CEA_BADARG);
        return 0;
    }
    if (::_access(file_name, 0) == 0) return 1;
    cmd_error_set(CES_ACCESS);
    return 0;
}
