// Execution-day calendars and the name/number table search.
//
// The calendars are parts of the job net record image; every word access goes
// through the stored_int accessors, so the same code reads the file's byte
// order on any CPU.
#include "db/orva_calendar.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "util/cmd_status.h"
#include "util/orva_time.h"

namespace {

constexpr bool month_ok(int month) { return month >= 1 && month <= 12; }
constexpr bool mday_ok(int mday) { return mday >= 1 && mday <= 31; }
// Callers count weekdays from 1 (Sunday) to 7 (Saturday), one more than the bit number the
// calendar stores.
constexpr bool wday_ok(int wday) { return wday >= 1 && wday <= 7; }

// The day must have passed mday_ok first: day 31 gives a shift of 30, while day 0 would shift by
// -1, which is undefined.
constexpr std::uint32_t day_bit(int mday) { return 1u << (mday - 1); }
constexpr unsigned char wday_bit(int wday) { return static_cast<unsigned char>(1u << (wday - 1)); }

// Rotates the seven weekday bits right by n places (bit 7 is never used).
constexpr unsigned char rotate7(unsigned char b, int n) {
    n %= 7;
    const unsigned v = b & 0x7Fu;
    if (n == 0) return static_cast<unsigned char>(v);
    return static_cast<unsigned char>(((v >> n) | (v << (7 - n))) & 0x7Fu);
}
// The last case is a month that begins on a Saturday: rotating by 6 brings bit 6 down to bit 0.
static_assert(rotate7(0x01, 1) == 0x40 && rotate7(0x02, 1) == 0x01 && rotate7(0x40, 6) == 0x01);

// Each name is four characters wide, like the blank printed for an unset weekday, so the columns
// line up from month to month.
constexpr const char* wday_names[7] = {"SUN ", "MON ", "TUE ", "WED ", "THU ", "FRI ", "SAT "};
// Days per month of a leap year: the printer shows February 29 whatever
// year the calendar belongs to.
constexpr int leap_month_days[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The calendar arithmetic below works on calendar years 1900 + year + k
// (k = 0..2) in an int; an execution year whose third calendar year does not
// fit is refused rather than wrapped.
constexpr bool exec_year_ok(int year) { return year <= INT_MAX - 1900 - 2; }

// Sets the error code and hands back the caller's own failure value, so an argument check fits in
// one return.
int bad_arg(int result) {
    cmd_error_set(CEA_BADARG);
    return result;
}

}  // namespace

// A null calendar counts as empty: the result is 1 as for a real empty one, and only the error
// code tells them apart.
int exec_day_is_empty(const exec_day* day) {
    if (day == nullptr) return bad_arg(1);
    for (const auto& w : day->month)
        if (w.get() != 0) return 0;
    return 1;
}

int exec_day_clear(exec_day* day) {
    if (day == nullptr) return bad_arg(0);
    for (auto& w : day->month) w = 0;
    return 1;
}

// Returns 1 only when the bit really changed. A 0 means either that the day already had the wanted
// state or, with CEA_BADARG set, that an argument was refused. The day is held to 1..31, not to
// the length of the month.
int exec_day_modify(exec_day* day, int month, int mday, int add) {
    if (day == nullptr || !month_ok(month) || !mday_ok(mday)) return bad_arg(0);
    exec_cal_word& w = day->month[month - 1];
    const std::uint32_t old = w.get();
    const std::uint32_t now = add ? (old | day_bit(mday)) : (old & ~day_bit(mday));
    w = now;
    return now != old ? 1 : 0;
}

// A 0 result does not mean that nothing was done: the whole calendar is still updated, and 0
// reports that some day was already set (add) or was not there to remove. With d = 0110 and s =
// 0011 in binary, adding stores 0111 and removing stores 0100, and both return 0.
int exec_day_modify_exec_day(exec_day* dst, const exec_day* src, int add) {
    if (dst == nullptr || src == nullptr) return bad_arg(0);
    int result = 1;
    for (int m = 0; m < 12; ++m) {
        const std::uint32_t d = dst->month[m].get();
        const std::uint32_t s = src->month[m].get();
        if (add) {
            if ((d & s) != 0) result = 0;
            dst->month[m] = d | s;
        } else {
            if ((d & s) != s) result = 0;
            dst->month[m] = d & ~s;
        }
    }
    return result;
}

int exec_day_merge(exec_day* dst, const exec_day* src) {
    return exec_day_modify_exec_day(dst, src, 1);
}

// Here year is the full calendar year, unlike the exec_ymd functions below, which take it as an
// offset from 1900.
int exec_day_merge_week(exec_day* day, int year, int month, int wday) {
    if (day == nullptr || !month_ok(month) || !wday_ok(wday)) return bad_arg(0);
    // Weekday of January 1, 0 for Sunday, then moved on by the length of each earlier month. If
    // January 1 is a Wednesday (3), February 1 is (3 + 31) % 7 = 6, a Saturday.
    int w = week_from_year(year);
    for (int m = 1; m < month; ++m) w = (w + month_max_day(year, m)) % 7;
    int result = 1;
    exec_cal_word& word = day->month[month - 1];
    std::uint32_t bits = word.get();
    const int days = month_max_day(year, month);
    for (int d = 1; d <= days; ++d) {
        // w counts from 0 and wday from 1, hence the subtraction.
        if (w == wday - 1) {
            if (bits & day_bit(d)) result = 0;
            bits |= day_bit(d);
        }
        w = (w + 1) % 7;
    }
    word = bits;
    return result;
}

void exec_day_print(const exec_day* day) {
    if (day == nullptr) {
        cmd_error_set(CEA_BADARG);
        return;
    }
    for (int m = 0; m < 12; ++m) {
        const std::uint32_t bits = day->month[m].get();
        if (bits == 0) continue;
        std::printf("   %3d month:", m + 1);
        // A bit beyond the month's length, such as April 31, is not printed.
        for (int d = 1; d <= leap_month_days[m]; ++d)
            if (bits & day_bit(d)) std::printf("%d ", d);
        std::printf("\n");
    }
}

int exec_wday_clear(exec_wday* wday_cal) {
    if (wday_cal == nullptr) return bad_arg(0);
    std::memset(wday_cal->month, 0, sizeof wday_cal->month);
    return 1;
}

int exec_wday_modify(exec_wday* wday_cal, int month, int wday, int add) {
    if (wday_cal == nullptr || !month_ok(month) || !wday_ok(wday)) return bad_arg(0);
    unsigned char& b = wday_cal->month[month - 1];
    const unsigned char old = b;
    b = add ? static_cast<unsigned char>(old | wday_bit(wday))
            : static_cast<unsigned char>(old & ~wday_bit(wday));
    return b != old ? 1 : 0;
}

// As with the day calendars, months that overlap are still merged and only turn the result to 0.
int exec_wday_merge(exec_wday* dst, const exec_wday* src) {
    if (dst == nullptr || src == nullptr) return bad_arg(0);
    int result = 1;
    for (int m = 0; m < 12; ++m) {
        if (dst->month[m] & src->month[m]) result = 0;
        dst->month[m] = static_cast<unsigned char>(dst->month[m] | src->month[m]);
    }
    return result;
}

void exec_wday_print(const exec_wday* wday_cal) {
    if (wday_cal == nullptr) {
        cmd_error_set(CEA_BADARG);
        return;
    }
    for (int m = 0; m < 12; ++m) {
        const unsigned char b = wday_cal->month[m];
        if (b == 0) continue;
        std::printf("   %3d month:", m + 1);
        for (int w = 0; w < 7; ++w) std::printf("%s", (b & (1u << w)) ? wday_names[w] : "    ");
        std::printf("\n");
    }
}

int exec_ymd_is_empty(const exec_ymd* ymd) {
    if (ymd == nullptr) return bad_arg(1);
    for (const auto& y : ymd->year)
        if (!exec_day_is_empty(&y)) return 0;
    return 1;
}

int exec_ymd_clear(exec_ymd* ymd) {
    if (ymd == nullptr) return bad_arg(0);
    for (auto& y : ymd->year) exec_day_clear(&y);
    return 1;
}

// Years are paired by index alone. The base year is not part of the image, so both calendars must
// start at the same year for the result to make sense.
int exec_ymd_modify_exec_ymd(exec_ymd* dst, const exec_ymd* src, int add) {
    if (dst == nullptr || src == nullptr) return bad_arg(0);
    int result = 1;
    for (int k = 0; k < 3; ++k)
        if (exec_day_modify_exec_day(&dst->year[k], &src->year[k], add) == 0) result = 0;
    return result;
}

// With year = 124 the three years are 2024, 2025 and 2026: the first takes the day calendar as it
// is, the other two take the copy without February 29.
int exec_ymd_modify_exec_day(exec_ymd* ymd, const exec_day* day, int year, int add) {
    if (ymd == nullptr || day == nullptr || !exec_year_ok(year)) return bad_arg(0);
    // February 29 of the day calendar exists only in the leap years.
    exec_day no_feb29 = *day;
    // Clearing the bit in a copy leaves the caller's calendar alone, and a removal in a common
    // year does not report February 29 as missing.
    no_feb29.month[1] = no_feb29.month[1].get() & ~day_bit(29);
    int result = 1;
    for (int k = 0; k < 3; ++k) {
        const exec_day* apply = year_is_leap(1900 + year + k) ? day : &no_feb29;
        if (exec_day_modify_exec_day(&ymd->year[k], apply, add) == 0) result = 0;
    }
    return result;
}

int exec_ymd_modify_exec_wday(exec_ymd* ymd, const exec_wday* wday_cal, int year, int add) {
    // The year is checked before 1900 is added to it. Only the upper end needs a limit, since the
    // sum cannot overflow for a negative year.
    if (ymd == nullptr || wday_cal == nullptr || !exec_year_ok(year)) return bad_arg(0);
    int result = 1;
    int w = week_from_year(1900 + year);  // weekday of the 1st of the month at hand
    for (int k = 0; k < 3; ++k) {
        const int y = 1900 + year + k;
        for (int m = 1; m <= 12; ++m) {
            const int days = month_max_day(y, m);
            // Bit 0 of b stands for the weekday of day d.
            unsigned char b = rotate7(wday_cal->month[m - 1], w);
            exec_cal_word& word = ymd->year[k].month[m - 1];
            std::uint32_t bits = word.get();
            for (int d = 1; d <= days; ++d) {
                if (b & 1u) {
                    if (add) {
                        if (bits & day_bit(d)) result = 0;
                        bits |= day_bit(d);
                    } else {
                        if (!(bits & day_bit(d))) result = 0;
                        bits &= ~day_bit(d);
                    }
                }
                // Moves the next weekday into bit 0. For Mondays (0x02) in a month starting on
                // Wednesday (w = 3), b starts as 0x20 and reaches bit 0 after five steps, at day
                // 6.
                b = rotate7(b, 1);
            }
            word = bits;
            // Carries the weekday over to the next month, and from December into January of the
            // next year, so the months must be visited in order.
            w = (w + days) % 7;
        }
    }
    return result;
}

int exec_ymd_merge_exec_day(exec_ymd* ymd, const exec_day* day, int year) {
    return exec_ymd_modify_exec_day(ymd, day, year, 1);
}

int exec_ymd_merge_exec_wday(exec_ymd* ymd, const exec_wday* wday_cal, int year) {
    return exec_ymd_modify_exec_wday(ymd, wday_cal, year, 1);
}

void exec_ymd_print(const exec_ymd* ymd, int year) {
    if (ymd == nullptr) {
        cmd_error_set(CEA_BADARG);
        return;
    }
    // The year comes straight from the job net record, any s32 included:
    // printed as stored, computed in a type that cannot overflow.
    for (int k = 0; k < 3; ++k) {
        std::printf("  %5lld year\n", 1900LL + year + k);
        // The year heading appears even when no day of that year is set; the months without days
        // are left out.
        exec_day_print(&ymd->year[k]);
    }
}

// The first match wins and entries without a name are passed over. 0 also means not found, so an
// entry numbered 0 cannot be told from a missing one.
std::int32_t trans_tbl_search(const trans_tbl_entry* table, int count, const char* name) {
    if (table == nullptr || name == nullptr || count < 0) return bad_arg(0);
    for (int i = 0; i < count; ++i)
        if (table[i].name != nullptr && std::strcmp(table[i].name, name) == 0)
            return table[i].number;
    return 0;
}

// Returns the table's own pointer, which is null if the first entry with that number has no name.
// A number that is not found gives null without setting an error here.
const char* trans_tbl_search_by_number(const trans_tbl_entry* table, int count,
                                       std::int32_t number) {
    if (table == nullptr || count < 0) {
        cmd_error_set(CEA_BADARG);
        return nullptr;
    }
    for (int i = 0; i < count; ++i)
        if (table[i].number == number) return table[i].name;
    return nullptr;
}
