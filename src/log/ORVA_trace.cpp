#include "log/ORVA_trace.h"
#include "log/ORVA_log_readonly.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>

#include "config/orva_env.h"
#include "log/ORVA_trace_os.h"
#include "platform/orva_clock.h"
#include "platform/orva_identity.h"
#include "platform/orva_path.h"
#include "util/orva_strtype.h"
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

trace_info Info = builtin;
// Trace directory without a trailing separator.
char TracePath[256];

constexpr const char* settings_name = "orvamanager.ini";

// dir joined with each name in turn into out; false when it would not fit
// (a name cut to fit would be another file).
template <std::size_t N>
bool join_path(std::array<char, N>& out, std::string_view dir,
               std::initializer_list<std::string_view> names) {
    std::string path(dir);
    for (std::string_view name : names) path = orva_path_join(path, name);
    if (path.empty() || path.size() >= N) return false;
    std::memcpy(out.data(), path.c_str(), path.size() + 1);
    return true;
}

void diag(const char* fmt, int err) {
    if (Info.debug != 1) return;
    std::printf(fmt, Info.subsystem, err);
    std::fflush(stdout);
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

// Applies the [TRACE] keys that are present, each replaced by its default
// when out of range. Text that is not a number reads as 0, so "SIZE" with
// such text switches tracing off.
void apply_settings(const trace_keys& k) {
    if (k.has_debug) Info.debug = static_cast<int>(k.debug);
    if (k.has_size) {
        if (k.size == 0)
            Info.size_limit = 0;
        else if (k.size >= 1 && k.size <= 9)
            Info.size_limit = k.size << 19;
        else
            Info.size_limit = ORVA_TRACE_SIZE_UNIT;
    }
    if (k.has_files)
        Info.files = (k.files >= 1 && k.files <= trace_max_files) ? static_cast<int>(k.files) : 2;
    if (k.has_max_level)
        Info.max_level = (k.max_level >= 1 && k.max_level <= 9) ? static_cast<int>(k.max_level) : 1;
}

}  // namespace

void ORVA_trace_init() {
    if (Info.initialized == 1) return;
    Info.initialized = 1;
    Info.pid = orva_process_id();
    trace_os_init();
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
        std::array<char, ORVA_PATH_MAX> log{};
        if (orvaenv_getpath(1, TracePath, sys) == 0 && join_path(log, TracePath, {"log"}) &&
            trace_os_is_directory(log.data()))
            Info.subsystem = sys;
        else
            sys = -1;
    }
    if (sys == -1 && orvaenv_getpath(2, TracePath, 0) != 0) {
        Info.disabled = 1;
        return;
    }

    std::array<char, ORVA_PATH_MAX> settings{};
    const bool have_settings = join_path(settings, TracePath, {"etc", settings_name});
    // The directory is kept in a fixed buffer; a directory whose log folder
    // cannot be named in it is treated like one that cannot be found.
    const std::string log_dir = orva_path_join(TracePath, "log");
    if (log_dir.size() >= sizeof TracePath) {
        Info.disabled = 1;
        return;
    }
    std::memcpy(TracePath, log_dir.c_str(), log_dir.size() + 1);

    if (sys != -1) {
        trace_keys keys;
        if (!have_settings || !trace_os_read_settings(settings.data(), &keys)) return;
        apply_settings(keys);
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
    time_t secs = 0;
    long usecs = 0;
    orva_clock_now_usec(&secs, &usecs);
    struct tm tmv {};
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
                          tmv.tm_sec, static_cast<int>(usecs), Info.pid, extra, function);
    } else {
        n = std::snprintf(line.data(), line.size(),
                          "%d,%04d/%02d/%02d %02d:%02d:%02d.%06d,%ld,%s,\"", level,
                          tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min,
                          tmv.tm_sec, static_cast<int>(usecs), Info.pid, function);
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

    std::array<char, ORVA_PATH_MAX> path{};
    // A name cut to fit would be another file: drop the line instead.
    if (!join_path(path, TracePath, {std::string(program) + ".log"})) {
        errno = saved_errno;
        return;
    }

    const trace_target target{TracePath, program, path.data(), Info.files};
    if (!trace_os_append(target, line.data(), len, static_cast<unsigned long>(Info.size_limit),
                         diag)) {
        Info.disabled = 1;
        errno = saved_errno;
        return;
    }
    errno = saved_errno;
}
