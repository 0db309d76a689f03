#include "util/ORVA_file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "log/ORVA_detail_errlog.h"
#include "util/cmd_status.h"
#include "util/orva_guard.h"
#include "util/orva_sys.h"

namespace {

using orva::dir_guard;
using orva::fd_guard;

constexpr const char* source_name = "ORVA_file_util";
constexpr std::size_t path_size = ORVA_FILE_PATH_MAX + 1;

constexpr const char* txt_opendir = "Failed to open directory.\nfile = ";
constexpr const char* txt_readdir = "Failed to read directory.\nfile = ";
constexpr const char* txt_lstat = "Failed to check file status.\nfile = ";
constexpr const char* txt_unlink = "Failed to delete file.\nfile = ";
constexpr const char* txt_rmdir = "Failed to delete directory.\ndirectory = ";
constexpr const char* txt_open = "Failed to open file.\nfile = ";
constexpr const char* txt_create = "Failed to create file.\nfile = ";
constexpr const char* txt_read = "Failed to read file.\nfile = ";
constexpr const char* txt_write = "Failed to write file.\nfile = ";

// Dump of one failure: label + path, or label + dir + "/" + name for an entry
// whose path did not fit in a path buffer. The text buffer holds a label, a
// full path buffer and a full entry name, so nothing is cut in practice and
// nothing is ever written past it.
void dump(int line, const char* function, const char* call, int err, const char* label,
          const char* path, const char* name = nullptr) {
    char text[64 + 2 * path_size + 256];
    if (name != nullptr)
        std::snprintf(text, sizeof text, "%s%s/%s", label, path, name);
    else
        std::snprintf(text, sizeof text, "%s%s", label, path);
    detail_errlog(source_name, line, function, call, 0, err, text);
}

constexpr bool is_dot_or_dotdot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

int remove_below(int dir_fd, const char* dir_path);

// Unlinks the non-directory entry name of parent_fd. A symbolic link is
// removed itself, whatever it points to.
int remove_entry(int parent_fd, const char* name, const char* entry_path) {
    if (orva_sys.unlinkat(parent_fd, name, 0) == 0 || errno == ENOENT) return 0;
    const int err = errno;
    dump(__LINE__, "del_directory", "unlink", err, txt_unlink, entry_path);
    return err;
}

// Removes the entry name of parent_fd that was examined as the directory
// `seen`: its content, then the directory itself.
int remove_subdir(int parent_fd, const char* name, const char* entry_path,
                  const struct stat& seen) {
    // O_NOFOLLOW: if the entry was replaced by a link since it was examined,
    // the open fails instead of leading the walk out of the tree.
    const int fd = orva_sys.openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) return 0;  // gone meanwhile: nothing left to remove
        // Swapped for a link or a file: it is removed as the entry it now is,
        // never entered.
        if (err == ELOOP || err == ENOTDIR) return remove_entry(parent_fd, name, entry_path);
        dump(__LINE__, "del_directory", "opendir", err, txt_opendir, entry_path);
        return err;
    }
    fd_guard guard(fd);
    // The directory opened must be the one examined: another directory moved
    // into its place is not ours to empty.
    struct stat opened {};
    if (orva_sys.fstat(fd, &opened) != 0) {
        const int err = errno;
        dump(__LINE__, "del_directory", "fstat", err, txt_lstat, entry_path);
        return err;
    }
    if (opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) {
        dump(__LINE__, "del_directory", "opendir", ESTALE, txt_opendir, entry_path);
        return ESTALE;
    }
    const int rc = remove_below(guard.release(), entry_path);
    if (rc != 0) return rc;  // something below stays, so this directory stays too
    if (orva_sys.unlinkat(parent_fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT) return 0;
    const int err = errno;
    dump(__LINE__, "del_directory", "rmdir", err, txt_rmdir, entry_path);
    return err;
}

// Removes every entry of the directory open as dir_fd (taken over and closed
// here); dir_path names it in the dumps and prefixes the entry paths. Every
// entry is tried; returns the last error number recorded, 0 when none.
int remove_below(int dir_fd, const char* dir_path) {
    DIR* dir = orva_sys.fdopendir(dir_fd);
    if (dir == nullptr) {
        const int err = errno;
        orva_sys.close(dir_fd);
        dump(__LINE__, "del_directory", "opendir", err, txt_opendir, dir_path);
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
                dump(__LINE__, "del_directory", "readdir", recorded, txt_readdir, dir_path);
            }
            break;
        }
        const char* name = entry->d_name;
        if (is_dot_or_dotdot(name)) continue;

        char entry_path[path_size];
        const int len = std::snprintf(entry_path, sizeof entry_path, "%s/%s", dir_path, name);
        if (len < 0 || static_cast<std::size_t>(len) >= sizeof entry_path) {
            // Beyond the path limit of the component: left alone, so that the
            // directories above it stay and the caller hears of it.
            recorded = ENAMETOOLONG;
            dump(__LINE__, "del_directory", "lstat", recorded, txt_lstat, dir_path, name);
            continue;
        }

        struct stat st {};
        if (orva_sys.fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                recorded = errno;
                dump(__LINE__, "del_directory", "lstat", recorded, txt_lstat, entry_path);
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

bool fits(const char* path) { return strnlen(path, path_size) < path_size; }

bool plain_name(const char* name) {
    return name != nullptr && name[0] != '\0' && std::strchr(name, '/') == nullptr;
}

// Removes the file built by fmt from the arguments; see the header.
template <typename... Names>
int unlink_built(const char* db_path, const char* fmt, Names... names) {
    if (db_path == nullptr || db_path[0] == '\0' || !(plain_name(names) && ...)) {
        cmd_error_set(CEA_BADARG);
        return 0;
    }
    char path[path_size];
    const int len = std::snprintf(path, sizeof path, fmt, db_path, names...);
    if (len < 0 || static_cast<std::size_t>(len) >= sizeof path) {
        cmd_error_set(CEA_BADARG);
        return 0;
    }
    return orva_sys.unlink(path) == 0 ? 1 : 0;
}

}  // namespace

int del_directory(const char* path, int keep_top) {
    if (path == nullptr) {
        cmd_error_set(CEA_BADARG);
        return EINVAL;
    }
    if (!fits(path)) {
        dump(__LINE__, "del_directory", "opendir", ENAMETOOLONG, txt_opendir, path);
        return ENAMETOOLONG;
    }

    // The trimmed copy only guards against removing "/" and against a last
    // component "." or ".."; the removal itself uses path as given.
    char copy[path_size];
    std::size_t len = std::strlen(path);
    std::memcpy(copy, path, len + 1);
    while (len > 0 && copy[len - 1] == '/') copy[--len] = '\0';
    if (len == 0) return 0;
    const char* slash = std::strrchr(copy, '/');
    if (is_dot_or_dotdot(slash != nullptr ? slash + 1 : copy)) return 0;

    // The given path is followed if it is a link: its target's content goes,
    // and below, the link itself.
    const int fd = orva_sys.open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) return 0;
        dump(__LINE__, "del_directory", "opendir", err, txt_opendir, path);
        return err;
    }
    const int recorded = remove_below(fd, path);
    if (keep_top != 0 || recorded != 0) return recorded;

    struct stat st {};
    if (orva_sys.lstat(path, &st) != 0) {
        const int err = errno;
        if (err == ENOENT) return 0;
        dump(__LINE__, "del_directory", "lstat", err, txt_lstat, path);
        return err;
    }
    const bool is_dir = S_ISDIR(st.st_mode);
    if ((is_dir ? orva_sys.rmdir(path) : orva_sys.unlink(path)) == 0 || errno == ENOENT) return 0;
    const int err = errno;
    dump(__LINE__, "del_directory", is_dir ? "rmdir" : "unlink", err, txt_rmdir, path);
    return err;
}

int copy_file(const char* src, const char* dst, int keep_attrs) {
    if (src == nullptr || dst == nullptr) {
        cmd_error_set(CEA_BADARG);
        return EINVAL;
    }
    if (!fits(src)) {
        dump(__LINE__, "copy_file", "open", ENAMETOOLONG, txt_open, src);
        return ENAMETOOLONG;
    }
    if (!fits(dst)) {
        dump(__LINE__, "copy_file", "open", ENAMETOOLONG, txt_create, dst);
        return ENAMETOOLONG;
    }

    fd_guard in(orva_sys.open(src, O_RDONLY | O_CLOEXEC, 0));
    if (in.get() < 0) {
        const int err = errno;
        dump(__LINE__, "copy_file", "open", err, txt_open, src);
        return err;
    }
    struct stat st {};
    if (orva_sys.fstat(in.get(), &st) != 0) {
        const int err = errno;
        dump(__LINE__, "copy_file", "fstat", err, txt_lstat, src);
        return err;
    }
    if (S_ISDIR(st.st_mode)) {
        dump(__LINE__, "copy_file", "open", EISDIR, txt_open, src);
        return EISDIR;
    }
    fd_guard out(orva_sys.open(dst, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.get() < 0) {
        const int err = errno;
        dump(__LINE__, "copy_file", "open", err, txt_create, dst);
        return err;
    }

    std::array<char, 8192> buf{};
    int recorded = 0;
    for (;;) {
        const ssize_t n = orva_sys.read(in.get(), buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            recorded = errno;
            dump(__LINE__, "copy_file", "read", recorded, txt_read, src);
            break;
        }
        if (n == 0) break;
        recorded = write_all(out.get(), buf.data(), static_cast<std::size_t>(n));
        if (recorded != 0) {
            dump(__LINE__, "copy_file", "write", recorded, txt_write, dst);
            break;
        }
    }

    if (recorded == 0 && keep_attrs != 0) {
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

int grp_unlink(const char* db_path, const char* project) {
    return unlink_built(db_path, "%s/%s.grp", project);
}

int net_unlink(const char* db_path, const char* project) {
    return unlink_built(db_path, "%s/%s.dbx", project);
}

int log_unlink(const char* db_path, const char* project, const char* net_name) {
    return unlink_built(db_path, "%s/%s_%s.log", project, net_name);
}
