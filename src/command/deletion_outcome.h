// What deleting a project can end in, and where a project of a run stands.
// The deletion steps (delete_group, delete_net) answer the driver with these
// results; the driver turns them into its own result, the exit status.
#pragma once

// Results of the deletion steps and of the driver.
constexpr int DEL_OK = 0;
constexpr int DEL_REQUEST_FAILED = 3;  // a deletion request was not sent; an internal error
constexpr int DEL_FILE_ERROR = 5;      // a database file could not be opened, read or written
constexpr int DEL_NOT_FOUND = 7;       // driver: the named project does not exist
constexpr int DEL_EXECUTING = 8;       // executing or in warning; a group not ended
constexpr int DEL_CARRY_OVER = 12;     // (-mod 1) the daemons would carry something over
constexpr int DEL_BUSY = 13;           // try again on the next pass; never an exit status
constexpr int DEL_TIMEOUT = 14;        // driver: the daemons did not finish in time

// States of a project in the driver's list, in the order a project with a
// group file goes through them: 3, 2, 1, 4, 0 (3, 1, 4, 0 without one; a
// failure goes from 3 or 2 straight to 0).
constexpr signed char PRJ_NOT_STARTED = 3;
constexpr signed char PRJ_GROUPS_SENT = 2;    // groups handed to the group daemon
constexpr signed char PRJ_NETS_SENT = 1;      // job nets handed to the job net daemon
constexpr signed char PRJ_NET_FILE_GONE = 4;  // waiting for the daemon's project table
constexpr signed char PRJ_FINISHED = 0;       // deleted, or failed
