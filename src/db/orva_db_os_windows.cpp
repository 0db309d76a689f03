// The db floor's system services in the Windows build.
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "db/orva_db_os.h"
#include "platform/orva_memory.h"

void* db_alloc(std::size_t size) { return orva_malloc(size); }

// The rewind is the absolute seek, the rest the 64-bit relative one, as the
// callers' dumps name them. errno receives the system's last error code.
long db_seek(orva_handle fd, long offset, int whence) {
    if (whence == SEEK_SET) {
        LONG high = offset < 0 ? -1 : 0;
        ::SetLastError(NO_ERROR);
        const DWORD low = ::SetFilePointer(fd, offset, &high, FILE_BEGIN);
        if (low == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR) {
            errno = static_cast<int>(::GetLastError());
            return -1;
        }
        return static_cast<long>((static_cast<long long>(high) << 32) | low);
    }
    const DWORD method = whence == SEEK_CUR ? FILE_CURRENT : whence == SEEK_END ? FILE_END : ~0UL;
    if (method == ~0UL) {
        errno = ERROR_INVALID_PARAMETER;
        return -1;
    }
    LARGE_INTEGER by{};
    by.QuadPart = offset;
    LARGE_INTEGER now{};
    if (!::SetFilePointerEx(fd, by, &now, method)) {
        errno = static_cast<int>(::GetLastError());
        return -1;
    }
    return static_cast<long>(now.QuadPart);
}

// A handle opened for writing only refuses to read, even nothing: a read of
// zero bytes checks the access without moving the position.
bool db_readable(orva_handle fd) {
    char byte;
    DWORD got = 0;
    return ::ReadFile(fd, &byte, 0, &got, nullptr) != 0;
}
