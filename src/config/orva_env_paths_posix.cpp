// The path lookups of the POSIX build: fixed places below ORVA_SYSROOT,
// canonicalised before use.
#include "config/orva_env_paths.h"

#if defined(_WIN32)
#error "the path lookups have no Windows form yet"
#endif

#include <limits.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/orva_sysroot.h"

namespace {

// realpath() writes up to PATH_MAX bytes, so it gets a buffer of its own and
// the caller's buffer only ever receives a result that fits.
void env_paths_os_resolve(char* buf, std::size_t size) {
    std::array<char, PATH_MAX + 1> resolved{};
    if (::realpath(buf, resolved.data()) == nullptr) return;
    const std::size_t len = std::strlen(resolved.data());
    if (len > 0 && len < size) std::memcpy(buf, resolved.data(), len + 1);
}

// Builds the place (a printf format of a fixed absolute path and at most one
// number) below the installation root into buf, resolved if asked.
// 0 success, 1 when the rooted path does not fit (buf is then untouched).
int rooted_path(char* buf, std::size_t size, bool resolve, const char* fixed) {
    std::array<char, ENV_PATH_SIZE> tmp{};
    if (orva_sysroot_path(fixed, tmp.data(), size) != 0) return 1;
    std::memcpy(buf, tmp.data(), std::strlen(tmp.data()) + 1);
    if (resolve) env_paths_os_resolve(buf, size);
    return 0;
}

int rooted_path_num(char* buf, std::size_t size, bool resolve, const char* base,
                    const char* suffix_fmt, int num) {
    std::array<char, ENV_PATH_SIZE> fixed{};
    int n = std::snprintf(fixed.data(), fixed.size(), "%s", base);
    int m = std::snprintf(fixed.data() + n, fixed.size() - static_cast<std::size_t>(n), suffix_fmt,
                          num);
    if (m < 0 || static_cast<std::size_t>(n + m) >= fixed.size()) return 1;
    return rooted_path(buf, size, resolve, fixed.data());
}

constexpr const char* comp_install_dir = "/opt/QKTRorva";
constexpr const char* comp_var_dir = "/var/opt/QKTRorva";
constexpr const char* db_base_dir = "/var/opt/QKTRJOBSC";
}  // namespace

int orvaenv_getpath(int kind, char* buf, int sys) {
    if (sys < 0 || sys > 9 || buf == nullptr) return 1;
    constexpr std::size_t size = ORVAENV_PATH_SIZE;
    const bool resolve = kind < 10;
    switch (kind) {
        case 0:
        case 10: return rooted_path(buf, size, resolve, comp_install_dir);
        case 1:
        case 11: return rooted_path_num(buf, size, resolve, comp_var_dir, "/orvaDB%d", sys);
        case 2:
        case 12: return rooted_path(buf, size, resolve, comp_var_dir);
        default: return 1;
    }
}

int ENV_getpath(int kind, char* buf, int sys) {
    if (buf == nullptr) return 1;
    constexpr std::size_t size = ENV_PATH_SIZE;
    switch (static_cast<unsigned>(kind)) {
        case 0: return rooted_path(buf, size, true, "/opt/QKTRJOBSC");
        case 1:
        case 11: {
            const bool resolve = kind == 1;
            if (sys >= 1 && sys <= 9)
                return rooted_path_num(buf, size, resolve, db_base_dir, "/JOBDB%d", sys);
            return rooted_path(buf, size, resolve, db_base_dir);
        }
        case 2: return rooted_path(buf, size, true, "/var/opt/QKTRJMCMN");
        case 3: return rooted_path(buf, size, true, "/opt/QKTRJMCMN");
        case 4: return rooted_path(buf, size, true, "/var/opt");
        case 5: return rooted_path(buf, size, true, "/var/opt/QKTRjmcal/caldb");
        case 6: return rooted_path(buf, size, true, "/opt/QKTRjmcal");
        case 8: return rooted_path(buf, size, true, comp_install_dir);
        case 9: return rooted_path_num(buf, size, true, comp_var_dir, "/orvaDB%d", sys);
        default: return 1;
    }
}
