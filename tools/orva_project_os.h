// What the project builder asks the system (orva_project_os_posix.cpp,
// orva_project_os_windows.cpp). Each returns an empty string, or what failed.
#pragma once
#include <string>

namespace orva_project {

// Writes content to path, created (POSIX: mode 0644) or truncated.
std::string write_text(const std::string& path, const std::string& content);
// Creates the directory path; one that is already there is fine.
std::string make_dir(const std::string& path);

}  // namespace orva_project
