// Helpers of the access and audit tests under wine: the stand-in folders of
// the build, a record file per test, and the component's log files.
#pragma once

#include <windows.h>

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/orva_env_paths.h"

namespace access_test {

// A host path of the build as the Windows path wine maps it to (drive Z: is
// the host's root).
inline std::string windows_path(std::string host) {
    for (char& c : host)
        if (c == '/') c = '\\';
    return "Z:" + host;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lines of a file, without their CR LF or LF.
inline std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

// A file name in the temporary folder that does not exist yet.
inline std::string temp_file(const char* prefix) {
    char dir[MAX_PATH];
    char file[MAX_PATH];
    if (GetTempPathA(sizeof(dir), dir) == 0 || GetTempFileNameA(dir, prefix, 0, file) == 0)
        return {};
    DeleteFileA(file);
    return file;
}

// An empty folder in the temporary folder.
inline std::string temp_dir(const char* prefix) {
    std::string d = temp_file(prefix);
    if (!d.empty()) CreateDirectoryA(d.c_str(), nullptr);
    return d;
}

// The component's log folder before a subsystem is set: where the error
// dump (errdump.log) and the audit trace (audit.log) go. The sandbox
// installation has log folders for the subsystems only: made here.
inline std::string common_log_dir() {
    char dir[256];
    if (orvaenv_getpath(2, dir, 0) != 0) return {};
    const std::string log = std::string(dir) + "\\log";
    CreateDirectoryA(log.c_str(), nullptr);
    return log;
}

}  // namespace access_test
