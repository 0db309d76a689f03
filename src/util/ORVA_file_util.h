// File utilities: recursive directory removal, file copy, removal of a
// project's group, job net and log files.
//
// Error contract: del_directory and copy_file return 0 or a system error
// number and write an error dump (source "ORVA_file_util") for every failure
// they return; the *_unlink functions return 1 when the file was removed and
// 0 otherwise. The removals go by directory descriptors, so the length of the
// paths below a removed directory is not limited; the file names of copy_file
// and the *_unlink functions are at most ORVA_FILE_PATH_MAX (255) bytes.
//
// The Windows build removes by path with the system's find-first search, a
// junction or symbolic link as the link itself; its results are the system's
// last-error codes, its dumps name the source "PRIVATE\CommonJ\ORVA_file_util",
// and copy_file is the system's copy (keep_attrs has no effect: the copy
// keeps what the system copies).
#pragma once
#include <string>

#include "platform/orva_handle.h"

constexpr int ORVA_FILE_PATH_MAX = 255;

// Removes everything below the directory path and, when keep_top is 0, path
// itself. A symbolic link given as path is followed to list the directory it
// points to and then removed itself; below path no link is ever followed
// (links are removed as entries), and a directory that is swapped for
// something else while the tree is walked is never entered. Every step after
// the open of path's parent directory is relative to a descriptor. One failed entry
// does not stop the walk; the directories on the way to it are kept. A path
// that is "/", ends in "." or "..", or does not exist gives 0 and removes
// nothing. Returns 0 or the system error number of the last failure
// (EINVAL with CEA_BADARG for a nullptr path).
int del_directory(const char* path, int keep_top);

// Removes the entry name of the directory open as parent_fd and never follows
// it: a directory goes with everything below it (by the rules of
// del_directory), anything else, a symbolic link included, is unlinked as the
// entry it is. shown names the entry in the dumps; failed (when given)
// receives the path of the last entry that could not be removed. A missing
// entry gives 0. Returns 0 or the system error number of the last failure
// (EINVAL with CEA_BADARG for a name that is empty, ".", ".." or holds a "/").
int del_entry_at(orva_handle parent_fd, const char* name, const char* shown,
                 std::string* failed = nullptr);

// Copies the file src to dst (created with mode 0644 or truncated). With
// keep_attrs, dst gets src's owner, group, permission bits and access and
// modification times. On failure dst is removed if it was created; a
// directory as src gives EISDIR and creates nothing. Returns 0 or a system
// error number (EINVAL with CEA_BADARG for a nullptr argument).
int copy_file(const char* src, const char* dst, int keep_attrs);

// Remove db_path/project.grp, db_path/project.dbx and
// db_path/project_net_name.log. 1 removed, 0 otherwise. A missing or empty
// argument, a name holding "/" (it would leave db_path) or a path that would
// be longer than ORVA_FILE_PATH_MAX sets CEA_BADARG and removes nothing.
int grp_unlink(const char* db_path, const char* project);
int net_unlink(const char* db_path, const char* project);
int log_unlink(const char* db_path, const char* project, const char* net_name);
