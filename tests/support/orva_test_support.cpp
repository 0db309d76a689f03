/*
 * Builds throwaway directories for tests, runs child programs under a time limit, and reads back
 * what they left on disk. A Sandbox owns one temporary root from its constructor to its
 * destructor, and use() hands that root to library code through the environment. run() forks,
 * collects both output streams through pipes while the child works, then reaps it and splits its
 * end into exit status or signal. The remaining helpers read, write, list and remove files; the
 * trace readers are layered on read_lines().
 */
#include "orva_test_support.h"

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orva_test {

Sandbox::Sandbox(const orva_sandbox::options& opt) {
    // An empty TMPDIR counts as unset; otherwise the template would begin at the file system root.
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/orva-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, terminated copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // mkdtemp creates the directory with mode 0700; the chmod after this lets a child that run()
    // switched to another user enter it.
    root_ = buf.data();
    ::chmod(root_.c_str(), 0755);
    add(opt);
}

Sandbox::~Sandbox() {
    if (std::getenv("ORVA_KEEP_SANDBOX") == nullptr) remove_tree(root_);
}

void Sandbox::add(const orva_sandbox::options& opt) {
    // create() reports failure as a message, and an empty one means success.
    std::string err = orva_sandbox::create(root_, opt);
    if (!err.empty()) throw std::runtime_error("sandbox: " + err);
}

// The setting is process-wide and replaces an earlier one, so the last use() wins. Children of
// run() inherit it unless env changes it.
void Sandbox::use() const { ::setenv("ORVA_SYSROOT", root_.c_str(), 1); }

run_result run(const std::vector<std::string>& argv,
               const std::vector<std::pair<std::string, std::string>>& env, uid_t as_uid) {
    run_result r;
    int out_pipe[2], err_pipe[2];
    if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) throw std::runtime_error("pipe");
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        int devnull = ::open("/dev/null", O_RDONLY);
        ::dup2(devnull, 0);
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        for (const auto& [k, v] : env) {
            // The std::string comparison looks at the characters, so any equal text removes the
            // variable, not just this pointer.
            if (v == UNSET)
                ::unsetenv(k.c_str());
            else
                ::setenv(k.c_str(), v.c_str(), 1);
        }
        // The group goes first, because after setuid the process may no longer change it. The same
        // number serves as user and group id; 0 means no switch. Status 126 marks a failed switch
        // and 127 a failed execv, both through _exit so that the test program's exit handlers and
        // copied stdio buffers stay untouched in the child.
        if (as_uid != 0) {
            if (::setgid(as_uid) != 0 || ::setuid(as_uid) != 0) ::_exit(126);
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // Both pipes are watched together, so a child that fills one while the other is silent cannot
    // block forever.
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_count = 2;
    struct timespec start {};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    bool killed = false;
    while (open_count > 0) {
        struct timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond part may be negative and still adds up: from 10.9 s to 12.1 s is 2000 -
        // 800 = 1200 ms, leaving 148800 of 150000.
        long long left_ms = kRunLimitSeconds * 1000LL - ((now.tv_sec - start.tv_sec) * 1000LL +
                                                         (now.tv_nsec - start.tv_nsec) / 1000000);
        if (left_ms <= 0) {
            // The child (or something it left holding the pipes) is stuck:
            // kill it and stop reading; what it printed so far is kept.
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        int ready = ::poll(fds, 2, static_cast<int>(left_ms < 1000 ? left_ms : 1000));
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // poll ignores a negative descriptor and reports no events for it, so a closed stream
            // is passed over here. A hang-up also sets revents, and the read then returns 0.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    // Only a time-out or a failed poll leaves descriptors open here.
    for (pollfd& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int st = 0;
    if (!killed) {
        // The pipes closed; the child normally ends right after. Give it the
        // rest of the limit, then kill it.
        for (int i = 0; i < kRunLimitSeconds * 100; ++i) {
            // WNOHANG returns 0 while the child still runs, which leads to the 10 ms sleep and
            // another try.
            pid_t w = ::waitpid(pid, &st, WNOHANG);
            if (w == pid) break;
            if (w < 0 && errno != EINTR) break;
            struct timespec ts = {0, 10 * 1000 * 1000};
            ::nanosleep(&ts, nullptr);
            if (i + 1 == kRunLimitSeconds * 100) {
                ::kill(pid, SIGKILL);
                killed = true;
            }
        }
    }
    // The blocking wait after SIGKILL reaps the child and fills st with the signal for the
    // decoding below.
    if (killed) {
        while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
    }
    if (WIFEXITED(st))
        r.status = WEXITSTATUS(st);
    else if (WIFSIGNALED(st))
        r.signal = WTERMSIG(st);
    return r;
}

std::map<std::string, std::string> tree_of(const std::string& base) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> t;
    for (auto it = fs::recursive_directory_iterator(base); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string rel = it->path().lexically_relative(base).string();
        // The link test comes first because is_directory() follows links and would report a link
        // to a directory as "<dir>".
        if (it->is_symlink())
            t[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            t[rel] = "<dir>";
        else
            t[rel] = read_file(it->path().string());
    }
    return t;
}

// A file that cannot be opened reads as an empty string; exists() tells the two apart.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::string& path, const std::string& content, mode_t mode) {
    // The mode counts only when the file is created, and the umask reduces it; an existing file is
    // emptied and keeps its mode.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0) throw std::runtime_error("cannot write " + path);
    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

bool exists(const std::string& path) {
    struct stat st;
    // lstat looks at the link itself, so a dangling link exists.
    return ::lstat(path.c_str(), &st) == 0;
}

int file_mode(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return -1;
    // The mask drops the file type but keeps the setuid, setgid and sticky bits: 0100644 becomes
    // 0644.
    return static_cast<int>(st.st_mode & 07777);
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    // A last line without a newline is still returned, and a missing file gives no lines.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// FTW_DEPTH visits the contents before their directory, which must be empty to be removed. The
// callback returns 0 even when a removal fails, so the walk goes on and the final check decides
// the result; a path that was never there gives true.
bool remove_tree(const std::string& path) {
    ::nftw(
        path.c_str(),
        [](const char* p, const struct stat*, int, struct FTW*) {
            ::remove(p);
            return 0;
        },
        64, FTW_DEPTH | FTW_PHYS);
    return !exists(path);
}

std::vector<trace_line> read_trace(const std::string& path) {
    std::vector<trace_line> out;
    for (const std::string& line : read_lines(path)) {
        trace_line t;
        std::size_t c1 = line.find(',');
        // Once a comma is missing, npos is passed along to q, so one test below covers every
        // field.
        std::size_t c2 = c1 == std::string::npos ? c1 : line.find(',', c1 + 1);
        std::size_t c3 = c2 == std::string::npos ? c2 : line.find(',', c2 + 1);
        std::size_t q = c3 == std::string::npos ? c3 : line.find(",\"", c3);
        // The size test rejects a line whose only quote is the opening one. In 3,S,77,f,"hi" the q
        // comma is followed by a quote, so the text starts at q + 2 and is size - q - 3 = 2 long.
        if (q == std::string::npos || line.size() < q + 3 || line.back() != '"') {
            t.text = line;
            out.push_back(t);
            continue;
        }
        t.level = std::atoi(line.substr(0, c1).c_str());
        t.stamp = line.substr(c1 + 1, c2 - c1 - 1);
        t.pid = std::atol(line.substr(c2 + 1, c3 - c2 - 1).c_str());
        t.function = line.substr(c3 + 1, q - c3 - 1);
        t.text = line.substr(q + 2, line.size() - q - 3);
        out.push_back(t);
    }
    return out;
}

std::vector<std::string> trace_texts(const std::string& path) {
    std::vector<std::string> out;
    // A malformed line shows up as "|" and its raw text, so it still breaks a comparison.
    for (const trace_line& t : read_trace(path)) out.push_back(t.function + "|" + t.text);
    return out;
}

}  // namespace orva_test
