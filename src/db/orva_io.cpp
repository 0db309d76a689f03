// Database file access layer: what every build does alike. The system part
// is in orva_io_posix.cpp.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "db/orva_db_dump.h"
#include "db/orva_io.h"
#include "db/orva_io_os.h"

namespace {

// errno of the last failed call of this layer.
int last_errno = 0;

}  // namespace

namespace orva_io_detail {

void io_note_errno(int err) { last_errno = err; }

void dump(int line, const char* function, const char* call, int err, const char* fmt, ...) {
    last_errno = err;
    std::va_list ap;
    va_start(ap, fmt);
    db_vdump(SOURCE, line, function, call, err, fmt, ap);
    va_end(ap);
}

bool path_too_long(const char* path) {
    return path == nullptr || strnlen(path, JOBSCH_PATH_MAX + 1) > JOBSCH_PATH_MAX;
}

}  // namespace orva_io_detail

int JOBSCH_dbfile_get_errno() { return last_errno; }

jobsch_off JOBSCH_dbfile_rewind(orva_handle fd) { return JOBSCH_dbfile_lseek(fd, 0, SEEK_SET); }

jobsch_off JOBSCH_dbfile_get_position(orva_handle fd) {
    return JOBSCH_dbfile_lseek(fd, 0, SEEK_CUR);
}

int JOBSCH_dbfile_copy(orva_handle src_fd, orva_handle dst_fd) {
    if (JOBSCH_dbfile_rewind(src_fd) < 0) return -1;
    if (JOBSCH_dbfile_rewind(dst_fd) < 0) return -2;
    // A stack buffer: a failed copy has nothing to release.
    char buf[4096];
    for (;;) {
        const auto n = JOBSCH_dbfile_read(src_fd, buf, sizeof buf);
        if (n < 0) return -1;
        if (n == 0) return JOBSCH_dbfile_truncate(dst_fd) == 0 ? 0 : -4;
        const auto w = JOBSCH_dbfile_write(dst_fd, buf, static_cast<size_t>(n));
        if (w < 0) return -2;
        if (w != n) return -3;
    }
}
