// The system part of the file utilities in the Windows build: the tree is
// listed with the system's find-first/find-next search, entries are removed
// by name, and every result is the system's last-error code.
//
// A junction or a symbolic link (an entry with the reparse-point attribute)
// is removed as the link it is, never entered: its directory attribute
// describes the link, and a walk into it would empty a directory outside the
// tree. A link given as the path itself is listed through, as on POSIX, and
// then removed.
#include "util/ORVA_file_util.h"

#include <windows.h>

#include <string>

#include "util/ORVA_file_util_os.h"
#include "util/orva_dump.h"

namespace {

constexpr const char* txt_find_first = "Failed to FindFirstFile.\npath = ";
constexpr const char* txt_find_next = "Failed to FindNextFile.\npath = ";

bool is_sep(char c) { return c == '\\' || c == '/'; }

bool is_link(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

bool is_plain_dir(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !is_link(attributes);
}

int remove_file(const std::string& path) {
    if (DeleteFileA(path.c_str())) return 0;
    const DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND) return 0;
    file_util_dump(__LINE__, "del_directory", "DeleteFile", static_cast<int>(err),
                   file_util_txt_unlink, path);
    return static_cast<int>(err);
}

int remove_dir(const std::string& path) {
    if (RemoveDirectoryA(path.c_str())) return 0;
    const DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND) return 0;
    file_util_dump(__LINE__, "del_directory", "RemoveDirectory", static_cast<int>(err),
                   file_util_txt_rmdir, path);
    return static_cast<int>(err);
}

// Removes one entry examined with the given attributes: a directory with
// everything below it, a link or anything else as the entry itself.
int remove_tree(const std::string& path, bool keep_top);

int remove_entry(const std::string& path, DWORD attributes) {
    if (is_plain_dir(attributes)) return remove_tree(path, false);
    // A directory link goes with RemoveDirectory, which removes the link and
    // leaves its target alone.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return remove_dir(path);
    return remove_file(path);
}

// Removes every entry of the directory path and, unless keep_top or
// something below stays, the directory itself.
int remove_tree(const std::string& path, bool keep_top) {
    const std::string pattern = path + "\\*";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        if (err == ERROR_PATH_NOT_FOUND) return 0;  // gone: nothing to remove
        file_util_dump(__LINE__, "del_directory", "FindFirstFile", static_cast<int>(err),
                       txt_find_first, path);
        return static_cast<int>(err);
    }
    int recorded = 0;
    do {
        if (file_util_is_dot_or_dotdot(found.cFileName)) continue;
        const int rc = remove_entry(path + "\\" + found.cFileName, found.dwFileAttributes);
        if (rc != 0) recorded = rc;
    } while (FindNextFileA(search, &found));
    const DWORD end = GetLastError();
    FindClose(search);
    if (end != ERROR_NO_MORE_FILES) {
        recorded = static_cast<int>(end);
        file_util_dump(__LINE__, "del_directory", "FindNextFile", recorded, txt_find_next, path);
    }
    if (recorded != 0 || keep_top) return recorded;
    return remove_dir(path);
}

// A path that names a drive or a share as a whole: "C:" or "\\server\share".
bool is_volume_root(const std::string& path) {
    if (path.size() == 2 && path[1] == ':') return true;
    if (path.size() > 2 && is_sep(path[0]) && is_sep(path[1])) {
        const std::size_t server_end = path.find_first_of("\\/", 2);
        if (server_end == std::string::npos) return true;
        return path.find_first_of("\\/", server_end + 1) == std::string::npos;
    }
    return false;
}

// The directory of a handle opened by the safe walk, as a path.
bool handle_path(orva_handle handle, std::string* out) {
    char buf[MAX_PATH + 8];
    const DWORD n = GetFinalPathNameByHandleA(static_cast<HANDLE>(handle), buf, sizeof buf,
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n >= sizeof buf) return false;
    std::string path(buf, n);
    if (path.rfind("\\\\?\\UNC\\", 0) == 0)
        path = "\\\\" + path.substr(8);
    else if (path.rfind("\\\\?\\", 0) == 0)
        path = path.substr(4);
    *out = path;
    return true;
}

}  // namespace

int file_util_os_del_tree(const std::string&, const std::string&, const char* shown,
                          bool keep_top) {
    // Trailing separators go while a directory part stays; a bare drive, a
    // bare share or a last component "." or ".." is never removed.
    std::string path(shown);
    while (path.size() > 1 && is_sep(path.back())) path.pop_back();
    if (path.empty() || (path.size() == 1 && is_sep(path[0])) || is_volume_root(path)) return 0;
    const std::size_t sep = path.find_last_of("\\/");
    const std::string last = sep == std::string::npos ? path : path.substr(sep + 1);
    if (file_util_is_dot_or_dotdot(last.c_str()) || last.empty()) return 0;
    // A link given as path is listed through; then the link itself goes.
    return remove_tree(path, keep_top);
}

int file_util_os_del_entry(orva_handle parent, const char* name, const std::string& shown) {
    std::string dir;
    if (!handle_path(parent, &dir)) {
        const int err = static_cast<int>(GetLastError());
        file_util_dump(__LINE__, "del_directory", "GetFinalPathNameByHandle", err,
                       file_util_txt_opendir, shown);
        return err;
    }
    const std::string path = dir + "\\" + name;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return 0;
        file_util_dump(__LINE__, "del_directory", "GetFileAttributes", static_cast<int>(err),
                       file_util_txt_lstat, shown);
        return static_cast<int>(err);
    }
    return remove_entry(path, attributes);
}

int file_util_os_copy(const char* src, const char* dst, bool) {
    // The system's copy keeps the attributes it copies; there is nothing to
    // choose.
    if (CopyFileA(src, dst, FALSE)) return 0;
    const int err = static_cast<int>(GetLastError());
    orva_dump(file_util_source, __LINE__, "copy_file", "CopyFile", 0, err,
              ("Failed to CopyFile.\n from = " + std::string(src) + "\n to = " + dst).c_str());
    return err;
}

bool file_util_os_unlink(const char* path) { return DeleteFileA(path) != 0; }
