// The run context: what main learns once about the subsystem of the run
// (its number, its database directory, its own directory and settings file)
// and every floor may read, instead of each unit being handed the subsystem
// number and looking the paths up again.
//
// Set once by main after the arguments are analysed; before that (and in a
// process that never sets it) orva_run_context_current() is nullptr, and a
// reader falls back to its own look-up for the subsystem it was given.
#pragma once

inline constexpr int ORVA_RUN_PATH_SIZE = 1025;

struct orva_run_context {
    int sys;                                 // subsystem number 0 to 9
    int db_path_ret;                         // result of the database directory look-up; 0 found
    char db_path[ORVA_RUN_PATH_SIZE];        // the subsystem's database directory
    int comp_dir_ret;                        // result of the component directory look-up; 0 found
    char settings_file[ORVA_RUN_PATH_SIZE];  // "<component directory>/etc/orvamanager.ini"
};

// Makes *context the run's (copied); nullptr clears it.
void orva_run_context_set(const orva_run_context* context);
// The run's context, or nullptr when none was set.
const orva_run_context* orva_run_context_current();
