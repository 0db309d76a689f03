// Job net file record layer: the record cursor, which reads a locked job
// net file record by record and rewrites the record read last in place.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db/orva_db_dump.h"
#include "db/orva_db_os.h"
#include "db/orva_io.h"
#include "db/orva_tasn_core.h"

using namespace tasn_core;

// Hands out a cursor that net_db_read advances one record at a time, net_db_write rewrites in
// place and net_db_unlock closes. With a name, the matching job net record is already in the
// buffer and the next read gives the record after it; with a null name nothing has been read yet.
net_db_handle* net_db_lock(const char* db_path, const char* project, const char* net_name) {
    if (!db_names_ok(db_path, project, {CES_GETENV, CES_GETENV, db_name_order::path_first}))
        return nullptr;
    auto* cursor = static_cast<net_db_handle*>(db_alloc(sizeof(net_db_handle)));
    if (cursor == nullptr) {
        fail_malloc(__LINE__, "net_db_lock", sizeof(net_db_handle));
        return nullptr;
    }
    // Zeroing leaves file null when no path could be built, so the one check below covers that and
    // a failed open. It also leaves the buffer without a tag, so a write before the first read is
    // refused.
    std::memset(cursor, 0, sizeof *cursor);
    char path[DB_PATH_SIZE];
    if (db_file_path(path, db_path, orva_db_place::top, project, orva_db_file::net))
        cursor->file = jobsch_file_open(path, "r");
    if (cursor->file == nullptr) {
        std::free(cursor);
        return nullptr;
    }
    if (net_name == nullptr) return cursor;
    while (net_db_read(cursor)) {
        // Job records pass through this loop too, and their bytes at the name's offset are other
        // data, so the tag is tested first.
        if (has_tag(cursor->buf.raw, NET_TAG) &&
            db_text_equals(cursor->buf.net.tasknet_name, net_name))
            return cursor;
    }
    db_cursor_close(cursor);
    return nullptr;
}

int net_db_read(net_db_handle* cursor) {
    if (cursor == nullptr) {
        db_fail(CEA_BADARG);
        return 0;
    }
    const orva_handle fd = cursor->file->fd;
    // The tag comes first because it decides the length: in the POSIX build 3996 more bytes for a
    // job net, 996 for a job. Only a 0 here is a normal end of file; after the tag it means a
    // record cut short.
    auto r = JOBSCH_dbfile_read(fd, cursor->buf.raw, 4);
    if (r == 0) {
        cmd_error_set(CEA_NOTFOUND);
        return 0;
    }
    if (r != 4) {
        set_read_error(r);
        return 0;
    }
    std::size_t rest;
    if (has_tag(cursor->buf.raw, NET_TAG))
        rest = TASN_REC_SIZE - 4;
    else if (has_tag(cursor->buf.raw, TSK_TAG))
        rest = TAST_REC_SIZE - 4;
    else {
        cmd_error_set(CEA_FILEBRK);
        return 0;
    }
    r = JOBSCH_dbfile_read(fd, cursor->buf.raw + 4, rest);
    if (r != static_cast<long>(rest)) {
        set_read_error(r);
        return 0;
    }
    return 1;
}

int net_db_write(net_db_handle* cursor) {
    if (cursor == nullptr) {
        db_fail(CEA_BADARG);
        return 0;
    }
    std::size_t size;
    // The buffered tag also sets how far to step back, so callers must not change it between read
    // and write.
    if (has_tag(cursor->buf.raw, NET_TAG))
        size = TASN_REC_SIZE;
    else if (has_tag(cursor->buf.raw, TSK_TAG))
        size = TAST_REC_SIZE;
    else {
        cmd_error_set(CEA_DATABRK);
        return 0;
    }
    const orva_handle fd = cursor->file->fd;
    // After reading a job at 4000 to 4999 the file stands at 5000; stepping back 1000 puts the
    // write over that job and ends at 5000 again, ready for the next read.
    if (db_seek(fd, -static_cast<long>(size), SEEK_CUR) < 0) {
        db_dump(SOURCE, __LINE__, "net_db_write", ORVA_DB_CALL_SEEK_REL, errno,
                "Failed in the operation of the file. \n fd=" ORVA_DB_FD
                ", size=%d\n " ORVA_DB_SEEK_CUR " error.",
                db_handle_shown(fd), static_cast<int>(size));
        cmd_error_set(CES_LSEEK);
        return 0;
    }
    const auto w = JOBSCH_dbfile_write(fd, cursor->buf.raw, size);
    if (w != static_cast<long>(size)) {
        cmd_error_set(w < 0 ? CES_WRITE : CEA_FILEBRK);
        return 0;
    }
    return 1;
}

int net_db_unlock(net_db_handle* cursor, int write_back) {
    if (cursor == nullptr) {
        db_fail(CEA_BADARG);
        return 0;
    }
    const int ok = write_back ? net_db_write(cursor) : 1;
    // The cursor is closed even when the write failed; the result still reports that failure.
    db_cursor_close(cursor);
    return ok;
}
