// The Windows build's time library: times are signed 64-bit seconds since
// 1970-01-01 UTC on the system clock (platform/orva_clock.h); the broken-down
// local time comes from the system's time-zone conversion, and mktime is the
// command's own, for the years 1970 to 2036 that the scheduler's records use.
#include "util/orva_time.h"

#include <windows.h>

#include <cstdio>

#include "platform/orva_clock.h"
#include "util/orva_process.h"

namespace {

constexpr long long seconds_per_day = 86400;

constexpr long long floor_div(long long a, long long b) {
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

// Days since 1970-01-01 of a date of the Gregorian calendar (month 1-12).
constexpr long long days_from_civil(long long y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const long long era = floor_div(y, 400);
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The date of a day count since 1970-01-01.
constexpr void civil_from_days(long long z, long long* y, int* m, int* d) {
    z += 719468;
    const long long era = floor_div(z, 146097);
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *y = yoe + era * 400 + (*m <= 2 ? 1 : 0);
}

static_assert(days_from_civil(1970, 1, 1) == 0);
static_assert(days_from_civil(2000, 3, 1) == 11017);

// The normalized fields of a broken-down local time, as seconds counted like
// a UTC time and as the date and time they name.
struct local_fields {
    long long seconds;
    long long year;
    int mon, mday, hour, min, sec;
};

local_fields normalize(const struct tm& tm) {
    // Months into 0-11 first, carried into the year; then the days, hours,
    // minutes and seconds, each overflow or underflow carried upwards: the
    // sum of all of them from the first of the month does exactly that.
    long long year = tm.tm_year + 1900LL + floor_div(tm.tm_mon, 12);
    const int mon = static_cast<int>(tm.tm_mon - floor_div(tm.tm_mon, 12) * 12);
    local_fields f{};
    f.seconds = (days_from_civil(year, mon + 1, 1) + (tm.tm_mday - 1LL)) * seconds_per_day +
                tm.tm_hour * 3600LL + tm.tm_min * 60LL + tm.tm_sec;
    const long long days = floor_div(f.seconds, seconds_per_day);
    const long long rest = f.seconds - days * seconds_per_day;
    civil_from_days(days, &f.year, &f.mon, &f.mday);
    f.mon -= 1;
    f.hour = static_cast<int>(rest / 3600);
    f.min = static_cast<int>(rest / 60 % 60);
    f.sec = static_cast<int>(rest % 60);
    return f;
}

bool same_fields(const local_fields& f, const struct tm& tm) {
    return tm.tm_year + 1900LL == f.year && tm.tm_mon == f.mon && tm.tm_mday == f.mday &&
           tm.tm_hour == f.hour && tm.tm_min == f.min && tm.tm_sec == f.sec;
}

}  // namespace

int orva_gettimeofday(orva_timeval_t* tv, void*) {
    time_t secs = 0;
    long usecs = 0;
    if (orva_clock_now_usec(&secs, &usecs) != 0) return -1;
    if (tv != nullptr) {
        tv->tv_sec = secs;
        tv->tv_usec = usecs;
    }
    return 0;
}

int js_gettimeofday(orva_timeval_t* tv, void* tz) {
    orva_timeval_t now{};
    if (orva_gettimeofday(&now, tz) != 0) return -1;
    now.tv_sec += static_cast<long long>(offsettime);
    if (tv != nullptr) *tv = now;
    return 0;
}

// The text as the system's C runtime writes it (the day as two digits).
char* orva_ctime(const time_t* t) {
    static char text[64];
    struct tm tm {};
    if (t == nullptr || !orva_clock_local(*t, &tm)) return nullptr;
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::snprintf(text, sizeof text, "%.3s %.3s %.2d %.2d:%.2d:%.2d %d\n", days[tm.tm_wday % 7],
                  months[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  tm.tm_year + 1900);
    return text;
}

time_t orva_mktime(struct tm* tm) {
    if (tm == nullptr) return -1;
    const local_fields f = normalize(*tm);
    if (f.year < 1970 || f.year > 2036) return -1;

    // UTC = local time + bias (minutes).
    TIME_ZONE_INFORMATION tzi;
    const DWORD zone = GetTimeZoneInformation(&tzi);
    if (zone == TIME_ZONE_ID_INVALID) return -1;
    const bool has_daylight = zone != TIME_ZONE_ID_UNKNOWN && tzi.DaylightDate.wMonth != 0;
    const auto with_bias = [&](long bias) { return static_cast<time_t>(f.seconds + bias * 60LL); };

    time_t t;
    if (!has_daylight) {
        t = with_bias(tzi.Bias);
    } else if (tm->tm_isdst == 0) {
        t = with_bias(tzi.Bias + tzi.StandardBias);
    } else if (tm->tm_isdst > 0) {
        t = with_bias(tzi.Bias + tzi.DaylightBias);
    } else {
        // Unknown: daylight time when the fields name a time of daylight
        // saving (converting back gives them again), else standard time.
        t = with_bias(tzi.Bias + tzi.DaylightBias);
        struct tm back {};
        if (!orva_clock_local(t, &back) || !same_fields(f, back))
            t = with_bias(tzi.Bias + tzi.StandardBias);
    }
    struct tm refilled {};
    if (!orva_clock_local(t, &refilled)) return -1;
    *tm = refilled;
    return t;
}
