// Memory of the library layers' C-style results (the caller frees it with
// free()). Through the system-call table in the POSIX build, so that tests
// can make it run out.
#pragma once
#include <cstddef>

// malloc(n): nullptr when memory runs out.
void* orva_malloc(std::size_t n);
