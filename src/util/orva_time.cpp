#include "util/orva_time.h"

#include <cstring>

#include "platform/orva_clock.h"

#include "util/cmd_status.h"
#include "util/orva_process.h"
#include "util/orva_strtype.h"

// System clock. Logging reads these: its time stamps must show the machine's
// time even when the scheduler runs shifted.

time_t orva_time(time_t* t) { return orva_clock_now(t); }

// The record readers take the local year once per record: the platform's
// conversion reads the time zone once per process. The result stays in one
// static area, as localtime's does.
struct tm* orva_localtime(const time_t* t) {
    static struct tm result;
    return t != nullptr && orva_clock_local(*t, &result) ? &result : nullptr;
}

// orva_ctime and orva_mktime are the system part (orva_time_<os>.cpp).

// Scheduler clock: the system clock shifted by the daemon's offset. A clock
// that cannot be read stays -1 instead of becoming a plausible shifted time,
// so that callers can still tell the failure.

time_t js_time(time_t* t) {
    time_t now = orva_clock_now();
    if (now != static_cast<time_t>(-1)) now += offsettime;
    if (t) *t = now;
    return now;
}

struct tm* js_localtime(const time_t* t) {
    return orva_localtime(t);
}
char* js_ctime(const time_t* t) { return orva_ctime(t); }
time_t js_mktime(struct tm* tm) { return orva_mktime(tm); }

// Calendar.

int year_is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 1 : 0; }

int month_max_day(int year, int month) {
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        cmd_error_set(CEA_BADARG);
        return 0;
    }
    return month == 2 && year_is_leap(year) ? 29 : days[month - 1];
}

namespace {
// Leap years from 1 to y (y >= 0) by the Gregorian rule.
constexpr long long leaps_through(long long y) { return y / 4 - y / 100 + y / 400; }
}  // namespace

int week_from_year(int year) {
    if (year <= 1900) return 1;
    // January 1 of 1900 was a Monday; every year moves the weekday by one,
    // a leap year by two. Counted in closed form so that a large year costs
    // nothing.
    const long long years = static_cast<long long>(year) - 1900;
    const long long leaps = leaps_through(static_cast<long long>(year) - 1) - leaps_through(1899);
    return static_cast<int>((1 + years + leaps) % 7);
}

int year_from_exec_year(int exec_year) { return exec_year + 1900; }

int current_exec_year_get() {
    const time_t now = js_time(nullptr);
    if (now == static_cast<time_t>(-1)) {
        cmd_error_set(CES_TIME);
        return -1;
    }
    const struct tm* tm = js_localtime(&now);
    if (tm == nullptr) {
        cmd_error_set(CES_TIME);
        return -1;
    }
    return tm->tm_year;
}

int current_year_get() {
    const int exec_year = current_exec_year_get();
    return exec_year == -1 ? -1 : year_from_exec_year(exec_year);
}

// Date strings.

namespace {
bool valid_day(int year, int month, int day) {
    if (year < 0 || month < 0 || day < 0) return false;  // not digits
    const int max_day = month_max_day(year, month);
    return max_day != 0 && day >= 1 && day <= max_day;
}

bool has_length(const char* s, std::size_t len) {
    return s != nullptr && strnlen(s, len + 1) == len;
}
}  // namespace

int ORVA_is_yyyymmddstr(const char* s) {
    if (!has_length(s, 8)) return 0;
    return valid_day(strnnum(s, 4), strnnum(s + 4, 2), strnnum(s + 6, 2)) ? 1 : 0;
}

int ORVA_is_mmddstr(const char* s) {
    if (!has_length(s, 4)) return 0;
    // Taken in a leap year, so that February 29 is always a valid day.
    return valid_day(2004, strnnum(s, 2), strnnum(s + 2, 2)) ? 1 : 0;
}
