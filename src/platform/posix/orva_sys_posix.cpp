/*
 * Fills the global call table from one constant list of the real calls; callers go through the
 * table's pointers, and a reset copies the same list back over it.
 */
#include "platform/posix/orva_sys.h"

#if defined(_WIN32)
#error "the system-call table has no Windows form yet"
#endif

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>

namespace {
// open and openat are variadic, so their addresses do not fit the table's fixed signatures; mode
// is passed even without O_CREAT, when it is ignored.
int sys_open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int sys_openat(int dirfd, const char* path, int flags, mode_t mode) {
    return ::openat(dirfd, path, flags, mode);
}
int sys_stat(const char* path, struct stat* st) { return ::stat(path, st); }
int sys_lstat(const char* path, struct stat* st) { return ::lstat(path, st); }
int sys_fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int sys_fstatat(int dirfd, const char* path, struct stat* st, int flags) {
    return ::fstatat(dirfd, path, st, flags);
}
int sys_fallocate(int fd, int mode, off_t offset, off_t len) {
    return ::fallocate(fd, mode, offset, len);
}

// Matched to the members by position: swapping two calls of one signature, such as unlink and
// rmdir, would still compile.
constexpr orva_sys_table real_calls = {
    sys_open,    sys_openat,  ::close,  ::read,        ::write,     ::lseek,
    ::ftruncate, ::truncate,  ::fsync,  ::lockf,       sys_fstat,   sys_stat,
    sys_lstat,   sys_fstatat, ::access, ::unlink,      ::unlinkat,  ::rename,
    ::rmdir,     ::fchmod,    ::fchown, ::opendir,     ::fdopendir, ::readdir,
    ::closedir,  std::malloc, ::time,   sys_fallocate, ::mmap,      ::munmap,
};
}  // namespace

// Initialized from a constant, so it is filled before any constructor of a static object runs.
orva_sys_table orva_sys = real_calls;

// A plain struct copy without a lock: no other thread may be calling through the table meanwhile.
void orva_sys_reset() { orva_sys = real_calls; }
