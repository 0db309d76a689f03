// Clocks and sleeping. The time reads go through the system-call table of
// the POSIX build, so tests can make the clock fail.
#pragma once
#include <ctime>

// Seconds since the epoch, as time(t): -1 when the clock cannot be read.
time_t orva_clock_now(time_t* t = nullptr);
// Seconds and microseconds since the epoch; 0, or -1 with errno.
int orva_clock_now_usec(time_t* secs, long* usecs);
// Local time of `t` into `out`; false when it cannot be converted. The zone
// is read once per process (the record readers convert once per record).
bool orva_clock_local(time_t t, struct tm* out);
#if defined(_WIN32)
// Whether daylight saving applied to the last orva_clock_local conversion
// (its local offset differed from the standard one): the broken-down time
// of the Windows build leaves tm_isdst at -1 and keeps the answer here.
bool orva_clock_local_was_dst();
#endif
// Sleeps whole seconds; an interrupted sleep is not resumed (the callers
// poll again anyway).
void orva_sleep_seconds(unsigned seconds);
