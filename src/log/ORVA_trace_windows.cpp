// The trace file: a byte-range lock of the whole file (LockFileEx) around the
// size check, the rotation and the line, so that the lines of the many
// processes of the product never interleave and one process rotates a full
// file. Opens and cuts are retried with the log files' retry parameters
// (another program may hold the file for a moment).
#include "log/ORVA_trace_os.h"

#include <windows.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "log/ORVA_log_retry.h"

namespace {

// Read and write size of the backup copy.
constexpr DWORD copy_block = 4096;

// The longest name of a trace file or backup.
constexpr std::size_t name_max = MAX_PATH;

bool exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

template <std::size_t N>
bool format_path(std::array<char, N>& out, const char* fmt, auto... args) {
    int n = std::snprintf(out.data(), N, fmt, args...);
    return n > 0 && static_cast<std::size_t>(n) < N;
}

HANDLE open_retrying(const char* path, DWORD disposition) {
    HANDLE h = INVALID_HANDLE_VALUE;
    ORVA_log_retrying([&] {
        h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        return h != INVALID_HANDLE_VALUE;
    });
    return h;
}

// Empties the file: rewind, then set the end there, retried like the open.
// false with the failed step's name in *step.
bool cut(HANDLE h, const char** step) {
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(h, zero, nullptr, FILE_BEGIN)) {
        *step = "SetFilePointer";
        return false;
    }
    *step = "SetEndOfFile";
    return ORVA_log_retrying([&] { return SetEndOfFile(h) != 0; });
}

// The name of backup `num` of the same program: the text from the last "_"
// of a backup name replaced.
bool backup_name(std::array<char, name_max>& out, const char* from, int num) {
    const char* us = std::strrchr(from, '_');
    if (us == nullptr) return false;
    const int keep = static_cast<int>(us - from);
    return format_path(out, "%.*s_%02d.log", keep, from, num);
}

// Moves backup `path` to number `num`, first moving what is there one
// further up; the oldest beyond files - 1 is replaced or left for the
// deletion of the surplus. Write-through, so that a crash right after the
// rotation does not leave two names for one file.
void shift_backup(const char* path, int num, int files) {
    if (files <= num) return;
    std::array<char, name_max> next{};
    if (!backup_name(next, path, num)) return;
    if (exists(next.data())) shift_backup(next.data(), num + 1, files);
    MoveFileExA(path, next.data(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// Copies the whole current file into b1 in blocks, from the start of both.
// true when b1 holds the whole content; otherwise b1 is deleted again (a cut
// copy would pass for history) and the caller keeps the current file.
bool copy_to_backup(HANDLE src, const char* b1) {
    HANDLE dst = open_retrying(b1, CREATE_ALWAYS);
    if (dst == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER zero{};
    bool ok = SetFilePointerEx(src, zero, nullptr, FILE_BEGIN) != 0;
    std::array<char, copy_block> block;
    while (ok) {
        DWORD got = 0;
        if (!ReadFile(src, block.data(), copy_block, &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0) break;
        DWORD put = 0;
        ok = WriteFile(dst, block.data(), got, &put, nullptr) && put == got;
    }
    if (!CloseHandle(dst)) ok = false;
    if (!ok) DeleteFileA(b1);
    return ok;
}

// Backs the full file up into backup 1 after moving the older backups up by
// one, then deletes the backups numbered files to 9. Called with the lock of
// the current file held. false when backup 1 did not receive the whole file.
bool back_up(HANDLE h, const char* dir, const char* program, int files) {
    std::array<char, name_max> b1{};
    if (!format_path(b1, "%s\\%s_%02d.log", dir, program, 1)) return false;
    if (exists(b1.data())) shift_backup(b1.data(), 2, files);
    const bool copied = copy_to_backup(h, b1.data());
    for (int n = files; n < trace_max_files; ++n) {
        std::array<char, name_max> surplus{};
        if (backup_name(surplus, b1.data(), n)) DeleteFileA(surplus.data());
    }
    return copied;
}

void diag_last(trace_diag_fn diag, const char* fmt) { diag(fmt, static_cast<int>(GetLastError())); }

}  // namespace

bool trace_os_is_directory(const char* path) {
    const DWORD attr = GetFileAttributesA(path);
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool trace_os_append(const trace_target& target, const char* line, std::size_t len,
                     unsigned long size_limit, trace_diag_fn diag) {
    HANDLE h = open_retrying(target.path, OPEN_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) {
        diag_last(diag, "ZqOrva%d: ERROR: ORVA_trace_write: CreateFile(%lu)\n");
        return false;
    }
    // The whole 64-bit range, waiting: a line is never written without it.
    OVERLAPPED whole{};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        diag_last(diag,
                  "ZqOrva%d: ERROR: ORVA_trace_write:LockFileEx[LOCKFILE_EXCLUSIVE_LOCK](%lu)\n");
        CloseHandle(h);
        return true;
    }

    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size)) {
        diag_last(diag, "ZqOrva%d: ERROR: ORVA_trace_write:GetFileSizeEx(%lu)\n");
    } else if (static_cast<unsigned long long>(size.QuadPart) + len > size_limit) {
        // A failed backup keeps the full file and appends the line to it, as
        // a failed cut does; the next line tries the rotation again.
        if (target.files == 1 || back_up(h, target.dir, target.program, target.files)) {
            const char* step = nullptr;
            if (!cut(h, &step)) {
                if (std::strcmp(step, "SetFilePointer") == 0)
                    diag_last(diag, "ZqOrva%d: ERROR: ORVA_trace_write:SetFilePointer(%lu)\n");
                else
                    diag_last(diag, "ZqOrva%d: ERROR: ORVA_trace_write:SetEndOfFile(%lu)\n");
            }
        }
    }

    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(h, zero, nullptr, FILE_END)) {
        diag_last(diag, "ZqOrva%d: ERROR: ORVA_trace_write:SetFilePointer(%lu)\n");
    } else {
        DWORD put = 0;
        if (!WriteFile(h, line, static_cast<DWORD>(len), &put, nullptr) || put != len)
            diag_last(diag, "ZqOrva%d: ERROR: ORVA_trace_write:WriteFile(%lu)\n");
    }

    OVERLAPPED whole_again{};
    if (!UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &whole_again))
        diag_last(diag, "ZqOrva%d: ERROR: ORVA_trace_write:UnlockFileEx(%lu)\n");
    CloseHandle(h);
    return true;
}

bool trace_os_read_settings(const char* path, trace_keys* keys) {
    // The profile call gives the default for a missing file or key, so every
    // key is present; the defaults are the built-in settings.
    struct entry {
        const char* key;
        int def;
        bool* has;
        long* value;
    };
    const entry entries[] = {{"DEBUG", 0, &keys->has_debug, &keys->debug},
                             {"SIZE", 1, &keys->has_size, &keys->size},
                             {"FILES", 2, &keys->has_files, &keys->files},
                             {"MAXLEVEL", 1, &keys->has_max_level, &keys->max_level}};
    for (const entry& e : entries) {
        *e.has = true;
        // The call returns an unsigned value; a negative setting reads as
        // such and is then out of range.
        *e.value = static_cast<int>(GetPrivateProfileIntA("TRACE", e.key, e.def, path));
    }
    return true;
}

void trace_os_init() { ORVA_retry_params_get(ORVA_RETRY_LOG_FILE); }
