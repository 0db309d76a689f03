// The error dump's file: POSIX record locks (lockf), held across the size
// check, the rotation and every line of a block, so blocks of the many
// processes of the component never interleave and only one of them moves a
// full file to the backup.
#include "log/ORVA_detail_errlog_os.h"

#if defined(_WIN32)
#error "the error dump's file lock and rotation have no Windows form yet"
#endif

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/posix/orva_sys.h"
#include "util/orva_strtype.h"

namespace {
constexpr std::size_t copy_block = 4096;
}  // namespace

errdump_file::errdump_file(const char* path) {
    // Open an existing file as it is; only a missing file is created, and
    // then under umask 0 so that its mode is exactly 0666 for the other
    // programs of the component whatever our caller's umask is.
    fd_ = orva_sys.open(path, O_RDWR, 0);
    if (fd_ < 0 && errno == ENOENT) {
        mode_t old = ::umask(0);
        fd_ = orva_sys.open(path, O_RDWR | O_CREAT, 0666);
        ::umask(old);
    }
    if (fd_ < 0) {
        fd_ = ORVA_INVALID_HANDLE;
        return;
    }
    if (orva_sys.lockf(fd_, F_LOCK, 0) != 0) {
        orva_sys.close(fd_);
        fd_ = ORVA_INVALID_HANDLE;
    }
}

// Closing means rewind, unlock, close: the unlock covers the whole file
// because lockf works from the current position.
void errdump_file::close() {
    if (fd_ < 0) return;
    orva_sys.lseek(fd_, 0, SEEK_SET);
    orva_sys.lockf(fd_, F_ULOCK, 0);
    orva_sys.close(fd_);
    fd_ = ORVA_INVALID_HANDLE;
}

long long errdump_file::size() const {
    struct stat st {};
    if (fd_ < 0 || orva_sys.fstat(fd_, &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

bool errdump_file::seek_end() { return fd_ >= 0 && orva_sys.lseek(fd_, 0, SEEK_END) >= 0; }

bool errdump_file::write(const char* data, std::size_t len) {
    while (len > 0) {
        ssize_t n = orva_sys.write(fd_, data, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

bool errdump_is_directory(const char* path) {
    struct stat st {};
    return orva_sys.stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool errdump_rotate(const errdump_file& cur, const char* cur_path) {
    std::array<char, PATH_MAX> bak_path{};
    int n = std::snprintf(bak_path.data(), bak_path.size(), "%s.bak", cur_path);
    if (n < 0 || static_cast<std::size_t>(n) >= bak_path.size()) return false;

    errdump_file bak(bak_path.data());
    if (!bak.ok()) return false;
    if (orva_sys.truncate(bak_path.data(), 0) != 0) return false;
    if (orva_sys.lseek(cur.handle(), 0, SEEK_SET) < 0 ||
        orva_sys.lseek(bak.handle(), 0, SEEK_SET) < 0)
        return false;
    std::array<char, copy_block> block;
    for (;;) {
        ssize_t got = orva_sys.read(cur.handle(), block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        ssize_t put = orva_sys.write(bak.handle(), block.data(), static_cast<std::size_t>(got));
        if (put != got) return false;
    }
    bak.close();
    return orva_sys.truncate(cur_path, 0) == 0;
}

// The caller's text with its own line breaks, the other control characters
// escaped and an asterisk that starts one of its lines escaped, so that a
// text (which may quote a project name or a path) can never end the block
// early or write a line that reads as the header of another block.
bool errdump_os_write_text(errdump_file& fd, const char* text) {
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
    return fd.write(buf.data(), n) && fd.write("\n\n", 2);
}

bool errdump_os_write_error(errdump_file& fd, int err) {
#if defined(__GLIBC__)
    // NULL for a number the system has no description of.
    const char* desc = ::strerrordesc_np(err);
#else
    const char* desc = std::strerror(err);
#endif
    if (desc == nullptr || desc[0] == '\0') return true;
    return fd.write(desc, std::strlen(desc)) && fd.write("\n\n", 2);
}
