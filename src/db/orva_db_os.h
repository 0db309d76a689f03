// The two system services the portable units of the db floor need besides
// the access layer (db/orva_io.h): allocating a record and moving a file
// position without an error dump of the access layer (the caller writes its
// own). Both go through the platform's fault-injection table, so tests can
// make them fail.
#pragma once
#include <cstddef>

#include "platform/orva_handle.h"

// Memory for one record node, or nullptr (errno set).
void* db_alloc(std::size_t size);
// The new position, or -1 (errno set). whence: SEEK_SET, SEEK_CUR, SEEK_END.
long db_seek(orva_handle fd, long offset, int whence);
