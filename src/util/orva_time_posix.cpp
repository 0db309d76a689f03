// The clock reads in the system's struct timeval, and the C library's own
// text and broken-down time conversions.
#include "util/orva_time.h"

#if defined(_WIN32)
#error "the timeval clock reads have no Windows form yet"
#endif

#include <sys/time.h>

#include "util/orva_process.h"

char* orva_ctime(const time_t* t) { return t ? ::ctime(t) : nullptr; }

time_t orva_mktime(struct tm* tm) { return tm ? ::mktime(tm) : static_cast<time_t>(-1); }

int orva_gettimeofday(struct timeval* tv, void* tz) {
    // The C library wants somewhere to put the time even when the caller only
    // asks whether the clock works.
    struct timeval scratch {};
    return ::gettimeofday(tv ? tv : &scratch, tz);
}

int js_gettimeofday(struct timeval* tv, void* tz) {
    struct timeval scratch {};
    struct timeval* out = tv ? tv : &scratch;
    const int rc = ::gettimeofday(out, tz);
    if (rc == 0) out->tv_sec += offsettime;
    return rc;
}
