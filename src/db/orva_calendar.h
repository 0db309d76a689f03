// Execution-day calendars: the three bit-map calendars that a job net record
// stores (day calendar, weekday calendar, year calendar of three years) and
// the operations that clear, test, combine and print them; also the
// name/number table search used to translate job net names and numbers.
//
// Error contract: every operation sets CEA_BADARG (util/cmd_status.h) for a
// missing calendar or an argument out of range and then returns the value
// named in its comment as "[bad argument: x]". Nothing here allocates.
//
// The calendar types are record images inside the job net record; they are
// defined, with the byte order of their words, by the layout of the build
// (db/orva_build_layout.h, where their table is).
#pragma once
#include <cstdint>

#include "db/orva_build_layout.h"

// ---- Day calendar (months 1..12, days 1..31; the length of the month is not
// checked, so February 30 is a valid bit) ----

// 1 when all twelve words are 0, else 0. [bad argument: 1]
int exec_day_is_empty(const exec_day* day);
// Clears all words; 1. [bad argument: 0]
int exec_day_clear(exec_day* day);
// Sets (add != 0) or clears day mday of month; 1 when the bit changed, 0 when
// it already was in the wanted state. [bad argument: 0]
int exec_day_modify(exec_day* day, int month, int mday, int add);
// Month by month: add ? dst |= src : dst &= ~src. The change is made in any
// case; 1 when no bit of src was already set (add) or every bit of src was
// set (clearing), else 0. [bad argument: 0]
int exec_day_modify_exec_day(exec_day* dst, const exec_day* src, int add);
// exec_day_modify_exec_day(dst, src, 1).
int exec_day_merge(exec_day* dst, const exec_day* src);
// Sets in month (1..12) every date of calendar year `year` that falls on
// weekday wday (1 Sunday .. 7 Saturday); 1 when none was already set, else 0.
// [bad argument: 0]
int exec_day_merge_week(exec_day* day, int year, int month, int wday);
// Prints the set days on standard output, one line per non-empty month.
void exec_day_print(const exec_day* day);

// ---- Weekday calendar (weekdays given as 1 Sunday .. 7 Saturday) ----

// All twelve bytes 0; 1. [bad argument: 0]
int exec_wday_clear(exec_wday* wday_cal);
// Sets or clears weekday wday of month; 1 when the bit changed, else 0.
// [bad argument: 0]
int exec_wday_modify(exec_wday* wday_cal, int month, int wday, int add);
// dst |= src month by month; 1 when no bit was already set, else 0.
// [bad argument: 0]
int exec_wday_merge(exec_wday* dst, const exec_wday* src);
// Prints the set weekdays on standard output, one line per non-empty month.
void exec_wday_print(const exec_wday* wday_cal);

// ---- Year calendar (`year` is an execution year, counted from 1900) ----

// 1 when all three years are empty. [bad argument: 1]
int exec_ymd_is_empty(const exec_ymd* ymd);
// Clears the three years; 1. [bad argument: 0]
int exec_ymd_clear(exec_ymd* ymd);
// exec_day_modify_exec_day year by year; 0 when any year gave 0, else 1.
// [bad argument: 0]
int exec_ymd_modify_exec_ymd(exec_ymd* dst, const exec_ymd* src, int add);
// Applies a day calendar to each of the three years from `year`; February 29
// is applied only to leap years. 1 only when every year gave 1.
// [bad argument: 0]
int exec_ymd_modify_exec_day(exec_ymd* ymd, const exec_day* day, int year, int add);
// Applies a weekday calendar to each of the three years from `year`, date by
// date; 0 when any date already was in the wanted state, else 1.
// [bad argument: 0]
int exec_ymd_modify_exec_wday(exec_ymd* ymd, const exec_wday* wday_cal, int year, int add);
int exec_ymd_merge_exec_day(exec_ymd* ymd, const exec_day* day, int year);
int exec_ymd_merge_exec_wday(exec_ymd* ymd, const exec_wday* wday_cal, int year);
// Prints the three years ("  %5d year" and the day calendar of each).
void exec_ymd_print(const exec_ymd* ymd, int year);

// ---- Name/number table, built by the caller ----

struct trans_tbl_entry {
    const char* name;
    std::int32_t number;
};

// The number of the first entry named `name`, or 0 when none is.
// Missing table or name, or count < 0: CEA_BADARG, 0. Count 0 never reads
// the table.
std::int32_t trans_tbl_search(const trans_tbl_entry* table, int count, const char* name);
// The name of the first entry with `number`, or nullptr when none has it.
// Missing table or count < 0: CEA_BADARG, nullptr.
const char* trans_tbl_search_by_number(const trans_tbl_entry* table, int count,
                                       std::int32_t number);
