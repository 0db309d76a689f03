#include "config/orva_env_paths_os.h"

#if defined(_WIN32)
#error "the path lookups have no Windows form yet"
#endif

#include <limits.h>

#include <array>
#include <cstdlib>
#include <cstring>

// realpath() writes up to PATH_MAX bytes, so it gets a buffer of its own and
// the caller's buffer only ever receives a result that fits.
void env_paths_os_resolve(char* buf, std::size_t size) {
    std::array<char, PATH_MAX + 1> resolved{};
    if (::realpath(buf, resolved.data()) == nullptr) return;
    const std::size_t len = std::strlen(resolved.data());
    if (len > 0 && len < size) std::memcpy(buf, resolved.data(), len + 1);
}
