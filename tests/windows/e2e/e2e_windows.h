// End to end in a Windows sandbox (a wine prefix of its own per test, made by
// tools/wine-prefix.sh): the projects of a test written through the project's
// own record layer, the Windows daemon stand-in, and orvaSchDelete.exe run as
// a child process against them, with the stand-in libraries found through
// the system's library search. Readers for what a run leaves: the database
// tree, the subsystem's trace, the calls the stand-in libraries recorded.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "wine_test_support.h"

namespace win_e2e {

// The texts a run prints (the message library's English texts).
inline const std::string kDeleted =
    "ZqOrva: INFO: 10011: The project has been deleted successfully.\n";
inline const std::string kFailed = "ZqOrva: ERROR: 10334: Failed to delete the project.\n";
inline std::string refused(const std::string& name) {
    return "ZqOrva: ERROR: Failed to delete the project. (" + name + ")\n";
}

// A host path of the build tree as the prefix sees it (drive Z: is the
// host's root).
std::string host_to_windows(const std::string& host);

struct run_result {
    DWORD status = 0;
    std::string out;
    std::string err;
};

// Runs exe with args (each quoted as the C runtime splits them), with the
// extra environment variables set, and collects its output. Ends it after
// timeout_ms (status then 0xFFFFFFFF).
run_result run_program(const std::string& exe, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env, DWORD timeout_ms = 120000);

// A file's bytes ("" when it cannot be read); write_file creates or
// truncates.
std::string read_file(const std::string& path);
bool write_file(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);

// What a directory tree holds: relative path ("\" between the parts) ->
// the file's size and hash, or "<dir>".
using tree = std::map<std::string, std::string>;

class Install {
public:
    // The sandbox installation of subsystem sys, with the deletion time-out
    // deltime written to the subsystem's orvamanager.ini (-1: no file); db:
    // the database directory when the test moved it (its registry value).
    explicit Install(int sys = 0, int deltime = 20, std::string db = {});
    ~Install();

    int sys() const { return sys_; }
    std::string db() const;
    std::string db_file(const std::string& rel) const { return db() + "\\" + rel; }
    std::string comp_dir() const;
    std::string trace_file() const { return comp_dir() + "\\log\\orvaSchDelete.log"; }
    std::string acl_log() const { return work_ + "\\acl.log"; }
    std::string audit_log() const { return work_ + "\\audit.log"; }
    std::string sec_log() const { return work_ + "\\sec.log"; }

    // Projects in the text form of orva-project; false (with the reason in
    // *err) when they cannot be written.
    bool write(const std::string& text, std::string* err);

    // Starts the daemon stand-in for the subsystem with the switches and
    // waits until it serves. False when it does not come up.
    bool start_daemon(const std::vector<std::string>& switches = {});
    void stop_daemon();

    // The directories of the build's Windows stand-in libraries that the
    // runs find on their library search path (by default "acl", "audit" and
    // "sec"; "sec\\other" names another group than the administrators').
    void set_library_dirs(const std::vector<std::string>& dirs) { library_dirs_ = dirs; }

    // orvaSchDelete.exe with the given arguments.
    run_result run(const std::vector<std::string>& args) const;

    std::vector<std::string> trace() const;  // "function|text" of each line
    tree snapshot() const;                   // the database directory
    std::vector<std::string> lines_of(const std::string& path) const;

private:
    int sys_;
    std::string db_;
    std::string work_;  // a scratch directory of the test for the libraries' records
    std::vector<std::string> library_dirs_ = {"acl", "audit", "sec"};
    wine_test::Handle daemon_;
};

// True when rel (relative to the database directory) is one of the files of
// project p (compared without regard to case, as the file system does).
bool belongs(const std::string& rel, const std::string& p);
tree without(const tree& t, const std::set<std::string>& projects);
std::set<std::string> files_of(const tree& t, const std::string& p);

bool has_line(const std::vector<std::string>& lines, const std::string& want);
// The last trace line of a function ("function|text"), or "".
std::string last_of(const std::vector<std::string>& lines, const std::string& function);

}  // namespace win_e2e
