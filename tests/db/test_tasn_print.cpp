// The text dumps of job nets and jobs, against a golden text for a record
// with known values, and the bounds on the counts a record stores.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "db/orva_tasn_rec.h"
#include "fixture_bytes.h"
#include "util/cmd_status.h"

namespace {

namespace job_off = fixture::job_off;
namespace net_off = fixture::net_off;

// A job net whose image comes from the independent fixture writer.
tasn_rec* net_from(const fixture::bytes& b) {
    // Creating the record first gives it valid null links; the copy that follows replaces only the
    // image part.
    tasn_rec* n = tasn_rec_new();
    // The string from str() is a temporary, but it lives to the end of this statement, so its data
    // is valid during the copy. The size is that of the image and not of tasn_rec, which also
    // holds pointers that must not be overwritten.
    std::memcpy(static_cast<tasn_image*>(n), b.str().data(), TASN_REC_SIZE);
    return n;
}

tast_rec* job_from(const fixture::bytes& b) {
    tast_rec* j = tast_rec_new();
    // As for the job net, only the image is replaced, and next stays null.
    std::memcpy(static_cast<tast_image*>(j), b.str().data(), TAST_REC_SIZE);
    return j;
}

// Besides catching the text, it checks that the print function returns the list it was given. The
// check is an EXPECT because an ASSERT may not be used in a function that returns a value, and
// because the capture has to be ended in either case.
std::string captured(tasn_rec* list) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(tasn_rec_print(list), list);
    return testing::internal::GetCapturedStdout();
}

// The comparison is byte for byte, so blanks at line ends count, as behind the last day of a month
// or the last predecessor. It also fixes how values are read: the end code with all bits set
// prints as the unsigned 4294967295, while the previous elapse time prints as -1.
const char* const golden = R"(********** NET **********
  tasknet_name:             [NET01]
  tasknet_comment:          [comment]
  tasknet_start_time:       [2024/05/01 10:00:00]
  tasknet_end_time:         []
  tasknet_start_plan:       [2024/05/02 09:00]
  prev_tasknet_start_plan:  []
  tasknet_number:           3
  task_num:                 1
  tasknet_elapse_time:      65
  prev_tasknet_elapse_time: -1
  tasknet_end_code:         4294967295
  tasknet_status:           4
  prev_tasknet_status:      0
  multitime:                [9 0][12 30]
  day_of_year
  every_year
     1 month:1 31 
  exec_ymd
   2024 year
   2025 year
   2026 year
  exec_ymd_on
  base_jobnet_flag:         1
  basedate_flag:            -1
  model_name:               [MODEL]
  base_jobnet_name:         []
  monthly_day:              7
  weekly_wday:              3
  monthly_wday[0]:          0
  monthly_wday[1]:          0
  monthly_wday[2]:          0
  monthly_wday[3]:          0
  monthly_wday[4]:          0
  monthly_wday[5]:          5
  offset_day:               -2
  offset_direction:         1
  offset_count_flag:        0
  holiday_shift:            AFTER_SHIFT
  holiday_shift_stop:       0
  holiday_or_flag:          1
  holiday_name[  0]:        [NEWYEAR]
  valid_period_flag:        1
  valid_start_year:         2024
  valid_start_month:        4
  valid_start_day:          1
  valid_end_year:           2025
  valid_end_month:          3
  valid_end_day:            31
  invalid_period_flag:      0
  invalid_start_year:       0
  invalid_start_month:      0
  invalid_start_day:        0
  invalid_end_year:         0
  invalid_end_month:        0
  invalid_end_day:          0
  jobnet_attr:              JES
  Velq_default_hostname:    [hostA]
  grp_flag:
    grp_define:             1
    net_info_chg:           0
  tasknet_op:
    net_control:            0
    net_cancel:             0
    start:                  1
    rerun:                  0
    msg_start:              0
    pause:                  0
    liberate:               0
    disable:                0
    enable:                 0
    cope:                   1
  save_flag:
    net_control:            1
    net_add:                0
    net_change:             0
    net_delete:             1
  attrib_flag:
    execute:                1
    msg_start:              0
    alarm_start:            0
    ipl_start:              1
    msg_and:                1
  grp_name:                 [G1]
  utc_time:                 100
  ymd_utc:                  20240501
  tasknet_start_gmt:        -3
  tasknet_pgid:             77
  msg_data:
    id, accept_c, occured_flg:
    [ 0]:        MSGA,   5, 1
    starting_c:             2
    msg_flag:
      and_flag:             1
      sequential:           0
      starting_day:         1
---------- JOB ----------
  task_command:             [cmd.sh]
  task_pathname:            [/bin]
  job_comment:              []
  Velq_id:                  [JOB1]
  Velq_hostname:            []
  Velq_queue:               []
  Velq_resource:            []
  ryn_systemname:           []
  ryn_workunitname:         []
  task_start_time:          []
  task_end_time:            []
  task_number:              1
  task_status:              3
  prev_task_status:         0
  previous_task_number:     2
  previous_task_num:        3 4 
  normal_limit:             9
  task_end_code:            0
  time_limit:               60
  icon:                     5
  job_flag:
    abnormal_ignore_flag:   0
    checkpoint:             1
    nooutput:               0
    recovery:               0
    retry:                  1
  jes_flag:
    exclusive_flag:         0
  oper_flag:
    job_control:            1
    cancel:                 0
    rerun:                  0
    pause:                  0
    liberate:               0
    disable:                0
    enable:                 1
)";

TEST(TasnPrint, JobNetWithOneJobPrintsTheGoldenText) {
    // The name, the number 3 and the job count 1 are set by net_record itself. Fields that neither
    // it nor the calls below set appear in the golden text as empty or 0.
    auto n = fixture::net_record("NET01", 3, 1);
    // Days are bits counted from the lowest: day 1 is 0x1 and day 31 is 0x40000000. Flag numbers
    // count from the highest bit, so flag 2 of tasknet_op is "start" and flag 9 is "cope". The
    // year 124 counts from 1900 and heads the three years 2024 to 2026. The msg_and line under
    // attrib_flag comes from flag 3 of msg_flag. In the valid period both months precede both
    // days, so bytes 4, 3, 1, 31 mean April 1 to March 31.
    n.text(net_off::tasknet_comment, 28, "comment")
        .text(net_off::tasknet_start_time, 20, "2024/05/01 10:00:00")
        .text(net_off::tasknet_start_plan, 20, "2024/05/02 09:00")
        .s32(net_off::tasknet_elapse_time, 65)
        .s32(net_off::prev_tasknet_elapse_time, -1)
        .be32(net_off::tasknet_end_code, 0xFFFFFFFFu)
        .be32(net_off::tasknet_status, 4)
        .be16(net_off::start_kind, 1)
        .s16(net_off::multitime_count, 2)
        .s16(net_off::multitime_hour, 9)
        .s16(net_off::multitime_hour + 2, 12)
        .s16(net_off::multitime_minute + 2, 30)
        .s16(net_off::multitime_hour + 4, 7)  // beyond the count: not printed
        .s16(net_off::multitime_minute + 4, 7)
        .s32(net_off::exec_ymd_year, 124)
        .be32(net_off::every_year, 0x40000001u)  // January 1 and 31
        .u8(net_off::base_jobnet_flag, 1)
        .u8(net_off::basedate_flag, 0xFF)
        .text(net_off::model_name, 28, "MODEL")
        .be32(net_off::monthly_day, 7)
        .u8(net_off::weekly_wday, 3)
        .u8(net_off::monthly_wday + 5, 5)
        .u8(net_off::offset_day, 0xFE)
        .u8(net_off::offset_direction, 1)
        .u8(net_off::holiday_shift, 3)
        .u8(net_off::holiday_or_flag, 1)
        .u8(net_off::holiday_count, 1)
        .text(net_off::holiday_name, 25, "NEWYEAR")
        .text(net_off::holiday_name + 25, 25, "HIDDEN")
        .u8(net_off::valid_period, 1)
        .s32(net_off::valid_period + 4, 2024)
        .s32(net_off::valid_period + 8, 2025)
        .u8(net_off::valid_period + 12, 4)
        .u8(net_off::valid_period + 13, 3)
        .u8(net_off::valid_period + 14, 1)
        .u8(net_off::valid_period + 15, 31)
        .u8(net_off::jobnet_attr, 2)
        .text(net_off::velq_default_hostname, 68, "hostA")
        .flag(net_off::grp_flag, 0)
        .flag(net_off::tasknet_op, 2)
        .flag(net_off::tasknet_op, 9)
        .flag(net_off::save_flag, 0)
        .flag(net_off::save_flag, 3)
        .flag(net_off::attrib_flag, 0)
        .flag(net_off::attrib_flag, 3)
        .text(net_off::grp_name, 12, "G1")
        .s32(net_off::utc_time, 100)
        .s32(net_off::ymd_utc, 20240501)
        .s32(net_off::tasknet_start_gmt, -3)
        .s32(net_off::tasknet_pgid, 77)
        .s32(net_off::msg_num, 1)
        .text(net_off::msg_id, 13, "MSGA")
        .u8(net_off::accept_c, 5)
        .u8(net_off::occured_flg, 0x80)
        .u8(net_off::starting_c, 2)
        .flag(net_off::msg_flag, 0)
        .flag(net_off::msg_flag, 2)
        .flag(net_off::msg_flag, 3);
    // The status 3 in the golden text is the fixture's own value, as nothing below sets it.
    auto j = fixture::job_record(1);
    // Two predecessors are announced and three bytes filled, so the text must stop after "3 4 ".
    // Flags 1 and 4 of job_flag are checkpoint and retry; flags 0 and 6 of oper_flag are
    // job_control and enable.
    j.text(job_off::task_command, 68, "cmd.sh")
        .text(job_off::task_pathname, 68, "/bin")
        .text(job_off::velq_id, 68, "JOB1")
        .be32(job_off::previous_task_number, 2)
        .u8(job_off::previous_task_num, 3)
        .u8(job_off::previous_task_num + 1, 4)
        .u8(job_off::previous_task_num + 2, 5)  // beyond the count: not printed
        .u8(job_off::normal_limit, 9)
        .s32(job_off::time_limit, 60)
        .s32(job_off::icon, 5)
        .flag(job_off::job_flag, 1)
        .flag(job_off::job_flag, 4)
        .flag(job_off::oper_flag, 0)
        .flag(job_off::oper_flag, 6);
    tasn_rec* list = net_from(n);
    // The job now hangs on the net and is printed below it and released with it.
    list->task = job_from(j);
    EXPECT_EQ(captured(list), golden);
    tasn_rec_dispose(list);
}

TEST(TasnPrint, StartLineFollowsTheStartKind) {
    struct kind_case {
        unsigned kind;
        const char* line;  // nullptr: no start line
    };
    // The interval is stored in seconds and printed in whole minutes: 5400 + 59 gives 90, the
    // remainder being dropped. Kind 7 stands for a value the print function has no line for.
    const kind_case cases[] = {
        {0, "  starttime:                [8 15]\n"},
        {2, "  intervalstart:            [6 0][22 30][90]\n"},
        {3, "  iplstart:                 ON\n"},
        {4, "  msgonly:                  ON\n"},
        {7, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The fields of several start kinds are filled in each case, so the printed line shows
        // that the kind, and not the presence of data, selects the field. The minute at
        // intervalstart + 2 is not set and prints as 0.
        auto b = fixture::net_record("N", 1, 0);
        b.be16(net_off::start_kind, static_cast<std::uint16_t>(c.kind))
            .s32(net_off::starttime, 8)
            .s32(net_off::starttime + 4, 15)
            .s16(net_off::intervalstart, 6)
            .s16(net_off::intervalstart + 4, 22)
            .s16(net_off::intervalstart + 6, 30)
            .be32(net_off::interval, 5400 + 59);
        tasn_rec* n = net_from(b);
        const std::string out = captured(n);
        // The start line has its place directly behind this one, which serves as the anchor.
        const std::string before = "  prev_tasknet_status:      0\n";
        const std::size_t at = out.find(before);
        // The position is used in the arithmetic below, so the test may not go on without it.
        ASSERT_NE(at, std::string::npos);
        // Cuts out the one line after the anchor, its line break included: the length is the
        // position of the break plus 1, less the start of the line.
        const std::string next = out.substr(
            at + before.size(), out.find('\n', at + before.size()) + 1 - at - before.size());
        // Without a start line, the next thing printed must be the day_of_year heading, so neither
        // an empty line nor a bare label may take its place.
        if (c.line)
            EXPECT_EQ(next, c.line);
        else
            EXPECT_EQ(next, "  day_of_year\n");
        tasn_rec_dispose(n);
    }
}

// The search resumes one character after the last hit, not behind it, so overlapping matches would
// be counted too.
std::size_t count(const std::string& s, const std::string& what) {
    std::size_t k = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++k;
    return k;
}

// Counts read from a file bound the entries printed; the arrays bound the
// counts; text fields without their zero are printed to the field's end.
TEST(TasnPrint, StoredCountsAreBoundedByTheirArrays) {
    auto b = fixture::net_record("N", 1, 0);
    // The counts exceed their arrays on purpose. 1000 messages must print as 70 and 100 holidays
    // as 5, while a count of -3 must print no times at all. Shift 9 and attribute 4 have no text,
    // and their lines are then left out altogether.
    b.s32(net_off::msg_num, 1000)
        .u8(net_off::holiday_count, 100)
        .be16(net_off::start_kind, 1)
        .s16(net_off::multitime_count, -3)
        .u8(net_off::holiday_shift, 9)
        .u8(net_off::jobnet_attr, 4);
    // Fills the name to its last byte. The expected line has exactly twelve x before the bracket,
    // so a print that looked for a zero beyond the field would fail the check.
    for (int i = 0; i < 12; ++i) b.u8(net_off::base_jobnet_name + i, 'x');  // no zero byte
    b.u8(net_off::offset_day, 'y');
    tasn_rec* n = net_from(b);
    auto jb = fixture::job_record(1);
    // The largest unsigned count, which would be -1 if taken as signed. It has to be cut to the
    // 256 entries of the array, not treated as none.
    jb.be32(job_off::previous_task_number, 0xFFFFFFFFu);
    n->task = job_from(jb);
    const std::string out = captured(n);
    // The heading is repeated for each message, so the number of headings is the number of entries
    // printed.
    EXPECT_EQ(count(out, "    id, accept_c, occured_flg:\n"), 70u);
    EXPECT_EQ(count(out, "  holiday_name["), 5u);
    // The label is still printed, with nothing behind it but its blanks.
    EXPECT_NE(out.find("  multitime:                \n"), std::string::npos);
    EXPECT_EQ(out.find("holiday_shift:"), std::string::npos);
    EXPECT_EQ(out.find("jobnet_attr:"), std::string::npos);
    EXPECT_NE(out.find("  base_jobnet_name:         [xxxxxxxxxxxx]\n"), std::string::npos);
    const std::size_t at = out.find("  previous_task_num:        ");
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = out.find('\n', at);
    // Counted within this one line, because "0 " may occur elsewhere in the dump. The entries are
    // all zero, so each one printed adds one match.
    EXPECT_EQ(count(out.substr(at, end - at), "0 "), 256u);
    tasn_rec_dispose(n);
}

TEST(TasnPrint, JobChainAlone) {
    tast_rec* j = tast_rec_new();
    // The second job is linked by hand; printing has to follow next, and disposing of the head
    // releases both.
    j->next = tast_rec_new();
    testing::internal::CaptureStdout();
    EXPECT_EQ(tast_rec_print(j), j);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count(out, "---------- JOB ----------\n"), 2u);
    // A job chain printed without its net must not bring any job net heading with it.
    EXPECT_EQ(out.find("NET"), std::string::npos);
    tast_rec_dispose(j);
}

}  // namespace
