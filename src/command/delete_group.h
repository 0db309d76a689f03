// Group deletion: the first step of deleting one project.
#pragma once

struct TSCT;

// Checks every group and every job net outside a group of the project; when
// none is busy, executing or (mod 1) to be carried over, marks every group
// as being saved for deletion, writes the group file back, releases the
// files and asks the group daemon to delete the groups. A group or job net
// that already carries exactly a deletion's own mark (an earlier run's
// request that no daemon served) passes, so the request is sent again.
// Returns 0 (requested; or no job net file; or no group file), 3 (request
// not sent), 5 (file error), 8 (executing or not ended), 12 (carry-over) or
// 13 (busy: nothing changed, try again). *group_file_found is 1 once the
// group file was opened.
int delete_group(TSCT* table, const char* db_path, const char* project, int mod,
                 int* group_file_found);
