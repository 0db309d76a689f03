// The POSIX part of the project files: existence by lstat, and every
// directory of the installation opened safely (util/orva_safe_path.h) and
// used by descriptor, so that a link or a directory swapped in on the way
// never leads a removal out of the database directory.
#if defined(_WIN32)
#error \
    "project_files_posix.cpp: the checks and removals of a project's files have no Windows form yet"
#endif

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "command/project_files_os.h"
#include "platform/posix/orva_guard.h"
#include "platform/posix/orva_sys.h"
#include "util/ORVA_file_util.h"
#include "util/orva_safe_path.h"

namespace {

bool same_file(int a, int b) {
    struct stat sa {};
    struct stat sb {};
    return orva_sys.fstat(a, &sa) == 0 && orva_sys.fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace

int pf_entry_state(const char* path) {
    struct stat st {};
    if (orva_sys.lstat(path, &st) == 0) return 0;
    return errno == ENOENT ? 1 : -1;
}

int pf_check_dirs(const char* db_path, const char* named, const char* const* subs, int count,
                  int* failed) {
    const orva_handle db_fd = orva_safe_open_dir(db_path);
    if (db_fd < 0) {
        *failed = -1;
        return errno;
    }
    orva::fd_guard db(db_fd);
    if (named != nullptr && std::strcmp(named, db_path) != 0) {
        const orva_handle fd = orva_safe_open_dir(named);
        if (fd < 0 && errno != ENOENT) {
            *failed = -2;
            return errno;
        }
        orva::fd_guard g(fd);
        // The resolved path must still lead where the installation's name
        // leads; a link changed since the resolution is not followed.
        if (fd >= 0 && !same_file(fd, db.get())) {
            *failed = -2;
            return ESTALE;
        }
    }
    for (int i = 0; i < count; ++i) {
        const orva_handle fd = orva_safe_openat_dir(db.get(), subs[i]);
        if (fd >= 0) {
            orva_sys.close(fd);
            continue;
        }
        if (errno == ENOENT) continue;  // nothing of any project there
        *failed = i;
        return errno;
    }
    return 0;
}

pf_db_dir::pf_db_dir(const char* db_path) : fd_(orva_safe_open_dir(db_path)), err_(errno) {}

pf_db_dir::~pf_db_dir() {
    if (owned_ && fd_ >= 0) orva_sys.close(fd_);
}

int pf_db_dir::remove(const char* sub, const char* name, const char* shown, std::string* failed) {
    if (fd_ < 0) return err_;
    if (sub == nullptr) return del_entry_at(fd_, name, shown, failed);
    const orva_handle dir_fd = orva_safe_openat_dir(fd_, sub);
    if (dir_fd < 0) return errno;
    orva::fd_guard dir(dir_fd);
    return del_entry_at(dir_fd, name, shown, failed);
}
