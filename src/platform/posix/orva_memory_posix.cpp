/*
 * Forwards to the table's malloc entry, so a replaced entry decides the result.
 */
#include "platform/orva_memory.h"

#if defined(_WIN32)
#error "the allocation seam has no Windows form yet"
#endif

#include "platform/posix/orva_sys.h"

void* orva_malloc(std::size_t n) { return orva_sys.malloc(n); }
