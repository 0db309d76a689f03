/*
 * Gives every fuzz target its scratch directory, its file input and output, and its way to stop.
 * The first call of root() builds the directory, points ORVA_SYSROOT at it and registers its
 * removal; later calls, including those through db_dir(), return the same string. Failed system
 * calls during set-up or file access end in fail(), which aborts the process, so callers get no
 * error codes to test.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace orva_fuzz {
namespace {

// The path for the exit handler, which runs after the static strings are gone.
char root_at_exit[4096];

std::string make_root() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/orva-fuzz.XXXXXX";
    // mkdtemp overwrites the six X characters in place, so templ holds the real directory name
    // from here on.
    if (::mkdtemp(templ.data()) == nullptr) fail("mkdtemp");
    std::filesystem::create_directories(templ + "/db");
    if (::setenv("ORVA_SYSROOT", templ.c_str(), 1) != 0) fail("setenv");
    if (templ.size() >= sizeof root_at_exit) fail("scratch path too long");
    std::memcpy(root_at_exit, templ.c_str(), templ.size() + 1);
    // The error_code overload keeps a failed removal from throwing inside an exit handler, which
    // would terminate the process.
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(root_at_exit, ec);
    });
    return templ;
}

}  // namespace

const std::string& root() {
    static const std::string r = make_root();
    return r;
}

const std::string& db_dir() {
    static const std::string d = root() + "/db";
    return d;
}

void write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("open for writing");
    std::size_t done = 0;
    while (done < size) {
        // write may take fewer bytes than asked, so each round resumes at done. With size 0 the
        // loop is skipped and the file stays empty.
        const ssize_t w = ::write(fd, data + done, size - done);
        if (w <= 0) fail("write");
        done += static_cast<std::size_t>(w);
    }
    ::close(fd);
}

std::string read_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("open for reading");
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0) fail("read");
        if (r == 0) break;
        out.append(buf, static_cast<std::size_t>(r));
    }
    ::close(fd);
    return out;
}

void quiet_stdout() {
    // Text still buffered must go out before descriptor 1 is replaced, or it would end up in
    // /dev/null.
    std::fflush(stdout);
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) fail("/dev/null");
    ::close(fd);
}

void fail(const char* what) {
    std::fprintf(stderr, "orva fuzz: %s\n", what);
    std::abort();
}

}  // namespace orva_fuzz
