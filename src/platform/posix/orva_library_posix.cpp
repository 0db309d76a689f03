/*
 * Thin layer over the dl calls that answers null libraries and empty paths itself.
 */
#include "platform/orva_library.h"

#if defined(_WIN32)
#error "the library loading has no Windows form yet"
#endif

#include <dlfcn.h>

#include <cstdio>

orva_library orva_library_open(const char* path) {
    if (path == nullptr || path[0] == '\0') return nullptr;
    return ::dlopen(path, RTLD_LAZY);
}

void* orva_library_symbol(orva_library lib, const char* name) {
    // dlsym can take a null handle as the default search scope and find unrelated symbols.
    return lib != nullptr ? ::dlsym(lib, name) : nullptr;
}

void orva_library_close(orva_library lib) {
    if (lib != nullptr) ::dlclose(lib);
}

void orva_library_error(char* out, std::size_t size, const char* fallback) {
    if (size == 0) return;
    // Called once and kept, since a second call would return null.
    const char* e = ::dlerror();
    std::snprintf(out, size, "%s", e != nullptr ? e : (fallback != nullptr ? fallback : ""));
}

void orva_library_clear_error() { ::dlerror(); }
