#include "platform/orva_identity.h"

#if defined(_WIN32)
#error "the process identity has no Windows form yet"
#endif

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

long orva_process_id() { return static_cast<long>(::getpid()); }

long orva_user_id() { return static_cast<long>(::getuid()); }

int orva_user_name(char* out, std::size_t size) {
    if (size > 0) out[0] = '\0';
    errno = 0;
    const passwd* pw = ::getpwuid(::getuid());
    if (pw == nullptr || pw->pw_name == nullptr) return 1;
    if (std::strlen(pw->pw_name) >= size) return 2;
    std::memcpy(out, pw->pw_name, std::strlen(pw->pw_name) + 1);
    return 0;
}

int orva_host_name(char* out, std::size_t size) {
    if (size == 0) return EINVAL;
    // gethostname need not terminate a cut name.
    if (::gethostname(out, size - 1) != 0) {
        const int err = errno;
        out[0] = '\0';
        return err;
    }
    out[size - 1] = '\0';
    return 0;
}

int orva_group_id(const char* name, long* id) {
    const group* gr = ::getgrnam(name);
    if (gr == nullptr) return -1;
    *id = static_cast<long>(gr->gr_gid);
    return 0;
}
