// The system part of the file utilities (ORVA_file_util_<os>.cpp): the
// removal of a tree by directory descriptors, the copy, the unlink. The
// portable part (ORVA_file_util.cpp) checks the arguments, builds the names
// and owns the dump of a failure.
#pragma once
#include <string>

#include "platform/orva_handle.h"

// The source the dumps name.
#if defined(_WIN32)
inline constexpr const char* file_util_source = "PRIVATE\\CommonJ\\ORVA_file_util";
#else
inline constexpr const char* file_util_source = "ORVA_file_util";
#endif

inline constexpr const char* file_util_txt_opendir = "Failed to open directory.\nfile = ";
inline constexpr const char* file_util_txt_readdir = "Failed to read directory.\nfile = ";
inline constexpr const char* file_util_txt_lstat = "Failed to check file status.\nfile = ";
inline constexpr const char* file_util_txt_unlink = "Failed to delete file.\nfile = ";
inline constexpr const char* file_util_txt_rmdir = "Failed to delete directory.\ndirectory = ";
inline constexpr const char* file_util_txt_open = "Failed to open file.\nfile = ";
inline constexpr const char* file_util_txt_create = "Failed to create file.\nfile = ";
inline constexpr const char* file_util_txt_read = "Failed to read file.\nfile = ";
inline constexpr const char* file_util_txt_write = "Failed to write file.\nfile = ";

constexpr bool file_util_is_dot_or_dotdot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Dump of one failure: label + path (and, while del_entry_at runs, the path
// of the last failure for its caller).
void file_util_dump(int line, const char* function, const char* call, int err, const char* label,
                    const std::string& path);

// del_directory once path is split: base is the last component (not "." or
// ".."), parent the directory holding it, shown the path as given.
int file_util_os_del_tree(const std::string& parent, const std::string& base, const char* shown,
                          bool keep_top);
// del_entry_at once name is checked; path names it in the dumps.
int file_util_os_del_entry(orva_handle parent_fd, const char* name, const std::string& path);
// copy_file once both names are checked.
int file_util_os_copy(const char* src, const char* dst, bool keep_attrs);
// Removes the file path; true when it was removed.
bool file_util_os_unlink(const char* path);
