// Job net file record layer: writing a list into the job net file and its
// backup, rewriting from the start or appending at the end.
//
// The job net file is rewritten in place and cut after the last record, so
// it keeps its identity, owner and the lock the caller (or this call) holds;
// the daemons never see a second file.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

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

bool rewrite_net_info2(const char* db_path, const char* project, orva_handle fd, long nets,
                       const std::function<void(tasn_rec&)>& edit, std::size_t head,
                       const orva_file_view* view) {
    // Reported as set_net_info, whose rewrite this is.
    constexpr const char* FUNCTION = "set_net_info";
    if (!db_names_ok(db_path, project, WRITE)) return false;
    if (!db_is_handle(fd) || nets < 1) {
        db_fail(CEA_BADARG);
        return false;
    }
    head = std::clamp<std::size_t>(head, TASN_HEAD_MIN, TASN_REC_SIZE);
    if (!seek_to(__LINE__, FUNCTION, fd, SEEK_SET)) return false;
    // The reader and the writer take turns on the one descriptor (the lock
    // belongs to it): the writer stays behind the reader, since every record
    // it writes is one the reader has passed, and no longer than it was.
    db_shared_offset offset;
    db_block_writer out(fd);
    out.share(&offset);
    bool ok = out.begin(static_cast<std::uint64_t>(nets) * TASN_REC_SIZE);
    db_block_reader in(fd);
    in.share(&offset, 0);
    in.use_view(view, 0);
    // One node for every record, as visit_net_heads hands them out; on the
    // stack, since nothing of it outlives the record. Each record is read
    // straight into the writer's block, and only its head goes through the
    // node and back.
    tasn_rec node{};
    long seen = 0;
    while (ok) {
        unsigned char* record = out.room(TASN_REC_SIZE);
        if (record == nullptr) {
            ok = false;
            break;
        }
        const int r = read_net_record(in, FUNCTION, record);
        if (r <= 0) {
            ok = r == 0;
            break;
        }
        // More job nets than were counted under the same lock: not the file
        // that was checked.
        if (seen == nets) {
            db_fail(CEA_FILEBRK);
            ok = false;
            break;
        }
        ++seen;
        auto* image = reinterpret_cast<unsigned char*>(static_cast<tasn_image*>(&node));
        std::memcpy(image, record, head);
        const std::int32_t jobs = node.task_num;
        edit(node);
        if (node.task_num != 0 || node.task != nullptr) {
            // The jobs are not written: a record that still counts them
            // would make the file unreadable.
            db_fail(CEA_DATABRK);
            ok = false;
            break;
        }
        std::memcpy(record, image, head);
        out.keep(TASN_REC_SIZE);
        out.end_unit();
        ok = pass_jobs(in, FUNCTION, fd, jobs);
    }
    if (ok && seen != nets) {
        db_fail(CEA_FILEBRK);
        ok = false;
    }
    ok = ok && out.flush() && out.seat();
    if (ok && tell(fd)) {
        if (JOBSCH_dbfile_truncate(fd) == 0) return true;
        db_fail(CES_FTRUNCATE, JOBSCH_dbfile_get_errno());
    }
    // A failed read after the writing began is a failed write: the file is
    // put back, or ends after the last whole job net written.
    last_write.left = out.settle();
    last_write.size = out.size();
    db_report_left(last_write, SOURCE, __LINE__, FUNCTION, "tasn_rec_write", db_path,
                   orva_db_place::top, project, orva_db_file::net);
    return false;
}
