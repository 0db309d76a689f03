/*
 * Lists a directory through the replaceable system-call table, holding the stream in a small heap
 * object. Each successful open needs exactly one close, which ends the stream and frees the
 * object.
 */
#include "platform/orva_dir.h"

#if defined(_WIN32)
#error "the directory listing has no Windows form yet"
#endif

#include <dirent.h>
#include <limits.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/orva_path.h"
#include "platform/posix/orva_sys.h"

static_assert(ORVA_PATH_MAX == PATH_MAX);

struct orva_dir {
    DIR* stream;
};

orva_dir* orva_dir_open(const char* path) {
    DIR* stream = orva_sys.opendir(path);
    if (stream == nullptr) return nullptr;
    orva_dir* dir = new (std::nothrow) orva_dir{stream};
    if (dir == nullptr) {
        // Without the wrapper the caller could never close the stream. errno is set afterwards
        // because closedir may change it.
        orva_sys.closedir(stream);
        errno = ENOMEM;
    }
    return dir;
}

const char* orva_dir_next(orva_dir* dir) {
    if (dir == nullptr) {
        errno = EBADF;
        return nullptr;
    }
    for (;;) {
        const struct dirent* entry = orva_sys.readdir(dir->stream);
        if (entry == nullptr) return nullptr;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        return entry->d_name;
    }
}

int orva_dir_close(orva_dir* dir) {
    if (dir == nullptr) return 0;
    const int rc = orva_sys.closedir(dir->stream);
    // The object goes even when closedir fails, so a failed close must not be repeated.
    delete dir;
    return rc;
}
