// Project deletion driver: lists the projects of the command line and drives
// each through its states (command/deletion_outcome.h), pass after pass,
// until all are finished or the deletion time-out has run out.
#pragma once
#include "command/cmd_args.h"
#include "command/deletion_outcome.h"

struct TSCT;
class cmd_prj_copy;

// Returns 0, 3, 5, 7, 8, 12 or 14. Refuses with 5, before anything is
// marked, when the database directory or one of its installation directories
// is reached through an unsafe symbolic link.
int jobsch_delete(TSCT* table, const char* db_path, const cmd_args* args);
// The deletion time-out in seconds ([SCHEDULE] DELTIME, 180 by default).
int get_deltime(const cmd_args* args);
// 1 when the daemon's project table holds the name (also when no copy of the
// table can be made), else 0. Names are compared without regard to case
// where the build's file system folds it (command/project_name_match.h).
int is_project_in_tsct(TSCT* table, const char* name);
// The same with the run's copy of the table (command/cmd_platform.h).
int is_project_in_tsct(TSCT* table, const char* name, cmd_prj_copy& copy);
