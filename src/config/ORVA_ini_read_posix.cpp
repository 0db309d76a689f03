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

#include "platform/posix/orva_sys.h"
#include "util/orva_dump.h"

int ORVA_settings_open_fd(const char* path) {
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    const int fd = orva_sys.open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) return -1;
    struct stat st {};
    const bool stated = orva_sys.fstat(fd, &st) == 0;
    if (!stated || !S_ISREG(st.st_mode)) {
        const int err = stated ? 0 : errno;
        orva_sys.close(fd);
        char text[1200];
        std::snprintf(text, sizeof text,
                      "The settings file is not a regular file and is not read. \n file_name=%s, "
                      "mode=0%o",
                      path, static_cast<unsigned>(st.st_mode));
        orva_dump("ORVA_ini_read", __LINE__, "ORVA_settings_open", "fstat", 0, err, text);
        return -2;
    }
    // Reads of a regular file never wait; blocking mode is only restored so
    // that the stream behaves as an ordinary one.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

FILE* ORVA_settings_open(const char* path) {
    const int fd = ORVA_settings_open_fd(path);
    if (fd < 0) return nullptr;
    FILE* fp = ::fdopen(fd, "r");
    if (fp == nullptr) orva_sys.close(fd);
    return fp;
}
