// The read-only examination of one subsystem: its health, the projects a run
// of the command would select, and for each of them every group and job net
// that would refuse the deletion, the marks of an earlier run and what a run
// of the command would do now.
//
// Nothing here writes, locks or sends: the record files are read through the
// unlocked read-only open of the record layers (they never wait for a
// daemon's lock), the control table is only read, and the caller has set the
// log layer's read-only switch before calling (log/ORVA_log_readonly.h).
// The refusal and carry-over rules, the dated-project selection and the
// project table search are the command's own functions.
#pragma once
#include "command/cmd_args.h"
#include "companion/check_facts.h"

struct TSCT;

// Fills the health record for args.sys. *table receives the attached control
// table (or TSCT_NONE); the caller detaches it.
void probe_health(const cmd_args& args, health_facts* out, TSCT** table);

// The projects of args in the command's order (date mode: also those the
// command leaves out, after them), each examined. table may be TSCT_NONE:
// the carry options are then taken as 0 and the project table as unknown.
void probe_projects(const cmd_args& args, const health_facts& health, TSCT* table,
                    check_report* out);

// One project (exported for the tests).
project_facts probe_project(const char* db_path, const char* name, int mod, carry_options opt,
                            TSCT* table);
