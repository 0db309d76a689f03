/*
 * Opens a directory one component at a time, each relative to the descriptor of the one before.
 * The two entry points check the path, open a starting descriptor and hand it to walk, which owns
 * it from then on. O_NOFOLLOW makes the open of a link fail; walk then examines the link and puts
 * its text in front of the remaining path, so that its components go through the same loop.
 */
#include "util/orva_safe_path.h"

#if defined(_WIN32)
#error "the safe directory walk has no Windows form yet"
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/orva_sys.h"

namespace {

constexpr int max_links = 40;
constexpr int dir_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Closes fd keeping errno, so that the caller sees the failure it reports.
void close_keep_errno(int fd) {
    const int saved = errno;
    if (fd >= 0) orva_sys.close(fd);
    errno = saved;
}

// A link may be followed when nobody but root can have put it where it is
// and it does not hand over to another owner's directory.
bool safe_transition(const struct stat& parent, const struct stat& link,
                     const struct stat& target) {
    // Mode 0755 passes for a root-owned parent; 0775 and 1777 fail on their write bits, the sticky
    // bit making no difference.
    const bool root_only_parent = parent.st_uid == 0 && (parent.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    return root_only_parent && link.st_uid == target.st_uid;
}

// Walks rest from cur (taken over: closed on every path out).
int walk(int cur, std::string rest) {
    int links = 0;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string comp = rest.substr(0, slash);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
        // Doubled and trailing slashes give empty components, as in "a//b/".
        if (comp.empty() || comp == ".") continue;

        const int next = orva_sys.openat(cur, comp.c_str(), dir_flags, 0);
        if (next >= 0) {
            orva_sys.close(cur);
            cur = next;
            continue;
        }
        // Saved because the fstatat below may change errno, while the caller must see why the open
        // failed.
        const int err = errno;
        struct stat link {};
        if (err == ENOENT || orva_sys.fstatat(cur, comp.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(link.st_mode)) {
            close_keep_errno(cur);
            errno = err;
            return -1;
        }
        // The count covers the whole walk, not one component, so links that point at each other
        // end here at the 41st.
        if (++links > max_links) {
            close_keep_errno(cur);
            errno = ELOOP;
            return -1;
        }
        struct stat parent {};
        struct stat target {};
        // cur is the directory holding the link, hence the parent; flag 0 makes fstatat follow the
        // link, so target describes what it leads to.
        if (orva_sys.fstat(cur, &parent) != 0 ||
            orva_sys.fstatat(cur, comp.c_str(), &target, 0) != 0) {
            close_keep_errno(cur);
            return -1;
        }
        if (!safe_transition(parent, link, target)) {
            close_keep_errno(cur);
            errno = ENOLINK;
            return -1;
        }
        char text[4096];
        const ssize_t n = ::readlinkat(cur, comp.c_str(), text, sizeof text - 1);
        if (n <= 0) {
            // An empty link text is no system error and sets no errno, so one is supplied.
            if (n == 0) errno = ENOENT;
            close_keep_errno(cur);
            return -1;
        }
        const std::string to(text, static_cast<std::size_t>(n));
        // An absolute target restarts at the root, while a relative one continues from cur, the
        // link's own directory. With target "/x/y" and "c" left over, rest becomes "/x/y/c", whose
        // leading slash yields an empty component that is skipped.
        if (to[0] == '/') {
            const int root = orva_sys.open("/", dir_flags, 0);
            if (root < 0) {
                close_keep_errno(cur);
                return -1;
            }
            orva_sys.close(cur);
            cur = root;
        }
        // The link's own components come first, then what followed it.
        rest = rest.empty() ? to : to + "/" + rest;
    }
    return cur;
}

}  // namespace

orva_handle orva_safe_open_dir(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        errno = ENOENT;
        return -1;
    }
    const int start = orva_sys.open(path[0] == '/' ? "/" : ".", dir_flags, 0);
    if (start < 0) return -1;
    return walk(start, path);
}

orva_handle orva_safe_openat_dir(orva_handle dir_fd, const char* rel) {
    if (rel == nullptr || rel[0] == '\0') {
        errno = ENOENT;
        return -1;
    }
    // An absolute rel ignores dir_fd altogether.
    if (rel[0] == '/') return orva_safe_open_dir(rel);
    // Opening "." gives walk a descriptor of its own to close, so dir_fd stays open for the
    // caller.
    const int start = orva_sys.openat(dir_fd, ".", dir_flags, 0);
    if (start < 0) return -1;
    return walk(start, rel);
}
