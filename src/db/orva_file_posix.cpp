// Generic file handles: the queries that ask the system directly (POSIX
// build).
#if defined(_WIN32)
#error "orva_file_posix.cpp: the file size, lock test and existence test have no Windows form yet"
#endif
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "db/orva_db_dump.h"
#include "db/orva_file.h"
#include "db/orva_file_os.h"
#include "platform/posix/orva_sys.h"
#include "util/cmd_status.h"

jobsch_off jobsch_file_size(JOBSCH_FILE* handle) {
    if (handle == nullptr) {
        orva_file_bad_handle(__LINE__, "jobsch_file_size");
        return -1;
    }
    struct stat st {};
    if (orva_sys.fstat(handle->fd, &st) != 0) {
        db_dump(ORVA_FILE_SOURCE, __LINE__, "jobsch_file_size", "fstat", errno,
                "Failed in the operation of the file. \n fd=%d\n stat error.", handle->fd);
        cmd_error_set(CES_FSTAT);
        return -1;
    }
    return static_cast<long>(st.st_size);
}

int jobsch_file_is_lock(const char* file_name) {
    if (file_name == nullptr) {
        cmd_error_set(CEA_BADARG);
        return 1;
    }
    // A probe descriptor of our own. Closing it drops every record lock this
    // process holds on the file, so a process never asks this about a file it
    // holds itself (it could not see its own lock anyway: F_TEST never
    // conflicts with the caller's locks).
    const int fd = orva_sys.open(file_name, O_RDWR, 0);
    if (fd < 0) {
        db_dump(ORVA_FILE_SOURCE, __LINE__, "jobsch_file_is_lock", "open", errno,
                "Failed in the opening of the file. \n file_name=%s", file_name);
        cmd_error_set(CES_OPEN);
        return 1;
    }
    int result = 0;
    if (orva_sys.lseek(fd, 0, SEEK_SET) < 0) {
        db_dump(ORVA_FILE_SOURCE, __LINE__, "jobsch_file_is_lock", "lseek", errno,
                "Failed in the operation of the file. \n file_name=%s\n seek(SEEK_SET) error.",
                file_name);
        cmd_error_set(CES_LSEEK);
        result = 1;
    } else if (orva_sys.lockf(fd, F_TEST, 0) != 0) {
        cmd_error_set(CES_LOCKF);
        result = 1;
    }
    const int saved = errno;
    orva_sys.close(fd);
    errno = saved;
    return result;
}

int jobsch_file_is_exist(const char* file_name) {
    if (file_name == nullptr) {
        cmd_error_set(CEA_BADARG);
        return 0;
    }
    if (orva_sys.access(file_name, F_OK) == 0) return 1;
    cmd_error_set(CES_ACCESS);
    return 0;
}
