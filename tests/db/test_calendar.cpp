// Execution-day calendars: the stored bytes, the bit operations with their
// results, the expansion into the year calendar checked date by date against
// the C library's calendar, the printed forms and the table search.
#include "db/orva_calendar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "util/cmd_status.h"

namespace {

// The civil calendar of the standard library, independent of the calendar
// code under test and of the system's time functions.
int weekday_of(int year, int month, int mday) {
    using namespace std::chrono;
    // The conversion does not reject a day past the end of its month but counts on from the first,
    // so 2023-02-30 would become March 2 and yield a plausible weekday. Callers therefore compare
    // the day with days_in before they ask.
    const sys_days d{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                     std::chrono::day{static_cast<unsigned>(mday)}};
    return static_cast<int>(weekday{d}.c_encoding());  // 0 Sunday
}

// Takes the length from the library's own last-day rule, leap years included: February has 29 days
// in 2000 but 28 in 2100. The date loops use it to decide which of the 31 day bits may be set.
int days_in(int year, int month) {
    using namespace std::chrono;
    const year_month_day_last last{std::chrono::year{year} /
                                   std::chrono::month{static_cast<unsigned>(month)} /
                                   std::chrono::last};
    return static_cast<int>(static_cast<unsigned>(last.day()));
}

// Month and day count from 1 as in the calendar functions, the array and the bits from 0, so day
// 31 is reached by shifting 30 places. get() gives the host value, which keeps the answer
// independent of the stored byte order. Nothing is range checked here: month must be 1 to 12 and
// mday 1 to 31.
bool is_set(const exec_day& day, int month, int mday) {
    return (day.month[month - 1].get() >> (mday - 1)) & 1u;
}

class Calendar : public ::testing::Test {
protected:
    // The last error code outlives a call, so it is cleared first; otherwise a test that ends by
    // expecting CE_NOERROR could fail on a code set by the test before it.
    void SetUp() override { cmd_error_init(); }
};

// The words are stored in the byte order of the build's files: big-endian
// in the POSIX build, little-endian in the Windows build.
TEST_F(Calendar, StoredBytesAreWordsInTheFileOrderAndPlainBytes) {
    // A year is twelve 4-byte words, 48 bytes, so month m of year 1 lies at 48 + 4 * (m - 1):
    // March at +8 and December at +44.
    exec_ymd ymd{};
    exec_day& day = ymd.year[1];
    EXPECT_EQ(exec_day_modify(&day, 1, 1, 1), 1);
    EXPECT_EQ(exec_day_modify(&day, 12, 31, 1), 1);
    EXPECT_EQ(exec_day_modify(&day, 3, 9, 1), 1);
    const auto* b = reinterpret_cast<const unsigned char*>(&ymd);
#if defined(_WIN32)
    // Day d is bit d - 1 of its word: January 1 gives 0x00000001, March 9 gives 0x00000100 and
    // December 31 gives 0x40000000. The two branches hold the same three values in opposite byte
    // order.
    const unsigned char jan[4] = {0x01, 0x00, 0x00, 0x00};
    const unsigned char mar[4] = {0x00, 0x01, 0x00, 0x00};
    const unsigned char dec[4] = {0x00, 0x00, 0x00, 0x40};
#else
    const unsigned char jan[4] = {0x00, 0x00, 0x00, 0x01};
    const unsigned char mar[4] = {0x00, 0x00, 0x01, 0x00};
    const unsigned char dec[4] = {0x40, 0x00, 0x00, 0x00};
#endif
    EXPECT_EQ(std::memcmp(b + 48 + 0, jan, 4), 0);  // year 1 starts at byte 48
    EXPECT_EQ(std::memcmp(b + 48 + 8, mar, 4), 0);
    EXPECT_EQ(std::memcmp(b + 48 + 44, dec, 4), 0);
    // Writing to year 1 must leave year 0 untouched, while the calendar as a whole counts as
    // non-empty as soon as one year has a bit.
    EXPECT_EQ(exec_day_is_empty(&ymd.year[0]), 1);
    EXPECT_EQ(exec_ymd_is_empty(&ymd), 0);

    exec_wday w{};
    EXPECT_EQ(exec_wday_modify(&w, 2, 1, 1), 1);  // Sunday
    EXPECT_EQ(exec_wday_modify(&w, 2, 7, 1), 1);  // Saturday
    // February is byte 1, and Sunday (bit 0) with Saturday (bit 6) makes 0x01 + 0x40 = 0x41. A
    // month of weekdays is a single byte, so this holds in both builds and stands outside the
    // conditional part.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&w)[1], 0x41);
}

TEST_F(Calendar, DayAndWeekdayBitsReportWhetherTheyChanged) {
    exec_day day{};
    EXPECT_EQ(exec_day_is_empty(&day), 1);
    EXPECT_EQ(exec_day_modify(&day, 2, 30, 1), 1);  // only 1..31 is checked
    // A result of 0 here means that the bit already had the wanted value. It is not a failure: the
    // check of the error code at the end of the test expects CE_NOERROR after all these calls.
    EXPECT_EQ(exec_day_modify(&day, 2, 30, 1), 0);
    EXPECT_EQ(exec_day_modify(&day, 2, 30, 0), 1);
    EXPECT_EQ(exec_day_modify(&day, 2, 30, 0), 0);
    EXPECT_EQ(exec_day_is_empty(&day), 1);
    exec_day_modify(&day, 7, 4, 1);
    EXPECT_EQ(exec_day_clear(&day), 1);
    EXPECT_EQ(exec_day_is_empty(&day), 1);

    exec_wday w{};
    EXPECT_EQ(exec_wday_modify(&w, 5, 3, 1), 1);
    EXPECT_EQ(exec_wday_modify(&w, 5, 3, 1), 0);
    EXPECT_EQ(exec_wday_modify(&w, 5, 3, 0), 1);
    EXPECT_EQ(exec_wday_modify(&w, 5, 3, 0), 0);
    exec_wday v{};
    exec_wday_modify(&w, 1, 2, 1);
    exec_wday_modify(&v, 1, 3, 1);
    exec_wday_modify(&v, 12, 7, 1);
    // January joins Monday (0x02) from w with Tuesday (0x04) from v to 0x06, and December gains
    // Saturday (0x40). The second merge finds these bits present and so returns 0.
    EXPECT_EQ(exec_wday_merge(&w, &v), 1);
    EXPECT_EQ(w.month[0], 0x06);
    EXPECT_EQ(w.month[11], 0x40);
    EXPECT_EQ(exec_wday_merge(&w, &v), 0);
    EXPECT_EQ(exec_wday_clear(&w), 1);
    for (unsigned char m : w.month) EXPECT_EQ(m, 0);
    EXPECT_EQ(cmd_error_get(), CE_NOERROR);
}

// The result has another meaning here than for single bits: 1 says that no source bit was already
// in the wanted state, 0 that at least one was. The operation is carried out in both cases, so a
// caller must not read 0 as "nothing was done".
TEST_F(Calendar, CombiningDayCalendarsAlwaysChangesAndTellsAboutOverlap) {
    exec_day dst{}, src{};
    exec_day_modify(&dst, 3, 1, 1);
    exec_day_modify(&src, 3, 1, 1);
    exec_day_modify(&src, 3, 2, 1);
    exec_day_modify(&src, 11, 5, 1);
    EXPECT_EQ(exec_day_merge(&dst, &src), 0);  // March 1 was already there
    // March now holds days 1 and 2, bits 0 and 1, hence 0x3; November 5 is bit 4, hence 0x10.
    EXPECT_EQ(dst.month[2].get(), 0x3u);
    EXPECT_EQ(dst.month[10].get(), 0x10u);

    exec_day part{};
    exec_day_modify(&part, 3, 2, 1);
    exec_day_modify(&part, 3, 3, 1);  // not in dst
    EXPECT_EQ(exec_day_modify_exec_day(&dst, &part, 0), 0);
    EXPECT_EQ(dst.month[2].get(), 0x1u) << "the clearing is made anyway";
    // March 2 is gone from dst after the step above but still in src, so the result is 0 even
    // though this call clears the last bits, March 1 and November 5.
    EXPECT_EQ(exec_day_modify_exec_day(&dst, &src, 0), 0);
    EXPECT_EQ(exec_day_is_empty(&dst), 1);

    exec_day_merge(&dst, &src);
    // After the merge into an empty dst both calendars hold the same bits, so each bit to clear is
    // found set and the result is 1.
    EXPECT_EQ(exec_day_modify_exec_day(&dst, &src, 0), 1);
    EXPECT_EQ(exec_day_is_empty(&dst), 1);
    exec_day empty{};
    // An empty source has no bit that could overlap, so the result is 1 although nothing changes.
    EXPECT_EQ(exec_day_merge(&dst, &empty), 1);
}

TEST_F(Calendar, MergeWeekSetsTheWeekdaysOfOneMonth) {
    exec_day day{};
    // Weekdays count from 1 for Sunday, so 5 is Thursday. February 1, 2024 was a Thursday, which
    // gives days 1, 8, 15, 22 and 29, the last one present because the year is a leap year.
    EXPECT_EQ(exec_day_merge_week(&day, 2024, 2, 5), 1);  // Thursdays
    EXPECT_EQ(day.month[1].get(), (1u << 0) | (1u << 7) | (1u << 14) | (1u << 21) | (1u << 28));
    EXPECT_EQ(exec_day_merge_week(&day, 2024, 2, 5), 0);
    for (int m = 1; m <= 12; ++m) EXPECT_TRUE(m == 2 || day.month[m - 1].get() == 0) << m;

    // Every month and weekday of a common and of a leap year, against the
    // C library's calendar.
    for (int year : {1999, 2000, 2023, 2100}) {
        // The years cover the leap rule from several sides: 1999 and 2023 are common years, 2000
        // is a leap year because 400 divides it, and 2100 is none although 4 divides it.
        for (int m = 1; m <= 12; ++m) {
            for (int wd = 1; wd <= 7; ++wd) {
                exec_day d{};
                exec_day_merge_week(&d, year, m, wd);
                // The loop runs to 31 in short months too, so a bit set past the end of the month,
                // such as April 31, fails the test as well.
                for (int dd = 1; dd <= 31; ++dd) {
                    // The length test must come first, because weekday_of would carry a day such
                    // as February 30 into March. The library counts weekdays from 0 and the
                    // calendar from 1, hence wd - 1.
                    const bool want = dd <= days_in(year, m) && weekday_of(year, m, dd) == wd - 1;
                    ASSERT_EQ(is_set(d, m, dd), want)
                        << year << "-" << m << "-" << dd << " wd " << wd;
                }
            }
        }
    }
}

// One day calendar is spread over three consecutive years. The function has to leave February 29
// out of the common years without altering the caller's calendar.
TEST_F(Calendar, DayCalendarIntoYearsKeepsFebruary29ForLeapYears) {
    exec_day day{};
    exec_day_modify(&day, 1, 31, 1);
    exec_day_modify(&day, 2, 29, 1);
    exec_ymd ymd{};
    // The year argument counts from 1900, so 124 stands for 2024 and the three slots are 2024,
    // 2025 and 2026.
    const int base = 2024 - 1900;
    EXPECT_EQ(exec_ymd_merge_exec_day(&ymd, &day, base), 1);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(2024 + k);
        EXPECT_TRUE(is_set(ymd.year[k], 1, 31));
        EXPECT_EQ(is_set(ymd.year[k], 2, 29), k == 0);
    }
    // The caller's calendar is not touched by the copy without February 29.
    EXPECT_TRUE(is_set(day, 2, 29));
    EXPECT_EQ(exec_ymd_merge_exec_day(&ymd, &day, base), 0);

    // Removing it again: every bit was set, so 1; then nothing is left.
    EXPECT_EQ(exec_ymd_modify_exec_day(&ymd, &day, base, 0), 1);
    EXPECT_EQ(exec_ymd_is_empty(&ymd), 1);

    // Year by year combination of two year calendars.
    exec_ymd a{}, b{};
    exec_ymd_merge_exec_day(&a, &day, 2023 - 1900);  // 2024 is year 1
    EXPECT_TRUE(is_set(a.year[1], 2, 29));
    EXPECT_FALSE(is_set(a.year[0], 2, 29));
    EXPECT_EQ(exec_ymd_modify_exec_ymd(&b, &a, 1), 1);
    // A merge into an empty calendar must give an exact copy; comparing the raw bytes covers all
    // 36 month words at once.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_EQ(exec_ymd_modify_exec_ymd(&b, &a, 1), 0);
    EXPECT_EQ(exec_ymd_modify_exec_ymd(&b, &a, 0), 1);
    EXPECT_EQ(exec_ymd_is_empty(&b), 1);
    // b is already empty, so there is no bit of a left to clear and the result is 0.
    EXPECT_EQ(exec_ymd_modify_exec_ymd(&b, &a, 0), 0);
    EXPECT_EQ(exec_ymd_clear(&a), 1);
    EXPECT_EQ(exec_ymd_is_empty(&a), 1);
}

TEST_F(Calendar, WeekdayCalendarIntoYearsMatchesTheRealCalendar) {
    exec_wday mondays{};
    // Weekday 2 is Monday, since Sunday is 1.
    for (int m = 1; m <= 12; ++m) exec_wday_modify(&mondays, m, 2, 1);
    exec_ymd ymd{};
    EXPECT_EQ(exec_ymd_merge_exec_wday(&ymd, &mondays, 2024 - 1900), 1);
    EXPECT_EQ(ymd.year[0].month[0].get(),
              (1u << 0) | (1u << 7) | (1u << 14) | (1u << 21) | (1u << 28));
    // January 1, 2025 is a Wednesday, so the first Monday of the second slot is the 6th. The
    // weekdays are worked out anew for each year instead of being copied from the first.
    EXPECT_TRUE(is_set(ymd.year[1], 1, 6));
    EXPECT_EQ(exec_ymd_merge_exec_wday(&ymd, &mondays, 2024 - 1900), 0);

    // A different set of weekdays in every month, over years that cross a
    // leap year and a century rule, checked date by date.
    exec_wday mixed{};
    // The multiplication gives twelve different non-zero masks within seven bits. January gets 37,
    // binary 0100101, which is Sunday, Tuesday and Friday; February gets 74, which is Monday,
    // Wednesday and Saturday. A mix-up of months therefore shows.
    for (int m = 1; m <= 12; ++m) mixed.month[m - 1] = static_cast<unsigned char>((m * 37) % 128);
    for (int first : {1900, 2023, 2099}) {
        SCOPED_TRACE(first);
        exec_ymd y{};
        // For 1900 the year argument is 0, which must be accepted as an ordinary year.
        EXPECT_EQ(exec_ymd_merge_exec_wday(&y, &mixed, first - 1900), 1);
        for (int k = 0; k < 3; ++k)
            for (int m = 1; m <= 12; ++m)
                for (int d = 1; d <= 31; ++d) {
                    const int year = first + k;
                    // weekday_of gives 0 for Sunday, the same number as Sunday's bit in the mask,
                    // so it serves directly as the shift count.
                    const bool want = d <= days_in(year, m) &&
                                      ((mixed.month[m - 1] >> weekday_of(year, m, d)) & 1);
                    ASSERT_EQ(is_set(y.year[k], m, d), want) << year << "-" << m << "-" << d;
                }
        EXPECT_EQ(exec_ymd_modify_exec_wday(&y, &mixed, first - 1900, 0), 1);
        EXPECT_EQ(exec_ymd_is_empty(&y), 1);
        EXPECT_EQ(exec_ymd_modify_exec_wday(&y, &mixed, first - 1900, 0), 0);
    }
}

TEST_F(Calendar, BadArgumentsSetTheCodeAndGiveTheDocumentedValue) {
    exec_day day{};
    exec_wday w{};
    exec_ymd ymd{};
    // The calls run while the table is being initialised, before the first comparison. The checks
    // after the loop thus see day, w and ymd after all refused calls together.
    struct {
        const char* what;
        int got;
        int want;
    } cases[] = {
        {"day_is_empty null", exec_day_is_empty(nullptr), 1},
        {"day_clear null", exec_day_clear(nullptr), 0},
        {"day_modify null", exec_day_modify(nullptr, 1, 1, 1), 0},
        {"day_modify month 0", exec_day_modify(&day, 0, 1, 1), 0},
        {"day_modify month 13", exec_day_modify(&day, 13, 1, 1), 0},
        {"day_modify day 0", exec_day_modify(&day, 1, 0, 1), 0},
        {"day_modify day 32", exec_day_modify(&day, 1, 32, 1), 0},
        {"modify_exec_day null src", exec_day_modify_exec_day(&day, nullptr, 1), 0},
        {"merge null dst", exec_day_merge(nullptr, &day), 0},
        {"merge_week month 13", exec_day_merge_week(&day, 2024, 13, 1), 0},
        {"merge_week wday 0", exec_day_merge_week(&day, 2024, 1, 0), 0},
        {"merge_week wday 8", exec_day_merge_week(&day, 2024, 1, 8), 0},
        {"wday_clear null", exec_wday_clear(nullptr), 0},
        {"wday_modify wday 0", exec_wday_modify(&w, 1, 0, 1), 0},
        {"wday_modify wday 8", exec_wday_modify(&w, 1, 8, 1), 0},
        {"wday_modify month 0", exec_wday_modify(&w, 0, 1, 1), 0},
        {"wday_merge null", exec_wday_merge(&w, nullptr), 0},
        {"ymd_is_empty null", exec_ymd_is_empty(nullptr), 1},
        {"ymd_clear null", exec_ymd_clear(nullptr), 0},
        {"ymd_modify_exec_ymd null", exec_ymd_modify_exec_ymd(&ymd, nullptr, 1), 0},
        {"ymd_modify_exec_day null", exec_ymd_modify_exec_day(&ymd, nullptr, 124, 1), 0},
        {"ymd_modify_exec_wday null", exec_ymd_modify_exec_wday(nullptr, &w, 124, 1), 0},
        {"ymd_merge_exec_day null", exec_ymd_merge_exec_day(nullptr, &day, 124), 0},
        {"ymd_merge_exec_wday null", exec_ymd_merge_exec_wday(&ymd, nullptr, 124), 0},
    };
    // A null calendar counts as empty, so the two is_empty calls give 1, while the other refused
    // calls give 0.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(exec_day_is_empty(&day), 1) << "a refused call changed the calendar";
    EXPECT_EQ(exec_ymd_is_empty(&ymd), 1);
    for (unsigned char m : w.month) EXPECT_EQ(m, 0);

    // Clears the code before the call, so that a CEA_BADARG left by an earlier call cannot make
    // the check pass.
    auto sets_badarg = [](auto call) {
        cmd_error_init();
        call();
        return cmd_error_get() == CEA_BADARG;
    };
    EXPECT_TRUE(sets_badarg([&] { exec_day_modify(&day, 13, 1, 1); }));
    EXPECT_TRUE(sets_badarg([&] { exec_day_merge_week(&day, 2024, 1, 0); }));
    // The range is checked for clearing too, not just for setting.
    EXPECT_TRUE(sets_badarg([&] { exec_wday_modify(&w, 1, 8, 0); }));
    EXPECT_TRUE(sets_badarg([&] { exec_ymd_is_empty(nullptr); }));
    EXPECT_TRUE(sets_badarg([&] { exec_day_print(nullptr); }));
    EXPECT_TRUE(sets_badarg([&] { exec_ymd_print(nullptr, 124); }));
    // The counter-check: a valid call must leave the code alone, which shows that the helper can
    // also answer false.
    EXPECT_FALSE(sets_badarg([&] { exec_day_modify(&day, 12, 31, 1); }));
}

TEST_F(Calendar, PrintedForms) {
    exec_day day{};
    // The days are set out of order on purpose. The printer goes by bit position, so 1 comes
    // before 29, and months without printable days get no line.
    exec_day_modify(&day, 2, 29, 1);
    exec_day_modify(&day, 2, 30, 1);  // beyond any February: not printed
    exec_day_modify(&day, 2, 1, 1);
    exec_day_modify(&day, 10, 31, 1);
    testing::internal::CaptureStdout();
    exec_day_print(&day);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "     2 month:1 29 \n"
              "    10 month:31 \n");

    // Weekdays have fixed columns of four characters. A missing day leaves four blanks, so
    // Saturday alone in December stands behind six blank columns.
    exec_wday w{};
    exec_wday_modify(&w, 1, 1, 1);
    exec_wday_modify(&w, 1, 4, 1);
    exec_wday_modify(&w, 12, 7, 1);
    testing::internal::CaptureStdout();
    exec_wday_print(&w);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "     1 month:SUN         WED             \n"
              "    12 month:                        SAT \n");

    exec_ymd ymd{};
    exec_day one{};
    exec_day_modify(&one, 3, 5, 1);
    exec_ymd_modify_exec_day(&ymd, &one, 125, 1);
    // Removing the one day of 2027 shows that the year heading is printed even for an empty year,
    // unlike the month lines.
    exec_day_modify(&ymd.year[2], 3, 5, 0);
    testing::internal::CaptureStdout();
    exec_ymd_print(&ymd, 125);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "   2025 year\n"
              "     3 month:5 \n"
              "   2026 year\n"
              "     3 month:5 \n"
              "   2027 year\n");
}

// exec_ymd_year is any s32 a file holds: the printer shows what is stored,
// and the modifiers refuse a year whose calendar years leave the int range
// instead of wrapping into a wrong calendar.
TEST_F(Calendar, YearsAtTheEdgesOfTheStoredRange) {
    // The calendar is empty, so just the three headings appear. INT32_MAX + 1900 is 2147485547,
    // beyond 32 bits, so the sum for the heading has to be made in a wider type.
    exec_ymd ymd{};
    testing::internal::CaptureStdout();
    exec_ymd_print(&ymd, INT32_MAX);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  2147485547 year\n  2147485548 year\n  2147485549 year\n");
    testing::internal::CaptureStdout();
    exec_ymd_print(&ymd, INT32_MIN);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  -2147481748 year\n  -2147481747 year\n  -2147481746 year\n");

    exec_day day{};
    exec_day_modify(&day, 1, 1, 1);
    exec_wday w{};
    exec_wday_modify(&w, 1, 1, 1);
    // The last of the three years is the argument + 1900 + 2 and must fit an int. INT32_MAX - 1901
    // is the smallest refused value, because its third year would be INT32_MAX + 1.
    for (int year : {INT32_MAX, INT32_MAX - 1900 - 1}) {
        cmd_error_init();
        EXPECT_EQ(exec_ymd_merge_exec_day(&ymd, &day, year), 0) << year;
        EXPECT_EQ(cmd_error_get(), CEA_BADARG) << year;
        cmd_error_init();
        EXPECT_EQ(exec_ymd_merge_exec_wday(&ymd, &w, year), 0) << year;
        EXPECT_EQ(cmd_error_get(), CEA_BADARG) << year;
    }
    EXPECT_EQ(exec_ymd_is_empty(&ymd), 1) << "a refused year changed the calendar";
    // The last year that fits is still a calendar.
    cmd_error_init();
    // One less than the refused value: the third year is now exactly INT32_MAX.
    EXPECT_EQ(exec_ymd_merge_exec_day(&ymd, &day, INT32_MAX - 1900 - 2), 1);
    EXPECT_EQ(cmd_error_get(), CE_NOERROR);
    EXPECT_EQ(exec_ymd_is_empty(&ymd), 0);
}

TEST_F(Calendar, TableSearchByNameAndByNumber) {
    // NET_A and the number 2 both occur twice, so the searches show that the first match in table
    // order wins.
    const trans_tbl_entry table[] = {{"NET_A", 1}, {"NET_B", 2}, {"NET_A", 3}, {"NET_C", 2}};
    EXPECT_EQ(trans_tbl_search(table, 4, "NET_A"), 1);
    EXPECT_EQ(trans_tbl_search(table, 4, "NET_C"), 2);
    // A name that is not found gives 0 without an error code, so 0 cannot be told apart from an
    // entry that carries the number 0.
    EXPECT_EQ(trans_tbl_search(table, 4, "NET_D"), 0);
    EXPECT_EQ(trans_tbl_search(table, 1, "NET_B"), 0) << "searched beyond count";
    EXPECT_STREQ(trans_tbl_search_by_number(table, 4, 2), "NET_B");
    EXPECT_STREQ(trans_tbl_search_by_number(table, 4, 3), "NET_A");
    EXPECT_EQ(trans_tbl_search_by_number(table, 4, 9), nullptr);
    EXPECT_EQ(trans_tbl_search_by_number(table, 2, 3), nullptr);
    EXPECT_EQ(cmd_error_get(), CE_NOERROR);

    // A count of 0 never reads the table: a pointer to nothing valid is fine.
    const auto* nowhere = reinterpret_cast<const trans_tbl_entry*>(alignof(trans_tbl_entry));
    EXPECT_EQ(trans_tbl_search(nowhere, 0, "NET_A"), 0);
    EXPECT_EQ(trans_tbl_search_by_number(nowhere, 0, 1), nullptr);
    EXPECT_EQ(cmd_error_get(), CE_NOERROR);

    // Unlike the count of 0 above, a null table is an error, and so are a null name and a negative
    // count; the code is cleared between the calls so that each must set it itself.
    EXPECT_EQ(trans_tbl_search(nullptr, 4, "NET_A"), 0);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
    cmd_error_init();
    EXPECT_EQ(trans_tbl_search(table, 4, nullptr), 0);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
    cmd_error_init();
    EXPECT_EQ(trans_tbl_search(table, -1, "NET_A"), 0);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
    cmd_error_init();
    EXPECT_EQ(trans_tbl_search_by_number(nullptr, 4, 1), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
    cmd_error_init();
    EXPECT_EQ(trans_tbl_search_by_number(table, -1, 1), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
}

}  // namespace
