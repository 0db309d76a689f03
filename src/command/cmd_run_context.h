// The command's run context (util/orva_run_context.h): made by main for the
// subsystem of the run, read by the driver and by the start-up checks.
#pragma once
#include "util/orva_run_context.h"

// Fills *out for subsystem sys: the database directory and the subsystem's
// own directory with its settings file "etc/orvamanager.ini", each with the
// result of its look-up. Reads no file.
void cmd_run_context_make(int sys, orva_run_context* out);

// The run's context when one was set for subsystem sys; otherwise (a process
// without main's start-up, or another subsystem) *own, made for sys.
const orva_run_context& cmd_run_context_for(int sys, orva_run_context* own);
