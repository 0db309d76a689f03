// Helpers shared by the tests: a fresh sandbox installation per test, a
// child-process runner, and small file helpers.
#pragma once
#include <sys/types.h>
#include <unistd.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "orva_sandbox.h"
#include "orva_test_paths.h"

namespace orva_test {

// A fresh sandbox root under $TMPDIR (or /tmp), laid out for the subsystems
// asked for, removed with everything below it when the object goes (unless
// ORVA_KEEP_SANDBOX is set). use() points ORVA_SYSROOT of this process at it,
// for in-process tests of the library units.
class Sandbox {
public:
    explicit Sandbox(const orva_sandbox::options& opt = {});
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // Lays out one more subsystem (or rewrites the settings of one).
    void add(const orva_sandbox::options& opt);
    void use() const;

    const std::string& root() const { return root_; }
    std::string db_dir(int sys = 0) const { return orva_sandbox::db_dir(root_, sys); }
    std::string comp_dir(int sys = 0) const { return orva_sandbox::comp_dir(root_, sys); }
    std::string common_dir() const { return orva_sandbox::common_dir(root_); }
    std::string path(const std::string& rel) const { return root_ + "/" + rel; }

private:
    std::string root_;
};

struct run_result {
    int status = -1;  // exit status, or -1 when ended by a signal
    int signal = 0;   // the signal that ended it, or 0
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs argv[0] (a path) with argv as its arguments, the current environment
// plus the given additions (a value of nullptr-like "\x01UNSET" removes the
// variable), standard input from /dev/null. Waits for it, but for no more
// than kRunLimitSeconds: a child still running then is killed (SIGKILL, so
// run_result::signal tells it), so that a hanging command fails its test
// instead of hanging the suite until CTest's own time-out.
run_result run(const std::vector<std::string>& argv,
               const std::vector<std::pair<std::string, std::string>>& env = {}, uid_t as_uid = 0);
inline const char* const UNSET = "\x01UNSET";
// Well above the longest deletion a test asks for (DELTIME of 20 seconds plus
// a pass), well below the CTest time-out of a case.
inline constexpr int kRunLimitSeconds = 150;

// True when this process may do what only the superuser may: run the
// command (it refuses other users with status 2), give files to other
// users and groups, switch to another user.
inline bool is_root() { return ::geteuid() == 0; }

}  // namespace orva_test

// Skips the current test (in a test body, SetUp or a fixture's constructor)
// when the process is not root, with the reason, so that a package build's
// unprivileged test run reports it as skipped instead of failed.
#define ORVA_SKIP_UNLESS_ROOT(why)                                            \
    do {                                                                      \
        if (!::orva_test::is_root()) GTEST_SKIP() << "needs root: " << (why); \
    } while (0)

namespace orva_test {

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content, mode_t mode = 0644);
bool exists(const std::string& path);
// Permission bits of the file (lstat), or -1.
int file_mode(const std::string& path);
// Lines of a text file (without the newlines).
std::vector<std::string> read_lines(const std::string& path);
// Removes a tree (no link followed). Returns true when it is gone.
bool remove_tree(const std::string& path);
// What the tree below base holds, links never followed: relative path ->
// file bytes, "<dir>" or "-> target". A canary tree compared before and
// after shows that nothing outside a sandbox was touched.
std::map<std::string, std::string> tree_of(const std::string& base);

// One line of a trace file: level,date time,pid,[extra,]function,"text".
struct trace_line {
    int level = 0;
    std::string stamp;  // "YYYY/MM/DD hh:mm:ss.uuuuuu"
    long pid = 0;
    std::string function;  // the field before the text
    std::string text;      // between the quotes
};
// Parses a trace file written without extra words; malformed lines are
// returned with an empty function and the raw line as text.
std::vector<trace_line> read_trace(const std::string& path);
// "function|text" of each line, for compact comparisons.
std::vector<std::string> trace_texts(const std::string& path);

}  // namespace orva_test
