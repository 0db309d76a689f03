// Generic file handles over the access layer: the record layers open a
// database file by a mode letter and get a JOBSCH_FILE that remembers it, so
// that closing releases the lock exactly when the open took one.
#include "db/orva_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db/orva_io.h"
#include "log/ORVA_detail_errlog.h"
#include "util/cmd_status.h"
#include "util/orva_sys.h"

namespace {

constexpr const char* SOURCE = "orva_file";

// Writes one error dump; keeps errno as it was, so that the cmd_error_set
// that follows saves the error of the failed call.
[[gnu::format(printf, 5, 6)]] void dump(int line, const char* function, const char* call,
                                        int err, const char* fmt, ...) {
    char text[2048];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    detail_errlog(SOURCE, line, function, call, 0, err, text);
    errno = err;
}

enum class opener { dbfile, file };

struct letter_entry {
    char letter;
    opener by;
    int mode;
};

constexpr letter_entry letters[] = {
    {'r', opener::dbfile, 2},
    {'c', opener::dbfile, 1},
    {'w', opener::dbfile, 4},
    {'a', opener::dbfile, 5},
    {'v', opener::file, 6},
};

const letter_entry* find_letter(const char* mode) {
    if (mode == nullptr || mode[0] == '\0' || mode[1] != '\0') return nullptr;
    for (const auto& e : letters)
        if (e.letter == mode[0]) return &e;
    return nullptr;
}

const char* shown(const char* s) { return s != nullptr ? s : "(null)"; }

void bad_handle(int line, const char* function) {
    dump(line, function, "", 0,
         "A specified parameter(JOBSCH_FILE) is wrong. \n Internal logical error.");
    cmd_error_set(CEA_BADARG);
}

}  // namespace

JOBSCH_FILE* jobsch_file_open(const char* file_name, const char* mode) {
    const letter_entry* entry = find_letter(mode);
    if (file_name == nullptr || entry == nullptr) {
        dump(__LINE__, "jobsch_file_open", "", 0,
             "A specified parameter is wrong. \n file_name=%s, mode=%s\nInternal logical error.",
             shown(file_name), shown(mode));
        cmd_error_set(CEA_BADARG);
        return nullptr;
    }
    auto* handle = static_cast<JOBSCH_FILE*>(orva_sys.malloc(sizeof(JOBSCH_FILE)));
    if (handle == nullptr) {
        dump(__LINE__, "jobsch_file_open", "malloc", errno,
             "Failed in the acquisition of the memory. \n size=%d\n malloc error.",
             static_cast<int>(sizeof(JOBSCH_FILE)));
        cmd_error_set(CES_MALLOC);
        cmd_exit_set(MALLOC_EXIT);
        return nullptr;
    }
    handle->mode = entry->letter;
    handle->fd = entry->by == opener::dbfile ? JOBSCH_dbfile_open(file_name, nullptr, entry->mode)
                                             : JOBSCH_file_open(file_name, nullptr, entry->mode);
    if (handle->fd < 0) {
        // The access layer dumped the reason (or, for a missing file, the
        // caller treats it as a normal case).
        cmd_error_set(CE_NOERROR);
        std::free(handle);
        return nullptr;
    }
    return handle;
}

void jobsch_file_close(JOBSCH_FILE* handle) {
    if (handle == nullptr) {
        cmd_error_set(CEA_BADARG);
        return;
    }
    switch (handle->mode) {
    case 'a':
    case 'c':
    case 'r':
    case 'w': JOBSCH_dbfile_close(handle->fd); break;
    case 'v': JOBSCH_file_close(handle->fd); break;
    default:
        // Not a handle made by jobsch_file_open: its descriptor is not
        // trusted enough to be closed.
        cmd_error_set(CEA_DATABRK);
        break;
    }
    std::free(handle);
}

JOBSCH_FILE* jobsch_file_clear(JOBSCH_FILE* handle) {
    if (handle == nullptr) {
        bad_handle(__LINE__, "jobsch_file_clear");
        return nullptr;
    }
    if (orva_sys.lseek(handle->fd, 0, SEEK_SET) < 0) {
        dump(__LINE__, "jobsch_file_clear", "lseek", errno,
             "Failed in the operation of the file. \n fd=%d\n seek(SEEK_SET) error.", handle->fd);
        cmd_error_set(CES_LSEEK);
        return nullptr;
    }
    if (JOBSCH_dbfile_truncate(handle->fd) != 0) {
        cmd_error_set(CES_FTRUNCATE);
        return nullptr;
    }
    return handle;
}

long jobsch_file_size(JOBSCH_FILE* handle) {
    if (handle == nullptr) {
        bad_handle(__LINE__, "jobsch_file_size");
        return -1;
    }
    struct stat st {};
    if (orva_sys.fstat(handle->fd, &st) != 0) {
        dump(__LINE__, "jobsch_file_size", "fstat", errno,
             "Failed in the operation of the file. \n fd=%d\n stat error.", handle->fd);
        cmd_error_set(CES_FSTAT);
        return -1;
    }
    return static_cast<long>(st.st_size);
}

int jobsch_file_is_lock(const char* file_name) {
    if (file_name == nullptr) {
        cmd_error_set(CEA_BADARG);
        return 1;
    }
    // A probe descriptor of our own. Closing it drops every record lock this
    // process holds on the file, so a process never asks this about a file it
    // holds itself (it could not see its own lock anyway: F_TEST never
    // conflicts with the caller's locks).
    const int fd = orva_sys.open(file_name, O_RDWR, 0);
    if (fd < 0) {
        dump(__LINE__, "jobsch_file_is_lock", "open", errno,
             "Failed in the opening of the file. \n file_name=%s", file_name);
        cmd_error_set(CES_OPEN);
        return 1;
    }
    int result = 0;
    if (orva_sys.lseek(fd, 0, SEEK_SET) < 0) {
        dump(__LINE__, "jobsch_file_is_lock", "lseek", errno,
             "Failed in the operation of the file. \n file_name=%s\n seek(SEEK_SET) error.",
             file_name);
        cmd_error_set(CES_LSEEK);
        result = 1;
    } else if (orva_sys.lockf(fd, F_TEST, 0) != 0) {
        cmd_error_set(CES_LOCKF);
        result = 1;
    }
    const int saved = errno;
    orva_sys.close(fd);
    errno = saved;
    return result;
}

int jobsch_file_is_exist(const char* file_name) {
    if (file_name == nullptr) {
        cmd_error_set(CEA_BADARG);
        return 0;
    }
    if (orva_sys.access(file_name, F_OK) == 0) return 1;
    cmd_error_set(CES_ACCESS);
    return 0;
}
