#include "log/ORVA_trace.h"
#include "log/ORVA_log_readonly.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "config/ORVA_ini_read.h"
#include "config/orva_env.h"
#include "util/orva_strtype.h"
#include "util/orva_sys.h"
#include "util/orva_time.h"

namespace {

struct trace_info {
    long size_limit;  // bytes; 0 switches tracing off
    int files;        // current file plus files - 1 backups, 1 to 10
    int max_level;    // highest level written, 1 to 9
    int subsystem;    // only for the diagnostics
    int initialized;
    int disabled;
    int debug;  // 1: diagnostics on standard output
    long pid;
};

constexpr trace_info builtin = {ORVA_TRACE_SIZE_UNIT, 2, 1, 0, 0, 0, 0, 0};
constexpr int max_files = 10;
// Read and write size of the backup copy.
constexpr std::size_t copy_block = 65536;

trace_info Info = builtin;
// Trace directory without a trailing separator.
char TracePath[256];

constexpr const char* settings_name = "orvamanager.ini";

void diag(const char* fmt, int err) {
    if (Info.debug != 1) return;
    std::printf(fmt, Info.subsystem, err);
    std::fflush(stdout);
}

bool is_directory(const char* path) {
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
void shift_backup(const char* path, int num) {
    if (Info.files <= num) return;
    std::array<char, PATH_MAX> next{};
    if (!backup_name(next, path, num)) return;
    if (exists(next.data())) shift_backup(next.data(), num + 1);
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
bool back_up(int fd, const char* program) {
    std::array<char, PATH_MAX> b1{};
    if (!format_path(b1, "%s/%s_%02d.log", TracePath, program, 1)) return false;
    if (exists(b1.data())) shift_backup(b1.data(), 2);
    const bool copied = copy_to_backup(fd, b1.data());
    for (int n = Info.files; n < max_files; ++n) {
        std::array<char, PATH_MAX> surplus{};
        if (backup_name(surplus, b1.data(), n)) orva_sys.unlink(surplus.data());
    }
    return copied;
}

// Appends the escaped form of text to out (at *len) while it fits in room
// bytes: an escape is written whole or not at all. Every line stays one line
// whatever a caller passes (an argument of the command may hold newlines).
void append_escaped(char* out, std::size_t* len, std::size_t room, const char* text) {
    char e[ORVA_ESCAPE_MAX];
    for (const char* p = text; *p != '\0'; ++p) {
        const auto k = static_cast<std::size_t>(
            orva_escape_byte(static_cast<unsigned char>(*p), false, false, e));
        if (k > room - *len) return;
        std::memcpy(out + *len, e, k);
        *len += k;
    }
}

// Applies the [TRACE] keys that are present in the open settings file.
void read_settings(FILE* fp) {
    char value[255] = {};
    if (get_inifile_strings("TRACE", "DEBUG", value, fp) == 0)
        Info.debug = static_cast<int>(ORVA_profile_number(value));
    std::memset(value, 0, sizeof value);
    if (get_inifile_strings("TRACE", "SIZE", value, fp) == 0) {
        // Text that is not a number reads as 0 and switches tracing off.
        const long n = ORVA_profile_number(value);
        if (n == 0)
            Info.size_limit = 0;
        else if (n >= 1 && n <= 9)
            Info.size_limit = n << 19;
        else
            Info.size_limit = ORVA_TRACE_SIZE_UNIT;
    }
    std::memset(value, 0, sizeof value);
    if (get_inifile_strings("TRACE", "FILES", value, fp) == 0) {
        const long n = ORVA_profile_number(value);
        Info.files = (n >= 1 && n <= max_files) ? static_cast<int>(n) : 2;
    }
    std::memset(value, 0, sizeof value);
    if (get_inifile_strings("TRACE", "MAXLEVEL", value, fp) == 0) {
        const long n = ORVA_profile_number(value);
        Info.max_level = (n >= 1 && n <= 9) ? static_cast<int>(n) : 1;
    }
}

}  // namespace

void ORVA_trace_init() {
    if (Info.initialized == 1) return;
    Info.initialized = 1;
    Info.pid = static_cast<long>(::getpid());
    ORVA_trace_setpath(-1);
}

void ORVA_trace_setpath(int sys) {
    if (Info.initialized == 0) return;
    Info.size_limit = builtin.size_limit;
    Info.files = builtin.files;
    Info.max_level = builtin.max_level;
    Info.subsystem = 0;
    Info.disabled = 0;
    Info.debug = 0;

    if (sys != -1) {
        std::array<char, PATH_MAX> log{};
        if (orvaenv_getpath(1, TracePath, sys) == 0 && format_path(log, "%s/log", TracePath) &&
            is_directory(log.data()))
            Info.subsystem = sys;
        else
            sys = -1;
    }
    if (sys == -1 && orvaenv_getpath(2, TracePath, 0) != 0) {
        Info.disabled = 1;
        return;
    }

    std::array<char, PATH_MAX> settings{};
    const bool have_settings = format_path(settings, "%s/etc/%s", TracePath, settings_name);
    // The directory is kept in a fixed buffer; a directory whose log folder
    // cannot be named in it is treated like one that cannot be found.
    const std::size_t len = std::strlen(TracePath);
    if (len + sizeof "/log" > sizeof TracePath) {
        Info.disabled = 1;
        return;
    }
    std::memcpy(TracePath + len, "/log", sizeof "/log");

    if (sys != -1) {
        FILE* fp = have_settings ? ORVA_settings_open(settings.data()) : nullptr;
        if (fp == nullptr) return;
        read_settings(fp);
        std::fclose(fp);
    }
    if (Info.debug == 1) {
        std::printf("ORVA_trace_init:INFO:SIZE=%ld FILES=%d MAXLEVEL=%d\n", Info.size_limit,
                    Info.files, Info.max_level);
        std::fflush(stdout);
    }
}

void ORVA_trace_write(const char* program, const char* function, int level, const char* text,
                      const char* extra) {
    if (ORVA_log_readonly()) return;
    if (Info.disabled == 1 || Info.size_limit == 0 || Info.initialized == 0) return;
    if (program == nullptr || program[0] == '\0' || function == nullptr || function[0] == '\0' ||
        text == nullptr || text[0] == '\0')
        return;
    if (level > Info.max_level) return;
    const int saved_errno = errno;

    // Real clock time: the trace is compared with other logs of the machine,
    // never with the scheduler's shifted clock.
    struct timeval tv {};
    orva_gettimeofday(&tv, nullptr);
    struct tm tmv {};
    const time_t secs = tv.tv_sec;
    if (const struct tm* lt = orva_localtime(&secs); lt != nullptr) tmv = *lt;

    // The fields before the text are escaped like the text.
    std::array<char, ORVA_TRACE_LINE_MAX + 1> fn{}, ex{};
    std::size_t fn_len = 0, ex_len = 0;
    append_escaped(fn.data(), &fn_len, ORVA_TRACE_LINE_MAX, function);
    if (extra != nullptr) append_escaped(ex.data(), &ex_len, ORVA_TRACE_LINE_MAX, extra);
    function = fn.data();
    if (extra != nullptr) extra = ex.data();

    std::array<char, ORVA_TRACE_LINE_MAX + 1> line{};
    int n;
    if (extra != nullptr) {
        n = std::snprintf(line.data(), line.size(),
                          "%d,%04d/%02d/%02d %02d:%02d:%02d.%06d,%ld,%s,%s,\"", level,
                          tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min,
                          tmv.tm_sec, static_cast<int>(tv.tv_usec), Info.pid, extra, function);
    } else {
        n = std::snprintf(line.data(), line.size(),
                          "%d,%04d/%02d/%02d %02d:%02d:%02d.%06d,%ld,%s,\"", level,
                          tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min,
                          tmv.tm_sec, static_cast<int>(tv.tv_usec), Info.pid, function);
    }
    if (n < 0) return;
    // The closing quote and newline always fit: a prefix that would leave no
    // room for them (an overlong function name or extra word) is cut first,
    // then the text gets what is left of the 1024 characters.
    constexpr std::size_t room = ORVA_TRACE_LINE_MAX - 2;
    std::size_t len = static_cast<std::size_t>(n) < room ? static_cast<std::size_t>(n) : room;
    append_escaped(line.data(), &len, room, text);
    line[len++] = '"';
    line[len++] = '\n';
    line[len] = '\0';

    std::array<char, PATH_MAX> path{};
    // A name cut to fit would be another file: drop the line instead.
    if (!format_path(path, "%s/%s.log", TracePath, program)) {
        errno = saved_errno;
        return;
    }

    // Mode exactly 0644 whatever the caller's umask: other programs of the
    // product read the traces.
    const mode_t old = ::umask(0);
    const int fd = orva_sys.open(path.data(), O_RDWR | O_APPEND | O_CREAT, 0644);
    const int open_errno = errno;
    ::umask(old);
    if (fd < 0) {
        diag("ZqOrva%d: ERROR: ORVA_trace_write: open(%d)\n", open_errno);
        Info.disabled = 1;
        errno = saved_errno;
        return;
    }

    // A fresh descriptor stands at offset 0, so length 0 locks the whole file.
    const bool locked = orva_sys.lockf(fd, F_LOCK, 0) == 0;
    if (!locked) diag("ZqOrva%d: ERROR: ORVA_trace_write:lockf[F_LOCK](%d)\n", errno);

    const off_t size = orva_sys.lseek(fd, 0, SEEK_END);
    if (size < 0) {
        diag("ZqOrva%d: ERROR: ORVA_trace_write:lseek[SEEK_END](%d)\n", errno);
    } else if (static_cast<unsigned long>(size) + len >
               static_cast<unsigned long>(Info.size_limit)) {
        // A failed backup (a full or failing log file system) keeps the full
        // file and appends the line to it, as a failed truncation does; the
        // next line tries the rotation again.
        if (Info.files == 1 || back_up(fd, program)) {
            if (orva_sys.ftruncate(fd, 0) != 0)
                diag("ZqOrva%d: ERROR: ORVA_trace_write:ftruncate(%d)\n", errno);
        }
    }

    // O_APPEND puts the line at the end, which after a truncation is offset 0.
    if (orva_sys.write(fd, line.data(), len) != static_cast<ssize_t>(len))
        diag("ZqOrva%d: ERROR: ORVA_trace_write:write(%d)\n", errno);

    if (locked) {
        // lockf works from the current position: rewind so that the unlock
        // covers the whole file.
        orva_sys.lseek(fd, 0, SEEK_SET);
        if (orva_sys.lockf(fd, F_ULOCK, 0) != 0)
            diag("ZqOrva%d: ERROR: ORVA_trace_write:lockf[F_ULOCK](%d)\n", errno);
    }
    orva_sys.close(fd);
    errno = saved_errno;
}
