// The Windows part of the project files: existence by the entry's
// attributes, the installation's directories opened by handle, and the
// removals by path below the database directory, which the run holds open
// without delete sharing so that it cannot be renamed or replaced while the
// project's files are removed from it.
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "command/project_files_os.h"
#include "platform/orva_path.h"
#include "platform/windows/orva_win_errno.h"
#include "util/ORVA_file_util.h"

namespace {

int last_errno() { return orva_errno_from_win32(::GetLastError()); }

// Opens the directory path for listing (sharing: delete only when
// share_delete), or INVALID_HANDLE_VALUE with errno set; a file that is not
// a directory gives ENOTDIR.
HANDLE open_dir(const char* path, bool share_delete) {
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    if (share_delete) share |= FILE_SHARE_DELETE;
    HANDLE h = ::CreateFileA(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, share, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = last_errno();
        return h;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) {
        errno = last_errno();
        ::CloseHandle(h);
        return INVALID_HANDLE_VALUE;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        ::CloseHandle(h);
        errno = ENOTDIR;
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

bool same_file(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION ia{};
    BY_HANDLE_FILE_INFORMATION ib{};
    return ::GetFileInformationByHandle(a, &ia) && ::GetFileInformationByHandle(b, &ib) &&
           ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

// An entry name of one directory: never empty, "." or "..", never a path.
bool plain_name(const char* name) {
    if (name == nullptr || name[0] == '\0' || std::strcmp(name, ".") == 0 ||
        std::strcmp(name, "..") == 0)
        return false;
    return std::strpbrk(name, "\\/:") == nullptr;
}

// Removes the entry at path as the entry it is: a link (a reparse point) as
// the link, never what it leads to; a directory with everything below it; a
// file. 0 or the errno value of the failure (ENOENT when it is not there).
int remove_entry(const std::string& path) {
    const DWORD attrs = ::GetFileAttributesA(path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return last_errno();
    const bool dir = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if ((attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        const BOOL ok = dir ? ::RemoveDirectoryA(path.c_str()) : ::DeleteFileA(path.c_str());
        return ok ? 0 : last_errno();
    }
    if (dir) {
        const int err = del_directory(path.c_str(), 0);
        return err == 0 ? 0 : orva_errno_from_win32(static_cast<unsigned long>(err));
    }
    return ::DeleteFileA(path.c_str()) ? 0 : last_errno();
}

}  // namespace

int pf_entry_state(const char* path) {
    if (::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return 0;
    const int err = last_errno();
    errno = err;
    return err == ENOENT ? 1 : -1;
}

int pf_check_dirs(const char* db_path, const char* named, const char* const* subs, int count,
                  int* failed) {
    HANDLE db = open_dir(db_path, true);
    if (db == INVALID_HANDLE_VALUE) {
        *failed = -1;
        return errno;
    }
    int result = 0;
    if (named != nullptr && std::strcmp(named, db_path) != 0) {
        HANDLE h = open_dir(named, true);
        if (h == INVALID_HANDLE_VALUE) {
            if (errno != ENOENT) {
                *failed = -2;
                result = errno;
            }
        } else {
            // The installation's name must lead where the resolved path leads.
            if (!same_file(h, db)) {
                *failed = -2;
                result = ENOLINK;  // reported as a link that leads elsewhere
            }
            ::CloseHandle(h);
        }
    }
    for (int i = 0; result == 0 && i < count; ++i) {
        const std::string path = orva_path_join(db_path, subs[i]);
        HANDLE h = open_dir(path.c_str(), true);
        if (h != INVALID_HANDLE_VALUE) {
            ::CloseHandle(h);
            continue;
        }
        if (errno == ENOENT) continue;  // nothing of any project there
        *failed = i;
        result = errno;
    }
    ::CloseHandle(db);
    return result;
}

pf_db_dir::pf_db_dir(const char* db_path)
    : fd_(open_dir(db_path, false)), err_(errno), path_(db_path) {}

pf_db_dir::~pf_db_dir() {
    if (fd_ != ORVA_INVALID_HANDLE) ::CloseHandle(fd_);
}

int pf_db_dir::remove(const char* sub, const char* name, const char* shown, std::string* failed) {
    (void)shown;
    if (fd_ == ORVA_INVALID_HANDLE) return err_;
    if (!plain_name(name)) return EINVAL;
    std::string path = path_;
    if (sub != nullptr) {
        path = orva_path_join(path, sub);
        const DWORD attrs = ::GetFileAttributesA(path.c_str());
        if (attrs == INVALID_FILE_ATTRIBUTES) return last_errno();
        if ((attrs & FILE_ATTRIBUTE_DIRECTORY) == 0) return ENOTDIR;
    }
    path = orva_path_join(path, name);
    const int err = remove_entry(path);
    if (err != 0 && err != ENOENT && failed != nullptr) *failed = path;
    return err;
}
