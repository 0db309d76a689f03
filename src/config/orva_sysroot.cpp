#include "config/orva_sysroot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
#ifdef ORVA_NO_SYSROOT
// A product build (ORVA_WITH_SYSROOT=OFF): the installation's places are the
// real ones, whatever the environment holds. The variable's name is not even
// in the program.
const char* sysroot_value() { return nullptr; }
#else
const char* sysroot_value() {
    const char* root = std::getenv("ORVA_SYSROOT");
    return (root != nullptr && root[0] != '\0') ? root : nullptr;
}
#endif
}  // namespace

int orva_sysroot_valid() {
    const char* root = sysroot_value();
    return (root == nullptr || root[0] == '/') ? 1 : 0;
}

int orva_sysroot_path(const char* fixed, char* buf, std::size_t size) {
    if (buf == nullptr || size == 0) return -1;
    buf[0] = '\0';
    if (fixed == nullptr || !orva_sysroot_valid()) return -1;
    const char* root = sysroot_value();
    int n;
    if (root == nullptr) {
        n = std::snprintf(buf, size, "%s", fixed);
    } else {
        // A root given with a trailing "/" must not double the separator.
        std::size_t rlen = std::strlen(root);
        while (rlen > 0 && root[rlen - 1] == '/') --rlen;
        n = std::snprintf(buf, size, "%.*s%s", static_cast<int>(rlen), root, fixed);
    }
    if (n < 0 || static_cast<std::size_t>(n) >= size) {
        buf[0] = '\0';
        return -1;
    }
    return 0;
}
