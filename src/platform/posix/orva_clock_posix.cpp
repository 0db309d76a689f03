#include "platform/orva_clock.h"

#if defined(_WIN32)
#error "the clocks have no Windows form yet"
#endif

#include <sys/time.h>
#include <unistd.h>

#include "platform/posix/orva_sys.h"

time_t orva_clock_now(time_t* t) { return orva_sys.time(t); }

int orva_clock_now_usec(time_t* secs, long* usecs) {
    struct timeval tv {};
    if (::gettimeofday(&tv, nullptr) != 0) return -1;
    if (secs != nullptr) *secs = tv.tv_sec;
    if (usecs != nullptr) *usecs = static_cast<long>(tv.tv_usec);
    return 0;
}

// localtime() looks at the time zone again on every call (with TZ unset, a
// stat of /etc/localtime); localtime_r after one tzset does not.
bool orva_clock_local(time_t t, struct tm* out) {
    static const bool zone_read = (::tzset(), true);
    (void)zone_read;
    return out != nullptr && ::localtime_r(&t, out) != nullptr;
}

void orva_sleep_seconds(unsigned seconds) { ::sleep(seconds); }
