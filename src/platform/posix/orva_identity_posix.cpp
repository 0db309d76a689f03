/*
 * Answers from getpid, getpwuid and gethostname, handing error numbers back as results.
 */
#include "platform/orva_identity.h"

#if defined(_WIN32)
#error "the process identity has no Windows form yet"
#endif

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

long orva_process_id() { return static_cast<long>(::getpid()); }

int orva_user_name(char* out, std::size_t size) {
    if (size > 0) out[0] = '\0';
    // A user without an entry may leave errno untouched, so clearing it keeps an older error from
    // being returned in place of ENOENT.
    errno = 0;
    const passwd* pw = ::getpwuid(::getuid());
    if (pw == nullptr || pw->pw_name == nullptr) return errno != 0 ? errno : ENOENT;
    if (size > 0) std::snprintf(out, size, "%s", pw->pw_name);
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
    // The call was given size - 1 bytes, so this last one is free.
    out[size - 1] = '\0';
    return 0;
}
