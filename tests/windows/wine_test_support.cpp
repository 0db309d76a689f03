/*
 * Runs one test executable in different roles. main either hands control to a registered child
 * body or runs the GoogleTest suite, and Child starts the same executable again with --child and a
 * name to reach the first of these. The bodies share one map, which has to be filled before main
 * looks a name up. Separately started programs meet through marker files instead:
 * pair_from_environment fills the Pair from which pair_signal and pair_wait build their file
 * paths.
 */
#include "wine_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace wine_test {

namespace {

std::map<std::string, ChildBody>& children() {
    // Being local, the map is constructed on first use, so static registrations in other source
    // files can add to it in whatever order they run.
    static std::map<std::string, ChildBody> bodies;
    return bodies;
}

std::string self_path() {
    char buf[MAX_PATH * 4] = {};
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    return std::string(buf, n);
}

bool file_exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

bool register_child(const char* name, ChildBody body) {
    children()[name] = std::move(body);
    return true;
}

Child::~Child() {
    // A wait of zero ms only asks whether the child still runs. TerminateProcess does not wait for
    // the end, hence the second wait, bounded at ten seconds.
    if (process_.valid() && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.get(), 99);
        WaitForSingleObject(process_.get(), 10000);
    }
}

bool Child::start(const std::string& name, const std::string& args) {
    std::string cmd = "\"" + self_path() + "\" --child " + name;
    if (!args.empty()) cmd += " " + args;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
        return false;
    CloseHandle(pi.hThread);
    process_.reset(pi.hProcess);
    return true;
}

DWORD Child::wait(DWORD ms) const { return WaitForSingleObject(process_.get(), ms); }

DWORD Child::exit_code() const {
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.get(), &code)) return 0xFFFFFFFF;
    return code;
}

bool Child::wait_for_event(HANDLE event, DWORD ms) const {
    // The event comes first because the lowest signalled index is reported: if the event is set
    // and the child has also ended, the result is still true.
    HANDLE both[2] = {event, process_.get()};
    return WaitForMultipleObjects(2, both, FALSE, ms) == WAIT_OBJECT_0;
}

std::string error_text(DWORD error) {
    char buf[512] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             error, 0, buf, sizeof buf, nullptr);
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = '\0';
    return std::to_string(error) + " (" + std::string(buf, n) + ")";
}

bool pair_from_environment(Pair& pair) {
    char role[8] = {};
    char dir[MAX_PATH * 2] = {};
    DWORD nr = GetEnvironmentVariableA("ORVA_PAIR_ROLE", role, sizeof role);
    DWORD nd = GetEnvironmentVariableA("ORVA_PAIR_DIR", dir, sizeof dir);
    // Zero means unset or empty; a result of at least the buffer size means the value did not fit.
    if (nr == 0 || nr >= sizeof role || nd == 0 || nd >= sizeof dir) return false;
    pair.role = role;
    if (pair.role != "a" && pair.role != "b") return false;
    pair.peer = pair.role == "a" ? "b" : "a";
    // A host path: drive Z: is the host's root in every prefix.
    std::string win = "Z:";
    for (const char* p = dir; *p; ++p) win += *p == '/' ? '\\' : *p;
    pair.dir = win;
    return true;
}

bool pair_signal(const Pair& pair, const std::string& step) {
    std::string path = pair.dir + "\\" + pair.role + "." + step;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

bool pair_wait(const Pair& pair, const std::string& step) {
    std::string mark = pair.dir + "\\" + pair.peer + "." + step;
    // run_pair.sh writes "<role>.exit" when a side has ended.
    std::string ended = pair.dir + "\\" + pair.peer + ".exit";
    for (int i = 0; i < 1200; ++i) {
        if (file_exists(mark)) return true;
        // The mark is checked again because the peer may have written it and ended between the two
        // checks.
        if (file_exists(ended)) return file_exists(mark);
        Sleep(100);
    }
    return false;
}

}  // namespace wine_test

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        auto& bodies = wine_test::children();
        auto it = bodies.find(argv[2]);
        if (it == bodies.end()) {
            std::fprintf(stderr, "no child body named %s\n", argv[2]);
            return 98;
        }
        return it->second(argc - 3, argv + 3);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
