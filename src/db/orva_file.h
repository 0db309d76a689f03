// Generic file handles for the record layers: a database file opened by a
// one-letter mode, remembered in the handle so that closing takes the
// matching path (and releases the lock when the open took one).
//
// Error contract: failures set the last error code (util/cmd_status.h) in
// addition to the error dumps (source "orva_file"); a failed open of the
// access layer sets CE_NOERROR, its reason being in the dump written there.
// No operation leaves a descriptor open after it has failed.
//
// Mode letters:
//   "r" JOBSCH_dbfile_open mode 2  existing file, read/write, locked
//   "c" JOBSCH_dbfile_open mode 1  existing or new file, read/write, locked
//   "w" JOBSCH_dbfile_open mode 4  file emptied or created, write only, locked
//   "a" JOBSCH_dbfile_open mode 5  as "w" (other permission bits), locked
//   "v" JOBSCH_file_open mode 6    existing file, read only, not locked
#pragma once

#include "db/orva_io.h"
#include "platform/orva_handle.h"

struct JOBSCH_FILE {
    orva_handle fd;  // handle from the access layer (db/orva_io.h)
    char mode;       // the mode letter the file was opened with
};

// The new handle (owned by the caller, released by jobsch_file_close), or
// nullptr: bad arguments CEA_BADARG; no memory CES_MALLOC and MALLOC_EXIT;
// the open failed (a missing file under "r" or "v" included) CE_NOERROR.
JOBSCH_FILE* jobsch_file_open(const char* file_name, const char* mode);
// Closes (unlocking for "a", "c", "r", "w") and frees the handle. nullptr:
// CEA_BADARG. An unknown letter: CEA_DATABRK, the descriptor is left alone,
// the handle is freed.
void jobsch_file_close(JOBSCH_FILE* handle);
// Empties the file and positions at its start; the handle, or nullptr
// (CEA_BADARG, CES_LSEEK, CES_FTRUNCATE).
JOBSCH_FILE* jobsch_file_clear(JOBSCH_FILE* handle);
// Size in bytes, or -1 (CEA_BADARG, CES_FSTAT).
jobsch_off jobsch_file_size(JOBSCH_FILE* handle);
// 0 when no other process holds a lock on the file; 1 when one does
// (CES_LOCKF) or the test failed (CEA_BADARG, CES_OPEN, CES_LSEEK).
int jobsch_file_is_lock(const char* file_name);
// 1 when the file exists; 0 when it does not (CES_ACCESS) or the name is
// nullptr (CEA_BADARG).
int jobsch_file_is_exist(const char* file_name);
