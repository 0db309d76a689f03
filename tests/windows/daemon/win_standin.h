// The Windows daemon stand-in as a test starts it: a child process of the
// test in the same wine prefix (so it shares the prefix's named objects and
// its drive C:), waited for until it has written its ready file, and
// terminated when the test is done with it.
#pragma once

#include <windows.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/orva_env_paths.h"

namespace win_standin {

// The stand-in program as a Windows path: the host's root is drive Z:.
inline std::string exe() {
    std::string p = "Z:" ORVA_STANDIN_EXE;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    for (const auto& l : lines)
        if (l == line) return true;
    return false;
}

// A fresh directory of the prefix's temporary folder.
inline std::string scratch_dir(const std::string& name) {
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    std::string dir = std::string(tmp) + name + "." + std::to_string(GetCurrentProcessId()) + "." +
                      std::to_string(GetTickCount64());
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

// The error dump of a process that has not set its subsystem: the log
// folder of the component's variable directory.
inline std::string dump_path() {
    char dir[1025] = {};
    orvaenv_getpath(2, dir, 0);
    const std::string log = std::string(dir) + "\\log";
    CreateDirectoryA(log.c_str(), nullptr);
    return log + "\\errdump.log";
}

class Standin {
public:
    Standin() : dir_(scratch_dir("standin")) {}
    Standin(const Standin&) = delete;
    Standin& operator=(const Standin&) = delete;
    ~Standin() { stop(); }

    // Starts "orva-daemon-standin.exe ARGS --ready-file F --log L" and waits
    // until it is ready. False when it ends first or is not ready within a
    // minute (a hung stand-in must not hang the test; nothing is measured).
    bool start(const std::string& args) {
        std::string cmd = "\"" + exe() + "\" " + args + " --ready-file \"" + ready_path() +
                          "\" --log \"" + log_path() + "\"";
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                            &pi))
            return false;
        CloseHandle(pi.hThread);
        process_ = pi.hProcess;
        for (int i = 0; i < 6000; ++i) {
            if (GetFileAttributesA(ready_path().c_str()) != INVALID_FILE_ATTRIBUTES) return true;
            if (WaitForSingleObject(process_, 10) == WAIT_OBJECT_0) return false;
        }
        return false;
    }

    // Terminates a stand-in that still runs.
    void stop() {
        if (process_ == nullptr) return;
        TerminateProcess(process_, 0);
        WaitForSingleObject(process_, INFINITE);
        CloseHandle(process_);
        process_ = nullptr;
    }

    // The exit code once it has ended within ms; STILL_ACTIVE otherwise.
    DWORD wait_exit(DWORD ms) {
        DWORD code = STILL_ACTIVE;
        if (process_ != nullptr && WaitForSingleObject(process_, ms) == WAIT_OBJECT_0)
            GetExitCodeProcess(process_, &code);
        return code;
    }

    std::string log_path() const { return dir_ + "\\requests.log"; }
    std::vector<std::string> log() const { return read_lines(log_path()); }

private:
    std::string ready_path() const { return dir_ + "\\ready"; }

    std::string dir_;
    HANDLE process_ = nullptr;
};

}  // namespace win_standin
