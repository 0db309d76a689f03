// The Windows part of the companion's examination. Everything is looked at
// without being changed: files are opened without access rights (only their
// attributes are read), and the daemons' named pipes are never touched,
// because testing one would take an instance that a deletion run needs.
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "companion/check_os.h"

namespace {

// What path leads to (links followed); false when it cannot be opened.
bool info_of(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
    HANDLE h =
        ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = ::GetFileInformationByHandle(h, info) != 0;
    ::CloseHandle(h);
    return ok;
}

}  // namespace

int check_presence(const std::string& path) {
    // The attributes of the entry itself: a reparse point counts as present
    // even when what it leads to is gone.
    if (::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return 1;
    const DWORD err = ::GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return 0;
    errno = err == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return -1;
}

bool check_exists(const std::string& path) {
    BY_HANDLE_FILE_INFORMATION info{};
    return info_of(path, &info);
}

bool check_is_directory(const std::string& path) {
    BY_HANDLE_FILE_INFORMATION info{};
    return info_of(path, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool check_is_empty_file(const std::string& path) {
    BY_HANDLE_FILE_INFORMATION info{};
    return info_of(path, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           info.nFileSizeHigh == 0 && info.nFileSizeLow == 0;
}

// The Windows daemons take their requests through named pipes, not queues:
// there is no queue to look at and no count of waiting requests.
bool check_daemon_has_temp_file() { return false; }
int check_shmid(const std::string&) { return -1; }
int check_queue_id(const TSCT*, bool) { return -1; }
bool check_queue(int, long*) { return false; }

check_stderr_silenced::check_stderr_silenced() {
    std::fflush(stderr);
    saved_ = ::_dup(2);
    null_ = -1;
    HANDLE nul = ::CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (nul != INVALID_HANDLE_VALUE) {
        null_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(nul), 0);
        if (null_ < 0) ::CloseHandle(nul);
    }
    if (saved_ >= 0 && null_ >= 0) ::_dup2(null_, 2);
}

check_stderr_silenced::~check_stderr_silenced() {
    std::fflush(stderr);
    if (saved_ >= 0) {
        ::_dup2(saved_, 2);
        ::_close(saved_);
    }
    if (null_ >= 0) ::_close(null_);
}
