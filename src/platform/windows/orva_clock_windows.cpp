// The clocks of the Windows build: the system clock counts 100-nanosecond
// units since 1601-01-01 UTC; the times of the library layers are signed
// 64-bit seconds since 1970-01-01 UTC.
#include "platform/orva_clock.h"

#include <windows.h>

#include <cerrno>

static_assert(sizeof(time_t) == 8, "the Windows build counts time in 64-bit seconds");

namespace {

// The clock value of 1970-01-01 00:00:00 UTC.
constexpr long long epoch_ticks = 116444736000000000LL;
constexpr long long ticks_per_second = 10000000LL;
// The largest clock value a FILETIME conversion takes.
constexpr long long max_ticks = 0x7fffffffffffffffLL;

bool last_was_dst = false;

long long clock_ticks() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return static_cast<long long>((static_cast<unsigned long long>(ft.dwHighDateTime) << 32) |
                                  ft.dwLowDateTime);
}

// Day of the year (0-365) of a date.
int day_of_year(int year, int month, int day) {
    static constexpr int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return before[month - 1] + (leap && month > 2 ? 1 : 0) + day - 1;
}

// Seconds between two dates and times, b - a (both from one SYSTEMTIME
// conversion, so no more than a day apart).
long long seconds_between(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    FILETIME fa, fb;
    SystemTimeToFileTime(&a, &fa);
    SystemTimeToFileTime(&b, &fb);
    const auto ticks = [](const FILETIME& f) {
        return static_cast<long long>((static_cast<unsigned long long>(f.dwHighDateTime) << 32) |
                                      f.dwLowDateTime);
    };
    return (ticks(fb) - ticks(fa)) / ticks_per_second;
}

}  // namespace

time_t orva_clock_now(time_t* t) {
    const time_t now = static_cast<time_t>((clock_ticks() - epoch_ticks) / ticks_per_second);
    if (t != nullptr) *t = now;
    return now;
}

int orva_clock_now_usec(time_t* secs, long* usecs) {
    const long long since = clock_ticks() - epoch_ticks;
    if (secs != nullptr) *secs = static_cast<time_t>(since / ticks_per_second);
    if (usecs != nullptr) *usecs = static_cast<long>((since % ticks_per_second) / 10);
    return 0;
}

bool orva_clock_local(time_t t, struct tm* out) {
    if (out == nullptr) return false;
    // Times before 1601 or beyond the clock's range have no system form.
    if (t < -epoch_ticks / ticks_per_second || t > (max_ticks - epoch_ticks) / ticks_per_second) {
        errno = EOVERFLOW;
        return false;
    }
    const unsigned long long ticks =
        static_cast<unsigned long long>(static_cast<long long>(t) * ticks_per_second + epoch_ticks);
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xffffffffu);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    SYSTEMTIME utc, local;
    if (!FileTimeToSystemTime(&ft, &utc)) {
        errno = EOVERFLOW;
        return false;
    }
    TIME_ZONE_INFORMATION tzi;
    const bool have_zone = GetTimeZoneInformation(&tzi) != TIME_ZONE_ID_INVALID;
    if (!SystemTimeToTzSpecificLocalTime(have_zone ? &tzi : nullptr, &utc, &local)) {
        errno = EOVERFLOW;
        return false;
    }
    // UTC = local + bias: daylight saving applies when the offset of this
    // conversion is not the standard one.
    last_was_dst = have_zone && seconds_between(local, utc) != (tzi.Bias + tzi.StandardBias) * 60LL;

    *out = tm{};
    out->tm_sec = local.wSecond;
    out->tm_min = local.wMinute;
    out->tm_hour = local.wHour;
    out->tm_mday = local.wDay;
    out->tm_mon = local.wMonth - 1;
    out->tm_year = local.wYear - 1900;
    out->tm_wday = local.wDayOfWeek;
    out->tm_yday = day_of_year(local.wYear, local.wMonth, local.wDay);
    out->tm_isdst = -1;
    return true;
}

bool orva_clock_local_was_dst() { return last_was_dst; }

void orva_sleep_seconds(unsigned seconds) {
    // In steps that fit the call's milliseconds, never INFINITE.
    unsigned long long ms = static_cast<unsigned long long>(seconds) * 1000u;
    while (ms > 0) {
        const DWORD step = ms > 0x7fffffffu ? 0x7fffffffu : static_cast<DWORD>(ms);
        Sleep(step);
        ms -= step;
    }
}
