// Loading a shared library (a shared object here, a DLL in the Windows
// build) and binding its names.
#pragma once
#include <cstddef>
#include <cstring>

using orva_library = void*;

// Loads the library at `path` (names bound when first called); nullptr when
// it cannot be loaded. An empty path is refused (the loader would hand back
// the program itself).
orva_library orva_library_open(const char* path);
// The address of `name` in `lib`, or nullptr.
void* orva_library_symbol(orva_library lib, const char* name);
// Unloads; a null lib is ignored.
void orva_library_close(orva_library lib);
// The loader's text for the last failure of this thread, or `fallback` when
// it has none, into out (NUL-terminated, cut to size). Reading it clears it.
void orva_library_error(char* out, std::size_t size, const char* fallback);
// Forgets any pending loader failure, so that the next text belongs to the
// next call.
void orva_library_clear_error();

// A function pointer out of a symbol address, without casting between
// object and function pointers.
template <typename Fn>
Fn orva_library_function(orva_library lib, const char* name) {
    void* sym = orva_library_symbol(lib, name);
    Fn fn = nullptr;
    static_assert(sizeof(fn) == sizeof(sym));
    std::memcpy(&fn, &sym, sizeof(fn));
    return fn;
}
