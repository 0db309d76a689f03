// A project's files as the deletion driver sees them: the list of the
// projects of a run (one by name, or every dated project of one day), the
// check of the installation's directories before anything is marked, the
// waits for a file that a daemon removes, and the removal of what is left
// of a project (its files, its directories, its access-control target).
#pragma once
#include "command/cmd_args.h"
#include "platform/orva_handle.h"

struct TSCT;

// One project of a run and its state (command/deletion_outcome.h).
struct project_entry {
    char name[CMD_PROJECT_NAME_MAX + 1];
    signed char state;
};

constexpr int PROJECT_LIST_MAX = 256;

// Fills list (room for capacity entries, at least 1) and returns the number
// of entries, or -1 when the named project does not exist, -2 when its
// existence cannot be tested (anything but "does not exist"; dumped). In date mode, files of
// the date that cannot be listed (more than capacity of them, or a
// name longer than an entry holds) are reported on the trace and on standard
// error and counted in *not_listed.
int get_project_list(const char* db_path, const cmd_args* args, project_entry* list,
                     int* not_listed = nullptr, int capacity = PROJECT_LIST_MAX);
// Length of file_name when it is a project file of date mmdd, else 0.
int check_date_project(const char* file_name, const char* mmdd);
// 0 when the file is gone, 1 when it is still there after about 3 seconds,
// -1 when its existence cannot be tested (anything but "does not exist";
// dumped). A link counts as there.
int wait_file_removed(const char* path);
// Before anything is marked: the database directory (also as the
// installation names it for subsystem sys, before link resolution) and the
// installation's directories in it are reachable without an unsafe link.
// 0, or 5 after the dump, the trace, message 10349 and a line on standard
// error naming the directory.
int check_installation(const char* db_path, int sys);
// Removes the project's remaining files (every backup, a group or job net
// file left, the spool and parameter directories, the project file last) and
// its access-control target, relative to descriptors from the database
// directory down, never following the project's own entries. 0; or 5 when an
// entry could not be removed (each named on standard error), the project file
// then kept so that a rerun finds the project.
int delete_project_files(TSCT* table, const char* db_path, const char* name);
// The same, relative to db_dir, the database directory db_path the caller
// opened safely and holds for the run (ORVA_INVALID_HANDLE: opened here from
// db_path, as above).
int delete_project_files(TSCT* table, const char* db_path, const char* name, orva_handle db_dir);
