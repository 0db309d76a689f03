// Group file record layer: writing a list back into the group file and its
// backup.
//
// What the daemons rely on here: a group record is followed by exactly
// grp_net_count entries, so a writer never leaves a group whose count
// disagrees with the entries that follow it; the file is rewritten in place
// and cut after the last record, so it keeps its identity, owner,
// permissions and the caller's lock; the bytes this system does not
// interpret are carried over untouched, because every record is written as
// the image it was read as.
#include <cstdio>

#include "db/orva_db_dump.h"
#include "db/orva_grp_core.h"
#include "db/orva_io.h"

using namespace grp_core;

namespace {

// What the last failed grp_rec_write left of its file.
db_write_outcome last_write;

// The position before the cut, with the layer's own dump when it fails.
bool tell(orva_handle fd) {
    if (JOBSCH_dbfile_get_position(fd) >= 0) return true;
    const int err = JOBSCH_dbfile_get_errno();
    db_dump(SOURCE, __LINE__, "grp_rec_write", ORVA_DB_CALL_SEEK_REL, err,
            "Failed in the operation of the file. \n fd=" ORVA_DB_FD "\n " ORVA_DB_SEEK_CUR
            " error.",
            db_handle_shown(fd));
    db_fail(CES_LSEEK, err);
    return false;
}

// Writes list into the group file (or its backup, place): through fd from
// its start, or through a file opened here with "c". `dump_seek` says
// whether a failed rewind of fd writes a dump.
grp_rec* write_group_file(grp_rec* list, const char* db_path, const char* project, orva_handle fd,
                          orva_db_place place, const char* function, bool dump_seek) {
    db_owned_file own;
    if (db_is_handle(fd)) {
        if (JOBSCH_dbfile_rewind(fd) < 0) {
            const int err = JOBSCH_dbfile_get_errno();
            if (dump_seek)
                db_dump(SOURCE, __LINE__, function, ORVA_DB_CALL_SEEK_SET, err,
                        "Failed in the operation of the file. \n fd=" ORVA_DB_FD
                        "\n " ORVA_DB_SEEK_SET " error.",
                        db_handle_shown(fd));
            db_fail(CES_LSEEK, err);
            return nullptr;
        }
    } else {
        fd = db_open_own(own, db_path, place, project, orva_db_file::group, "c");
        if (!db_is_handle(fd)) return nullptr;
    }
    last_write.left = db_left::untouched;
    if (grp_rec_write(list, fd) != nullptr) return list;
    db_report_left(last_write, SOURCE, __LINE__, function, "grp_rec_write", db_path, place, project,
                   orva_db_file::group);
    return nullptr;
}

}  // namespace

grp_rec* grp_rec_write(grp_rec* list, orva_handle fd) {
    if (!db_is_handle(fd)) {
        db_fail(CEA_BADARG);
        return nullptr;
    }
    // A group whose count disagrees with its entries would make the whole
    // file unreadable for the daemons and for get_grp_info: refuse it before
    // the first byte is written.
    for (const grp_rec* g = list; g != nullptr; g = g->next) {
        if (static_cast<long>(chain_length(g->netinfo)) != g->rec.grp_net_count.get()) {
            db_fail(CEA_DATABRK);
            return nullptr;
        }
    }
    // An empty list has cut the file and still counts as a failure.
    return db_write_units(list, fd, last_write, tell) ? list : nullptr;
}

grp_rec* set_grp_info(grp_rec* list, const char* db_path, const char* project, orva_handle fd) {
    if (!db_writer_args_ok(list, db_path, project, NAMES)) return nullptr;
    return write_group_file(list, db_path, project, fd, orva_db_place::top, "set_grp_info", true);
}

grp_rec* set_grp_info_jobsch(grp_rec* list, const char* db_path, const char* project,
                             orva_handle fd) {
    if (!db_writer_args_ok(list, db_path, project, NAMES)) return nullptr;
    // The backup first: a failure there leaves the group file alone.
    if (write_group_file(list, db_path, project, ORVA_INVALID_HANDLE, orva_db_place::backup,
                         "set_grp_info_jobsch", false) == nullptr)
        return nullptr;
    return write_group_file(list, db_path, project, fd, orva_db_place::top, "set_grp_info_jobsch",
                            false);
}
