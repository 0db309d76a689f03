// Database file access layer: the system part of the POSIX build.
//
// The command and the scheduler daemons open the same database files through
// this layer; what they rely on:
//  - the open modes and their results, -3 in particular: a missing file is a
//    normal case for the callers and is never dumped;
//  - the lock: an exclusive, waiting fcntl record lock over the whole file
//    (lockf F_LOCK, length 0, taken from offset 0), held from the return of
//    JOBSCH_dbfile_open to JOBSCH_dbfile_close;
//  - the permissions and the group a newly created file receives, so that the
//    daemons (running under other users of the access group) can open it.
//
// Every system call goes through the orva_sys table, so that tests can make
// one fail. Every failure is dumped here with the call's name; errno is put
// back after the dump so that the caller (and JOBSCH_dbfile_get_errno) sees
// the error of the call that failed, not one of the dump writer.
#if defined(_WIN32)
#error "orva_io_posix.cpp: the database file access layer has no Windows form yet"
#endif
#include "db/orva_io.h"
#include "db/orva_io_os.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/posix/orva_sys.h"
#include "util/orva_names.h"
#include "util/orva_process.h"
#include "util/orva_safe_path.h"

using namespace orva_io_detail;

namespace {

// The file-creation mask is process-wide; it is set to 0 only for the one
// open that may create a file, so that the permission bits given there are
// the file's bits exactly, and restored right after. Safe because the
// command runs no other thread.
class umask_zero {
public:
    explicit umask_zero(bool active) : active_(active) {
        if (active_) saved_ = ::umask(0);
    }
    ~umask_zero() {
        if (active_) ::umask(saved_);
    }
    umask_zero(const umask_zero&) = delete;
    umask_zero& operator=(const umask_zero&) = delete;

private:
    bool active_;
    mode_t saved_ = 0;
};

int sys_open(const char* path, int flags, mode_t perm) {
    orva_handle fd;
    {
        umask_zero guard((flags & O_CREAT) != 0);
        fd = orva_sys.open(path, flags, perm);
    }
    return fd;
}

// What an open does with the file.
enum class open_kind {
    fail,            // -1 at once, no dump
    not_found,       // -3 at once, no dump
    read_write,      // existing file, O_RDWR
    read_only,       // existing file, O_RDONLY
    append,          // O_WRONLY|O_APPEND|O_CREAT 0644, positioned at the end after locking
    trunc_0666,      // O_WRONLY|O_CREAT|O_TRUNC 0666
    trunc_0644,      // O_WRONLY|O_CREAT|O_TRUNC 0644
    standard,        // standard creation: O_RDWR|O_CREAT 0644, then permission and owner rules
    shared,          // shared creation: O_RDWR|O_CREAT 0666, then the shared-creation rule
    private_create,  // private creation: O_RDWR|O_CREAT 0600, nothing more
    plain_create,    // O_RDWR|O_CREAT 0644, no rule at all
};

struct mode_entry {
    int mode;
    open_kind exists;
    open_kind missing;
};

using K = open_kind;

// JOBSCH_dbfile_open; any mode not listed fails with -1.
constexpr mode_entry dbfile_modes[] = {
    {0, K::fail, K::standard},
    {1, K::read_write, K::standard},
    {2, K::read_write, K::not_found},
    {3, K::append, K::standard},
    {4, K::trunc_0666, K::standard},
    {5, K::trunc_0644, K::standard},
    {6, K::read_write, K::not_found},
    {7, K::read_write, K::shared},
    {10, K::read_write, K::private_create},
};

// JOBSCH_file_open; any mode not listed fails with -1.
constexpr mode_entry file_modes[] = {
    {0, K::fail, K::standard},
    {1, K::read_write, K::standard},
    {2, K::read_write, K::not_found},
    {3, K::append, K::standard},
    {4, K::trunc_0666, K::standard},
    {5, K::trunc_0644, K::standard},
    {6, K::read_only, K::not_found},
    {7, K::read_write, K::shared},
    {8, K::read_write, K::shared},
    {9, K::read_only, K::not_found},
    {11, K::read_write, K::private_create},
    {101, K::read_write, K::plain_create},
    {102, K::read_write, K::not_found},
};

template <std::size_t N>
const mode_entry* find_mode(const mode_entry (&table)[N], int mode) {
    for (const auto& e : table)
        if (e.mode == mode) return &e;
    return nullptr;
}

struct open_args {
    int flags;
    mode_t perm;
};

constexpr open_args args_of(open_kind k) {
    switch (k) {
        case K::read_write: return {O_RDWR, 0};
        case K::read_only: return {O_RDONLY, 0};
        case K::append: return {O_WRONLY | O_APPEND | O_CREAT, 0644};
        case K::trunc_0666: return {O_WRONLY | O_CREAT | O_TRUNC, 0666};
        case K::trunc_0644: return {O_WRONLY | O_CREAT | O_TRUNC, 0644};
        case K::standard: return {O_RDWR | O_CREAT, 0644};
        case K::shared: return {O_RDWR | O_CREAT, 0666};
        case K::private_create: return {O_RDWR | O_CREAT, 0600};
        case K::plain_create: return {O_RDWR | O_CREAT, 0644};
        default: return {0, 0};
    }
}

// The job net, group and parameter files: the daemons reach them under other
// users of the access group, so their standard creation is widened.
bool is_database_name(const char* path) {
    const std::string_view p(path);
    auto ends_with = [&p](std::string_view ext) {
        return p.size() > ext.size() && p.substr(p.size() - ext.size()) == ext;
    };
    return ends_with(orva_db_file_ext(orva_db_file::net)) ||
           ends_with(orva_db_file_ext(orva_db_file::group)) || ends_with(ORVA_PARAM_EXT);
}

// The existence test before an open. Only "does not exist" means missing: a
// test that fails otherwise (EIO, a loop of links, a component that is no
// directory) says nothing about the file, and taking it as missing would make
// the callers skip a file that is there. no_follow tests the entry itself, so
// that a link (dangling or not) counts as there and reaches the open, which
// refuses it.
enum class existence { exists, missing, failed };
existence existence_test(const char* path, bool no_follow) {
    struct stat st {};
    const int rc = no_follow ? orva_sys.lstat(path, &st) : orva_sys.access(path, F_OK);
    if (rc == 0) return existence::exists;
    return errno == ENOENT ? existence::missing : existence::failed;
}

// Removes a file this call created and is giving up; errno of the failure
// that made us give up is kept for the caller.
void remove_created(const char* path) {
    const int saved = errno;
    orva_sys.unlink(path);
    errno = saved;
}

enum class family { dbfile, file };

// The lockf F_LOCK from the current position with length 0 covers the whole
// file and everything appended later. No signal handler is installed by the
// command, but a daemon stand-in or a debugger can interrupt the wait: an
// interrupted wait is resumed rather than reported.
int lock_waiting(orva_handle fd) {
    int rc;
    do {
        rc = orva_sys.lockf(fd, F_LOCK, 0);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// The common open of both families; `fam` decides the lock, the close used
// on a failed rule and the user look-up text.
int open_common(family fam, const char* function, const char* path, const char* user_name, int mode,
                bool no_follow = false) {
    if (path == nullptr) {
        dump(__LINE__, function, "open", EINVAL,
             "Failed in the opening of the file. \n file_name=%s", "(null)");
        return JOBSCH_OPEN_FAILED;
    }
    if (path_too_long(path)) {
        // Paths of the database are at most 255 bytes; every buffer that
        // receives one is sized for that.
        dump(__LINE__, function, "open", ENAMETOOLONG,
             "Failed in the opening of the file. \n file_name=%s", path);
        return JOBSCH_OPEN_FAILED;
    }
    const mode_entry* entry =
        fam == family::dbfile ? find_mode(dbfile_modes, mode) : find_mode(file_modes, mode);
    if (entry == nullptr) return JOBSCH_OPEN_FAILED;

    // The existence test is made once; a file that vanishes between it and
    // the open is handled by the second attempt below.
    const existence there = existence_test(path, no_follow);
    if (there == existence::failed) {
        dump(__LINE__, function, no_follow ? "lstat" : "access", errno,
             "Failed to check file.\nfile = %s", path);
        return JOBSCH_OPEN_FAILED;
    }
    open_kind kind = there == existence::exists ? entry->exists : entry->missing;
    if (kind == K::fail) return JOBSCH_OPEN_FAILED;
    if (kind == K::not_found) return JOBSCH_NOT_FOUND;

    orva_handle fd = -1;
    for (int attempt = 1;; ++attempt) {
        const open_args a = args_of(kind);
        fd = sys_open(path, a.flags | (no_follow ? O_NOFOLLOW : 0), a.perm);
        if (fd >= 0) break;
        const int err = errno;
        if (attempt == 1 && err == ENOENT && kind == K::read_write) {
            // The file was there at the test and is gone now (a daemon removed
            // it): the modes that would have created it create it now, the
            // modes that need it report it missing.
            const open_kind redo = entry->missing;
            if (redo == K::not_found) return JOBSCH_NOT_FOUND;
            if (redo == K::standard || redo == K::shared || redo == K::private_create ||
                redo == K::plain_create) {
                kind = redo;
                continue;
            }
        } else if (attempt == 1 && err == ENOENT && kind == K::read_only) {
            if (entry->missing == K::not_found) return JOBSCH_NOT_FOUND;
        }
        dump(__LINE__, function, "open", err, "Failed in the opening of the file. \n file_name=%s",
             path);
        return JOBSCH_OPEN_FAILED;
    }

    if (fam == family::dbfile) {
        if (lock_waiting(fd) != 0) {
            const int err = errno;
            dump(__LINE__, function, "lockf", err,
                 "Failed in the operation of the file. \n file_name=%s\n lock error.", path);
            // A file created in mode 3 is a log that others append to: it stays.
            if (kind == K::standard && mode != 3) remove_created(path);
            orva_sys.close(fd);
            errno = err;
            return JOBSCH_STEP_FAILED;
        }
    }
    // Mode 3 appends: the position is put at the end once the file is ours.
    if (mode == 3 && orva_sys.lseek(fd, 0, SEEK_END) < 0) {
        const int err = errno;
        dump(__LINE__, function, "lseek", err,
             "Failed in the operation of the file. \n fd=%d, offset=%ld, whence=%d\n seek error.",
             fd, 0L, SEEK_END);
        if (fam == family::dbfile)
            JOBSCH_dbfile_close(fd);
        else
            JOBSCH_file_close(fd);
        errno = err;
        return JOBSCH_STEP_FAILED;
    }

    // Gives up a file this call created: removed while still held (so that
    // nobody who opens the path from now on finds the half-made file), then
    // closed the way the family closes.
    auto give_up = [&](int result) {
        const int err = errno;
        remove_created(path);
        if (fam == family::dbfile)
            JOBSCH_dbfile_close(fd);
        else
            JOBSCH_file_close(fd);
        errno = err;
        return result;
    };

    // The permission rule and the shared-creation rule share their steps.
    auto chmod_chgrp = [&](mode_t bits, bool chgrp) -> bool {
        if (orva_sys.fchmod(fd, bits) != 0) {
            dump(__LINE__, function, "fchmod", errno,
                 "Failed in the operation of the file. \n file_name=%s\n chmod error.", path);
            return false;
        }
        if (chgrp &&
            orva_sys.fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(access_group_id)) != 0) {
            dump(__LINE__, function, "fchown", errno,
                 "Failed in the operation of the file. \n file_name=%s\n chown error.", path);
            return false;
        }
        return true;
    };

    if (kind == K::standard) {
        if (is_database_name(path)) {
            const bool group = access_group_id != -1;
            if (!chmod_chgrp(group ? 0664 : 0666, group)) return give_up(JOBSCH_STEP_FAILED);
        }
        if (user_name != nullptr && user_name[0] != '\0') {
            errno = 0;
            const struct passwd* pw = ::getpwnam(user_name);
            if (pw == nullptr) {
                dump(__LINE__, function, "getpwnam", errno,
                     fam == family::dbfile
                         ? "Failed in the acquisition of user information.\n user_name=%s"
                         : "Failed in the acquisition of user information.\n user_name=%s\n",
                     user_name);
                return give_up(JOBSCH_NOT_FOUND);
            }
            const uid_t uid = pw->pw_uid;
            const gid_t gid = pw->pw_gid;
            if (orva_sys.fchown(fd, uid, gid) != 0) {
                dump(__LINE__, function, "fchown", errno,
                     "Failed in the operation of the file. \n file_name=%s, uid=%d, gid=%d\n chown "
                     "error.",
                     path, static_cast<int>(uid), static_cast<int>(gid));
                return give_up(JOBSCH_STEP_FAILED);
            }
        }
    } else if (kind == K::shared) {
        if (access_group_id != -1 && !chmod_chgrp(0664, true)) return give_up(JOBSCH_STEP_FAILED);
    }
    return fd;
}

}  // namespace

int JOBSCH_dbfile_open(const char* path, const char* user_name, int mode) {
    return open_common(family::dbfile, "JOBSCH_dbfile_open", path, user_name, mode);
}

int JOBSCH_dbfile_open_nofollow(const char* path, const char* user_name, int mode) {
    return open_common(family::dbfile, "JOBSCH_dbfile_open", path, user_name, mode, true);
}

orva_handle JOBSCH_handle_of_open(int result) { return result; }

void JOBSCH_dbfile_close(orva_handle fd) {
    // The lock runs from offset 0 to the end; unlock the same range whatever
    // the position, then close (which would drop it anyway).
    const int saved = errno;
    orva_sys.lseek(fd, 0, SEEK_SET);
    orva_sys.lockf(fd, F_ULOCK, 0);
    orva_sys.close(fd);
    errno = saved;
}

ssize_t JOBSCH_dbfile_read(orva_handle fd, void* buffer, size_t data_size) {
    const ssize_t n = orva_sys.read(fd, buffer, data_size);
    if (n < 0)
        dump(__LINE__, "JOBSCH_dbfile_read", "read", errno,
             "Failed in the operation of the file. \n fd=%d, data_size=%zu\n read error.", fd,
             data_size);
    return n;
}

ssize_t JOBSCH_dbfile_write(orva_handle fd, const void* buffer, size_t data_size) {
    // An interrupted call wrote nothing: it is made again, never reported.
    ssize_t n;
    do n = orva_sys.write(fd, buffer, data_size);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        dump(__LINE__, "JOBSCH_dbfile_write", "write", errno,
             "Failed in the operation of the file. \n fd=%d, data_size=%zu\n write error.", fd,
             data_size);
    return n;
}

int JOBSCH_file_open(const char* path, const char* user_name, int mode) {
    return open_common(family::file, "JOBSCH_file_open", path, user_name, mode);
}

void JOBSCH_file_close(orva_handle fd) {
    const int saved = errno;
    orva_sys.close(fd);
    errno = saved;
}

int JOBSCH_file_lock(orva_handle fd) {
    if (lock_waiting(fd) != 0) {
        dump(__LINE__, "JOBSCH_file_lock", "lockf", errno,
             "Failed in the operation of the file. \n fd=%d\n lock error.", fd);
        return -1;
    }
    return 0;
}

int JOBSCH_file_unlock(orva_handle fd) {
    if (orva_sys.lseek(fd, 0, SEEK_SET) < 0) {
        dump(__LINE__, "JOBSCH_file_unlock", "lseek", errno,
             "Failed in the operation of the file. \n fd=%d\n unlock error.", fd);
        return -1;
    }
    if (orva_sys.lockf(fd, F_ULOCK, 0) != 0) {
        dump(__LINE__, "JOBSCH_file_unlock", "lockf", errno,
             "Failed in the operation of the file. \n fd=%d\n unlock error.", fd);
        return -1;
    }
    return 0;
}

jobsch_off JOBSCH_dbfile_lseek(orva_handle fd, jobsch_off offset, int whence) {
    const off_t pos = orva_sys.lseek(fd, static_cast<off_t>(offset), whence);
    if (pos < 0) {
        dump(__LINE__, "JOBSCH_dbfile_lseek", "lseek", errno,
             "Failed in the operation of the file. \n fd=%d, offset=%ld, whence=%d\n seek error.",
             fd, offset, whence);
        return -1;
    }
    return static_cast<long>(pos);
}

int JOBSCH_dbfile_truncate(orva_handle fd) {
    const long pos = JOBSCH_dbfile_get_position(fd);
    if (pos < 0) return -1;
    int r;
    do r = orva_sys.ftruncate(fd, static_cast<off_t>(pos));
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        dump(__LINE__, "JOBSCH_dbfile_truncate", "ftruncate", errno,
             "Failed in the operation of the file. \n fd=%d\n truncate error.", fd);
        return -1;
    }
    return 0;
}

namespace {

// Writes zeros over the holes of [from, to) of fd, which must lie inside the
// file: a hole reads as zeros, so what the file holds does not change, but
// every block of the range is then allocated. false with errno on failure.
bool fill_holes(orva_handle fd, off_t from, off_t to) {
    static const char zeros[65536] = {};
    off_t at = from;
    while (at < to) {
        const off_t hole = orva_sys.lseek(fd, at, SEEK_HOLE);
        if (hole < 0) return errno == ENXIO;  // no hole (or no data) from here
        if (hole >= to) return true;
        off_t data = orva_sys.lseek(fd, hole, SEEK_DATA);
        if (data < 0) {
            if (errno != ENXIO) return false;
            data = to;  // a hole up to the end of the file
        }
        const off_t end = data < to ? data : to;
        if (orva_sys.lseek(fd, hole, SEEK_SET) < 0) return false;
        for (off_t p = hole; p < end;) {
            const std::size_t want = static_cast<std::size_t>(
                end - p < off_t{sizeof zeros} ? end - p : off_t{sizeof zeros});
            const ssize_t w = orva_sys.write(fd, zeros, want);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                if (w == 0) errno = ENOSPC;
                return false;
            }
            p += w;
        }
        at = end;
    }
    return true;
}

}  // namespace

int JOBSCH_dbfile_reserve(orva_handle fd, jobsch_off length) {
    const long start = JOBSCH_dbfile_get_position(fd);
    if (start < 0) return -1;
    if (length <= 0) return 0;
    int r;
    // Keep the size: until the records are written the file must stay what
    // the daemons and the readers know; blocks past the end are dropped by
    // the writer's final cut.
    do
        r = orva_sys.fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(start),
                               static_cast<off_t>(length));
    while (r != 0 && errno == EINTR);
    if (r == 0) return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS) {
        dump(__LINE__, "JOBSCH_dbfile_reserve", "fallocate", errno,
             "Failed in the operation of the file. \n fd=%d, offset=%ld, length=%ld\n reserve "
             "error.",
             fd, start, length);
        return -1;
    }
    // A file system that cannot reserve: allocate the holes of the part that
    // lies inside the file by writing zeros over them (the content stays as
    // it is). Past the end nothing can be reserved without making the file
    // longer; a rewrite that grows the file goes on without it.
    struct stat st {};
    if (orva_sys.fstat(fd, &st) != 0) {
        dump(__LINE__, "JOBSCH_dbfile_reserve", "fstat", errno,
             "Failed in the operation of the file. \n fd=%d\n stat error.", fd);
        return -1;
    }
    const off_t inside_end = st.st_size < start + length ? st.st_size : start + length;
    const bool filled = start >= inside_end || fill_holes(fd, start, inside_end);
    const int err = errno;
    if (orva_sys.lseek(fd, start, SEEK_SET) < 0 || !filled) {
        dump(__LINE__, "JOBSCH_dbfile_reserve", filled ? "lseek" : "write", filled ? errno : err,
             "Failed in the operation of the file. \n fd=%d, offset=%ld, length=%ld\n reserve "
             "error.",
             fd, start, length);
        return -1;
    }
    return 0;
}

int JOBSCH_dbfile_flush(orva_handle fd) {
    if (orva_sys.fsync(fd) != 0) {
        dump(__LINE__, "JOBSCH_dbfile_flush", "fsync", errno,
             "Failed in the operation of the file. \n fd=%d\n flush error.", fd);
        return -1;
    }
    return 0;
}

int JOBSCH_dbfile_isregularfile(orva_handle fd) {
    struct stat st {};
    if (orva_sys.fstat(fd, &st) != 0) {
        dump(__LINE__, "JOBSCH_dbfile_isregularfile", "fstat", errno,
             "Failed in the operation of the file. \n fd=%d\n fstat error.", fd);
        return -1;
    }
    return S_ISREG(st.st_mode) ? 0 : 1;
}

jobsch_off JOBSCH_dbfile_get_size(orva_handle fd) {
    struct stat st {};
    if (orva_sys.fstat(fd, &st) != 0) {
        dump(__LINE__, "JOBSCH_dbfile_get_size", "fstat", errno,
             "Failed in the operation of the file. \n fd=%d\n stat error.", fd);
        return -1;
    }
    return static_cast<long>(st.st_size);
}

int JOBSCH_dbfile_rename(const char* old_filename, const char* new_filename) {
    int err = 0;
    if (path_too_long(old_filename) || path_too_long(new_filename))
        err = ENAMETOOLONG;
    else if (orva_sys.rename(old_filename, new_filename) != 0)
        err = errno;
    if (err == 0) return 0;
    dump(__LINE__, "JOBSCH_dbfile_rename", "rename", err,
         "Failed in the operation of the file. \n old_filename=%.255s, new_filename=%.255s\n "
         "rename error.",
         old_filename ? old_filename : "(null)", new_filename ? new_filename : "(null)");
    return -1;
}

namespace {

// The end of JOBSCH_dbfile_unlink and JOBSCH_dbdir_unlink: err 0 removed.
int unlink_outcome(int err, const char* file_name) {
    if (err == 0) return 0;
    if (err == ENOENT) {
        // Already gone (a daemon removed it): the caller wanted exactly that.
        io_note_errno(err);
        return 0;
    }
    dump(__LINE__, "JOBSCH_dbfile_unlink", "unlink", err,
         "Failed in the operation of the file. \n file_name=%.255s\n unlink error.",
         file_name ? file_name : "(null)");
    return -1;
}

}  // namespace

void JOBSCH_dbdir_open(jobsch_dbdir* dir, const char* path) {
    if (dir == nullptr) return;
    *dir = jobsch_dbdir{};
    if (path == nullptr || path_too_long(path)) return;
    const int saved = errno;
    const int fd = orva_safe_open_dir(path);
    errno = saved;
    if (fd < 0) return;
    dir->fd = fd;
    dir->length = std::strlen(path);
    std::memcpy(dir->path, path, dir->length + 1);
}

void JOBSCH_dbdir_open_below(jobsch_dbdir* dir, const jobsch_dbdir* parent, const char* name) {
    if (dir == nullptr) return;
    *dir = jobsch_dbdir{};
    if (parent == nullptr || name == nullptr || name[0] == '\0' ||
        std::strchr(name, '/') != nullptr)
        return;
    const std::size_t length = parent->length + 1 + std::strlen(name);
    if (parent->fd < 0 || length > JOBSCH_PATH_MAX) return;
    const int saved = errno;
    const int fd = orva_safe_openat_dir(parent->fd, name);
    errno = saved;
    if (fd < 0) return;
    dir->fd = fd;
    dir->length = length;
    std::memcpy(dir->path, parent->path, parent->length);
    dir->path[parent->length] = '/';
    std::memcpy(dir->path + parent->length + 1, name, length - parent->length);
}

int JOBSCH_dbdir_unlink(const jobsch_dbdir* dir, const char* file_name) {
    if (dir == nullptr || dir->fd < 0 || path_too_long(file_name))
        return JOBSCH_dbfile_unlink(file_name);
    // Only a file straight in the directory: the path of anything else
    // (a name holding a "/") is walked as JOBSCH_dbfile_unlink walks it.
    const std::string_view p(file_name);
    if (p.size() <= dir->length + 1 || p.compare(0, dir->length, dir->path) != 0 ||
        p[dir->length] != '/' || p.find('/', dir->length + 1) != std::string_view::npos)
        return JOBSCH_dbfile_unlink(file_name);
    const int err = orva_sys.unlinkat(dir->fd, file_name + dir->length + 1, 0) != 0 ? errno : 0;
    return unlink_outcome(err, file_name);
}

void JOBSCH_dbdir_close(jobsch_dbdir* dir) {
    if (dir == nullptr) return;
    if (dir->fd >= 0) orva_sys.close(dir->fd);
    *dir = jobsch_dbdir{};
}

int JOBSCH_dbfile_unlink(const char* file_name) {
    int err = 0;
    if (path_too_long(file_name)) {
        err = ENAMETOOLONG;
    } else {
        // The directory is opened component by component, a link on the way
        // followed only when it is a safe transition (orva_safe_path.h), and
        // the file is removed relative to it: a directory of the database
        // swapped for a link to elsewhere never makes this remove a file
        // outside. The last component itself is never followed by unlink.
        const std::string_view p(file_name);
        const std::size_t slash = p.rfind('/');
        std::string dir =
            slash == std::string_view::npos ? std::string(".") : std::string(p.substr(0, slash));
        if (dir.empty()) dir.assign(1, '/');
        const std::string base(slash == std::string_view::npos ? p : p.substr(slash + 1));
        const int dir_fd = orva_safe_open_dir(dir.c_str());
        if (dir_fd < 0) {
            err = errno;
        } else {
            if (orva_sys.unlinkat(dir_fd, base.c_str(), 0) != 0) err = errno;
            orva_sys.close(dir_fd);
        }
    }
    return unlink_outcome(err, file_name);
}

int JOBSCH_dbfile_isexist(const char* file_name) {
    int err = 0;
    if (path_too_long(file_name))
        err = ENAMETOOLONG;
    else if (orva_sys.access(file_name, F_OK) != 0)
        err = errno;
    if (err == 0) return 0;
    if (err == ENOENT) {
        io_note_errno(err);
        return 1;
    }
    dump(__LINE__, "JOBSCH_dbfile_isexist", "access", err, "Failed to check file.\nfile = %.255s",
         file_name ? file_name : "(null)");
    return -1;
}

void JOBSCH_dbfile_get_temp_file_name(char* buffer) {
    if (buffer == nullptr) return;
    buffer[0] = '\0';
    // mkstemp makes the file with O_EXCL: the name is unique when it returns
    // and stays ours, which a bare name from a temporary-name call is not.
    static constexpr const char* dirs[] = {P_tmpdir, "."};
    int err = 0;
    for (const char* dir : dirs) {
        char name[JOBSCH_TEMP_NAME_SIZE];
        const int n = std::snprintf(name, sizeof name, "%s/KWDPRXXXXXXX", dir);
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof name) continue;
        const orva_handle fd = ::mkstemp(name);
        if (fd < 0) {
            err = errno;
            continue;
        }
        orva_sys.close(fd);
        std::memcpy(buffer, name, static_cast<std::size_t>(n) + 1);
        return;
    }
    dump(__LINE__, "JOBSCH_dbfile_get_temp_file_name", "mkstemp", err,
         "Failed in the creation of a temporary file. \n dir=%s", P_tmpdir);
}
