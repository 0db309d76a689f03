// The system part of the file utilities: every removal goes by directory
// descriptors (openat, fstatat, unlinkat), so that nothing swapped in while
// the tree is walked can lead the walk out of it.
#include "util/ORVA_file_util.h"

#if defined(_WIN32)
#error "the tree removal and file copy have no Windows form yet"
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/posix/orva_guard.h"
#include "platform/posix/orva_sys.h"
#include "util/ORVA_file_util_os.h"

namespace {

using orva::dir_guard;
using orva::fd_guard;

constexpr int dir_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

int remove_below(int dir_fd, const std::string& dir_path);

// Unlinks the non-directory entry name of parent_fd. A symbolic link is
// removed itself, whatever it points to.
int remove_entry(int parent_fd, const char* name, const std::string& entry_path) {
    if (orva_sys.unlinkat(parent_fd, name, 0) == 0 || errno == ENOENT) return 0;
    const int err = errno;
    file_util_dump(__LINE__, "del_directory", "unlink", err, file_util_txt_unlink, entry_path);
    return err;
}

// Removes the entry name of parent_fd that was examined as the directory
// `seen`: its content, then the directory itself unless keep_top.
int remove_subdir(int parent_fd, const char* name, const std::string& entry_path,
                  const struct stat& seen, bool keep_top = false) {
    // O_NOFOLLOW: if the entry was replaced by a link since it was examined,
    // the open fails instead of leading the walk out of the tree.
    const int fd = orva_sys.openat(parent_fd, name, dir_flags, 0);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) return 0;  // gone meanwhile: nothing left to remove
        // Swapped for a link or a file: it is removed as the entry it now is,
        // never entered.
        if (err == ELOOP || err == ENOTDIR) {
            return keep_top ? 0 : remove_entry(parent_fd, name, entry_path);
        }
        file_util_dump(__LINE__, "del_directory", "opendir", err, file_util_txt_opendir,
                       entry_path);
        return err;
    }
    fd_guard guard(fd);
    // The directory opened must be the one examined: another directory moved
    // into its place is not ours to empty.
    struct stat opened {};
    if (orva_sys.fstat(fd, &opened) != 0) {
        const int err = errno;
        file_util_dump(__LINE__, "del_directory", "fstat", err, file_util_txt_lstat, entry_path);
        return err;
    }
    if (opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) {
        file_util_dump(__LINE__, "del_directory", "opendir", ESTALE, file_util_txt_opendir,
                       entry_path);
        return ESTALE;
    }
    const int rc = remove_below(guard.release(), entry_path);
    if (rc != 0 || keep_top) return rc;  // something below stays, so this directory stays too
    if (orva_sys.unlinkat(parent_fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT) return 0;
    const int err = errno;
    file_util_dump(__LINE__, "del_directory", "rmdir", err, file_util_txt_rmdir, entry_path);
    return err;
}

// Removes every entry of the directory open as dir_fd (taken over and closed
// here); dir_path names it in the dumps and prefixes the entry paths. Every
// step is relative to the descriptor, so the depth of the tree and the length
// of its paths do not matter. Every entry is tried; returns the last error
// number recorded, 0 when none.
int remove_below(int dir_fd, const std::string& dir_path) {
    DIR* dir = orva_sys.fdopendir(dir_fd);
    if (dir == nullptr) {
        const int err = errno;
        orva_sys.close(dir_fd);
        file_util_dump(__LINE__, "del_directory", "opendir", err, file_util_txt_opendir, dir_path);
        return err;
    }
    dir_guard guard(dir);
    int recorded = 0;
    for (;;) {
        errno = 0;
        const struct dirent* entry = orva_sys.readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) {
                recorded = errno;
                file_util_dump(__LINE__, "del_directory", "readdir", recorded,
                               file_util_txt_readdir, dir_path);
            }
            break;
        }
        const char* name = entry->d_name;
        if (file_util_is_dot_or_dotdot(name)) continue;
        const std::string entry_path = dir_path + "/" + name;

        struct stat st {};
        if (orva_sys.fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                recorded = errno;
                file_util_dump(__LINE__, "del_directory", "lstat", recorded, file_util_txt_lstat,
                               entry_path);
            }
            continue;
        }
        const int rc = S_ISDIR(st.st_mode) ? remove_subdir(dirfd(dir), name, entry_path, st)
                                           : remove_entry(dirfd(dir), name, entry_path);
        if (rc != 0) recorded = rc;
    }
    return recorded;
}

// Writes all n bytes; a short write goes on with the rest, so that only a
// real failure (with its error number) ends the copy.
int write_all(int fd, const char* buf, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = orva_sys.write(fd, buf + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return errno != 0 ? errno : EIO;
        }
        if (w == 0) return EIO;
        done += static_cast<std::size_t>(w);
    }
    return 0;
}

}  // namespace

int file_util_os_del_tree(const std::string& parent, const std::string& base, const char* path,
                          bool keep_top) {
    // Every step below is relative to the parent's descriptor: the last one
    // (the removal of the top) cannot be led elsewhere by a directory on the
    // way that is swapped for a link meanwhile.
    const int parent_fd = orva_sys.open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (parent_fd < 0) {
        const int err = errno;
        if (err == ENOENT) return 0;
        file_util_dump(__LINE__, "del_directory", "opendir", err, file_util_txt_opendir, path);
        return err;
    }
    fd_guard parent_guard(parent_fd);

    struct stat st {};
    if (orva_sys.fstatat(parent_fd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = errno;
        if (err == ENOENT) return 0;
        file_util_dump(__LINE__, "del_directory", "lstat", err, file_util_txt_lstat, path);
        return err;
    }
    if (S_ISDIR(st.st_mode)) return remove_subdir(parent_fd, base.c_str(), path, st, keep_top);

    // A link given as path is followed to list the directory it points to;
    // below it no link is followed, and then the link itself goes.
    const int fd = orva_sys.openat(parent_fd, base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) return 0;
        file_util_dump(__LINE__, "del_directory", "opendir", err, file_util_txt_opendir, path);
        return err;
    }
    const int recorded = remove_below(fd, path);
    if (keep_top || recorded != 0) return recorded;
    // Flags 0: a directory put in the link's place meanwhile is not removed.
    if (orva_sys.unlinkat(parent_fd, base.c_str(), 0) == 0 || errno == ENOENT) return 0;
    const int err = errno;
    file_util_dump(__LINE__, "del_directory", "unlink", err, file_util_txt_rmdir, path);
    return err;
}

int file_util_os_del_entry(orva_handle parent_fd, const char* name, const std::string& path) {
    struct stat st {};
    int rc = 0;
    if (orva_sys.fstatat(parent_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        rc = errno;
        if (rc == ENOENT)
            rc = 0;
        else
            file_util_dump(__LINE__, "del_directory", "lstat", rc, file_util_txt_lstat, path);
    } else {
        rc = S_ISDIR(st.st_mode) ? remove_subdir(parent_fd, name, path, st)
                                 : remove_entry(parent_fd, name, path);
    }
    return rc;
}

int file_util_os_copy(const char* src, const char* dst, bool keep_attrs) {
    fd_guard in(orva_sys.open(src, O_RDONLY | O_CLOEXEC, 0));
    if (in.get() < 0) {
        const int err = errno;
        file_util_dump(__LINE__, "copy_file", "open", err, file_util_txt_open, src);
        return err;
    }
    struct stat st {};
    if (orva_sys.fstat(in.get(), &st) != 0) {
        const int err = errno;
        file_util_dump(__LINE__, "copy_file", "fstat", err, file_util_txt_lstat, src);
        return err;
    }
    if (S_ISDIR(st.st_mode)) {
        file_util_dump(__LINE__, "copy_file", "open", EISDIR, file_util_txt_open, src);
        return EISDIR;
    }
    fd_guard out(orva_sys.open(dst, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.get() < 0) {
        const int err = errno;
        file_util_dump(__LINE__, "copy_file", "open", err, file_util_txt_create, dst);
        return err;
    }

    std::array<char, 8192> buf{};
    int recorded = 0;
    for (;;) {
        const ssize_t n = orva_sys.read(in.get(), buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            recorded = errno;
            file_util_dump(__LINE__, "copy_file", "read", recorded, file_util_txt_read, src);
            break;
        }
        if (n == 0) break;
        recorded = write_all(out.get(), buf.data(), static_cast<std::size_t>(n));
        if (recorded != 0) {
            file_util_dump(__LINE__, "copy_file", "write", recorded, file_util_txt_write, dst);
            break;
        }
    }

    if (recorded == 0 && keep_attrs) {
        // Through the open descriptor, so the attributes land on the file
        // just written even if dst is renamed meanwhile. Owner first: a change
        // of owner clears the set-id bits that the mode then restores.
        // Results are not checked; the copy itself has succeeded.
        (void)orva_sys.fchown(out.get(), st.st_uid, st.st_gid);
        (void)orva_sys.fchmod(out.get(), st.st_mode & 07777);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        (void)::futimens(out.get(), times);
    }
    orva_sys.close(out.release());
    if (recorded != 0) orva_sys.unlink(dst);
    return recorded;
}

bool file_util_os_unlink(const char* path) { return orva_sys.unlink(path) == 0; }
