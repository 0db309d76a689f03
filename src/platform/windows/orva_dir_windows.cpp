// Directory listing over the Windows build's directory streams
// (windows/orva_dirent.h), the calls the database directory is listed with.
// Their last-error codes become errno, as orva_dir.h promises.
#include "platform/orva_dir.h"

#include <windows.h>

#include <cerrno>
#include <new>

#include "platform/windows/orva_win_errno.h"
#include "windows/orva_dirent.h"

struct orva_dir {
    ORVA_DIR* stream;
};

orva_dir* orva_dir_open(const char* path) {
    if (path == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    ORVA_DIR* stream = orva_opendir(path);
    if (stream == nullptr) {
        errno = orva_errno_from_win32(GetLastError());
        return nullptr;
    }
    orva_dir* dir = new (std::nothrow) orva_dir{stream};
    if (dir == nullptr) {
        orva_closedir(stream);
        errno = ENOMEM;
    }
    return dir;
}

const char* orva_dir_next(orva_dir* dir) {
    if (dir == nullptr) {
        errno = EBADF;
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    const orva_dirent* entry = orva_readdir(dir->stream);
    if (entry != nullptr) return entry->d_name;
    // The end of the search is no failure: errno stays as the caller left it.
    const DWORD code = GetLastError();
    if (code != ERROR_NO_MORE_FILES && code != ERROR_FILE_NOT_FOUND && code != ERROR_SUCCESS)
        errno = orva_errno_from_win32(code);
    return nullptr;
}

int orva_dir_close(orva_dir* dir) {
    if (dir == nullptr) return 0;
    const int rc = orva_closedir(dir->stream);
    if (rc != 0) errno = orva_errno_from_win32(GetLastError());
    delete dir;
    return rc;
}
