// Windows build: the retry rule of the log files (the trace files and the
// error dump). Another program may hold a log file open without sharing for
// a moment (a backup tool, an editor, a virus scanner), so opens and cuts
// are retried instead of losing the line. The parameters are the "LOG_FILE"
// set of the custom parameter file, read once per process.
#pragma once

#include "config/ORVA_ini_read_windows.h"

// Runs attempt() until it succeeds or RETRY_COUNT + 1 attempts have failed,
// sleeping RETRY_WAIT_TIME milliseconds whenever the number of failed
// attempts is a multiple of RETRY_WAIT_INTERVAL + 1. Returns whether an
// attempt succeeded.
template <typename Attempt>
bool ORVA_log_retrying(Attempt attempt) {
    const orva_retry_params p = ORVA_retry_params_get(ORVA_RETRY_LOG_FILE);
    for (int failed = 0;;) {
        if (attempt()) return true;
        if (failed >= p.retry_count) return false;
        ++failed;
        ORVA_retry_pause(failed, &p);
    }
}
