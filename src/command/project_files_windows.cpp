// The Windows part of the project files: existence by the entry's
// attributes, and every directory of the installation opened by the safe
// walk (util/orva_safe_path.h: a junction, a symbolic link or a mount point
// on the way is refused, and each directory walked stays pinned while it is
// held), so that a link or a directory swapped in on the way never leads a
// removal out of the database directory.
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "command/project_files_os.h"
#include "platform/windows/orva_win_errno.h"
#include "util/ORVA_file_util.h"
#include "util/orva_safe_path.h"

namespace {

// A directory handle of the safe walk, closed at the end of the scope.
class dir_handle {
public:
    explicit dir_handle(orva_handle h) : h_(h) {}
    ~dir_handle() {
        if (h_ != ORVA_INVALID_HANDLE) ::CloseHandle(h_);
    }
    dir_handle(const dir_handle&) = delete;
    dir_handle& operator=(const dir_handle&) = delete;
    orva_handle get() const { return h_; }
    bool open() const { return h_ != ORVA_INVALID_HANDLE; }

private:
    orva_handle h_;
};

bool same_file(orva_handle a, orva_handle b) {
    BY_HANDLE_FILE_INFORMATION ia{};
    BY_HANDLE_FILE_INFORMATION ib{};
    return ::GetFileInformationByHandle(a, &ia) && ::GetFileInformationByHandle(b, &ib) &&
           ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

}  // namespace

int pf_entry_state(const char* path) {
    // The attributes of the entry itself: a link counts as there even when
    // what it leads to is gone.
    if (::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return 0;
    const int err = orva_errno_from_win32(::GetLastError());
    errno = err;
    return err == ENOENT ? 1 : -1;
}

int pf_check_dirs(const char* db_path, const char* named, const char* const* subs, int count,
                  int* failed) {
    dir_handle db(orva_safe_open_dir(db_path));
    if (!db.open()) {
        *failed = -1;
        return errno;
    }
    if (named != nullptr && std::strcmp(named, db_path) != 0) {
        dir_handle h(orva_safe_open_dir(named));
        if (!h.open() && errno != ENOENT) {
            *failed = -2;
            return errno;
        }
        // The installation's name must still lead where the resolved path
        // leads; one that leads elsewhere is reported as a link.
        if (h.open() && !same_file(h.get(), db.get())) {
            *failed = -2;
            return ENOLINK;
        }
    }
    for (int i = 0; i < count; ++i) {
        dir_handle h(orva_safe_openat_dir(db.get(), subs[i]));
        if (h.open()) continue;
        if (errno == ENOENT) continue;  // nothing of any project there
        *failed = i;
        return errno;
    }
    return 0;
}

pf_db_dir::pf_db_dir(const char* db_path) : fd_(orva_safe_open_dir(db_path)), err_(errno) {}

pf_db_dir::~pf_db_dir() {
    if (owned_ && fd_ != ORVA_INVALID_HANDLE) ::CloseHandle(fd_);
}

int pf_db_dir::remove(const char* sub, const char* name, const char* shown, std::string* failed) {
    if (fd_ == ORVA_INVALID_HANDLE) return err_;
    // del_entry_at answers with the system's error codes, the callers here
    // with errno values.
    auto as_errno = [](int err) {
        return err == 0 ? 0 : orva_errno_from_win32(static_cast<unsigned long>(err));
    };
    if (sub == nullptr) return as_errno(del_entry_at(fd_, name, shown, failed));
    dir_handle dir(orva_safe_openat_dir(fd_, sub));
    if (!dir.open()) return errno;
    return as_errno(del_entry_at(dir.get(), name, shown, failed));
}
