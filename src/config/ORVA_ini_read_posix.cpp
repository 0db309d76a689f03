// Opening a settings file: only a regular file, never waiting on a FIFO.
#include "config/ORVA_ini_read.h"

#if defined(_WIN32)
#error "the settings file open has no Windows form yet"
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/posix/orva_sys.h"
#include "util/orva_dump.h"

namespace {

// The open of both forms: a read-only descriptor of a regular file, still in
// non-blocking mode, with its status in *st; -1 or -2 as for
// ORVA_settings_open_fd.
int open_regular(const char* path, struct stat* st) {
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    const int fd = orva_sys.open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) return -1;
    *st = {};
    const bool stated = orva_sys.fstat(fd, st) == 0;
    if (!stated || !S_ISREG(st->st_mode)) {
        const int err = stated ? 0 : errno;
        orva_sys.close(fd);
        char text[1200];
        std::snprintf(text, sizeof text,
                      "The settings file is not a regular file and is not read. \n file_name=%s, "
                      "mode=0%o",
                      path, static_cast<unsigned>(st->st_mode));
        orva_dump("ORVA_ini_read", __LINE__, "ORVA_settings_open", "fstat", 0, err, text);
        return -2;
    }
    return fd;
}

// Reads of a regular file never wait; blocking mode is only restored so that
// a stream on the descriptor behaves as an ordinary one.
void restore_blocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// A settings file is a few hundred bytes. One that is larger than this is
// read through an ordinary stream on its descriptor, as it comes.
constexpr off_t whole_read_limit = 1 << 20;

// The content of a settings file read whole at the open, as a stream: the
// readers rewind and read it line by line once per key, and a stream on the
// descriptor would read the file again (a seek and a read) for every key.
// The readers only read and rewind; nothing is ever written to it.
struct content_stream {
    std::string bytes;
    std::size_t pos = 0;

    static ssize_t read(void* cookie, char* buf, size_t size) {
        auto* c = static_cast<content_stream*>(cookie);
        const std::size_t left = c->bytes.size() - c->pos;
        const std::size_t n = size < left ? size : left;
        std::memcpy(buf, c->bytes.data() + c->pos, n);
        c->pos += n;
        return static_cast<ssize_t>(n);
    }
    static int seek(void* cookie, off64_t* offset, int whence) {
        auto* c = static_cast<content_stream*>(cookie);
        off64_t base = 0;
        if (whence == SEEK_CUR)
            base = static_cast<off64_t>(c->pos);
        else if (whence == SEEK_END)
            base = static_cast<off64_t>(c->bytes.size());
        else if (whence != SEEK_SET)
            return errno = EINVAL, -1;
        const off64_t to = base + *offset;
        if (to < 0) return errno = EINVAL, -1;
        // Past the end reads as the end, as on a file.
        c->pos = static_cast<std::size_t>(to) < c->bytes.size() ? static_cast<std::size_t>(to)
                                                                : c->bytes.size();
        *offset = to;
        return 0;
    }
    static int close(void* cookie) {
        delete static_cast<content_stream*>(cookie);
        return 0;
    }
};

// Reads the whole file from the descriptor's start into *out; false when a
// read fails (the caller then reads the file through a stream instead, so
// that a failing read shows the same way as it always did).
bool read_whole(int fd, off_t size_hint, std::string* out) {
    // Room for the size seen at the open and one byte more; read on until
    // a read gives nothing, as a stream does (a file that grew meanwhile, or
    // one of the kernel's files, whose size says nothing and whose reads may
    // be short before their end). A file that keeps growing past twice the
    // limit, or no memory for the content, is left to the stream as well.
    try {
        std::size_t cap = static_cast<std::size_t>(size_hint) + 1;
        out->resize(cap);
        std::size_t len = 0;
        for (;;) {
            const ssize_t got = ::read(fd, out->data() + len, cap - len);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return false;
            if (got == 0) break;
            len += static_cast<std::size_t>(got);
            if (len == cap) {
                if (cap > 2 * static_cast<std::size_t>(whole_read_limit)) return false;
                cap *= 2;
                out->resize(cap);
            }
        }
        out->resize(len);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

int ORVA_settings_open_fd(const char* path) {
    struct stat st {};
    const int fd = open_regular(path, &st);
    if (fd >= 0) restore_blocking(fd);
    return fd;
}

FILE* ORVA_settings_open(const char* path) {
    struct stat st {};
    const int fd = open_regular(path, &st);
    if (fd < 0) return nullptr;
    if (st.st_size >= 0 && st.st_size <= whole_read_limit) {
        const int saved_errno = errno;
        auto* content = new (std::nothrow) content_stream;
        if (content != nullptr && read_whole(fd, st.st_size, &content->bytes)) {
            const cookie_io_functions_t io{&content_stream::read, nullptr, &content_stream::seek,
                                           &content_stream::close};
            if (FILE* fp = ::fopencookie(content, "r", io); fp != nullptr) {
                ::close(fd);
                errno = saved_errno;
                return fp;
            }
        }
        delete content;
        // Not read whole: from the start again through an ordinary stream.
        if (::lseek(fd, 0, SEEK_SET) != 0) {
            ::close(fd);
            return nullptr;
        }
        errno = saved_errno;
    }
    restore_blocking(fd);
    FILE* fp = ::fdopen(fd, "r");
    if (fp == nullptr) orva_sys.close(fd);
    return fp;
}
