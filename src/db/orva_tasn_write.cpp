// Job net file record layer: writing a list into the job net file and its
// backup, rewriting from the start or appending at the end.
//
// The job net file is rewritten in place and cut after the last record, so
// it keeps its identity, owner and the lock the caller (or this call) holds;
// the daemons never see a second file.
#include <cerrno>
#include <cstdio>

#include "db/orva_db_dump.h"
#include "db/orva_db_os.h"
#include "db/orva_io.h"
#include "db/orva_tasn_core.h"

using namespace tasn_core;

namespace {

// What the last failed tasn_rec_write left of its file.
db_write_outcome last_write;

// The position before the cut, with the layer's own dump when it fails.
bool tell(orva_handle fd) {
    if (db_seek(fd, 0, SEEK_CUR) >= 0) return true;
    const int err = errno;
    db_dump(SOURCE, __LINE__, "tasn_rec_write", ORVA_DB_CALL_SEEK_REL, err,
            "Failed in the operation of the file. \n fd=" ORVA_DB_FD "\n " ORVA_DB_SEEK_CUR
            " error.",
            db_handle_shown(fd));
    db_fail(CES_LSEEK, err);
    return false;
}

bool seek_to(int line, const char* function, orva_handle fd, int whence) {
    if (db_seek(fd, 0, whence) >= 0) return true;
    const bool rewind = whence == SEEK_SET;
    db_dump(SOURCE, line, function, rewind ? ORVA_DB_CALL_SEEK_SET : ORVA_DB_CALL_SEEK_REL, errno,
            "Failed in the operation of the file. \n fd=" ORVA_DB_FD "\n %s error.",
            db_handle_shown(fd), rewind ? ORVA_DB_SEEK_SET : ORVA_DB_SEEK_END);
    cmd_error_set(CES_LSEEK);
    return false;
}

// Writes list into the job net file (or its backup, place): the caller's
// fd, or the file opened here with mode "c" (locked for the call); from the
// start (whence SEEK_SET, rewriting) or from the end (SEEK_END, appending).
tasn_rec* write_net_file(int line, const char* function, tasn_rec* list, const char* db_path,
                         const char* project, orva_handle fd, orva_db_place place, int whence) {
    db_owned_file own;
    orva_handle use = fd;
    if (db_is_handle(fd)) {
        if (!seek_to(line, function, fd, whence)) return nullptr;
    } else {
        use = db_open_own(own, db_path, place, project, orva_db_file::net, "c");
        if (!db_is_handle(use)) return nullptr;
        if (whence != SEEK_SET && !seek_to(line, function, use, whence)) return nullptr;
    }
    last_write.left = db_left::untouched;
    if (tasn_rec_write(list, use) != nullptr) return list;
    db_report_left(last_write, SOURCE, line, function, "tasn_rec_write", db_path, place, project,
                   orva_db_file::net);
    return nullptr;
}

// The backup first: when it cannot be written the job net file stays
// untouched.
tasn_rec* write_both(int line, const char* function, tasn_rec* list, const char* db_path,
                     const char* project, orva_handle fd, int whence) {
    if (!db_writer_args_ok(list, db_path, project, WRITE)) return nullptr;
    if (write_net_file(line, function, list, db_path, project, ORVA_INVALID_HANDLE,
                       orva_db_place::backup, whence) == nullptr)
        return nullptr;
    return write_net_file(line, function, list, db_path, project, fd, orva_db_place::top, whence);
}

}  // namespace

tasn_rec* tasn_rec_write(tasn_rec* list, orva_handle fd) {
    if (!db_is_handle(fd)) {
        db_fail(CEA_BADARG);
        return nullptr;
    }
    return db_write_units(list, fd, last_write, tell) ? list : nullptr;
}

tasn_rec* set_net_info(tasn_rec* list, const char* db_path, const char* project, orva_handle fd) {
    if (!db_writer_args_ok(list, db_path, project, WRITE)) return nullptr;
    return write_net_file(__LINE__, "set_net_info", list, db_path, project, fd, orva_db_place::top,
                          SEEK_SET);
}

tasn_rec* set_net_info_jobsch(tasn_rec* list, const char* db_path, const char* project,
                              orva_handle fd) {
    return write_both(__LINE__, "set_net_info_jobsch", list, db_path, project, fd, SEEK_SET);
}

tasn_rec* set_net_info2(tasn_rec* list, const char* db_path, const char* project, orva_handle fd) {
    return write_both(__LINE__, "set_net_info2", list, db_path, project, fd, SEEK_END);
}
