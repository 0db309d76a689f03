/*
 * Carries out the project builder's file writing and directory creation with direct POSIX calls,
 * turning a failure into text that names the call and the path.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "orva_project_os.h"

namespace orva_project {

std::string write_text(const std::string& path, const std::string& content) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return "open " + path + ": " + std::strerror(errno);
    bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ::close(fd);
    return ok ? "" : "write " + path;
}

std::string make_dir(const std::string& path) {
    // Only the last path component is created; a missing parent is reported as an error.
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        return "mkdir " + path + ": " + std::strerror(errno);
    return "";
}

}  // namespace orva_project
