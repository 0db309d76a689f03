// Files and places of the sandbox prefix for the log floor's tests under
// wine: the component's database directory of a subsystem, the common
// variable directory, and whole-file reads and writes.
#pragma once

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

namespace log_test {

// The component's database directory of subsystem sys (orvaDBPATH of the
// sandbox registry) and the common variable directory.
inline std::string comp_dir(int sys) {
    return "C:\\Brenfold\\QKTRorva\\zqorvasv\\orvaDB" + std::to_string(sys);
}
inline const std::string common_dir = "C:\\Brenfold\\QKTRorva\\zqorvasv";

inline bool exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The whole file as bytes; empty when it cannot be read.
inline std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool write(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return static_cast<bool>(out.flush());
}

// The LOG_FILE retry parameters of the custom parameter file, so that a
// test of a failing open does not wait the default ten seconds.
inline bool log_retries(int count, int wait_ms, int interval) {
    return write("C:\\Brenfold\\Corvex.JM\\zqjmsrv\\etc\\custom.ini",
                 "[LOG_FILE]\r\nRETRY_COUNT=" + std::to_string(count) +
                     "\r\nRETRY_WAIT_TIME=" + std::to_string(wait_ms) +
                     "\r\nRETRY_WAIT_INTERVAL=" + std::to_string(interval) + "\r\n");
}

// A handle that holds path open without any sharing, as another program
// may for a moment: every other open fails with a sharing violation.
inline HANDLE hold_unshared(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A read-only view of the whole of path, as a program that maps a log file
// holds it: while it lasts the file cannot be cut (ERROR_USER_MAPPED_FILE).
class mapped_view {
public:
    explicit mapped_view(const std::string& path)
        : file_(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
        if (file_ == INVALID_HANDLE_VALUE) return;
        mapping_ = CreateFileMappingA(file_, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping_ != nullptr) view_ = MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0);
    }
    ~mapped_view() { release(); }
    mapped_view(const mapped_view&) = delete;
    mapped_view& operator=(const mapped_view&) = delete;
    bool ok() const { return view_ != nullptr; }
    void release() {
        if (view_ != nullptr) UnmapViewOfFile(view_);
        if (mapping_ != nullptr) CloseHandle(mapping_);
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
        view_ = nullptr;
        mapping_ = nullptr;
        file_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE file_;
    HANDLE mapping_ = nullptr;
    void* view_ = nullptr;
};

}  // namespace log_test
