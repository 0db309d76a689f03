// The system part of command/project_files.cpp (project_files_posix.cpp,
// project_files_windows.cpp). Failures come back as errno values, so that
// the reports read the same in every build.
#pragma once
#include <string>

#include "platform/orva_handle.h"

// Existence of path by the entry itself (a link counts as there): 0 there,
// 1 gone, -1 with errno when the test failed with anything but "does not
// exist".
int pf_entry_state(const char* path);

// The installation's directories, checked before anything is marked: opens
// db_path safely, then named (the database directory as the installation
// names it; nullptr or equal to db_path: not checked, a missing one passes),
// which must lead to the same directory, then each of the count directories
// subs of the database directory (a missing one passes). 0, or the error with
// *failed -1 for db_path, -2 for named, or the index of the directory in subs.
int pf_check_dirs(const char* db_path, const char* named, const char* const* subs, int count,
                  int* failed);

// The database directory, opened once for every removal of a project: a
// directory swapped in on the way later does not change where they go.
class pf_db_dir {
public:
    explicit pf_db_dir(const char* db_path);
    // The database directory the caller holds open (held valid): used, never
    // closed here, so that a run walks to it once for all its projects.
    explicit pf_db_dir(orva_handle held) : fd_(held), err_(0), owned_(false) {}
    ~pf_db_dir();
    pf_db_dir(const pf_db_dir&) = delete;
    pf_db_dir& operator=(const pf_db_dir&) = delete;
    // Removes the entry name of the directory sub of the database directory
    // (sub nullptr: of the database directory itself), never following it (a
    // link goes as a link, a directory with its content). 0, or the error (the
    // one of the opening when the database directory could not be opened);
    // *failed names the entry that stayed below a directory that could not be
    // removed, when the walk got that far. shown is the path of the entry, for
    // the reports of the walk.
    int remove(const char* sub, const char* name, const char* shown, std::string* failed);

private:
    orva_handle fd_;
    int err_;
    bool owned_ = true;
};
