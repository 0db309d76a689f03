#include "log/ORVA_detail_errlog.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "config/orva_env_paths.h"
#include "log/ORVA_detail_errlog_os.h"
#include "log/ORVA_log_readonly.h"
#include "platform/orva_identity.h"
#include "platform/orva_path.h"
#include "util/orva_strtype.h"
#include "util/orva_time.h"

namespace {

int subsys_num = -1;
long pid = 0;

constexpr const char* dump_name = "errdump.log";

// The directory whose log folder receives the dump: the subsystem's own when
// it is set and has a log folder, else the component's variable directory.
// dir: ORVAENV_PATH_SIZE bytes.
bool choose_dir(char* dir) {
    static_assert(ORVAENV_PATH_SIZE <= ORVA_PATH_MAX);
    if (subsys_num != -1 && orvaenv_getpath(1, dir, subsys_num) == 0) {
        std::array<char, ORVA_PATH_MAX> log{};
        if (orva_path_join(log.data(), log.size(), dir, "log") < log.size() &&
            errdump_is_directory(log.data()))
            return true;
    }
    return orvaenv_getpath(2, dir, 0) == 0;
}

// Writes the caller's text with its own line breaks, the other control
// characters escaped and an asterisk that starts one of its lines escaped, so
// that a text (which may quote a project name or a path) can never end the
// block early or write a line that reads as the header of another block.
bool write_text(errdump_file& fd, const char* text) {
    std::array<char, 1024> buf;
    std::size_t n = 0;
    bool line_start = true;
    for (const char* p = text; *p != '\0'; ++p) {
        if (n + ORVA_ESCAPE_MAX > buf.size()) {
            if (!fd.write(buf.data(), n)) return false;
            n = 0;
        }
        const auto c = static_cast<unsigned char>(*p);
        n += static_cast<std::size_t>(orva_escape_byte(c, true, line_start, buf.data() + n));
        line_start = c == '\n';
    }
    return fd.write(buf.data(), n);
}

bool write_line(errdump_file& fd, const char* fmt, auto... args) {
    std::array<char, 1024> buf{};
    int n = std::snprintf(buf.data(), buf.size(), fmt, args...);
    if (n < 0) return false;
    std::size_t len =
        static_cast<std::size_t>(n) < buf.size() ? static_cast<std::size_t>(n) : buf.size() - 1;
    return fd.write(buf.data(), len);
}

}  // namespace

void ORVA_detail_setsys(int sys) {
    pid = orva_process_id();
    if (sys >= 0 && sys <= 9) subsys_num = sys;
}

void detail_errlog(const char* source, int line, const char* function, const char* call, int msgno,
                   int err, const char* text) {
    if (ORVA_log_readonly()) {
        ORVA_log_hold_dump(function, call, err, text);
        return;
    }
    // The dump must not change what the caller sees afterwards.
    const int saved_errno = errno;

    std::array<char, ORVAENV_PATH_SIZE> dir{};
    std::array<char, ORVA_PATH_MAX> path{};
    if (choose_dir(dir.data())) {
        std::array<char, ORVA_PATH_MAX> log{};
        const bool named =
            orva_path_join(log.data(), log.size(), dir.data(), "log") < log.size() &&
            orva_path_join(path.data(), path.size(), log.data(), dump_name) < path.size();
        if (named) {
            errdump_file cur(path.data());
            const long long size = cur.ok() ? cur.size() : -1;
            bool go = size >= 0;
            if (go && size > ORVA_ERRDUMP_LIMIT) go = errdump_rotate(cur, path.data());
            if (go) go = cur.seek_end();
            if (go) {
                errdump_file& fd = cur;
                // Real clock time, never the scheduler's shifted clock.
                time_t now = orva_time(nullptr);
                struct tm tmv {};
                if (const struct tm* lt = orva_localtime(&now); lt != nullptr) tmv = *lt;
                char stamp[64];
                std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d",
                              tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour,
                              tmv.tm_min, tmv.tm_sec);
                // Each step is one line (or the caller's text with its empty
                // line); the first failed write ends the block there.
                go = write_line(fd,
                                "\n******************** Occurring time of Error : %s "
                                "********************\n",
                                stamp);
                if (go && msgno != 0) go = write_line(fd, "Error code = [%d]\n", msgno);
                if (go) go = write_line(fd, "\n[Error information]\n");
                if (go && text != nullptr && text[0] != '\0')
                    go = write_text(fd, text) && fd.write("\n\n", 2);
                if (go && err != 0) {
#if defined(__GLIBC__)
                    // NULL for a number the system has no description of.
                    const char* desc = ::strerrordesc_np(err);
#else
                    const char* desc = std::strerror(err);
#endif
                    if (desc != nullptr && desc[0] != '\0') go = write_line(fd, "%s\n\n", desc);
                }
                if (pid == 0) pid = orva_process_id();
                if (go) go = write_line(fd, "PID:%ld\n", pid);
                if (go) go = write_line(fd, "%s(%d)\n", source ? source : "", line);
                if (go) go = write_line(fd, "%s(%s)\n", function ? function : "", call ? call : "");
                if (go && err != 0) write_line(fd, "Code = %d\n", err);
            }
        }
    }
    errno = saved_errno;
}
