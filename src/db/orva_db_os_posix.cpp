// The db floor's system services in the POSIX build.
#if defined(_WIN32)
#error "orva_db_os_posix.cpp: the record allocation and the quiet seek have no Windows form yet"
#endif
#include "db/orva_db_os.h"

#include <fcntl.h>
#include <sys/types.h>

#include "platform/posix/orva_sys.h"

// The memory comes uninitialised, so the caller must fill every field it later reads.
void* db_alloc(std::size_t size) { return orva_sys.malloc(size); }

jobsch_off db_seek(orva_handle fd, jobsch_off offset, int whence) {
    const off_t pos = orva_sys.lseek(fd, static_cast<off_t>(offset), whence);
    return pos == static_cast<off_t>(-1) ? -1 : static_cast<jobsch_off>(pos);
}

bool db_readable(orva_handle fd) {
    const int access = ::fcntl(fd, F_GETFL);
    // O_ACCMODE masks a field, not single flags, so O_RDONLY and O_RDWR both pass; a failed fcntl
    // (-1) counts as not readable.
    return access >= 0 && (access & O_ACCMODE) != O_WRONLY;
}
