// Group file record layer: the record cursor, which reads a locked group
// file record by record and rewrites single records in place.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db/orva_db_dump.h"
#include "db/orva_grp_core.h"
#include "db/orva_io.h"

using namespace grp_core;

namespace {

read_result read_image(orva_handle fd, void* buf, std::size_t size) {
    const auto n = JOBSCH_dbfile_read(fd, buf, size);
    if (n == static_cast<std::ptrdiff_t>(size)) return read_result::full;
    if (n == 0) return read_result::end;
    return n < 0 ? read_result::failed : read_result::short_read;
}

// Sets the code of an incomplete cursor read: end of file, failure, short.
void cursor_read_failed(read_result r) {
    if (r == read_result::end)
        db_fail(CEA_NOTFOUND);
    else if (r == read_result::failed)
        fail_sys(CES_READ);
    else
        db_fail(CEA_FILEBRK);
}

// Moves the cursor's file back onto the record at `offset`, writes `size`
// bytes of `image` there and returns to where the position stood, so that a
// later grp_db_read continues where the search or the last read left off.
int cursor_write(grp_db_handle* cursor, long offset, const void* image, std::size_t size,
                 const char* function) {
    if (offset < 0) {
        db_fail(CEA_BADARG);
        return 0;
    }
    const orva_handle fd = cursor->file->fd;
    const long here = JOBSCH_dbfile_get_position(fd);
    const long back = here < 0 ? -1 : JOBSCH_dbfile_lseek(fd, offset - here, SEEK_CUR);
    if (back < 0) {
        const int err = JOBSCH_dbfile_get_errno();
        db_dump(SOURCE, __LINE__, function, ORVA_DB_CALL_SEEK_REL, err,
                "Failed in the operation of the file. \n fd=" ORVA_DB_FD "\n " ORVA_DB_SEEK_CUR
                " error.",
                db_handle_shown(fd));
        db_fail(CES_LSEEK, err);
        return 0;
    }
    const auto n = JOBSCH_dbfile_write(fd, image, size);
    if (n != static_cast<std::ptrdiff_t>(size)) {
        if (n < 0)
            fail_sys(CES_WRITE);
        else
            db_fail(CEA_FILEBRK);
        return 0;
    }
    const long after = offset + static_cast<long>(size);
    if (after != here && JOBSCH_dbfile_lseek(fd, here - after, SEEK_CUR) < 0) {
        const int err = JOBSCH_dbfile_get_errno();
        db_dump(SOURCE, __LINE__, function, ORVA_DB_CALL_SEEK_REL, err,
                "Failed in the operation of the file. \n fd=" ORVA_DB_FD "\n " ORVA_DB_SEEK_CUR
                " error.",
                db_handle_shown(fd));
        db_fail(CES_LSEEK, err);
        return 0;
    }
    return 1;
}

}  // namespace

grp_db_handle* grp_db_lock(const char* db_path, const char* project, const char* grp_name,
                           const char* net_name) {
    if (!db_names_ok(db_path, project, {CES_GETENV, CES_GETPWUID, db_name_order::path_first}))
        return nullptr;
    char path[DB_PATH_SIZE];
    if (!db_file_path(path, db_path, orva_db_place::top, project, orva_db_file::group))
        return nullptr;

    auto* cursor =
        static_cast<grp_db_handle*>(alloc(sizeof(grp_db_handle), "grp_db_lock", __LINE__));
    if (cursor == nullptr) return nullptr;
    std::memset(cursor, 0, sizeof *cursor);
    cursor->grp_offset = -1;
    cursor->net_offset = -1;
    cursor->file = jobsch_file_open(path, "r");
    if (cursor->file == nullptr) {
        std::free(cursor);
        return nullptr;
    }
    if (grp_name == nullptr && net_name == nullptr) return cursor;

    // The search reads from the start of the freshly opened file, so the
    // offsets of the records are counted here.
    const orva_handle fd = cursor->file->fd;
    long pos = 0;
    for (;;) {
        read_result r = read_image(fd, &cursor->grp.rec, sizeof cursor->grp.rec);
        if (r != read_result::full) {
            cursor->grp_offset = -1;
            cursor_read_failed(r);
            break;
        }
        cursor->grp_offset = pos;
        pos += static_cast<long>(sizeof cursor->grp.rec);
        const bool match =
            has_tag(cursor->grp.rec.tag, GRP_REC_TAG) &&
            (grp_name == nullptr || db_text_equals(cursor->grp.rec.grp_name, grp_name));
        if (match && net_name == nullptr) return cursor;

        // A group without its tag never matches; its entries are skipped by
        // its count like any other.
        const std::int32_t count = cursor->grp.rec.grp_net_count.get();
        for (std::int32_t i = 0; i < count; ++i) {
            r = read_image(fd, &cursor->net.rec, sizeof cursor->net.rec);
            if (r != read_result::full) break;
            cursor->net_offset = pos;
            pos += static_cast<long>(sizeof cursor->net.rec);
            if (match && has_tag(cursor->net.rec.tag, GRP_NETINFO_TAG) &&
                db_text_equals(cursor->net.rec.net_name, net_name))
                return cursor;
        }
        if (r != read_result::full) {
            cursor->net_offset = -1;
            cursor_read_failed(r);
            break;
        }
    }
    // Closing does not touch the last error code of the failed search.
    db_cursor_close(cursor);
    return nullptr;
}

int grp_db_read(grp_db_handle* cursor) {
    if (cursor == nullptr) {
        db_fail(CEA_BADARG);
        return 0;
    }
    const orva_handle fd = cursor->file->fd;
    const long offset = JOBSCH_dbfile_get_position(fd);
    const read_result r = read_image(fd, &cursor->grp.rec, sizeof cursor->grp.rec);
    if (r != read_result::full) {
        // The buffer may hold part of the next record now: never write it
        // back over the record read before.
        cursor->grp_offset = -1;
        cursor_read_failed(r);
        return 0;
    }
    cursor->grp_offset = offset;
    return 1;
}

int grp_db_write(grp_db_handle* cursor) {
    if (cursor == nullptr) {
        db_fail(CEA_BADARG);
        return 0;
    }
    return cursor_write(cursor, cursor->grp_offset, &cursor->grp.rec, sizeof cursor->grp.rec,
                        "grp_db_write");
}

int grp_db_write_net(grp_db_handle* cursor) {
    if (cursor == nullptr) {
        db_fail(CEA_BADARG);
        return 0;
    }
    return cursor_write(cursor, cursor->net_offset, &cursor->net.rec, sizeof cursor->net.rec,
                        "grp_db_write_net");
}

int grp_db_unlock(grp_db_handle* cursor, int write_back) {
    if (cursor == nullptr) {
        db_fail(CEA_BADARG);
        return 0;
    }
    int ok = 1;
    if (write_back == 1)
        ok = grp_db_write(cursor);
    else if (write_back == 2)
        ok = grp_db_write_net(cursor);
    db_cursor_close(cursor);
    return ok;
}
