// Generic file handles over the access layer: the record layers open a
// database file by a mode letter and get a JOBSCH_FILE that remembers it, so
// that closing releases the lock exactly when the open took one.
#include "db/orva_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db/orva_db_dump.h"
#include "db/orva_db_os.h"
#include "db/orva_file_os.h"
#include "db/orva_io.h"
#include "util/cmd_status.h"

namespace {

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
    // Never matched where the build has no such letter: an empty mode is
    // refused before the table is searched.
    {ORVA_FILE_LETTER_D, opener::dbfile, 12},
};

const letter_entry* find_letter(const char* mode) {
    if (mode == nullptr || mode[0] == '\0' || mode[1] != '\0') return nullptr;
    for (const auto& e : letters)
        if (e.letter == mode[0]) return &e;
    return nullptr;
}

const char* shown(const char* s) { return s != nullptr ? s : "(null)"; }

}  // namespace

void orva_file_bad_handle(int line, const char* function) {
    db_dump(ORVA_FILE_SOURCE, line, function, "", 0,
            "A specified parameter(JOBSCH_FILE) is wrong. \n Internal logical error.");
    cmd_error_set(CEA_BADARG);
}

JOBSCH_FILE* jobsch_file_open(const char* file_name, const char* mode) {
    const letter_entry* entry = find_letter(mode);
    if (file_name == nullptr || entry == nullptr) {
        db_dump(ORVA_FILE_SOURCE, __LINE__, "jobsch_file_open", "", 0,
                "A specified parameter is wrong. \n file_name=%s, mode=%s\nInternal logical error.",
                shown(file_name), shown(mode));
        cmd_error_set(CEA_BADARG);
        return nullptr;
    }
    auto* handle = static_cast<JOBSCH_FILE*>(db_alloc(sizeof(JOBSCH_FILE)));
    if (handle == nullptr) {
        db_dump(ORVA_FILE_SOURCE, __LINE__, "jobsch_file_open", "malloc", db_malloc_error(errno),
                "Failed in the acquisition of the memory. \n size=%d\n malloc error.",
                static_cast<int>(sizeof(JOBSCH_FILE)));
        cmd_error_set(CES_MALLOC);
        cmd_exit_set(MALLOC_EXIT);
        return nullptr;
    }
    handle->mode = entry->letter;
    const int fd = entry->by == opener::dbfile ? JOBSCH_dbfile_open(file_name, nullptr, entry->mode)
                                               : JOBSCH_file_open(file_name, nullptr, entry->mode);
    if (fd < 0) {
        // The access layer dumped the reason (or, for a missing file, the
        // caller treats it as a normal case).
        cmd_error_set(CE_NOERROR);
        std::free(handle);
        return nullptr;
    }
    handle->fd = JOBSCH_handle_of_open(fd);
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
            if (ORVA_FILE_LETTER_D != '\0' && handle->mode == ORVA_FILE_LETTER_D) {
                JOBSCH_dbfile_close(handle->fd);
                break;
            }
            // Not a handle made by jobsch_file_open: its descriptor is not
            // trusted enough to be closed.
            cmd_error_set(CEA_DATABRK);
            break;
    }
    std::free(handle);
}

JOBSCH_FILE* jobsch_file_clear(JOBSCH_FILE* handle) {
    if (handle == nullptr) {
        orva_file_bad_handle(__LINE__, "jobsch_file_clear");
        return nullptr;
    }
    if (db_seek(handle->fd, 0, SEEK_SET) < 0) {
        db_dump(ORVA_FILE_SOURCE, __LINE__, "jobsch_file_clear", ORVA_DB_CALL_SEEK_SET, errno,
                "Failed in the operation of the file. \n fd=" ORVA_DB_FD "\n " ORVA_DB_SEEK_SET
                " error.",
                db_handle_shown(handle->fd));
        cmd_error_set(CES_LSEEK);
        return nullptr;
    }
    if (JOBSCH_dbfile_truncate(handle->fd) != 0) {
        cmd_error_set(CES_FTRUNCATE);
        return nullptr;
    }
    return handle;
}
