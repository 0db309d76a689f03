/*
 * Translates a Win32 last-error code into an errno value through one stateless switch; it sets
 * neither errno nor the last error, so the caller stores or returns the result.
 */
#include "platform/windows/orva_win_errno.h"

#include <windows.h>

#include <cerrno>

int orva_errno_from_win32(unsigned long code) {
    switch (code) {
        // Zero stays zero, which orva_host_name's callers read as success, so GetLastError() has
        // to be taken before another call can reset it.
        case ERROR_SUCCESS: return 0;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_NO_MORE_FILES:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_NAME:
        case ERROR_MOD_NOT_FOUND:
        case ERROR_PROC_NOT_FOUND: return ENOENT;
        case ERROR_TOO_MANY_OPEN_FILES:
        case ERROR_NO_MORE_SEARCH_HANDLES: return EMFILE;
        case ERROR_ACCESS_DENIED:
        case ERROR_CURRENT_DIRECTORY:
        case ERROR_WRITE_PROTECT:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_NETWORK_ACCESS_DENIED:
        case ERROR_LOCK_FAILED:
        case ERROR_PRIVILEGE_NOT_HELD: return EACCES;
        case ERROR_INVALID_HANDLE: return EBADF;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        case ERROR_NOT_SAME_DEVICE: return EXDEV;
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_DISK_FULL: return ENOSPC;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_BROKEN_PIPE:
        // Despite its name, this code reports a pipe that is being closed, not an empty one.
        case ERROR_NO_DATA: return EPIPE;
        case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
        case ERROR_BUSY: return EBUSY;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_DIRECTORY: return ENOTDIR;
        case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
        case ERROR_NOACCESS: return EFAULT;
        case ERROR_NEGATIVE_SEEK: return EINVAL;
        // EINVAL does not identify the cause: ERROR_MORE_DATA (234), for example, has no case and
        // ends here, giving the same result as ERROR_NEGATIVE_SEEK.
        default: return EINVAL;
    }
}
