// Job net file record layer: the dumps of job nets and jobs on standard
// output.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "db/orva_calendar.h"
#include "db/orva_tasn_core.h"

namespace {

// A value line: indentation, label and colon, blanks up to column 28, then
// the value printed by the caller.
void label(int indent, const char* name) {
    // The label is built in a buffer first because the padding must cover indentation, name and
    // colon together. snprintf cuts a name that would overrun the 64 bytes and still ends it with
    // a zero.
    char head[64];
    // indent is consumed by the * as the field width, so one format serves nesting depths of 2, 4
    // and 6 columns.
    std::snprintf(head, sizeof head, "%*s%s:", indent, "", name);
    // The width is a minimum. "  task_num:" takes 11 columns and gets 17 blanks; a label of 28
    // columns or more is printed whole with the value right behind it. No newline is written, so
    // the caller must finish the line.
    std::printf("%-28s", head);
}

// N is deduced from the array itself, so the read limit follows the field when its size in the
// record changes. A plain char pointer does not match this template.
template <std::size_t N>
void text_line(const char* name, const char (&field)[N]) {
    label(2, name);
    // strnlen stops at the first zero or after N bytes, so a field filled to its last byte without
    // a terminator prints in full and nothing behind it is read. The precision argument must be an
    // int, hence the cast.
    std::printf("[%.*s]\n", static_cast<int>(strnlen(field, N)), field);
}

// Widening to long long lets integer fields of different widths share one format.
void int_line(int indent, const char* name, long long v) {
    label(indent, name);
    std::printf("%lld\n", v);
}

void uint_line(const char* name, unsigned v) {
    label(2, name);
    std::printf("%u\n", v);
}

void flag_head(const char* name) { std::printf("  %s:\n", name); }

// The mask is a plain 32-bit value, so the compiler does not notice a mask taken from another flag
// word's set; the pairing of w and mask is up to the caller.
void flag_line(int indent, const char* name, const flag_word& w, std::uint32_t mask) {
    label(indent, name);
    std::printf("%d\n", w.test(mask) ? 1 : 0);
}

// Counts stored in a record bound the entries printed, never the arrays.
int bounded(long long count, int max) {
    // The comparison is made in long long before narrowing, so a huge count cannot wrap into the
    // valid range. With max 5, a count of -1 gives 0, 3 gives 3 and 9 gives 5.
    return count < 0 ? 0 : (count > max ? max : static_cast<int>(count));
}

// Prints a single net and only reads it. n must not be null, as it is dereferenced at once. The
// net's jobs are left to tasn_rec_print, which prints them after this returns.
void print_net(const tasn_rec* n) {
    std::printf("********** NET **********\n");
    text_line("tasknet_name", n->tasknet_name);
    text_line("tasknet_comment", n->tasknet_comment);
    text_line("tasknet_start_time", n->tasknet_start_time);
    text_line("tasknet_end_time", n->tasknet_end_time);
    text_line("tasknet_start_plan", n->tasknet_start_plan);
    text_line("prev_tasknet_start_plan", n->prev_tasknet_start_plan);
    int_line(2, "tasknet_number", n->tasknet_number);
    int_line(2, "task_num", n->task_num);
    int_line(2, "tasknet_elapse_time", n->tasknet_elapse_time);
    int_line(2, "prev_tasknet_elapse_time", n->prev_tasknet_elapse_time);
    uint_line("tasknet_end_code", n->tasknet_end_code);
    // A net fresh from tasn_rec_new shows 3 here.
    uint_line("tasknet_status", n->tasknet_status);
    uint_line("prev_tasknet_status", n->prev_tasknet_status);

    // Only the time fields belonging to the stored start kind are printed. The explicit get()
    // calls matter in the printf arguments: a variadic call does not convert a wrapper object to
    // the int that %d expects.
    switch (n->start_kind.get()) {
        case START_KIND_STARTTIME:
            std::printf("  starttime:                [%d %d]\n", n->starttime.hour.get(),
                        n->starttime.minute.get());
            break;
        case START_KIND_MULTITIME: {
            std::printf("  multitime:                ");
            // Hour and minute at the same index form one time: hours 8 and 12 with minutes 30 and
            // 0 print as [8 30][12 0]. A count of zero leaves just the label and the newline.
            const int count = bounded(n->multitime_count, TASN_MULTITIME_MAX);
            for (int i = 0; i < count; ++i)
                std::printf("[%d %d]", n->multitime_hour[i].get(), n->multitime_minute[i].get());
            std::printf("\n");
            break;
        }
        case START_KIND_INTERVALSTART:
            // The interval is divided by 60 for display and the remainder is dropped, so stored
            // values of 5400 and 5430 both print as 90.
            std::printf("  intervalstart:            [%d %d][%d %d][%d]\n",
                        n->intervalstart.start_hour.get(), n->intervalstart.start_minute.get(),
                        n->intervalstart.end_hour.get(), n->intervalstart.end_minute.get(),
                        static_cast<int>(n->intervalstart_interval.get() / 60));
            break;
        case START_KIND_IPLSTART: std::printf("  iplstart:                 ON\n"); break;
        case START_KIND_MSGONLY: std::printf("  msgonly:                  ON\n"); break;
        default: break;
    }

    std::printf("  day_of_year\n");
    exec_wday_print(&n->day_of_year);
    std::printf("  every_year\n");
    exec_day_print(&n->every_year);
    std::printf("  exec_ymd\n");
    // The year is kept outside exec_ymd and has to be passed along; tasn_rec_new fills it from
    // current_exec_year_get.
    exec_ymd_print(&n->exec_ymd, n->exec_ymd_year);
    std::printf("  exec_ymd_on\n");

    int_line(2, "base_jobnet_flag", n->base_jobnet_flag);
    int_line(2, "basedate_flag", n->basedate_flag);
    text_line("model_name", n->model_name);
    text_line("base_jobnet_name", n->base_jobnet_name);
    uint_line("monthly_day", n->monthly_day);
    int_line(2, "weekly_wday", n->weekly_wday);
    for (int i = 0; i < 6; ++i) {
        char name[32];
        // The buffer is rewritten on each pass, which works because label copies the name out
        // before the next one is formatted.
        std::snprintf(name, sizeof name, "monthly_wday[%d]", i);
        int_line(2, name, n->monthly_wday[i]);
    }
    int_line(2, "offset_day", n->offset_day);
    int_line(2, "offset_direction", n->offset_direction);
    int_line(2, "offset_count_flag", n->offset_count_flag);

    static constexpr const char* shift_names[] = {"INVALID", "NO_SHIFT", "BEFORE_SHIFT",
                                                  "AFTER_SHIFT"};
    // The stored value is the table index, so the order of the names matters: 2 prints
    // BEFORE_SHIFT. A value of 4 or more would index past the table, so its line is left out
    // entirely.
    if (n->holiday_shift < std::size(shift_names)) {
        label(2, "holiday_shift");
        std::printf("%s\n", shift_names[n->holiday_shift]);
    }
    int_line(2, "holiday_shift_stop", n->holiday_shift_stop);
    int_line(2, "holiday_or_flag", n->holiday_or_flag);
    const int holidays = bounded(n->holiday_count, TASN_HOLIDAY_MAX);
    // The index is part of the label, so text_line does not fit here; the size of one row limits
    // the read instead.
    for (int i = 0; i < holidays; ++i)
        std::printf("  holiday_name[%3d]:        [%.*s]\n", i,
                    static_cast<int>(strnlen(n->holiday_name[i], sizeof n->holiday_name[i])),
                    n->holiday_name[i]);

    // The dates are printed whatever the two period flags hold, so read them together with their
    // flag.
    int_line(2, "valid_period_flag", n->valid_period_flag);
    int_line(2, "valid_start_year", n->valid_start_year);
    int_line(2, "valid_start_month", n->valid_start_month);
    int_line(2, "valid_start_day", n->valid_start_day);
    int_line(2, "valid_end_year", n->valid_end_year);
    int_line(2, "valid_end_month", n->valid_end_month);
    int_line(2, "valid_end_day", n->valid_end_day);
    int_line(2, "invalid_period_flag", n->invalid_period_flag);
    int_line(2, "invalid_start_year", n->invalid_start_year);
    int_line(2, "invalid_start_month", n->invalid_start_month);
    int_line(2, "invalid_start_day", n->invalid_start_day);
    int_line(2, "invalid_end_year", n->invalid_end_year);
    int_line(2, "invalid_end_month", n->invalid_end_month);
    int_line(2, "invalid_end_day", n->invalid_end_day);

    static constexpr const char* attr_names[] = {"NORMAL", "NQS", "JES", "PRYN"};
    // Same scheme as holiday_shift: 1 prints NQS, and a value beyond the table prints no line.
    if (n->jobnet_attr < std::size(attr_names)) {
        label(2, "jobnet_attr");
        std::printf("%s\n", attr_names[n->jobnet_attr]);
    }
    text_line("Velq_default_hostname", n->Velq_default_hostname);

    namespace g = grp_flag_bits;
    // The short aliases keep apart flag sets that reuse names: msg_start, for one, exists in both
    // tasknet_op_bits and attrib_flag_bits.
    flag_head("grp_flag");
    flag_line(4, "grp_define", n->grp_flag, g::grp_define);
    flag_line(4, "net_info_chg", n->grp_flag, g::net_info_chg);
    namespace o = tasknet_op_bits;
    flag_head("tasknet_op");
    flag_line(4, "net_control", n->tasknet_op, o::net_control);
    flag_line(4, "net_cancel", n->tasknet_op, o::net_cancel);
    flag_line(4, "start", n->tasknet_op, o::start);
    flag_line(4, "rerun", n->tasknet_op, o::rerun);
    flag_line(4, "msg_start", n->tasknet_op, o::msg_start);
    flag_line(4, "pause", n->tasknet_op, o::pause);
    flag_line(4, "liberate", n->tasknet_op, o::liberate);
    flag_line(4, "disable", n->tasknet_op, o::disable);
    flag_line(4, "enable", n->tasknet_op, o::enable);
    flag_line(4, "cope", n->tasknet_op, o::cope);
    namespace s = save_flag_bits;
    flag_head("save_flag");
    flag_line(4, "net_control", n->save_flag, s::net_control);
    flag_line(4, "net_add", n->save_flag, s::net_add);
    flag_line(4, "net_change", n->save_flag, s::net_change);
    flag_line(4, "net_delete", n->save_flag, s::net_delete);
    namespace a = attrib_flag_bits;
    flag_head("attrib_flag");
    flag_line(4, "execute", n->attrib_flag, a::execute);
    flag_line(4, "msg_start", n->attrib_flag, a::msg_start);
    flag_line(4, "alarm_start", n->attrib_flag, a::alarm_start);
    flag_line(4, "ipl_start", n->attrib_flag, a::ipl_start);
    flag_line(4, "msg_and", n->msg_flag, msg_flag_bits::msg_and);

    text_line("grp_name", n->grp_name);
    int_line(2, "utc_time", n->utc_time);
    int_line(2, "ymd_utc", n->ymd_utc);
    int_line(2, "tasknet_start_gmt", n->tasknet_start_gmt);
    int_line(2, "tasknet_pgid", n->tasknet_pgid);

    std::printf("  msg_data:\n");
    const int msgs = bounded(n->msg_num, TASN_MSG_MAX);
    for (int i = 0; i < msgs; ++i) {
        std::printf("    id, accept_c, occured_flg:\n");
        // Width 12 right-aligns the id while the precision limits how far it is read: a
        // 4-character id gets 8 blanks in front, and one longer than 12 is not cut.
        std::printf("    [%2d]:%12.*s, %3d, %1d\n", i,
                    static_cast<int>(strnlen(n->msg_data_id[i], sizeof n->msg_data_id[i])),
                    n->msg_data_id[i], n->accept_c[i], occured_flg_test(*n, i) ? 1 : 0);
        int_line(4, "starting_c", n->starting_c);
        std::printf("    msg_flag:\n");
        // tasn_rec_new sets this flag, so an unedited new net shows 1.
        flag_line(6, "and_flag", n->msg_flag, msg_flag_bits::and_flag);
        flag_line(6, "sequential", n->msg_flag, msg_flag_bits::sequential);
        flag_line(6, "starting_day", n->msg_flag, msg_flag_bits::starting_day);
    }
}

// Callback for one job, run by db_list::print through tast_rec_print; j must not be null.
void print_job(const tast_rec* j) {
    std::printf("---------- JOB ----------\n");
    text_line("task_command", j->task_command);
    text_line("task_pathname", j->task_pathname);
    text_line("job_comment", j->job_comment);
    text_line("Velq_id", j->Velq_id);
    text_line("Velq_hostname", j->Velq_hostname);
    text_line("Velq_queue", j->Velq_queue);
    text_line("Velq_resource", j->Velq_resource);
    text_line("ryn_systemname", j->ryn_systemname);
    text_line("ryn_workunitname", j->ryn_workunitname);
    text_line("task_start_time", j->task_start_time);
    text_line("task_end_time", j->task_end_time);
    int_line(2, "task_number", j->task_number);
    uint_line("task_status", j->task_status);
    uint_line("prev_task_status", j->prev_task_status);
    // The count is shown exactly as stored, while the list below stops at TAST_PREV_MAX, so an
    // oversized count remains visible in the dump.
    uint_line("previous_task_number", j->previous_task_number);
    std::printf("  previous_task_num:        ");
    const int prevs = bounded(j->previous_task_number.get(), TAST_PREV_MAX);
    // The entries are single bytes, which promote to int in the call, so 65 prints as 65 and not
    // as a letter. They are task numbers of other jobs, in ascending order once tast_rec_formalize
    // has run.
    for (int i = 0; i < prevs; ++i) std::printf("%d ", j->previous_task_num[i]);
    std::printf("\n");
    int_line(2, "normal_limit", j->normal_limit);
    uint_line("task_end_code", j->task_end_code);
    int_line(2, "time_limit", j->time_limit);
    int_line(2, "icon", j->icon);
    namespace f = job_flag_bits;
    flag_head("job_flag");
    flag_line(4, "abnormal_ignore_flag", j->job_flag, f::abnormal_ignore_flag);
    flag_line(4, "checkpoint", j->job_flag, f::checkpoint);
    flag_line(4, "nooutput", j->job_flag, f::nooutput);
    flag_line(4, "recovery", j->job_flag, f::recovery);
    flag_line(4, "retry", j->job_flag, f::retry);
    flag_head("jes_flag");
    flag_line(4, "exclusive_flag", j->jes_flag, jes_flag_bits::exclusive_flag);
    namespace o = oper_flag_bits;
    flag_head("oper_flag");
    flag_line(4, "job_control", j->oper_flag, o::job_control);
    flag_line(4, "cancel", j->oper_flag, o::cancel);
    flag_line(4, "rerun", j->oper_flag, o::rerun);
    flag_line(4, "pause", j->oper_flag, o::pause);
    flag_line(4, "liberate", j->oper_flag, o::liberate);
    flag_line(4, "disable", j->oper_flag, o::disable);
    flag_line(4, "enable", j->oper_flag, o::enable);
}

}  // namespace

// Each net is followed directly by its own jobs, before the next net begins. The return value is
// whatever db_list::print gives back.
tasn_rec* tasn_rec_print(tasn_rec* list) {
    return db_list::print(list, [](const tasn_rec* n) {
        print_net(n);
        tast_rec_print(n->task);
    });
}

// Net dumps come through here as well, so a change to print_job alters the output of both
// functions.
tast_rec* tast_rec_print(tast_rec* list) { return db_list::print(list, print_job); }
