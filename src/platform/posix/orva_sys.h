// System calls that the library layers make through a table, so that tests
// can make one of them fail (ENOSPC, EINTR, a short write) and show that the
// fault path does what it should. Production code never changes the table.
//
// Every member has the signature of the POSIX call it stands for (open takes
// its mode explicitly). To add a call: add the member at the end of the
// struct and its default in orva_sys.cpp; never reorder.
#pragma once

#if defined(_WIN32)
#error "the POSIX system-call table has no Windows form: include it only from *_posix.cpp files"
#endif

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <cstddef>
#include <ctime>

struct orva_sys_table {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*openat)(int dirfd, const char* path, int flags, mode_t mode);
    int (*close)(int fd);
    ssize_t (*read)(int fd, void* buf, size_t n);
    ssize_t (*write)(int fd, const void* buf, size_t n);
    off_t (*lseek)(int fd, off_t offset, int whence);
    int (*ftruncate)(int fd, off_t length);
    int (*truncate)(const char* path, off_t length);
    int (*fsync)(int fd);
    int (*lockf)(int fd, int cmd, off_t len);
    int (*fstat)(int fd, struct stat* st);
    int (*stat)(const char* path, struct stat* st);
    int (*lstat)(const char* path, struct stat* st);
    int (*fstatat)(int dirfd, const char* path, struct stat* st, int flags);
    int (*access)(const char* path, int mode);
    int (*unlink)(const char* path);
    int (*unlinkat)(int dirfd, const char* path, int flags);
    int (*rename)(const char* from, const char* to);
    int (*rmdir)(const char* path);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t uid, gid_t gid);
    DIR* (*opendir)(const char* path);
    DIR* (*fdopendir)(int fd);
    struct dirent* (*readdir)(DIR* dir);
    int (*closedir)(DIR* dir);
    void* (*malloc)(size_t n);
    time_t (*time)(time_t* t);
    // Linux fallocate(2): mode 0 or FALLOC_FL_KEEP_SIZE.
    int (*fallocate)(int fd, int mode, off_t offset, off_t len);
    void* (*mmap)(void* addr, size_t length, int prot, int flags, int fd, off_t offset);
    int (*munmap)(void* addr, size_t length);
};

extern orva_sys_table orva_sys;

// Puts every member back to the real call.
void orva_sys_reset();
