// Windows build only: the settings readers over the system's profile calls,
// which read a file by its name (the POSIX reader of config/ORVA_ini_read.h
// reads an open stream), and the retry parameters of the custom parameter
// file that the database layer, the trace and the error dump use for their
// opens, truncations and locks.
//
// The callers of the profile values read them with the system's calls
// directly (GetPrivateProfileIntA/GetPrivateProfileStringA, with the
// defaults each of them uses); what is here is what two of them
// share.
#pragma once
#include <cstddef>

// The integer reading function of the custom parameter file: the value of
// key in section of file, read as a string (default empty, 256-byte
// buffer). -1 when file is empty or nullptr, when the value is empty or has
// 5 or more characters, or when any character is not a decimal digit (so no
// sign, no blank inside); otherwise its decimal value, 0 to 9999. -1 tells
// the caller to use its default.
int ORVA_profile_int_value(const char* file, const char* section, const char* key);

// ---- Retry parameters ----
// RETRY_COUNT, RETRY_WAIT_TIME (milliseconds) and RETRY_WAIT_INTERVAL of one
// section of the custom parameter file.
struct orva_retry_params {
    int retry_count;
    int retry_wait_time;
    int retry_wait_interval;
};
inline constexpr orva_retry_params ORVA_RETRY_DEFAULTS = {30, 1000, 2};

// The two sets: the database files' ("DATA_FILE") and the trace's and the
// error dump's ("LOG_FILE").
inline constexpr int ORVA_RETRY_DATA_FILE = 0;
inline constexpr int ORVA_RETRY_LOG_FILE = 1;

// The custom parameter file: ENV_getpath(2) with "\zqjmsrv\etc\custom.ini"
// into buf. 0, or -1 (buf then empty) when the lookup fails or the name does
// not fit.
int ORVA_custom_ini_path(char* buf, std::size_t size);

// Reads the set now from the custom parameter file: each value that the
// integer reader refuses (-1) takes its default. An unknown set gives the
// defaults.
void ORVA_retry_params_read(int set, orva_retry_params* out);

// The set as the process uses it: read on the first call, unless it was set
// before (main sets the database files' set from the daemon control table,
// and the file is then not read for it); the same values afterwards.
orva_retry_params ORVA_retry_params_get(int set);
void ORVA_retry_params_set(int set, const orva_retry_params* p);

// The sleep rule of every retry loop: after the failed attempts counted in
// failures (1 or more), 1 when failures is a multiple of RETRY_WAIT_INTERVAL
// + 1, else 0.
// An interval below 0 (the control table's values are taken as they are)
// counts as 0, so that the rule never divides by zero or a negative number:
// every failure is then followed by a sleep.
int ORVA_retry_sleep_due(int failures, const orva_retry_params* p);
// Sleeps RETRY_WAIT_TIME milliseconds when ORVA_retry_sleep_due says so; a
// negative wait time sleeps 0 (not the 49 days it would be as a DWORD).
void ORVA_retry_pause(int failures, const orva_retry_params* p);
