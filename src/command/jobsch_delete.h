// Project deletion driver: lists the projects of the command line and drives
// each through its states, pass after pass, until all are finished or the
// deletion time-out has run out.
#pragma once
#include "command/cmd_args.h"

struct TSCT;

// One project of a run. States: 3 not started, 2 groups handed to the group
// daemon, 1 job nets handed to the job net daemon, 4 job net file gone
// (waiting for the daemon's project table), 0 finished (deleted or failed).
struct project_entry {
    char name[CMD_PROJECT_NAME_MAX + 1];
    signed char state;
};

constexpr int PROJECT_LIST_MAX = 256;
constexpr signed char PRJ_NOT_STARTED = 3;
constexpr signed char PRJ_GROUPS_SENT = 2;
constexpr signed char PRJ_NETS_SENT = 1;
constexpr signed char PRJ_NET_FILE_GONE = 4;
constexpr signed char PRJ_FINISHED = 0;

// Deletion results between the deletion functions and the driver.
constexpr int DEL_OK = 0;
constexpr int DEL_REQUEST_FAILED = 3;
constexpr int DEL_FILE_ERROR = 5;
constexpr int DEL_EXECUTING = 8;
constexpr int DEL_CARRY_OVER = 12;
constexpr int DEL_BUSY = 13;  // try again on the next pass; never an exit status
constexpr int DEL_TIMEOUT = 14;
constexpr int DEL_NOT_FOUND = 7;

// Returns 0, 3, 5, 7, 8, 12 or 14. Refuses with 5, before anything is
// marked, when the database directory or one of its installation directories
// is reached through an unsafe symbolic link.
int jobsch_delete(TSCT* table, const char* db_path, const cmd_args* args);
// The deletion time-out in seconds ([SCHEDULE] DELTIME, 180 by default).
int get_deltime(const cmd_args* args);
// Fills list (room for PROJECT_LIST_MAX entries) and returns the number of
// entries, or -1 when the named project does not exist, -2 when its
// existence cannot be tested (anything but "does not exist"; dumped). In date mode, files of
// the date that cannot be listed (more than PROJECT_LIST_MAX of them, or a
// name longer than an entry holds) are reported on the trace and on standard
// error and counted in *not_listed.
int get_project_list(const char* db_path, const cmd_args* args, project_entry* list,
                     int* not_listed = nullptr);
// Length of file_name when it is a project file of date mmdd, else 0.
int check_date_project(const char* file_name, const char* mmdd);
// 0 when the file is gone, 1 when it is still there after about 3 seconds,
// -1 when its existence cannot be tested (anything but "does not exist";
// dumped). A link counts as there.
int wait_file_removed(const char* path);
// 1 when the daemon's project table holds the name, else 0.
int is_project_in_tsct(TSCT* table, const char* name);
// Removes the project's remaining files (every backup, a group or job net
// file left, the spool and parameter directories, the project file last) and
// its access-control target, relative to descriptors from the database
// directory down, never following the project's own entries. 0; or 5 when an
// entry could not be removed (each named on standard error), the project file
// then kept so that a rerun finds the project.
int delete_project_files(TSCT* table, const char* db_path, const char* name);
