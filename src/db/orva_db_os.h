// The system services the portable units of the db floor need besides the
// access layer (db/orva_io.h): allocating a record, moving a file position
// without an error dump of the access layer (the caller writes its own), and
// asking whether a handle can be read. The first two go through the
// platform's fault-injection table, so tests can make them fail.
#pragma once
#include <cstddef>

#include "db/orva_io.h"
#include "platform/orva_handle.h"

// Memory for one record node, or nullptr (errno set).
void* db_alloc(std::size_t size);
// The new position, or -1 (errno set). whence: SEEK_SET, SEEK_CUR, SEEK_END.
jobsch_off db_seek(orva_handle fd, jobsch_off offset, int whence);
// Whether the handle was opened for reading (a write-only one cannot be).
bool db_readable(orva_handle fd);
