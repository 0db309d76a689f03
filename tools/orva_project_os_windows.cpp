/*
 * Carries out the project builder's file writing and directory creation through the Win32 ANSI
 * calls, reporting a failure as the call, the path and a numeric error code.
 */
#include <windows.h>

#include "orva_project_os.h"

namespace orva_project {

namespace {

std::string error_of(const char* call, const std::string& path) {
    return std::string(call) + " " + path + ": error " + std::to_string(::GetLastError());
}

}  // namespace

std::string write_text(const std::string& path, const std::string& content) {
    // Sharing is limited to reading, so another process can read the file meanwhile but cannot
    // open it for writing.
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return error_of("CreateFile", path);
    DWORD written = 0;
    // A write that succeeds but stores fewer bytes than asked counts as failed.
    const BOOL ok =
        ::WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
        written == content.size();
    ::CloseHandle(h);
    return ok ? "" : error_of("WriteFile", path);
}

std::string make_dir(const std::string& path) {
    if (!::CreateDirectoryA(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return error_of("CreateDirectory", path);
    return "";
}

}  // namespace orva_project
