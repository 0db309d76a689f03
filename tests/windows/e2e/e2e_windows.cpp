/*
 * Runs the command and daemon programs as child processes and collects what they leave behind for
 * tests to compare. An Install fixes the subsystem number, the database directory and a scratch
 * directory of its own; its run goes through run_program, which builds the command line and
 * environment, captures both output streams and returns them with the exit status. The database is
 * compared as a tree, a map from relative path to a short digest, which walk fills and without and
 * files_of narrow to projects by the naming rule in belongs. Logs are read back as lines, and
 * trace reduces them to the form last_of searches.
 */
#include "e2e_windows.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "orva_project_builder.h"

namespace win_e2e {

namespace {

// Where the build put the programs and the stand-ins (host paths, set by
// the test's CMakeLists.txt).
const std::string kCommand = host_to_windows(ORVA_WIN_COMMAND);
// The three paths are built during static initialization by host_to_windows, which uses no other
// global, so their order does not matter.
const std::string kStandins = host_to_windows(ORVA_WIN_STANDIN_DIR);
const std::string kDaemon = host_to_windows(ORVA_WIN_DAEMON);

// Quotes one argument so that the child's C runtime splits the command line back into the same
// text. An argument without blanks, tabs or quotes passes as it is, but an empty one must become
// "" or it would vanish.
std::string quote(const std::string& a) {
    if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) return a;
    std::string q = "\"";
    std::size_t slashes = 0;
    for (char c : a) {
        // Backslashes are held back because their meaning depends on what follows. Before a quote
        // they are doubled and one more escapes the quote, so one backslash and a quote become
        // three backslashes and a quote; before another character they stay as they were.
        if (c == '\\') {
            ++slashes;
            continue;
        }
        if (c == '"')
            q.append(slashes * 2 + 1, '\\');
        else
            q.append(slashes, '\\');
        slashes = 0;
        q += c;
    }
    q.append(slashes * 2, '\\');
    return q + "\"";
}

// The environment block of this process with the given variables set.
std::string environment_with(const std::map<std::string, std::string>& extra) {
    // Names compare without regard to case, as Windows treats them, so a given PATH replaces an
    // inherited Path instead of standing beside it. The map also yields the block in sorted order.
    std::map<std::string, std::string, bool (*)(const std::string&, const std::string&)> vars(
        [](const std::string& a, const std::string& b) {
            return std::lexicographical_compare(
                a.begin(), a.end(), b.begin(), b.end(),
                [](char x, char y) { return std::toupper(x) < std::toupper(y); });
        });
    char* block = ::GetEnvironmentStringsA();
    for (const char* p = block; *p != '\0'; p += std::strlen(p) + 1) {
        // The search starts at the second character because Windows keeps per-drive directories
        // under names that begin with an equals sign: =C:=C:\dir has the name =C: and the value
        // C:\dir.
        const char* eq = std::strchr(p + 1, '=');
        if (eq == nullptr) continue;
        vars[std::string(p, eq)] = eq + 1;
    }
    ::FreeEnvironmentStringsA(block);
    for (const auto& [k, v] : extra) vars[k] = v;
    std::string out;
    // Each entry ends in a NUL and the block in one more, so the string carries embedded NULs and
    // must be passed on by data(), not as text.
    for (const auto& [k, v] : vars) out += k + "=" + v + '\0';
    return out + '\0';
}

// Reads until the pipe breaks, which happens once the last write handle is closed; run_program
// therefore closes its own copies before this runs.
void drain(HANDLE h, std::string* out) {
    char buf[4096];
    DWORD n = 0;
    while (::ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out->append(buf, n);
}

// CRLF as the console streams write it, read back as LF.
std::string lf(std::string s) {
    std::string out;
    // Only a CR directly before an LF is dropped; a lone CR stays, so CR CR LF becomes CR LF.
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
    return out;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A file's bytes as a short text for the comparisons (and their reports):
// its size and an FNV-1a hash.
std::string digest(const std::string& bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%zu:%016llx", bytes.size(), static_cast<unsigned long long>(h));
    return buf;
}

// Adds all entries below base to the tree, keyed by their path relative to base with backslashes.
// Directories get the mark <dir>, which no digest can equal as those begin with the size, so an
// empty directory shows in a comparison too. A directory that cannot be searched adds nothing: a
// missing base gives an empty tree.
void walk(const std::string& base, const std::string& rel, tree* t) {
    WIN32_FIND_DATAA fd;
    const std::string dir = rel.empty() ? base : base + "\\" + rel;
    HANDLE h = ::FindFirstFileA((dir + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = fd.cFileName;
        if (name == "." || name == "..") continue;
        const std::string r = rel.empty() ? name : rel + "\\" + name;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            (*t)[r] = "<dir>";
            walk(base, r, t);
        } else {
            (*t)[r] = digest(read_file(base + "\\" + r));
        }
    } while (::FindNextFileA(h, &fd));
    ::FindClose(h);
}

}  // namespace

// Wine maps the host's root to drive Z:, so /opt/x becomes Z:\opt\x. The host path has to be
// absolute.
std::string host_to_windows(const std::string& host) {
    std::string w = "Z:" + host;
    std::replace(w.begin(), w.end(), '/', '\\');
    return w;
}

run_result run_program(const std::string& exe, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env, DWORD timeout_ms) {
    run_result r;
    // The pipe handles are created inheritable for the child's sake; the reading ends are then
    // taken out of inheritance, so the child receives only the writing ends.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE out_r, out_w, err_r, err_w;
    ::CreatePipe(&out_r, &out_w, &sa, 0);
    ::CreatePipe(&err_r, &err_w, &sa, 0);
    ::SetHandleInformation(out_r, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(err_r, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out_w;
    si.hStdError = err_w;
    std::string cmd = quote(exe);
    for (const std::string& a : args) cmd += " " + quote(a);
    std::string block = environment_with(env);
    PROCESS_INFORMATION pi{};
    const BOOL started = ::CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0,
                                          block.data(), nullptr, &si, &pi);
    ::CloseHandle(out_w);
    ::CloseHandle(err_w);
    // A failed start gives the same status as a run ended by the timeout; the CreateProcess text
    // in err tells the two apart.
    if (!started) {
        r.status = 0xFFFFFFFF;
        r.err = "CreateProcess " + exe + ": " + wine_test::error_text(::GetLastError());
        ::CloseHandle(out_r);
        ::CloseHandle(err_r);
        return r;
    }
    // Both pipes are drained at the same time and before the wait. Otherwise a child that fills
    // one pipe's buffer would block on its write and never exit.
    std::thread t1(drain, out_r, &r.out);
    std::thread t2(drain, err_r, &r.err);
    if (::WaitForSingleObject(pi.hProcess, timeout_ms) != WAIT_OBJECT_0)
        ::TerminateProcess(pi.hProcess, 0xFFFFFFFF);
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    // The threads write straight into r, so its output may be touched only after both joins.
    t1.join();
    t2.join();
    ::GetExitCodeProcess(pi.hProcess, &r.status);
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(out_r);
    ::CloseHandle(err_r);
    r.out = lf(r.out);
    r.err = lf(r.err);
    return r;
}

// Binary mode keeps CRLF and NUL bytes as they are. A file that cannot be opened reads as empty;
// exists tells it from a file of no bytes.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
    return static_cast<bool>(f);
}

// True for directories as well as files.
bool exists(const std::string& path) {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The process id and a running count keep the scratch directories of parallel and successive
// installs apart. The ini file lies in the component directory, which installs of the same sys
// share, so a negative deltime deletes it rather than leave an earlier install's value in force.
Install::Install(int sys, int deltime, std::string db) : sys_(sys), db_(std::move(db)) {
    char tmp[MAX_PATH];
    ::GetTempPathA(sizeof tmp, tmp);
    static int installs = 0;
    work_ = std::string(tmp) + "orva-e2e-" + std::to_string(::GetCurrentProcessId()) + "-" +
            std::to_string(++installs);
    ::CreateDirectoryA(work_.c_str(), nullptr);
    // The component's common log directory, where the trace goes until the
    // subsystem is known (an installation has it; without it every run
    // would spend the log files' open retries on it).
    ::CreateDirectoryA("C:\\Brenfold\\QKTRorva\\zqorvasv\\log", nullptr);
    const std::string ini = comp_dir() + "\\etc\\orvamanager.ini";
    if (deltime >= 0)
        write_file(ini, "[SCHEDULE]\r\nDELTIME=" + std::to_string(deltime) + "\r\n");
    else
        ::DeleteFileA(ini.c_str());
}

Install::~Install() { stop_daemon(); }

// A database given to the constructor wins. Otherwise subsystem 0 has no suffix, so 0 gives JOBDB
// and 1 gives JOBDB1, whereas comp_dir appends the number even for 0.
std::string Install::db() const {
    if (!db_.empty()) return db_;
    return std::string("C:\\Brenfold\\Corvex.JM\\JOBDB") + (sys_ == 0 ? "" : std::to_string(sys_));
}

std::string Install::comp_dir() const {
    return "C:\\Brenfold\\QKTRorva\\zqorvasv\\orvaDB" + std::to_string(sys_);
}

bool Install::write(const std::string& text, std::string* err) {
    std::vector<orva_project::project_desc> ps;
    *err = orva_project::parse_projects(text, &ps);
    // A parse error stops the loop before anything is written. A write error stops it at that
    // project, and the projects before it stay on disk.
    for (const auto& p : ps) {
        if (!err->empty()) break;
        *err = orva_project::write_project(db(), p);
    }
    return err->empty();
}

// The ready file is the daemon's sign that it is up, so one left by an earlier start is deleted
// first.
bool Install::start_daemon(const std::vector<std::string>& switches) {
    const std::string ready = work_ + "\\daemon.ready";
    ::DeleteFileA(ready.c_str());
    std::string cmd = quote(kDaemon) + " --sys " + std::to_string(sys_) + " --ready-file " +
                      quote(ready) + " --log " + quote(work_ + "\\daemon.log");
    for (const std::string& s : switches) cmd += " " + quote(s);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessA(kDaemon.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &si, &pi))
        return false;
    ::CloseHandle(pi.hThread);
    // The handle is kept before the wait, so a daemon that never gets ready can still be ended by
    // stop_daemon.
    daemon_.reset(pi.hProcess);
    // Up to 400 waits of 50 ms, about 20 seconds. Waiting on the process instead of sleeping ends
    // the loop as soon as the daemon exits early.
    for (int i = 0; i < 400; ++i) {
        if (exists(ready)) return true;
        if (::WaitForSingleObject(daemon_.get(), 50) == WAIT_OBJECT_0) return false;
    }
    return false;
}

// Does nothing without a daemon, so an explicit call followed by the destructor's is fine. The
// wait lets the process really end before its files are used again.
void Install::stop_daemon() {
    if (!daemon_.valid()) return;
    ::TerminateProcess(daemon_.get(), 0);
    ::WaitForSingleObject(daemon_.get(), 10000);
    daemon_.reset();
}

run_result Install::run(const std::vector<std::string>& args) const {
    // The stand-in libraries come from the system's library search.
    std::string path;
    for (const std::string& d : library_dirs_) path += kStandins + "\\" + d + ";";
    char old[32767] = {};
    ::GetEnvironmentVariableA("PATH", old, sizeof old);
    return run_program(kCommand, args,
                       {{"PATH", path + old},
                        {"ORVA_STANDIN_ACL_LOG", acl_log()},
                        {"ORVA_STANDIN_AUDIT_LOG", audit_log()},
                        {"ORVA_STANDIN_SEC_LOG", sec_log()}});
}

std::vector<std::string> Install::lines_of(const std::string& path) const {
    std::vector<std::string> out;
    std::istringstream in(read_file(path));
    std::string l;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
    }
    return out;
}

std::vector<std::string> Install::trace() const {
    // level,stamp,pid,function,"text"
    std::vector<std::string> out;
    for (const std::string& line : lines_of(trace_file())) {
        // Each search starts from the comma before and passes npos on when one is missing. For
        // 3,12:00,77,open,"a,b" the third comma precedes open and q is the comma before the quote,
        // which gives open|a,b. Lines of another shape are kept whole.
        std::size_t c1 = line.find(',');
        std::size_t c2 = c1 == std::string::npos ? c1 : line.find(',', c1 + 1);
        std::size_t c3 = c2 == std::string::npos ? c2 : line.find(',', c2 + 1);
        std::size_t q = c3 == std::string::npos ? c3 : line.find(",\"", c3);
        if (q == std::string::npos || line.size() < q + 3 || line.back() != '"') {
            out.push_back(line);
            continue;
        }
        out.push_back(line.substr(c3 + 1, q - c3 - 1) + "|" +
                      line.substr(q + 2, line.size() - q - 3));
    }
    return out;
}

tree Install::snapshot() const {
    tree t;
    walk(db(), "", &t);
    t.erase("temp");
    return t;
}

// Tells whether a path relative to the database belongs to a project, ignoring case: its three
// main files at the top or in jobschbackup, names starting with the project and an underscore
// there or in jobschprop, and its own directory under net.spool or jobschprm.
bool belongs(const std::string& rel_in, const std::string& p_in) {
    const std::string rel = lower(rel_in);
    const std::string p = lower(p_in);
    const std::size_t sep = rel.rfind('\\');
    const std::string dir = sep == std::string::npos ? "" : rel.substr(0, sep);
    const std::string base = sep == std::string::npos ? rel : rel.substr(sep + 1);
    if ((dir.empty() || dir == "jobschbackup") &&
        (base == p + ".jsp" || base == p + ".grz" || base == p + ".dbz"))
        return true;
    if ((dir.empty() || dir == "jobschprop" || dir == "jobschbackup") &&
        base.rfind(p + "_", 0) == 0)
        return true;
    for (const std::string d : {"net.spool\\", "jobschprm\\"}) {
        // The directory itself matches exactly and its contents by the added backslash, so
        // net.spool\PRJ010 is not taken for PRJ01.
        if (rel == d + p || rel.rfind(d + p + "\\", 0) == 0) return true;
    }
    return false;
}

tree without(const tree& t, const std::set<std::string>& projects) {
    tree out;
    for (const auto& [rel, bytes] : t) {
        bool gone = false;
        for (const std::string& p : projects) gone = gone || belongs(rel, p);
        if (!gone) out[rel] = bytes;
    }
    return out;
}

// The result also holds directory keys such as net.spool\PRJ01, as the tree lists directories too.
std::set<std::string> files_of(const tree& t, const std::string& p) {
    std::set<std::string> out;
    for (const auto& [rel, bytes] : t)
        if (belongs(rel, p)) out.insert(rel);
    return out;
}

bool has_line(const std::vector<std::string>& lines, const std::string& want) {
    return std::find(lines.begin(), lines.end(), want) != lines.end();
}

// Expects the function|text form made by trace. The bar is part of the match, so open does not
// find open2; without a match the result is empty.
std::string last_of(const std::vector<std::string>& lines, const std::string& function) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->rfind(function + "|", 0) == 0) return *it;
    return "";
}

}  // namespace win_e2e
