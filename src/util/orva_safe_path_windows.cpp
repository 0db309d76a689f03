// The safe directory walk of the Windows build. Each component is opened by
// its path without following it (FILE_FLAG_OPEN_REPARSE_POINT) and must be a
// plain directory: a junction, a symbolic link or a mount point on the way
// is refused with ENOLINK, whoever made it; the Windows build has no
// counterpart of the POSIX rule's owner test that could tell a trusted link
// from a planted one. Every component stays open, without delete sharing,
// until the walk ends: none can be renamed, removed or swapped for a link
// while the walk goes through it, so the components examined are the ones
// the path leads through. The directory returned keeps that pin while the
// caller holds it.
#include "util/orva_safe_path.h"

#include <windows.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/windows/orva_win_errno.h"

namespace {

// Opens one component; INVALID_HANDLE_VALUE with errno set when it is not a
// plain directory or cannot be opened. root: the path is the volume the walk
// starts from (wine lists its drives as links to the host's directories).
HANDLE open_component(const std::string& path, bool root = false) {
    // The attributes of the open handle below are the check that counts. The
    // attributes by name are asked first as well: an implementation of the
    // system calls that follows a link even for an open of the link itself
    // (wine does, for the host's symbolic links) still lists it as one.
    const DWORD named = root ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(path.c_str());
    if (named != INVALID_FILE_ATTRIBUTES && (named & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        errno = ENOLINK;
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = orva_errno_from_win32(GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    BY_HANDLE_FILE_INFORMATION info;
    int err = 0;
    if (!GetFileInformationByHandle(h, &info))
        err = orva_errno_from_win32(GetLastError());
    else if (!root && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        err = ENOLINK;
    else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        err = ENOTDIR;
    if (err != 0) {
        CloseHandle(h);
        errno = err;
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

bool is_sep(char c) { return c == '\\' || c == '/'; }

// Walks the components of rest from the directory base (a path that the
// caller has examined, or a volume root); base itself is opened first when
// open_base.
orva_handle walk(std::string base, const std::string& rest, bool open_base) {
    std::vector<HANDLE> held;
    const auto release = [&held](HANDLE keep) {
        const int saved = errno;
        for (HANDLE h : held)
            if (h != keep) CloseHandle(h);
        errno = saved;
    };
    if (open_base) {
        HANDLE h = open_component(base, true);
        if (h == INVALID_HANDLE_VALUE) return ORVA_INVALID_HANDLE;
        held.push_back(h);
    }
    std::size_t pos = 0;
    while (pos < rest.size()) {
        std::size_t end = pos;
        while (end < rest.size() && !is_sep(rest[end])) ++end;
        const std::string comp = rest.substr(pos, end - pos);
        pos = end + 1;
        if (comp.empty() || comp == ".") continue;
        if (comp == "..") {
            // A part that climbs back out is refused: the callers name
            // directories below the one they hold.
            errno = EINVAL;
            release(nullptr);
            return ORVA_INVALID_HANDLE;
        }
        if (!base.empty() && !is_sep(base.back())) base.push_back('\\');
        base += comp;
        HANDLE h = open_component(base);
        if (h == INVALID_HANDLE_VALUE) {
            release(nullptr);
            return ORVA_INVALID_HANDLE;
        }
        held.push_back(h);
    }
    if (held.empty()) {
        HANDLE h = open_component(base);
        if (h == INVALID_HANDLE_VALUE) return ORVA_INVALID_HANDLE;
        return h;
    }
    HANDLE last = held.back();
    release(last);
    return last;
}

}  // namespace

orva_handle orva_safe_open_dir(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        errno = ENOENT;
        return ORVA_INVALID_HANDLE;
    }
    char full[MAX_PATH];
    const DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full) {
        errno = n == 0 ? orva_errno_from_win32(GetLastError()) : ENAMETOOLONG;
        return ORVA_INVALID_HANDLE;
    }
    const std::string abs(full, n);
    // The root of the path ("C:\" or "\\server\share\") is where the walk
    // starts; every component after it is examined.
    std::size_t root_end = 0;
    if (abs.size() >= 3 && abs[1] == ':' && is_sep(abs[2])) {
        root_end = 3;
    } else if (abs.size() > 2 && is_sep(abs[0]) && is_sep(abs[1])) {
        const std::size_t server = abs.find_first_of("\\/", 2);
        const std::size_t share =
            server == std::string::npos ? std::string::npos : abs.find_first_of("\\/", server + 1);
        root_end = share == std::string::npos ? abs.size() : share + 1;
    } else {
        errno = ENOENT;
        return ORVA_INVALID_HANDLE;
    }
    return walk(abs.substr(0, root_end), abs.substr(root_end), true);
}

orva_handle orva_safe_openat_dir(orva_handle dir, const char* rel) {
    if (rel == nullptr || rel[0] == '\0') {
        errno = ENOENT;
        return ORVA_INVALID_HANDLE;
    }
    if (is_sep(rel[0]) || (rel[0] != '\0' && rel[1] == ':')) return orva_safe_open_dir(rel);
    char buf[MAX_PATH + 8];
    const DWORD n = GetFinalPathNameByHandleA(static_cast<HANDLE>(dir), buf, sizeof buf,
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n >= sizeof buf) {
        errno = n == 0 ? orva_errno_from_win32(GetLastError()) : ENAMETOOLONG;
        return ORVA_INVALID_HANDLE;
    }
    std::string base(buf, n);
    if (base.rfind("\\\\?\\UNC\\", 0) == 0)
        base = "\\\\" + base.substr(8);
    else if (base.rfind("\\\\?\\", 0) == 0)
        base = base.substr(4);
    // dir stays open at the caller (pinned by the walk that opened it): only
    // what follows it is walked.
    return walk(base, rel, false);
}
