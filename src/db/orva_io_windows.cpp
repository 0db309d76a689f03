// Database file access layer: the system part of the Windows build.
//
// What the command and the scheduler daemons rely on here:
//  - the open modes and their results, -3 in particular (a missing file is a
//    normal case for the callers and is never dumped);
//  - the lock: LockFileEx over the whole 64-bit range, waiting, exclusive
//    for the database opens and shared for the file opens, held from the
//    return of the open to the close. Byte-range locks are mandatory on
//    Windows: while the command holds a file, a daemon can neither lock nor
//    read nor write it through a handle of its own;
//  - the retries of a failed open and of a failed cut: a daemon that has the
//    file open without sharing, or an anti-virus scanner, makes the open
//    fail for a moment rather than wait, so the layer tries again;
//  - a file created for a named user is given to that user (NT_chown).
//
// In this build the "system error number" of the layer (its dumps,
// JOBSCH_dbfile_get_errno, and errno after a failure, which the record
// layers pass on to cmd_error_set) is the system's last error code.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "config/ORVA_ini_read_windows.h"
#include "db/orva_io.h"
#include "db/orva_io_os.h"
#include "windows/orva_nt_chown.h"

using namespace orva_io_detail;

namespace {

// ---- Retry parameters --------------------------------------------------
// The values are those of the config floor's "DATA_FILE" set (read once from
// the custom parameter file, or set by main from the daemon control table);
// only the sleep is the layer's own, so that tests can count it.

void default_sleep(unsigned long ms) { ::Sleep(static_cast<DWORD>(ms)); }
jobsch_sleep_fn sleep_fn = default_sleep;

orva_retry_params retry_params() { return ORVA_retry_params_get(ORVA_RETRY_DATA_FILE); }

// The sleep after the failed attempts counted in failures, when one is due.
void retry_pause(int failures, const orva_retry_params& p) {
    if (ORVA_retry_sleep_due(failures, &p) == 0) return;
    sleep_fn(p.retry_wait_time < 0 ? 0UL : static_cast<unsigned long>(p.retry_wait_time));
}

// ---- Opens ---------------------------------------------------------------

// What an open does with the file.
enum class open_kind {
    fail,            // -1 at once, no dump
    not_found,       // -3 at once, no dump
    read_write,      // existing file, read/write, OPEN_EXISTING
    read_only,       // existing file, read only, OPEN_EXISTING
    append,          // mode 3 on an existing file: read/write, OPEN_ALWAYS
    truncate,        // modes 4 and 5 on an existing file: write, TRUNCATE_EXISTING
    standard,        // standard creation: read/write, OPEN_ALWAYS; the owner rule
    shared,          // shared creation (modes 7, 8): read/write, OPEN_ALWAYS
    private_create,  // private creation (modes 10, 11): read/write, OPEN_ALWAYS
    plain_create,    // mode 101: read/write, OPEN_ALWAYS, no rule
    delete_share,    // mode 12 creation: as standard, deletion shared as well
};

using K = open_kind;

enum class lock_kind { none, shared, exclusive };

struct mode_entry {
    int mode;
    open_kind exists;
    open_kind missing;
    lock_kind lock;
};

// JOBSCH_dbfile_open; any mode not listed (8, 9, 11 among them) fails with -1.
constexpr mode_entry dbfile_modes[] = {
    {0, K::fail, K::standard, lock_kind::exclusive},
    {1, K::read_write, K::standard, lock_kind::exclusive},
    {2, K::read_write, K::not_found, lock_kind::exclusive},
    {3, K::append, K::standard, lock_kind::exclusive},
    {4, K::truncate, K::standard, lock_kind::exclusive},
    {5, K::truncate, K::standard, lock_kind::exclusive},
    {6, K::read_only, K::not_found, lock_kind::exclusive},
    {7, K::read_write, K::shared, lock_kind::exclusive},
    {10, K::read_write, K::private_create, lock_kind::exclusive},
    {12, K::read_write, K::delete_share, lock_kind::exclusive},
};

// JOBSCH_file_open; any mode not listed (10 among them) fails with -1.
constexpr mode_entry file_modes[] = {
    {0, K::fail, K::standard, lock_kind::shared},
    {1, K::read_write, K::standard, lock_kind::shared},
    {2, K::read_write, K::not_found, lock_kind::shared},
    {3, K::append, K::standard, lock_kind::shared},
    {4, K::truncate, K::standard, lock_kind::shared},
    {5, K::truncate, K::standard, lock_kind::shared},
    {6, K::read_only, K::not_found, lock_kind::shared},
    {7, K::read_write, K::shared, lock_kind::shared},
    {8, K::read_write, K::shared, lock_kind::none},
    {9, K::read_only, K::not_found, lock_kind::none},
    {11, K::read_write, K::private_create, lock_kind::none},
    {101, K::read_write, K::plain_create, lock_kind::none},
    {102, K::read_write, K::not_found, lock_kind::none},
};

template <std::size_t N>
const mode_entry* find_mode(const mode_entry (&table)[N], int mode) {
    for (const auto& e : table)
        if (e.mode == mode) return &e;
    return nullptr;
}

struct create_args {
    DWORD access;
    DWORD share;
    DWORD disposition;
};

constexpr DWORD SHARE_RW = FILE_SHARE_READ | FILE_SHARE_WRITE;

constexpr create_args args_of(open_kind k) {
    switch (k) {
        case K::read_write: return {GENERIC_READ | GENERIC_WRITE, SHARE_RW, OPEN_EXISTING};
        case K::read_only: return {GENERIC_READ, SHARE_RW, OPEN_EXISTING};
        case K::truncate: return {GENERIC_WRITE, SHARE_RW, TRUNCATE_EXISTING};
        case K::delete_share:
            return {GENERIC_READ | GENERIC_WRITE, SHARE_RW | FILE_SHARE_DELETE, OPEN_ALWAYS};
        default: return {GENERIC_READ | GENERIC_WRITE, SHARE_RW, OPEN_ALWAYS};
    }
}

bool is_creation(open_kind k) {
    return k == K::standard || k == K::shared || k == K::private_create || k == K::plain_create ||
           k == K::delete_share;
}

// "Does not exist": the file, or a directory on the way to it. A file in a
// directory that is not there is as missing as any other.
bool is_missing_error(DWORD err) {
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
}

// The existence test: the first-file search, its handle closed at once.
enum class existence { exists, missing, failed };
existence existence_test(const char* path, DWORD* err) {
    WIN32_FIND_DATAA data;
    const HANDLE h = ::FindFirstFileA(path, &data);
    if (h != INVALID_HANDLE_VALUE) {
        ::FindClose(h);
        return existence::exists;
    }
    *err = ::GetLastError();
    return is_missing_error(*err) ? existence::missing : existence::failed;
}

// The whole 64-bit range, from offset 0.
bool lock_range(HANDLE h, bool exclusive) {
    OVERLAPPED ov{};
    return ::LockFileEx(h, exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, MAXDWORD, MAXDWORD, &ov) !=
           0;
}

bool unlock_range(HANDLE h) {
    OVERLAPPED ov{};
    return ::UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &ov) != 0;
}

// Removes a file this call created and is giving up; the error that made
// us give up is kept for the caller.
void remove_created(const char* path) {
    const DWORD saved = ::GetLastError();
    ::DeleteFileA(path);
    ::SetLastError(saved);
}

enum class family { dbfile, file };

void close_as(family fam, HANDLE h) {
    if (fam == family::dbfile)
        JOBSCH_dbfile_close(h);
    else
        JOBSCH_file_close(h);
}

int open_common(family fam, const char* function, orva_handle* out, const char* path,
                const char* user_name, int mode, bool no_follow = false) {
    if (out != nullptr) *out = ORVA_INVALID_HANDLE;
    if (out == nullptr || path == nullptr || path_too_long(path)) {
        // Paths of the database are at most 255 bytes; every buffer that
        // receives one is sized for that.
        dump(__LINE__, function, "CreateFile",
             path == nullptr || out == nullptr ? ERROR_INVALID_PARAMETER
                                               : ERROR_FILENAME_EXCED_RANGE,
             "Failed in the opening of the file. \n file_name=%s",
             path == nullptr ? "(null)" : path);
        return JOBSCH_OPEN_FAILED;
    }
    const mode_entry* entry =
        fam == family::dbfile ? find_mode(dbfile_modes, mode) : find_mode(file_modes, mode);
    if (entry == nullptr) return JOBSCH_OPEN_FAILED;

    const orva_retry_params params = retry_params();
    open_kind kind = K::fail;
    HANDLE h = INVALID_HANDLE_VALUE;
    bool created = false;
    for (int retries = 0;; ++retries) {
        DWORD err = 0;
        const existence there = existence_test(path, &err);
        if (there == existence::failed) {
            // The test says nothing about the file: taking it as missing
            // would make the callers skip a file that may be there.
            dump(__LINE__, function, "FindFirstFile", static_cast<int>(err),
                 "Failed to check file.\nfile = %s", path);
            return JOBSCH_OPEN_FAILED;
        }
        kind = there == existence::exists ? entry->exists : entry->missing;
        if (kind == K::fail) return JOBSCH_OPEN_FAILED;
        if (kind == K::not_found) return JOBSCH_NOT_FOUND;
        const create_args a = args_of(kind);
        DWORD flags = FILE_ATTRIBUTE_NORMAL;
        if (no_follow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
        h = ::CreateFileA(path, a.access, a.share, nullptr, a.disposition, flags, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            // OPEN_ALWAYS says whether the file was already there: only a
            // file this call made is ever given away or removed again.
            created = is_creation(kind) && ::GetLastError() != ERROR_ALREADY_EXISTS;
            break;
        }
        err = ::GetLastError();
        if (retries >= params.retry_count) {
            dump(__LINE__, function, "CreateFile", static_cast<int>(err),
                 "Failed in the opening of the file. \n file_name=%s", path);
            return JOBSCH_OPEN_FAILED;
        }
        // A daemon holding the file without sharing lets go in a moment.
        retry_pause(retries + 1, params);
    }

    if (no_follow) {
        // The entry itself was opened: a link planted in place of a database
        // file is refused rather than followed.
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(h, &info) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            const DWORD err = info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT
                                  ? ERROR_CANT_ACCESS_FILE
                                  : ::GetLastError();
            ::CloseHandle(h);
            dump(__LINE__, function, "CreateFile", static_cast<int>(err),
                 "Failed in the opening of the file. \n file_name=%s", path);
            return JOBSCH_OPEN_FAILED;
        }
    }

    if (entry->lock != lock_kind::none && !lock_range(h, entry->lock == lock_kind::exclusive)) {
        const DWORD err = ::GetLastError();
        dump(__LINE__, function, "LockFileEx", static_cast<int>(err),
             fam == family::dbfile
                 ? "Failed in the operation of the file. \n file_name=%s\n lock error"
                 : "Failed in the operation of the file. \n file_name=%s\n lock error.",
             path);
        ::CloseHandle(h);
        // A file created in mode 3 is a log that others append to: it stays.
        if (created && ((kind == K::standard && mode != 3) || kind == K::delete_share))
            remove_created(path);
        ::SetLastError(err);
        return JOBSCH_STEP_FAILED;
    }

    // Mode 3 appends: the position is put at the end once the file is ours.
    if (mode == 3) {
        LARGE_INTEGER zero{};
        if (!::SetFilePointerEx(h, zero, nullptr, FILE_END)) {
            const DWORD err = ::GetLastError();
            dump(__LINE__, function, "SetFilePointerEx", static_cast<int>(err),
                 "Failed in the operation of the file. \n fd=%p, offset=%lld, whence=%d\n seek "
                 "error.",
                 h, 0LL, SEEK_END);
            close_as(fam, h);
            ::SetLastError(err);
            return JOBSCH_STEP_FAILED;
        }
    }

    // The owner rule: no permission bits and no group exist here; a file
    // created for a named user becomes that user's.
    const bool owner_rule = fam == family::dbfile
                                ? created && (kind == K::standard || kind == K::delete_share)
                                : created && kind == K::standard;
    if (owner_rule && user_name != nullptr && user_name[0] != '\0' &&
        NT_chown(path, user_name, 0) != NT_CHOWN_DONE) {
        dump(__LINE__, function, "NT_chown", 0,
             fam == family::dbfile
                 ? "Failed in the owner change of DB.\n file_name=%s, user_name=%s"
                 : "Failed in the owner change of DB. \n file_name=%s, user_name=%s",
             path, user_name);
        close_as(fam, h);
        remove_created(path);
        return JOBSCH_STEP_FAILED;
    }
    *out = h;
    return 0;
}

// The handle's value as the three-argument opens return it (see orva_io.h).
// The callers pass the handle after the open has returned: an argument
// evaluated before the call would be the invalid handle of the entry.
int result_of(int rc, orva_handle h) {
    if (rc != 0) return rc;
    return static_cast<int>(reinterpret_cast<std::intptr_t>(h));
}

}  // namespace

jobsch_sleep_fn JOBSCH_dbfile_set_sleep(jobsch_sleep_fn sleep) {
    const jobsch_sleep_fn old = sleep_fn;
    sleep_fn = sleep != nullptr ? sleep : default_sleep;
    return old;
}

int JOBSCH_dbfile_open(orva_handle* fd, const char* path, const char* user_name, int mode) {
    return open_common(family::dbfile, "JOBSCH_dbfile_open", fd, path, user_name, mode);
}

int JOBSCH_file_open(orva_handle* fd, const char* path, const char* user_name, int mode) {
    return open_common(family::file, "JOBSCH_file_open", fd, path, user_name, mode);
}

int JOBSCH_dbfile_open(const char* path, const char* user_name, int mode) {
    orva_handle h = ORVA_INVALID_HANDLE;
    const int rc = JOBSCH_dbfile_open(&h, path, user_name, mode);
    return result_of(rc, h);
}

int JOBSCH_dbfile_open_nofollow(const char* path, const char* user_name, int mode) {
    orva_handle h = ORVA_INVALID_HANDLE;
    const int rc =
        open_common(family::dbfile, "JOBSCH_dbfile_open", &h, path, user_name, mode, true);
    return result_of(rc, h);
}

int JOBSCH_file_open(const char* path, const char* user_name, int mode) {
    orva_handle h = ORVA_INVALID_HANDLE;
    const int rc = JOBSCH_file_open(&h, path, user_name, mode);
    return result_of(rc, h);
}

orva_handle JOBSCH_handle_of_open(int result) {
    // Sign extension back to the handle's width.
    return reinterpret_cast<orva_handle>(static_cast<std::intptr_t>(result));
}

void JOBSCH_dbfile_close(orva_handle fd) {
    const DWORD saved = ::GetLastError();
    unlock_range(fd);
    ::CloseHandle(fd);
    ::SetLastError(saved);
}

void JOBSCH_file_close(orva_handle fd) {
    // A handle of a mode without a lock: the unlock fails quietly.
    const DWORD saved = ::GetLastError();
    unlock_range(fd);
    ::CloseHandle(fd);
    ::SetLastError(saved);
}

std::ptrdiff_t JOBSCH_dbfile_read(orva_handle fd, void* buffer, size_t data_size) {
    const DWORD want = data_size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(data_size);
    DWORD got = 0;
    if (!::ReadFile(fd, buffer, want, &got, nullptr)) {
        dump(__LINE__, "JOBSCH_dbfile_read", "ReadFile", static_cast<int>(::GetLastError()),
             "Failed in the operation of the file. \n fd=%p, data_size=%d\n read error.", fd,
             static_cast<int>(data_size));
        return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

std::ptrdiff_t JOBSCH_dbfile_write(orva_handle fd, const void* buffer, size_t data_size) {
    const DWORD want = data_size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(data_size);
    DWORD put = 0;
    if (!::WriteFile(fd, buffer, want, &put, nullptr)) {
        dump(__LINE__, "JOBSCH_dbfile_write", "WriteFile", static_cast<int>(::GetLastError()),
             "Failed in the operation of the file. \n fd=%p, data_size=%d\n write error.", fd,
             static_cast<int>(data_size));
        return -1;
    }
    return static_cast<std::ptrdiff_t>(put);
}

int JOBSCH_file_lock(orva_handle fd) {
    if (!lock_range(fd, true)) {
        dump(__LINE__, "JOBSCH_file_lock", "LockFileEx", static_cast<int>(::GetLastError()),
             "Failed in the operation of the file. \n fd=%p\n lock error.", fd);
        return -1;
    }
    return 0;
}

int JOBSCH_file_unlock(orva_handle fd) {
    if (!unlock_range(fd)) {
        dump(__LINE__, "JOBSCH_file_unlock", "UnlockFileEx", static_cast<int>(::GetLastError()),
             "Failed in the operation of the file. \n fd=%p\n unlock error.", fd);
        return -1;
    }
    return 0;
}

jobsch_off JOBSCH_dbfile_lseek(orva_handle fd, jobsch_off offset, int whence) {
    DWORD method = 0;
    DWORD err = 0;
    switch (whence) {
        case SEEK_SET: method = FILE_BEGIN; break;
        case SEEK_CUR: method = FILE_CURRENT; break;
        case SEEK_END: method = FILE_END; break;
        default: err = ERROR_INVALID_PARAMETER; break;
    }
    LARGE_INTEGER to{};
    to.QuadPart = offset;
    LARGE_INTEGER now{};
    if (err == 0 && !::SetFilePointerEx(fd, to, &now, method)) err = ::GetLastError();
    if (err != 0) {
        dump(__LINE__, "JOBSCH_dbfile_lseek", "SetFilePointerEx", static_cast<int>(err),
             "Failed in the operation of the file. \n fd=%p, offset=%lld, whence=%d\n seek error.",
             fd, static_cast<long long>(offset), whence);
        return -1;
    }
    return now.QuadPart;
}

int JOBSCH_dbfile_truncate(orva_handle fd) {
    const orva_retry_params params = retry_params();
    // RETRY_COUNT + 1 attempts in all; a negative count still makes one. No
    // sleep follows the last failure.
    const int attempts = params.retry_count < 0 ? 1 : params.retry_count + 1;
    DWORD err = 0;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (::SetEndOfFile(fd)) return 0;
        err = ::GetLastError();
        if (attempt < attempts) retry_pause(attempt, params);
    }
    dump(__LINE__, "JOBSCH_dbfile_truncate", "SetEndOfFile", static_cast<int>(err),
         "Failed in the operation of the file. \n fd=%p\n truncate error.", fd);
    return -1;
}

int JOBSCH_dbfile_reserve(orva_handle fd, jobsch_off length) {
    const jobsch_off start = JOBSCH_dbfile_get_position(fd);
    if (start < 0) return -1;
    if (length <= 0) return 0;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(fd, &size)) {
        dump(__LINE__, "JOBSCH_dbfile_reserve", "GetFileSizeEx", static_cast<int>(::GetLastError()),
             "Failed in the operation of the file. \n fd=%p\n get size error.", fd);
        return -1;
    }
    // Only the part past the end needs space: the files have no holes here.
    // The allocation is raised, never lowered (that would cut the file),
    // and the size stays until the records are written.
    if (start + length <= size.QuadPart) return 0;
    FILE_ALLOCATION_INFO alloc{};
    alloc.AllocationSize.QuadPart = start + length;
    if (::SetFileInformationByHandle(fd, FileAllocationInfo, &alloc, sizeof alloc)) return 0;
    const DWORD err = ::GetLastError();
    if (err != ERROR_DISK_FULL && err != ERROR_HANDLE_DISK_FULL) {
        // A file system that cannot reserve: the rewrite goes on without it.
        return 0;
    }
    dump(__LINE__, "JOBSCH_dbfile_reserve", "SetFileInformationByHandle", static_cast<int>(err),
         "Failed in the operation of the file. \n fd=%p, offset=%lld, length=%lld\n reserve "
         "error.",
         fd, static_cast<long long>(start), static_cast<long long>(length));
    return -1;
}

int JOBSCH_dbfile_flush(orva_handle fd) {
    if (!::FlushFileBuffers(fd)) {
        dump(__LINE__, "JOBSCH_dbfile_flush", "FlushFileBuffers",
             static_cast<int>(::GetLastError()),
             "Failed in the operation of the file. \n fd=%p\n flush error.", fd);
        return -1;
    }
    return 0;
}

int JOBSCH_dbfile_isregularfile(orva_handle fd) {
    return ::GetFileType(fd) == FILE_TYPE_DISK ? 0 : 1;
}

jobsch_off JOBSCH_dbfile_get_size(orva_handle fd) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(fd, &size)) {
        dump(__LINE__, "JOBSCH_dbfile_get_size", "GetFileSizeEx",
             static_cast<int>(::GetLastError()),
             "Failed in the operation of the file. \n fd=%p\n get size error.", fd);
        return -1;
    }
    return size.QuadPart;
}

int JOBSCH_dbfile_rename(const char* old_filename, const char* new_filename) {
    DWORD err = 0;
    if (path_too_long(old_filename) || path_too_long(new_filename))
        err = ERROR_FILENAME_EXCED_RANGE;
    else if (!::MoveFileA(old_filename, new_filename))
        err = ::GetLastError();
    if (err == 0) return 0;
    dump(__LINE__, "JOBSCH_dbfile_rename", "MoveFile", static_cast<int>(err),
         "Failed in the operation of the file. \n old_filename=%.255s, new_filename=%.255s\n "
         "rename error.",
         old_filename ? old_filename : "(null)", new_filename ? new_filename : "(null)");
    return -1;
}

int JOBSCH_dbfile_unlink(const char* file_name) {
    DWORD err = 0;
    if (path_too_long(file_name))
        err = ERROR_FILENAME_EXCED_RANGE;
    else if (!::DeleteFileA(file_name))
        err = ::GetLastError();
    if (err == 0) return 0;
    if (is_missing_error(err)) {
        // Already gone (a daemon removed it): the caller wanted exactly that.
        io_note_errno(static_cast<int>(err));
        return 0;
    }
    dump(__LINE__, "JOBSCH_dbfile_unlink", "DeleteFile", static_cast<int>(err),
         "Failed in the operation of the file. \n file_name=%.255s\n DeleteFile error.",
         file_name ? file_name : "(null)");
    return -1;
}

// Each removal is a deletion by path, as JOBSCH_dbfile_unlink makes it:
// nothing is held open between them.
void JOBSCH_dbdir_open(jobsch_dbdir* dir, const char*) {
    if (dir != nullptr) *dir = jobsch_dbdir{};
}

void JOBSCH_dbdir_open_below(jobsch_dbdir* dir, const jobsch_dbdir*, const char*) {
    if (dir != nullptr) *dir = jobsch_dbdir{};
}

int JOBSCH_dbdir_unlink(const jobsch_dbdir*, const char* file_name) {
    return JOBSCH_dbfile_unlink(file_name);
}

void JOBSCH_dbdir_close(jobsch_dbdir* dir) {
    if (dir != nullptr) *dir = jobsch_dbdir{};
}

int JOBSCH_dbfile_isexist(const char* file_name) {
    DWORD err = 0;
    if (path_too_long(file_name)) {
        err = ERROR_FILENAME_EXCED_RANGE;
    } else {
        switch (existence_test(file_name, &err)) {
            case existence::exists: return 0;
            case existence::missing: io_note_errno(static_cast<int>(err)); return 1;
            case existence::failed: break;
        }
    }
    dump(__LINE__, "JOBSCH_dbfile_isexist", "FindFirstFile", static_cast<int>(err),
         "Failed to check file.\nfile = %.255s", file_name ? file_name : "(null)");
    return -1;
}

void JOBSCH_dbfile_get_temp_file_name(char* buffer) {
    if (buffer == nullptr) return;
    buffer[0] = '\0';
    char dir[JOBSCH_TEMP_NAME_SIZE] = {};
    const DWORD n = ::GetTempPathA(sizeof dir, dir);
    if (n == 0 || n >= sizeof dir) std::strcpy(dir, ".");
    // GetTempFileName with unique 0 creates the file, so that the name stays
    // ours until the caller opens it. The result needs MAX_PATH bytes.
    char name[MAX_PATH + 1] = {};
    if (::GetTempFileNameA(dir, "KWDPRX", 0, name) == 0) {
        dump(__LINE__, "JOBSCH_dbfile_get_temp_file_name", "GetTempFileName",
             static_cast<int>(::GetLastError()),
             "Failed in the creation of a temporary file. \n dir=%s", dir);
        return;
    }
    std::memcpy(buffer, name, std::strlen(name) + 1);
}
