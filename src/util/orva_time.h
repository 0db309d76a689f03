// System clock (orva_), scheduler clock (js_, shifted by offsettime),
// calendar helpers and date-string checks.
#pragma once
#include <ctime>

#if defined(_WIN32)
// The Windows build's own time value: the system's struct timeval has 32-bit
// seconds there, so the seconds are 64 bits, followed by the microseconds.
struct orva_timeval {
    long long tv_sec;
    long tv_usec;
};
using orva_timeval_t = orva_timeval;
#else
// struct timeval is the system's type (<sys/time.h>); the callers that
// read its fields include that header themselves.
struct timeval;
using orva_timeval_t = struct timeval;
#endif

time_t orva_time(time_t* t);
struct tm* orva_localtime(const time_t* t);
// The Windows build: the text of orva_localtime of *t; a broken-down local
// time normalized and converted with the zone's biases, -1 for a year
// outside 1970-2036 (tm then refilled from the result).
char* orva_ctime(const time_t* t);
time_t orva_mktime(struct tm* tm);
int orva_gettimeofday(orva_timeval_t* tv, void* tz);

time_t js_time(time_t* t);
int js_gettimeofday(orva_timeval_t* tv, void* tz);
struct tm* js_localtime(const time_t* t);
char* js_ctime(const time_t* t);
time_t js_mktime(struct tm* tm);

int month_max_day(int year, int month);
int year_is_leap(int year);
int week_from_year(int year);
int year_from_exec_year(int exec_year);
int current_exec_year_get();
int current_year_get();

int ORVA_is_yyyymmddstr(const char* s);
int ORVA_is_mmddstr(const char* s);
