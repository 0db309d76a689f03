// Date and time helpers: the two clocks, the calendar, the date strings.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include <sys/time.h>

#include "platform/posix/orva_sys.h"
#include "util/cmd_status.h"
#include "util/orva_process.h"
#include "util/orva_time.h"

namespace {

// Checks the calendar arithmetic, the validation of date strings and two families of clock
// functions. The orva_ functions give the system's time, while js_time and js_gettimeofday add the
// global offsettime, in seconds, and the current-year functions follow that shifted clock. Since
// offsettime, the error status and the replaceable system calls are shared by all tests, the
// fixture resets them around each one. Tests that move the clock assign offsettime first and then
// compare the two families.
class Time : public ::testing::Test {
protected:
    void SetUp() override {
        cmd_error_init();
        offsettime = 0;
    }
    // Restores the system calls as well, because one test replaces the clock with a failing one
    // that would break the tests after it.
    void TearDown() override {
        orva_sys_reset();
        offsettime = 0;
    }
};

TEST_F(Time, MonthMaxDay) {
    // February covers the century rule: 1900 and 2100 have 28 days, while 2000, divisible by 400,
    // has 29.
    const struct {
        int year, month, days;
    } cases[] = {
        {1900, 2, 28}, {2000, 2, 29},  {2004, 2, 29},  {2023, 2, 28}, {2100, 2, 28},
        {2023, 1, 31}, {2023, 4, 30},  {2023, 6, 30},  {2023, 7, 31}, {2023, 8, 31},
        {2023, 9, 30}, {2023, 11, 30}, {2023, 12, 31},
    };
    for (const auto& c : cases)
        EXPECT_EQ(month_max_day(c.year, c.month), c.days) << c.year << "/" << c.month;
    EXPECT_EQ(cmd_error_get(), CE_NOERROR);
    for (int month : {0, 13, -1}) {
        // Cleared per month so that each bad value has to record its own error.
        cmd_error_init();
        EXPECT_EQ(month_max_day(2004, month), 0);
        EXPECT_EQ(cmd_error_get(), CEA_BADARG) << month;
    }
}

TEST_F(Time, LeapYears) {
    for (int y : {1600, 1996, 2000, 2004, 2400}) EXPECT_EQ(year_is_leap(y), 1) << y;
    for (int y : {1700, 1800, 1900, 1999, 2100, 2023}) EXPECT_EQ(year_is_leap(y), 0) << y;
}

TEST_F(Time, WeekdayOfJanuaryFirst) {
    // Weekdays count from Sunday as 0, like tm_wday, so 1 is Monday. The earlier years 1800 and
    // INT_MIN get the value of 1900.
    EXPECT_EQ(week_from_year(1900), 1);
    EXPECT_EQ(week_from_year(1800), 1);
    EXPECT_EQ(week_from_year(INT_MIN), 1);
    EXPECT_EQ(week_from_year(1901), 2);
    EXPECT_EQ(week_from_year(2000), 6);
    // Against the C library's own calendar for two centuries.
    for (int year = 1901; year <= 2200; ++year) {
        struct tm tm {};
        tm.tm_year = year - 1900;
        tm.tm_mday = 1;
        // timegm and gmtime_r both work in UTC, so the local time zone can't move midnight of 1
        // January into the previous day.
        const time_t t = timegm(&tm);
        struct tm out {};
        gmtime_r(&t, &out);
        EXPECT_EQ(week_from_year(year), out.tm_wday) << year;
    }
    // The Gregorian cycle repeats every 400 years, also at the top of the range.
    EXPECT_EQ(week_from_year(INT_MAX), week_from_year(INT_MAX - 400));
    // 400 Gregorian years are 146097 days, exactly 20871 weeks, so the weekday repeats.
    EXPECT_EQ(week_from_year(2400), week_from_year(2000));
}

TEST_F(Time, ExecYearAndCalendarYear) {
    EXPECT_EQ(year_from_exec_year(0), 1900);
    EXPECT_EQ(year_from_exec_year(124), 2024);
}

TEST_F(Time, DateStrings) {
    const struct {
        const char* s;
        int expected;
    } yyyymmdd[] = {
        {"20000229", 1},  {"20240101", 1}, {"20241231", 1}, {"19000229", 0}, {"20001301", 0},
        {"20000001", 0},  {"20000100", 0}, {"20000132", 0}, {"20000431", 0}, {"2000011", 0},
        {"200001011", 0}, {"2000-1-1", 0}, {"2000 101", 0}, {"", 0},
    };
    for (const auto& c : yyyymmdd) EXPECT_EQ(ORVA_is_yyyymmddstr(c.s), c.expected) << c.s;
    // Without a year, 29 February has to be accepted, while 30 February never is.
    const struct {
        const char* s;
        int expected;
    } mmdd[] = {
        {"0229", 1}, {"0101", 1}, {"1231", 1}, {"0230", 0},  {"1301", 0}, {"0001", 0},
        {"0100", 0}, {"0431", 0}, {"229", 0},  {"02290", 0}, {"02-9", 0}, {"", 0},
    };
    for (const auto& c : mmdd) EXPECT_EQ(ORVA_is_mmddstr(c.s), c.expected) << c.s;
    EXPECT_EQ(ORVA_is_yyyymmddstr(nullptr), 0);
    EXPECT_EQ(ORVA_is_mmddstr(nullptr), 0);

    // An impossible month returns 0 and also records CEA_BADARG, the code month_max_day uses for a
    // month out of range.
    cmd_error_init();
    EXPECT_EQ(ORVA_is_mmddstr("1301"), 0);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
    cmd_error_init();
    EXPECT_EQ(ORVA_is_yyyymmddstr("20001301"), 0);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
}

TEST_F(Time, SchedulerClockRunsAheadByTheOffset) {
    offsettime = 86400;
    const time_t sys = orva_time(nullptr);
    time_t stored = 0;
    const time_t js = js_time(&stored);
    EXPECT_EQ(stored, js);
    // The clocks are read one after the other, so a second may tick over in between: the
    // difference is 86400 or 86401.
    EXPECT_GE(js - sys, 86400);
    EXPECT_LE(js - sys, 86401);

    struct timeval tv_sys {
    }, tv_js{};
    ASSERT_EQ(orva_gettimeofday(&tv_sys, nullptr), 0);
    ASSERT_EQ(js_gettimeofday(&tv_js, nullptr), 0);
    EXPECT_GE(tv_js.tv_sec - tv_sys.tv_sec, 86400);
    EXPECT_LE(tv_js.tv_sec - tv_sys.tv_sec, 86401);
    EXPECT_EQ(orva_gettimeofday(nullptr, nullptr), 0);
    EXPECT_EQ(js_gettimeofday(nullptr, nullptr), 0);

    offsettime = -3600;
    // A negative offset puts the scheduler's clock behind. The bound is -3599 rather than -3600
    // for the same possible tick.
    EXPECT_LE(js_time(nullptr) - orva_time(nullptr), -3599);
}

TEST_F(Time, BrokenDownTimeRoundTrips) {
    const time_t t = 1700000000;
    // Copied because mktime may normalise the structure it is given.
    struct tm copy = *js_localtime(&t);
    EXPECT_EQ(js_mktime(&copy), t);
    EXPECT_EQ(orva_mktime(&copy), t);
    EXPECT_STREQ(js_ctime(&t), std::ctime(&t));
    EXPECT_STREQ(orva_ctime(&t), std::ctime(&t));
}

// Noon of 31 December of this year, local time.
time_t new_years_eve_noon(int* year) {
    const time_t now = std::time(nullptr);
    struct tm tm {};
    localtime_r(&now, &tm);
    *year = tm.tm_year + 1900;
    tm.tm_mon = 11;
    tm.tm_mday = 31;
    tm.tm_hour = 12;
    tm.tm_min = tm.tm_sec = 0;
    // Lets mktime work out daylight saving for December, as the flag copied from today may be that
    // of summer.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

TEST_F(Time, CurrentYearFollowsTheSchedulerClock) {
    int year = 0;
    const time_t eve = new_years_eve_noon(&year);
    // Noon leaves twelve hours on either side, so neither a tick during the test nor adding a
    // whole day lands on the wrong date.
    const auto to_eve = static_cast<int>(eve - std::time(nullptr));

    offsettime = to_eve;  // the scheduler's clock shows 31 December
    EXPECT_EQ(current_exec_year_get(), year - 1900);
    EXPECT_EQ(current_year_get(), year);

    offsettime = to_eve + 86400;  // one day ahead of that: the next year
    EXPECT_EQ(current_exec_year_get(), year + 1 - 1900);
    EXPECT_EQ(current_year_get(), year + 1);
    EXPECT_EQ(cmd_error_get(), CE_NOERROR);
}

TEST_F(Time, ClockFailureIsReportedNotShifted) {
    // Fails the way time() does, with -1 both returned and stored.
    orva_sys.time = [](time_t* t) -> time_t {
        errno = EOVERFLOW;
        if (t) *t = -1;
        return -1;
    };
    offsettime = 86400;
    time_t stored = 0;
    // Adding the offset to the failure value would give 86399, which looks like a valid time, so
    // -1 has to pass through unchanged.
    EXPECT_EQ(js_time(&stored), -1);
    EXPECT_EQ(stored, -1);
    EXPECT_EQ(current_exec_year_get(), -1);
    EXPECT_EQ(cmd_error_get(), CES_TIME);
    EXPECT_EQ(cmd_error_get_errno(), EOVERFLOW);
    cmd_error_init();
    EXPECT_EQ(current_year_get(), -1);
    EXPECT_EQ(cmd_error_get(), CES_TIME);
}

}  // namespace
