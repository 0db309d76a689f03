/*
 * Appends one block describing a failure to the dump log, or hands the failure to a holding
 * routine while logging is read-only. For a written block, the directory is chosen first, then the
 * file is opened and locked, rotated if it has grown too large, and filled line by line. The
 * chosen subsystem and the process id are kept between calls, so setting the subsystem redirects
 * later dumps.
 */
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

// -1 means no subsystem is set, which sends choose_dir straight to the variable directory.
int subsys_num = -1;
long pid = 0;

constexpr const char* dump_name = "errdump.log";

// The directory whose log folder receives the dump: the subsystem's own when
// it is set and has a log folder, else the component's variable directory.
// dir: ORVAENV_PATH_SIZE bytes.
bool choose_dir(char* dir) {
    static_assert(ORVAENV_PATH_SIZE <= ORVA_PATH_MAX);
    // When the subsystem's path has no log folder, dir is simply overwritten by the fallback
    // below.
    if (subsys_num != -1 && orvaenv_getpath(1, dir, subsys_num) == 0) {
        std::array<char, ORVA_PATH_MAX> log{};
        if (orva_path_join(log.data(), log.size(), dir, "log") < log.size() &&
            errdump_is_directory(log.data()))
            return true;
    }
    return orvaenv_getpath(2, dir, 0) == 0;
}

bool write_line(errdump_file& fd, const char* fmt, auto... args) {
    std::array<char, 1024> buf{};
    int n = std::snprintf(buf.data(), buf.size(), fmt, args...);
    if (n < 0) return false;
    // snprintf returns the uncut length, so a 1500-character line is written as its first 1023
    // bytes.
    std::size_t len =
        static_cast<std::size_t>(n) < buf.size() ? static_cast<std::size_t>(n) : buf.size() - 1;
    return fd.write(buf.data(), len);
}

}  // namespace

void ORVA_detail_setsys(int sys) {
    pid = orva_process_id();
    // A number out of range keeps the earlier subsystem: after 3, a call with 12 leaves 3 but
    // still refreshes the process id.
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
            // A file of exactly 1048576 bytes still takes another block. A failed rotation drops
            // the block.
            if (go && size > ORVA_ERRDUMP_LIMIT) go = errdump_rotate(cur, path.data());
            // Needed in both cases: a freshly opened file is positioned at its start, and rotation
            // may leave the position at the old length.
            if (go) go = cur.seek_end();
            if (go) {
                errdump_file& fd = cur;
                // Real clock time, never the scheduler's shifted clock.
                time_t now = orva_time(nullptr);
                struct tm tmv {};
                // If the conversion fails, the zeroed tmv gives the stamp "1900/01/00 00:00:00".
                if (const struct tm* lt = orva_localtime(&now); lt != nullptr) tmv = *lt;
                char stamp[64];
                std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d",
                              tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour,
                              tmv.tm_min, tmv.tm_sec);
                // Each step is one line (or the caller's text with its empty
                // line); the first failed write ends the block there.
                constexpr const char* eol = errdump_eol;
                go = write_line(fd,
                                "%s******************** Occurring time of Error : %s "
                                "********************%s",
                                eol, stamp, eol);
                if (go && msgno != 0) go = write_line(fd, "Error code = [%d]%s", msgno, eol);
                if (go) go = write_line(fd, "%s[Error information]%s", eol, eol);
                if (go && text != nullptr && text[0] != '\0') go = errdump_os_write_text(fd, text);
                if (go && err != 0) go = errdump_os_write_error(fd, err);
                if (pid == 0) pid = orva_process_id();
                if (go) go = write_line(fd, "PID:%ld%s", pid, eol);
                if (go) go = write_line(fd, "%s(%d)%s", source ? source : "", line, eol);
                if (go)
                    go =
                        write_line(fd, "%s(%s)%s", function ? function : "", call ? call : "", eol);
                if (go && err != 0) write_line(fd, "Code = %d%s", err, eol);
            }
        }
    }
    // By now cur has been destroyed, so its unlock and close cannot disturb the restored errno.
    errno = saved_errno;
}
