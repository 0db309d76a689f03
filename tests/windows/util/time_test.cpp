// The Windows time library: 64-bit seconds on the system clock, the
// scheduler's offset, mktime's normalization, its biases and its 1970-2036
// rule, checked against the C runtime's own conversions of the same zone.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "util/cmd_status.h"
#include "util/orva_process.h"
#include "util/orva_time.h"

namespace {

class TimeWindows : public ::testing::Test {
protected:
    void SetUp() override {
        cmd_error_init();
        offsettime = 0;
        // The runtime's conversions follow the system's zone only without TZ.
        _putenv_s("TZ", "");
        _tzset();
    }
    void TearDown() override { offsettime = 0; }

    static struct tm local(int y, int mon, int d, int h, int mi, int s, int isdst = -1) {
        struct tm tm {};
        tm.tm_year = y - 1900;
        tm.tm_mon = mon - 1;
        tm.tm_mday = d;
        tm.tm_hour = h;
        tm.tm_min = mi;
        tm.tm_sec = s;
        tm.tm_isdst = isdst;
        return tm;
    }
    // The zone of the test (America/New_York): standard bias 300 minutes,
    // daylight 240.
    static bool new_york_zone() {
        TIME_ZONE_INFORMATION tzi;
        const DWORD id = GetTimeZoneInformation(&tzi);
        return id != TIME_ZONE_ID_UNKNOWN && tzi.Bias == 300 && tzi.DaylightBias == -60;
    }
};

TEST_F(TimeWindows, SystemAndSchedulerClocks) {
    const time_t before = std::time(nullptr);
    orva_timeval tv{-1, -1};
    ASSERT_EQ(orva_gettimeofday(&tv, nullptr), 0);
    static_assert(sizeof(tv.tv_sec) == 8);
    EXPECT_GE(tv.tv_sec, before);
    EXPECT_LE(tv.tv_sec, std::time(nullptr));
    EXPECT_GE(tv.tv_usec, 0);
    EXPECT_LT(tv.tv_usec, 1000000);
    EXPECT_EQ(orva_gettimeofday(nullptr, nullptr), 0);

    offsettime = 86400;
    orva_timeval js{};
    ASSERT_EQ(js_gettimeofday(&js, nullptr), 0);
    ASSERT_EQ(orva_gettimeofday(&tv, nullptr), 0);
    EXPECT_GE(js.tv_sec - tv.tv_sec, 86399);
    EXPECT_LE(js.tv_sec - tv.tv_sec, 86400);
    time_t stored = 0;
    const time_t now = js_time(&stored);
    EXPECT_EQ(stored, now);
    EXPECT_GE(now - orva_time(nullptr), 86399);
    EXPECT_EQ(js_gettimeofday(nullptr, nullptr), 0);

    offsettime = -86400 * 365;
    EXPECT_LE(js_time(nullptr) - orva_time(nullptr), -86400 * 365 + 1);
}

TEST_F(TimeWindows, MktimeMatchesTheRuntimeAndRoundTrips) {
    const struct tm cases[] = {
        local(1970, 1, 2, 0, 0, 0),      local(2000, 2, 29, 12, 0, 0),
        local(2021, 7, 4, 9, 30, 15),    local(2021, 12, 31, 23, 59, 59),
        local(2036, 12, 31, 23, 59, 59), local(2024, 1, 31 + 30, 8, 0, 0),  // March 1
        local(2023, 14, 1, 0, 0, 0),     local(2023, 6, 0, -1, 61, -5),     // carried both ways
    };
    for (const struct tm& c : cases) {
        struct tm ours = c;
        struct tm theirs = c;
        const time_t expected = _mktime64(&theirs);
        ASSERT_NE(expected, -1);
        EXPECT_EQ(orva_mktime(&ours), expected)
            << c.tm_year + 1900 << "-" << c.tm_mon + 1 << "-" << c.tm_mday;
        // Refilled from the result: the normalized fields.
        EXPECT_EQ(ours.tm_year, theirs.tm_year);
        EXPECT_EQ(ours.tm_mon, theirs.tm_mon);
        EXPECT_EQ(ours.tm_mday, theirs.tm_mday);
        EXPECT_EQ(ours.tm_hour, theirs.tm_hour);
        EXPECT_EQ(ours.tm_min, theirs.tm_min);
        EXPECT_EQ(ours.tm_sec, theirs.tm_sec);
        EXPECT_EQ(ours.tm_wday, theirs.tm_wday);
        EXPECT_EQ(ours.tm_yday, theirs.tm_yday);
        EXPECT_EQ(ours.tm_isdst, -1);
        // And back again.
        struct tm again = *orva_localtime(&expected);
        EXPECT_EQ(orva_mktime(&again), expected);
    }
    EXPECT_EQ(orva_mktime(nullptr), -1);
}

TEST_F(TimeWindows, MktimeKeepsToTheYears1970To2036) {
    // The year is judged after the normalization.
    const struct {
        struct tm tm;
        bool taken;
    } cases[] = {
        {local(1969, 12, 31, 23, 59, 59), false},  {local(1970, 1, 1, 0, 0, 0), true},
        {local(2036, 12, 31, 23, 59, 59), true},   {local(2037, 1, 1, 0, 0, 0), false},
        {local(2035, 13, 1, 0, 0, 0), true},       {local(2036, 13, 1, 0, 0, 0), false},
        {local(1970, 0, 1, 0, 0, 0), false},       {local(1970, 1, 0, 0, 0, 0), false},
        {local(1970, 1, 1, 0, 0, -1), false},      {local(2036, 1, 1, 24 * 366, 0, 0), false},
        {local(2036, 1, 1, 24 * 365, 0, 0), true}, {local(2100, 1, 1, 0, 0, 0), false},
        {local(1601, 1, 1, 0, 0, 0), false},
    };
    for (const auto& c : cases) {
        struct tm tm = c.tm;
        const time_t t = orva_mktime(&tm);
        EXPECT_EQ(t != -1, c.taken) << c.tm.tm_year + 1900 << "-" << c.tm.tm_mon + 1 << "-"
                                    << c.tm.tm_mday << " " << c.tm.tm_hour << ":" << c.tm.tm_sec;
        if (c.taken) {
            struct tm theirs = c.tm;
            EXPECT_EQ(t, _mktime64(&theirs));
        }
    }
}

TEST_F(TimeWindows, MktimeDaylightFieldChoosesTheBias) {
    if (!new_york_zone()) GTEST_SKIP() << "the zone of the test is not America/New_York";
    // 2021-11-07 01:30 happens twice: 05:30 UTC in daylight time, 06:30 in
    // standard time. Unknown (-1) takes daylight time, which converts back.
    const time_t daylight = 1636263000;  // 2021-11-07 05:30:00 UTC
    const time_t standard = daylight + 3600;
    struct tm tm = local(2021, 11, 7, 1, 30, 0, 1);
    EXPECT_EQ(orva_mktime(&tm), daylight);
    tm = local(2021, 11, 7, 1, 30, 0, 0);
    EXPECT_EQ(orva_mktime(&tm), standard);
    tm = local(2021, 11, 7, 1, 30, 0, -1);
    EXPECT_EQ(orva_mktime(&tm), daylight);
    // 2021-03-14 02:30 does not exist: daylight time does not convert back,
    // so standard time is taken, which is 03:30 daylight time.
    tm = local(2021, 3, 14, 2, 30, 0, -1);
    EXPECT_EQ(orva_mktime(&tm), 1615707000);  // 2021-03-14 07:30:00 UTC
    EXPECT_EQ(tm.tm_hour, 3);
    EXPECT_EQ(tm.tm_min, 30);
    // In summer unknown means daylight time, in winter standard time.
    tm = local(2021, 7, 1, 12, 0, 0, -1);
    EXPECT_EQ(orva_mktime(&tm), 1625155200);  // 16:00 UTC
    tm = local(2021, 1, 1, 12, 0, 0, -1);
    EXPECT_EQ(orva_mktime(&tm), 1609520400);  // 17:00 UTC
}

TEST_F(TimeWindows, CtimeIsTheTextOfLocalTime) {
    for (time_t t : {time_t{0}, time_t{951825600}, time_t{1625155200}, time_t{2114380800}}) {
        const char* ours = orva_ctime(&t);
        ASSERT_NE(ours, nullptr);
        EXPECT_STREQ(ours, _ctime64(&t)) << t;
        EXPECT_STREQ(js_ctime(&t), ours);
    }
    EXPECT_EQ(orva_ctime(nullptr), nullptr);
}

}  // namespace
