// Windows build: the retry parameters of the log files (the trace files and
// the error dump). Another program may hold a log file open without sharing
// for a moment (a backup tool, an editor, a virus scanner), so opens and
// cuts are retried instead of losing the line.
//
// They come from section "LOG_FILE" of the custom parameter file
// (<ENV_getpath kind 2>\zqjmsrv\etc\custom.ini), read once per process; a
// key that is missing, empty, longer than four characters or not all digits
// keeps its default.
#pragma once

struct log_retry_params {
    int count;     // RETRY_COUNT: retries after the first attempt (default 30)
    int wait_ms;   // RETRY_WAIT_TIME: milliseconds of one wait (default 1000)
    int interval;  // RETRY_WAIT_INTERVAL: a wait after every interval + 1 failures (default 2)
};

// The parameters, loaded on the first call.
const log_retry_params& ORVA_log_retry();
// Sleeps ms milliseconds.
void ORVA_log_retry_sleep(int ms);

// Runs attempt() until it succeeds or count + 1 attempts have failed,
// sleeping wait_ms whenever the number of failed attempts is a multiple of
// interval + 1. Returns the last attempt's result.
template <typename Attempt>
bool ORVA_log_retrying(Attempt attempt) {
    const log_retry_params& p = ORVA_log_retry();
    for (int failed = 0;;) {
        if (attempt()) return true;
        if (failed >= p.count) return false;
        ++failed;
        if (failed % (p.interval + 1) == 0) ORVA_log_retry_sleep(p.wait_ms);
    }
}
