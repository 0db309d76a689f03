#include "log/ORVA_detail_errlog.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "config/orva_env.h"
#include "log/ORVA_log_readonly.h"
#include "util/orva_strtype.h"
#include "util/orva_sys.h"
#include "util/orva_time.h"

namespace {

int subsys_num = -1;
long pid = 0;

constexpr const char* dump_name = "errdump.log";
constexpr std::size_t copy_block = 4096;

// One dump file, open and locked for the time of one block. Closing means
// rewind, unlock, close: the unlock covers the whole file because lockf
// works from the current position.
class locked_file {
public:
    // Opens (creating with 0666 when missing) and locks path; ok() tells.
    explicit locked_file(const char* path) {
        // Open an existing file as it is; only a missing file is created, and
        // then under umask 0 so that its mode is exactly 0666 for the other
        // programs of the component whatever our caller's umask is.
        fd_ = orva_sys.open(path, O_RDWR, 0);
        if (fd_ < 0 && errno == ENOENT) {
            mode_t old = ::umask(0);
            fd_ = orva_sys.open(path, O_RDWR | O_CREAT, 0666);
            ::umask(old);
        }
        if (fd_ < 0) return;
        if (orva_sys.lockf(fd_, F_LOCK, 0) != 0) {
            orva_sys.close(fd_);
            fd_ = -1;
        }
    }
    ~locked_file() { close(); }
    locked_file(const locked_file&) = delete;
    locked_file& operator=(const locked_file&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void close() {
        if (fd_ < 0) return;
        orva_sys.lseek(fd_, 0, SEEK_SET);
        orva_sys.lockf(fd_, F_ULOCK, 0);
        orva_sys.close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

bool is_directory(const char* path) {
    struct stat st {};
    return orva_sys.stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The directory whose log folder receives the dump: the subsystem's own when
// it is set and has a log folder, else the component's variable directory.
// dir: ORVAENV_PATH_SIZE bytes.
bool choose_dir(char* dir) {
    static_assert(ORVAENV_PATH_SIZE <= PATH_MAX);
    if (subsys_num != -1 && orvaenv_getpath(1, dir, subsys_num) == 0) {
        std::array<char, PATH_MAX> log{};
        int n = std::snprintf(log.data(), log.size(), "%s/log", dir);
        if (n > 0 && static_cast<std::size_t>(n) < log.size() && is_directory(log.data()))
            return true;
    }
    return orvaenv_getpath(2, dir, 0) == 0;
}

bool write_all(int fd, const char* data, std::size_t len) {
    while (len > 0) {
        ssize_t n = orva_sys.write(fd, data, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the caller's text with its own line breaks, the other control
// characters escaped and an asterisk that starts one of its lines escaped, so
// that a text (which may quote a project name or a path) can never end the
// block early or write a line that reads as the header of another block.
bool write_text(int fd, const char* text) {
    std::array<char, 1024> buf;
    std::size_t n = 0;
    bool line_start = true;
    for (const char* p = text; *p != '\0'; ++p) {
        if (n + ORVA_ESCAPE_MAX > buf.size()) {
            if (!write_all(fd, buf.data(), n)) return false;
            n = 0;
        }
        const auto c = static_cast<unsigned char>(*p);
        n += static_cast<std::size_t>(orva_escape_byte(c, true, line_start, buf.data() + n));
        line_start = c == '\n';
    }
    return write_all(fd, buf.data(), n);
}

bool write_line(int fd, const char* fmt, auto... args) {
    std::array<char, 1024> buf{};
    int n = std::snprintf(buf.data(), buf.size(), fmt, args...);
    if (n < 0) return false;
    std::size_t len =
        static_cast<std::size_t>(n) < buf.size() ? static_cast<std::size_t>(n) : buf.size() - 1;
    return write_all(fd, buf.data(), len);
}

// Moves a full current file to the backup: the backup is emptied and gets a
// copy of the current file, then the current file is emptied. The current
// file's lock is held by the caller; the backup is locked second.
bool rotate(const locked_file& cur, const char* cur_path) {
    std::array<char, PATH_MAX> bak_path{};
    int n = std::snprintf(bak_path.data(), bak_path.size(), "%s.bak", cur_path);
    if (n < 0 || static_cast<std::size_t>(n) >= bak_path.size()) return false;

    locked_file bak(bak_path.data());
    if (!bak.ok()) return false;
    if (orva_sys.truncate(bak_path.data(), 0) != 0) return false;
    if (orva_sys.lseek(cur.fd(), 0, SEEK_SET) < 0 || orva_sys.lseek(bak.fd(), 0, SEEK_SET) < 0)
        return false;
    std::array<char, copy_block> block;
    for (;;) {
        ssize_t got = orva_sys.read(cur.fd(), block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        ssize_t put = orva_sys.write(bak.fd(), block.data(), static_cast<std::size_t>(got));
        if (put != got) return false;
    }
    bak.close();
    return orva_sys.truncate(cur_path, 0) == 0;
}

}  // namespace

void ORVA_detail_setsys(int sys) {
    pid = static_cast<long>(::getpid());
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
    std::array<char, PATH_MAX> path{};
    if (choose_dir(dir.data())) {
        int n = std::snprintf(path.data(), path.size(), "%s/log/%s", dir.data(), dump_name);
        if (n > 0 && static_cast<std::size_t>(n) < path.size()) {
            locked_file cur(path.data());
            struct stat st {};
            bool go = cur.ok() && orva_sys.fstat(cur.fd(), &st) == 0;
            if (go && st.st_size > ORVA_ERRDUMP_LIMIT) go = rotate(cur, path.data());
            if (go) go = orva_sys.lseek(cur.fd(), 0, SEEK_END) >= 0;
            if (go) {
                const int fd = cur.fd();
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
                    go = write_text(fd, text) && write_all(fd, "\n\n", 2);
                if (go && err != 0) {
#if defined(__GLIBC__)
                    // NULL for a number the system has no description of.
                    const char* desc = ::strerrordesc_np(err);
#else
                    const char* desc = std::strerror(err);
#endif
                    if (desc != nullptr && desc[0] != '\0') go = write_line(fd, "%s\n\n", desc);
                }
                if (pid == 0) pid = static_cast<long>(::getpid());
                if (go) go = write_line(fd, "PID:%ld\n", pid);
                if (go) go = write_line(fd, "%s(%d)\n", source ? source : "", line);
                if (go) go = write_line(fd, "%s(%s)\n", function ? function : "", call ? call : "");
                if (go && err != 0) write_line(fd, "Code = %d\n", err);
            }
        }
    }
    errno = saved_errno;
}
