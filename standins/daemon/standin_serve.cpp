// The deletion work of the stand-in daemons.
//
// Each request opens the project's file with JOBSCH_dbfile_open mode 2, the
// same waiting whole-file lock the command takes, and keeps that one
// descriptor until the end: the record layer is handed the descriptor, never
// the path, because a second descriptor of the same file would drop the lock
// the moment it was closed. On POSIX the file is removed while the lock is
// still held and only then closed, so the command never opens a file that is
// about to vanish. Windows does not remove a file that an open handle
// without delete sharing holds (the access layer's handles have none), so
// there the lock is let go just before the removal; the file still holds its
// marked records then, which a command that gets in between takes for a
// deletion in progress.
#include "standin_serve.h"

#include <cstdio>

#include "db/orva_grp_rec.h"
#include "db/orva_io.h"
#include "db/orva_tasn_rec.h"
#include "platform/orva_path.h"
#include "util/cmd_status.h"
#include "util/orva_names.h"

namespace standin {
namespace {

// Whether this process can remove a file it holds open (see above).
#if defined(_WIN32)
constexpr bool kRemoveWhileOpen = false;
#else
constexpr bool kRemoveWhileOpen = true;
#endif

}  // namespace
}  // namespace standin

namespace standin {
namespace {

class locked_file {
public:
    explicit locked_file(const std::string& path)
        : path_(path), result_(JOBSCH_dbfile_open(path.c_str(), nullptr, 2)) {
        if (result_ >= 0) handle_ = JOBSCH_handle_of_open(result_);
    }
    ~locked_file() { close(); }
    // Releases the lock and closes; the destructor does nothing more.
    void close() {
        if (result_ >= 0) JOBSCH_dbfile_close(handle_);
        result_ = JOBSCH_OPEN_FAILED;
        handle_ = ORVA_INVALID_HANDLE;
    }
    locked_file(const locked_file&) = delete;
    locked_file& operator=(const locked_file&) = delete;
    // The open's result: 0 or more when open, else its negative code.
    int result() const { return result_; }
    orva_handle fd() const { return handle_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int result_;
    orva_handle handle_ = ORVA_INVALID_HANDLE;
};

// "<db>/<name>.grp" (".grz" in the Windows build, joined with "\\").
std::string db_file(const std::string& db_dir, const std::string& name, orva_db_file kind) {
    return db_dir + ORVA_PATH_SEP_STR + name + orva_db_file_ext(kind);
}

void complain(const char* what, const std::string& path) {
    std::fprintf(stderr, "orva-daemon-standin: %s failed for %s (error code %d)\n", what,
                 path.c_str(), cmd_error_get());
}

}  // namespace

const char* serve_result_name(serve_result r) {
    switch (r) {
        case serve_result::file_absent: return "absent";
        case serve_result::kept: return "kept";
        case serve_result::unmarked: return "unmarked";
        case serve_result::removed: return "removed";
        case serve_result::failed: return "failed";
    }
    return "?";
}

serve_result serve_group_request(const std::string& db_dir, const std::string& name) {
    locked_file file(db_file(db_dir, name, orva_db_file::group));
    if (file.result() == JOBSCH_NOT_FOUND) return serve_result::file_absent;
    if (file.result() < 0) {
        complain("open", file.path());
        return serve_result::failed;
    }
    cmd_error_set(CE_NOERROR);
    grp_rec* list = get_grp_info(db_dir.c_str(), name.c_str(), file.fd());
    if (list == nullptr && cmd_error_get() != CE_NOERROR) {
        complain("read", file.path());
        return serve_result::failed;
    }
    // Unlink the marked groups, keeping the rest in file order.
    grp_rec* kept = nullptr;
    grp_rec** tail = &kept;
    bool dropped = false;
    while (list != nullptr) {
        grp_rec* g = list;
        list = g->next;
        g->next = nullptr;
        constexpr std::uint8_t marks = GRP_SAVE_OPERATION | GRP_SAVE_DELETE;
        if ((g->rec.save_mode & marks) == marks) {
            grp_rec_dispose(g);
            dropped = true;
        } else {
            *tail = g;
            tail = &g->next;
        }
    }
    if (kept == nullptr) {
        // A file of which nothing is left is removed with its marked records
        // in it: a command that opens it before it is gone sees a deletion
        // in progress and tries again later.
        if (!kRemoveWhileOpen) file.close();
        if (JOBSCH_dbfile_unlink(file.path().c_str()) != 0) {
            complain("unlink", file.path());
            return serve_result::failed;
        }
        return serve_result::removed;
    }
    // Nothing marked: the file stays as it is, never rewritten for nothing.
    if (!dropped) {
        grp_rec_dispose(kept);
        return serve_result::unmarked;
    }
    grp_rec* written = set_grp_info(kept, db_dir.c_str(), name.c_str(), file.fd());
    grp_rec_dispose(kept);
    if (written == nullptr) {
        complain("write", file.path());
        return serve_result::failed;
    }
    return serve_result::kept;
}

serve_result serve_net_request(const std::string& db_dir, const std::string& name) {
    locked_file file(db_file(db_dir, name, orva_db_file::net));
    if (file.result() == JOBSCH_NOT_FOUND) return serve_result::file_absent;
    if (file.result() < 0) {
        complain("open", file.path());
        return serve_result::failed;
    }
    cmd_error_set(CE_NOERROR);
    // With their jobs: the job nets that stay are written back whole.
    tasn_rec* list = get_net_info(db_dir.c_str(), name.c_str(), file.fd());
    if (list == nullptr && cmd_error_get() != CE_NOERROR) {
        complain("read", file.path());
        return serve_result::failed;
    }
    tasn_rec* kept = nullptr;
    tasn_rec** tail = &kept;
    bool dropped = false;
    while (list != nullptr) {
        tasn_rec* n = list;
        list = n->next;
        n->next = nullptr;
        constexpr std::uint32_t marks = save_flag_bits::net_control | save_flag_bits::net_delete;
        if ((n->save_flag.get() & marks) == marks) {
            tasn_rec_dispose(n);
            dropped = true;
        } else {
            *tail = n;
            tail = &n->next;
        }
    }
    if (kept == nullptr) {
        // A file of which nothing is left is removed with its marked records
        // in it: a command that opens it before it is gone sees a deletion
        // in progress and tries again later.
        if (!kRemoveWhileOpen) file.close();
        if (JOBSCH_dbfile_unlink(file.path().c_str()) != 0) {
            complain("unlink", file.path());
            return serve_result::failed;
        }
        return serve_result::removed;
    }
    // Nothing marked: the file stays as it is, never rewritten for nothing.
    if (!dropped) {
        tasn_rec_dispose(kept);
        return serve_result::unmarked;
    }
    tasn_rec* written = set_net_info(kept, db_dir.c_str(), name.c_str(), file.fd());
    tasn_rec_dispose(kept);
    if (written == nullptr) {
        complain("write", file.path());
        return serve_result::failed;
    }
    return serve_result::kept;
}

}  // namespace standin
