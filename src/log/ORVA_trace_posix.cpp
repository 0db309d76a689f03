// The trace file: POSIX record locks (lockf) around the size check, the
// rotation and the line, so that the lines of the many processes of the
// product never interleave and one process rotates a full file.
#include "log/ORVA_trace_os.h"

#if defined(_WIN32)
#error "the trace's file lock and rotation have no Windows form yet"
#endif

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "config/ORVA_ini_read.h"
#include "config/orva_env.h"
#include "platform/posix/orva_sys.h"

namespace {

// Read and write size of the backup copy.
constexpr std::size_t copy_block = 65536;

bool is_directory_at(const char* path) {
    struct stat st {};
    return orva_sys.stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const char* path) {
    struct stat st {};
    return orva_sys.stat(path, &st) == 0;
}

template <std::size_t N>
bool format_path(std::array<char, N>& out, const char* fmt, auto... args) {
    int n = std::snprintf(out.data(), N, fmt, args...);
    return n > 0 && static_cast<std::size_t>(n) < N;
}

// The name of backup `num` of the same program: the text from the last "_"
// of a backup name replaced. A name that would not fit gives false.
bool backup_name(std::array<char, PATH_MAX>& out, const char* from, int num) {
    const char* us = std::strrchr(from, '_');
    if (us == nullptr) return false;
    const int keep = static_cast<int>(us - from);
    return format_path(out, "%.*s_%02d.log", keep, from, num);
}

// Moves backup `path` to number `num`, first moving what is there one
// further up; the oldest beyond files - 1 is overwritten or left for the
// deletion of the surplus.
void shift_backup(const char* path, int num, int files) {
    if (files <= num) return;
    std::array<char, PATH_MAX> next{};
    if (!backup_name(next, path, num)) return;
    if (exists(next.data())) shift_backup(next.data(), num + 1, files);
    orva_sys.rename(path, next.data());
}

// Copies the whole current file into b1 with plain reads and writes. A copy
// through shared mappings of a sparse backup dies with SIGBUS when the file
// system has no room for its pages; a write reports ENOSPC instead, and a
// trace must never end its caller. Returns true when b1 holds the whole
// content; otherwise b1 is removed again (a cut copy would pass for history)
// and the caller leaves the current file as it is.
bool copy_to_backup(int src_fd, const char* b1) {
    const int dst = orva_sys.open(b1, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (dst < 0) return false;
    bool ok = orva_sys.lseek(src_fd, 0, SEEK_SET) == 0;
    std::array<char, copy_block> block;
    while (ok) {
        const ssize_t got = orva_sys.read(src_fd, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < got;) {
            const ssize_t put =
                orva_sys.write(dst, block.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0)
                ok = false;
            else
                done += put;
        }
    }
    if (orva_sys.close(dst) != 0) ok = false;  // a late ENOSPC or EIO of the file system
    if (!ok) orva_sys.unlink(b1);
    return ok;
}

// Backs the full file up into backup 1 after moving the older backups up by
// one, then deletes the backups numbered files to 9. Called with the lock of
// the current file held. false when backup 1 did not receive the whole file:
// the current file must then stay as it is, so that no history is lost.
bool back_up(int fd, const char* dir, const char* program, int files) {
    std::array<char, PATH_MAX> b1{};
    if (!format_path(b1, "%s/%s_%02d.log", dir, program, 1)) return false;
    if (exists(b1.data())) shift_backup(b1.data(), 2, files);
    const bool copied = copy_to_backup(fd, b1.data());
    for (int n = files; n < trace_max_files; ++n) {
        std::array<char, PATH_MAX> surplus{};
        if (backup_name(surplus, b1.data(), n)) orva_sys.unlink(surplus.data());
    }
    return copied;
}

}  // namespace

bool trace_os_is_directory(const char* path) { return is_directory_at(path); }

bool trace_os_append(const trace_target& target, const char* line, std::size_t len,
                     unsigned long size_limit, trace_diag_fn diag) {
    // Mode exactly 0644 whatever the caller's umask: other programs of the
    // product read the traces.
    const mode_t old = ::umask(0);
    const int fd = orva_sys.open(target.path, O_RDWR | O_APPEND | O_CREAT, 0644);
    const int open_errno = errno;
    ::umask(old);
    if (fd < 0) {
        diag("ZqOrva%d: ERROR: ORVA_trace_write: open(%d)\n", open_errno);
        return false;
    }

    // A fresh descriptor stands at offset 0, so length 0 locks the whole file.
    const bool locked = orva_sys.lockf(fd, F_LOCK, 0) == 0;
    if (!locked) diag("ZqOrva%d: ERROR: ORVA_trace_write:lockf[F_LOCK](%d)\n", errno);

    const off_t size = orva_sys.lseek(fd, 0, SEEK_END);
    if (size < 0) {
        diag("ZqOrva%d: ERROR: ORVA_trace_write:lseek[SEEK_END](%d)\n", errno);
    } else if (static_cast<unsigned long>(size) + len > size_limit) {
        // A failed backup (a full or failing log file system) keeps the full
        // file and appends the line to it, as a failed truncation does; the
        // next line tries the rotation again.
        if (target.files == 1 || back_up(fd, target.dir, target.program, target.files)) {
            if (orva_sys.ftruncate(fd, 0) != 0)
                diag("ZqOrva%d: ERROR: ORVA_trace_write:ftruncate(%d)\n", errno);
        }
    }

    // O_APPEND puts the line at the end, which after a truncation is offset 0.
    if (orva_sys.write(fd, line, len) != static_cast<ssize_t>(len))
        diag("ZqOrva%d: ERROR: ORVA_trace_write:write(%d)\n", errno);

    if (locked) {
        // lockf works from the current position: rewind so that the unlock
        // covers the whole file.
        orva_sys.lseek(fd, 0, SEEK_SET);
        if (orva_sys.lockf(fd, F_ULOCK, 0) != 0)
            diag("ZqOrva%d: ERROR: ORVA_trace_write:lockf[F_ULOCK](%d)\n", errno);
    }
    orva_sys.close(fd);
    return true;
}

bool trace_os_read_settings(const char* path, trace_keys* keys) {
    FILE* fp = ORVA_settings_open(path);
    if (fp == nullptr) return false;
    struct entry {
        const char* key;
        bool* has;
        long* value;
    };
    const entry entries[] = {{"DEBUG", &keys->has_debug, &keys->debug},
                             {"SIZE", &keys->has_size, &keys->size},
                             {"FILES", &keys->has_files, &keys->files},
                             {"MAXLEVEL", &keys->has_max_level, &keys->max_level}};
    for (const entry& e : entries) {
        char value[255] = {};
        if (get_inifile_strings("TRACE", e.key, value, fp) == 0) {
            *e.has = true;
            *e.value = ORVA_profile_number(value);
        }
    }
    std::fclose(fp);
    return true;
}

void trace_os_init() {}
