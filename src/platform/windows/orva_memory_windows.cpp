#include "platform/orva_memory.h"

#include <cstdlib>

// The Windows build has no system-call table: its tests cannot make memory
// run out here.
void* orva_malloc(std::size_t n) { return std::malloc(n); }
