// Job net deletion: the second step of deleting one project.
#pragma once

struct TSCT;
struct tasn_rec;

// Marks every job net of the project as being saved for deletion, writes the
// job net file back, removes the job nets' parameter and log files and asks
// the job net daemon to delete them. after_group 1: the groups were handed
// over before and the job nets outside groups already checked, so only busy
// and executing job nets refuse the project. A job net that already carries
// exactly a deletion's own mark (an earlier run's request that no daemon
// served) is handed over again, not waited for.
// The file is read twice under the one lock, and never held in memory: a
// check pass (a broken file is 5 before any refusal), then the marks written
// behind the read position; a failure of that second pass, a failed read
// included, is a failed write (5, message 10317) and leaves the file as it
// was or ending after the last whole job net written.
// Returns 0, 3, 5, 8, 12 (only when mod is 1 and after_group is not 1) or 13.
int delete_net(TSCT* table, const char* db_path, const char* project, int mod, int after_group);

// Removes, for every job net of list, its parameter file, the parameter
// file's backup and its log file. Results are ignored; a missing file is
// not an error.
void delete_net_files(const tasn_rec* list, const char* db_path, const char* project);
