// Owners of an open descriptor or directory stream: whatever path a
// function leaves by, what it opened is closed (through the system-call
// table, like every other call of the library layers).
#pragma once
#include <dirent.h>

#include "platform/posix/orva_sys.h"

namespace orva {

class fd_guard {
public:
    explicit fd_guard(int fd) : fd_(fd) {}
    ~fd_guard() {
        if (fd_ >= 0) orva_sys.close(fd_);
    }
    fd_guard(const fd_guard&) = delete;
    fd_guard& operator=(const fd_guard&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor over (e.g. to fdopendir); the guard closes nothing.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

class dir_guard {
public:
    explicit dir_guard(DIR* dir) : dir_(dir) {}
    ~dir_guard() {
        if (dir_ != nullptr) orva_sys.closedir(dir_);
    }
    dir_guard(const dir_guard&) = delete;
    dir_guard& operator=(const dir_guard&) = delete;
    DIR* get() const { return dir_; }

private:
    DIR* dir_;
};

}  // namespace orva
