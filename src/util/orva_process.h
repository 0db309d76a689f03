// Process-wide values that main sets at start-up and the library layers read.
#pragma once

// Group id given to database files the command creates, or -1 to leave the
// group alone (set from the access group at start-up).
extern int access_group_id;
// Seconds that scheduler time is ahead of the system clock (from the daemon
// control table).
extern int offsettime;
// Subsystem number of this run.
extern int global_system_num;
