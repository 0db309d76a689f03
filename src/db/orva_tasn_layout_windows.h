// Record layout of the job net file of the Windows build ("<project>.dbz").
//
// The same file as the POSIX build's job net file (db/orva_tasn_layout.h): no
// header, a sequence of job net records, each followed directly by exactly
// task_num job records, both raw images shared byte for byte with the
// scheduler daemons. The Windows daemons write them little-endian, with
// longer texts (names up to 50 bytes, comments up to 100, job names up to
// 300) and with utc_time, ymd_utc and tasknet_start_gmt as 64-bit numbers,
// so every field after rec_size moves and the records are larger. The field
// names, the flag names and the calendar types are those of the POSIX layout.
//
// A flag word is a u32 holding one-bit flags in the order they are listed.
// This build puts the first listed flag in the least significant bit
// (0x00000001), the second in 0x00000002, and so on; callers name flags by
// the masks of the *_bits namespaces, never by a number, so the same code
// serves both bit orders:
//     rec.save_flag.test(save_flag_bits::net_control)
// Flag bytes (occured_flg) keep the bit values of the POSIX build.
//
// The structs ARE the images: no padding, alignment 1, every integer
// little-endian (orva::le_*) and converted on access. This header is pure
// data and compiles on any host, so that the layout is checked against byte
// fixtures there too.
//
// Text fields read from a file need not hold their terminating zero; readers
// bound them by the field size. Bytes not interpreted ("kept") are carried
// as read and are zero in a record created here.
//
// Windows build, little-endian:
//
//   Job net record, 10000 bytes
//   OFFSET SIZE DESCRIPTION
//        0    4 tag "NET\0"
//        4    4 rec_version              u32, 500 in a new record; not checked
//        8    4 rec_size                 u32, 10000
//       12   52 tasknet_name             text, at most 50 bytes; key in the file
//       64  104 tasknet_comment          text, at most 100 bytes
//      168   20 tasknet_start_time       text
//      188   20 tasknet_end_time         text
//      208   20 tasknet_start_plan       text; "" = no planned start
//      228   20 prev_tasknet_start_plan  text
//      248    4 tasknet_number           s32, unique, >= 1; <= 0 not numbered
//      252    4 task_num                 s32, job records that follow
//      256    4 tasknet_elapse_time      s32
//      260    4 prev_tasknet_elapse_time s32
//      264    4 tasknet_end_code         u32
//      268    4 tasknet_status           u32, 3 in a new record
//      272    4 prev_tasknet_status      u32
//      276    2 start_kind               u16, START_KIND_*
//      278    2 multitime_count          s16, 0 to 6
//      280    8 starttime                s32 hour, s32 minute
//      288   12 multitime_hour           6 x s16
//      300   12 multitime_minute         6 x s16
//      312    8 intervalstart            s16 start h/m, end h/m
//      320    4 intervalstart_interval   u32 seconds
//      324    4 exec_ymd_year            s32, years since 1900
//      328  144 exec_ymd                 year calendar, little-endian words
//      472    1 base_jobnet_flag         s8
//      473    1 basedate_flag            s8
//      474    2 (kept)
//      476   12 day_of_year              weekday calendar
//      488   48 every_year               day calendar, little-endian words
//      536    4 monthly_day              u32
//      540    6 monthly_wday             6 x u8
//      546    1 weekly_wday              u8
//      547    1 (kept)
//      548  104 model_name               text
//      652   52 base_jobnet_name         text
//      704    1 offset_day               s8
//      705    1 offset_direction         s8
//      706    1 offset_count_flag        s8
//      707    1 (kept)
//      708    1 holiday_shift            u8, HOLIDAY_SHIFT_*
//      709    1 holiday_shift_stop       s8
//      710    1 holiday_or_flag          s8
//      711    1 holiday_count            s8, 0 to 5
//      712  505 holiday_name             5 x text 101
//     1217    3 (kept)
//     1220   16 valid period             u8 flag, 3 kept, s32 start/end year,
//                                        u8 start/end month, u8 start/end day
//     1236   16 invalid period           the same layout
//     1252    1 jobnet_attr              u8, JOBNET_ATTR_*
//     1253    3 (kept)
//     1256   68 Velq_default_hostname    text, at most 64 bytes
//     1324    4 grp_flag                 flag word, grp_flag_bits
//     1328    4 tasknet_op               flag word, tasknet_op_bits
//     1332    4 save_flag                flag word, save_flag_bits
//     1336    4 attrib_flag              flag word, attrib_flag_bits
//     1340   68 (kept)
//     1408   52 grp_name                 text, at most 50 bytes
//     1460    4 tasknet_pgid             s32
//     1464    4 nonrecovery_task_num     s32
//     1468    4 (kept)
//     1472    8 utc_time                 s64
//     1480    8 ymd_utc                  s64
//     1488    8 tasknet_start_gmt        s64
//     1496    4 msg_num                  s32, 0 to 70
//     1500 7070 msg_data_id              70 x text 101
//     8570    2 (kept)
//     8572   70 accept_c                 70 x u8
//     8642    9 occured_flg              bit i: byte i/8, value 0x80 >> (i%8)
//     8651    1 (kept)
//     8652    1 starting_c               u8
//     8653  563 (kept)
//     9216    4 msg_flag                 flag word, msg_flag_bits
//     9220   72 (kept)
//     9292    4 exempt_word              flag word, exempt_word_bits
//     9296  364 (kept)
//     9660    4 carry_word               flag word, carry_word_bits
//     9664    1 carry_mark               s8, tested for nonzero
//     9665  335 (kept)
//
//   Job record, 2200 bytes
//   OFFSET SIZE DESCRIPTION
//        0    4 tag "TSK\0"
//        4    4 rec_size                 u32, 2200
//        8  304 task_command             text; icon 23: the child job net
//      312  132 task_pathname            text
//      444  304 job_comment              text
//      748  304 Velq_id                  text: the job name, at most 300 bytes
//     1052   68 Velq_hostname            text
//     1120   68 Velq_queue               text
//     1188   68 Velq_resource            text
//     1256    8 ryn_systemname           text
//     1264   76 ryn_workunitname         text
//     1340   20 task_start_time          text
//     1360   20 task_end_time            text
//     1380    4 task_number              s32, key of the job in its job net
//     1384    4 task_status              u32, 3 in a new record
//     1388    4 prev_task_status         u32
//     1392    4 previous_task_number     u32, used entries of previous_task_num
//     1396  256 previous_task_num        256 x u8 job numbers
//     1652    1 normal_limit             u8
//     1653    3 (kept)
//     1656    4 task_end_code            u32
//     1660    4 (kept)
//     1664    4 jes_flag                 flag word, jes_flag_bits
//     1668    4 oper_flag                flag word, oper_flag_bits
//     1672    4 job_flag                 flag word, job_flag_bits
//     1676    8 (kept)
//     1684    4 icon                     s32; 23 child job net
//     1688    4 (kept)
//     1692    4 time_limit               s32
//     1696  504 (kept)
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "db/orva_endian.h"

#if defined(_WIN32)
#include "db/orva_calendar.h"
#endif

namespace orva::windows {

inline constexpr std::endian file_order = std::endian::little;
template <typename T>
using field = stored_int<T, file_order>;
using f_s16 = field<std::int16_t>;
using f_u16 = field<std::uint16_t>;
using f_s32 = field<std::int32_t>;
using f_u32 = field<std::uint32_t>;
using f_s64 = field<std::int64_t>;

// The calendars inside the record. In the Windows build they are the
// calendar unit's own types, whose words are little-endian there, so that the
// calendar operations take the record's fields directly. On any other host
// the calendar unit stores the POSIX order, so this layout carries calendars
// of the same shape with little-endian words of its own.
#if defined(_WIN32)
using cal_day = ::exec_day;
using cal_wday = ::exec_wday;
using cal_ymd = ::exec_ymd;
#else
struct cal_day {
    f_u32 month[12];
};
struct cal_wday {
    unsigned char month[12];
};
struct cal_ymd {
    cal_day year[3];
};
#endif
static_assert(std::is_same_v<std::remove_cvref_t<decltype(cal_day{}.month[0])>, f_u32>,
              "calendar words of the Windows record are little-endian");
static_assert(sizeof(cal_day) == 48 && alignof(cal_day) == 1);
static_assert(sizeof(cal_wday) == 12 && alignof(cal_wday) == 1);
static_assert(sizeof(cal_ymd) == 144 && alignof(cal_ymd) == 1);

constexpr std::uint32_t flag_bit(int index) { return windows_flag_bit(index); }

// A 32-bit flag word of a record, tested and changed through the masks of
// the *_bits namespaces below.
struct flag_word {
    f_u32 word;

    constexpr std::uint32_t get() const { return word.get(); }
    constexpr void assign(std::uint32_t value) { word.set(value); }
    constexpr bool test(std::uint32_t mask) const { return (word.get() & mask) != 0; }
    constexpr void set(std::uint32_t mask, bool on = true) {
        word.set(on ? (word.get() | mask) : (word.get() & ~mask));
    }
    constexpr void clear(std::uint32_t mask) { set(mask, false); }
    constexpr void clear_all() { word.set(0); }
};
static_assert(sizeof(flag_word) == 4 && alignof(flag_word) == 1);

namespace grp_flag_bits {
inline constexpr std::uint32_t grp_define = flag_bit(0), net_info_chg = flag_bit(1);
}
namespace tasknet_op_bits {
inline constexpr std::uint32_t net_control = flag_bit(0), net_cancel = flag_bit(1),
                               start = flag_bit(2), rerun = flag_bit(3), msg_start = flag_bit(4),
                               pause = flag_bit(5), liberate = flag_bit(6), disable = flag_bit(7),
                               enable = flag_bit(8), cope = flag_bit(9);
}
namespace save_flag_bits {
inline constexpr std::uint32_t net_control = flag_bit(0), net_add = flag_bit(1),
                               net_change = flag_bit(2), net_delete = flag_bit(3);
}
namespace attrib_flag_bits {
inline constexpr std::uint32_t execute = flag_bit(0), msg_start = flag_bit(1),
                               alarm_start = flag_bit(2), ipl_start = flag_bit(3),
                               carry_attr = flag_bit(16);
}
namespace msg_flag_bits {
inline constexpr std::uint32_t and_flag = flag_bit(0), sequential = flag_bit(1),
                               starting_day = flag_bit(2), msg_and = flag_bit(3);
}
namespace exempt_word_bits {
inline constexpr std::uint32_t exempt_flag = flag_bit(1);
}
namespace carry_word_bits {
inline constexpr std::uint32_t carry_mark_off = flag_bit(1);
}
namespace jes_flag_bits {
inline constexpr std::uint32_t exclusive_flag = flag_bit(0);
}
namespace oper_flag_bits {
inline constexpr std::uint32_t job_control = flag_bit(0), cancel = flag_bit(1), rerun = flag_bit(2),
                               pause = flag_bit(3), liberate = flag_bit(4), disable = flag_bit(5),
                               enable = flag_bit(6);
}
namespace job_flag_bits {
inline constexpr std::uint32_t abnormal_ignore_flag = flag_bit(0), checkpoint = flag_bit(1),
                               nooutput = flag_bit(2), recovery = flag_bit(3), retry = flag_bit(4);
}

inline constexpr std::uint32_t TASN_REC_SIZE = 10000;
inline constexpr std::uint32_t TAST_REC_SIZE = 2200;
inline constexpr std::uint32_t TASN_REC_VERSION = 500;

inline constexpr int TASN_MULTITIME_MAX = 6;
inline constexpr int TASN_HOLIDAY_MAX = 5;
inline constexpr int TASN_MSG_MAX = 70;
inline constexpr int TAST_PREV_MAX = 256;

struct tasn_starttime {
    f_s32 hour;
    f_s32 minute;
};

struct tasn_intervalstart {
    f_s16 start_hour;
    f_s16 start_minute;
    f_s16 end_hour;
    f_s16 end_minute;
};

struct tasn_image {
    char tag[4];
    f_u32 rec_version;
    f_u32 rec_size;
    char tasknet_name[52];
    char tasknet_comment[104];
    char tasknet_start_time[20];
    char tasknet_end_time[20];
    char tasknet_start_plan[20];
    char prev_tasknet_start_plan[20];
    f_s32 tasknet_number;
    f_s32 task_num;
    f_s32 tasknet_elapse_time;
    f_s32 prev_tasknet_elapse_time;
    f_u32 tasknet_end_code;
    f_u32 tasknet_status;
    f_u32 prev_tasknet_status;
    f_u16 start_kind;
    f_s16 multitime_count;
    tasn_starttime starttime;
    f_s16 multitime_hour[TASN_MULTITIME_MAX];
    f_s16 multitime_minute[TASN_MULTITIME_MAX];
    tasn_intervalstart intervalstart;
    f_u32 intervalstart_interval;
    f_s32 exec_ymd_year;
    cal_ymd exec_ymd;
    std::int8_t base_jobnet_flag;
    std::int8_t basedate_flag;
    unsigned char kept_474[2];
    cal_wday day_of_year;
    cal_day every_year;
    f_u32 monthly_day;
    std::uint8_t monthly_wday[6];
    std::uint8_t weekly_wday;
    unsigned char kept_547[1];
    char model_name[104];
    char base_jobnet_name[52];
    std::int8_t offset_day;
    std::int8_t offset_direction;
    std::int8_t offset_count_flag;
    unsigned char kept_707[1];
    std::uint8_t holiday_shift;
    std::int8_t holiday_shift_stop;
    std::int8_t holiday_or_flag;
    std::int8_t holiday_count;
    char holiday_name[TASN_HOLIDAY_MAX][101];
    unsigned char kept_1217[3];
    std::uint8_t valid_period_flag;
    unsigned char kept_1221[3];
    f_s32 valid_start_year;
    f_s32 valid_end_year;
    std::uint8_t valid_start_month;
    std::uint8_t valid_end_month;
    std::uint8_t valid_start_day;
    std::uint8_t valid_end_day;
    std::uint8_t invalid_period_flag;
    unsigned char kept_1237[3];
    f_s32 invalid_start_year;
    f_s32 invalid_end_year;
    std::uint8_t invalid_start_month;
    std::uint8_t invalid_end_month;
    std::uint8_t invalid_start_day;
    std::uint8_t invalid_end_day;
    std::uint8_t jobnet_attr;
    unsigned char kept_1253[3];
    char Velq_default_hostname[68];
    flag_word grp_flag;
    flag_word tasknet_op;
    flag_word save_flag;
    flag_word attrib_flag;
    unsigned char kept_1340[68];
    char grp_name[52];
    f_s32 tasknet_pgid;
    f_s32 nonrecovery_task_num;
    unsigned char kept_1468[4];
    f_s64 utc_time;
    f_s64 ymd_utc;
    f_s64 tasknet_start_gmt;
    f_s32 msg_num;
    char msg_data_id[TASN_MSG_MAX][101];
    unsigned char kept_8570[2];
    std::uint8_t accept_c[TASN_MSG_MAX];
    std::uint8_t occured_flg[9];
    unsigned char kept_8651[1];
    std::uint8_t starting_c;
    unsigned char kept_8653[563];
    flag_word msg_flag;
    unsigned char kept_9220[72];
    flag_word exempt_word;
    unsigned char kept_9296[364];
    flag_word carry_word;
    std::int8_t carry_mark;
    unsigned char kept_9665[335];
};

struct tast_image {
    char tag[4];
    f_u32 rec_size;
    char task_command[304];
    char task_pathname[132];
    char job_comment[304];
    char Velq_id[304];
    char Velq_hostname[68];
    char Velq_queue[68];
    char Velq_resource[68];
    char ryn_systemname[8];
    char ryn_workunitname[76];
    char task_start_time[20];
    char task_end_time[20];
    f_s32 task_number;
    f_u32 task_status;
    f_u32 prev_task_status;
    f_u32 previous_task_number;
    std::uint8_t previous_task_num[TAST_PREV_MAX];
    std::uint8_t normal_limit;
    unsigned char kept_1653[3];
    f_u32 task_end_code;
    unsigned char kept_1660[4];
    flag_word jes_flag;
    flag_word oper_flag;
    flag_word job_flag;
    unsigned char kept_1676[8];
    f_s32 icon;
    unsigned char kept_1688[4];
    f_s32 time_limit;
    unsigned char kept_1696[504];
};

// The occured_flg bit of message entry i (0 to 69): a flag byte, so the same
// bit values as in the POSIX build.
constexpr bool occured_flg_test(const tasn_image& r, int i) {
    return (r.occured_flg[i / 8] & (0x80u >> (i % 8))) != 0;
}

#define ORVA_TASN_AT(field, off) static_assert(offsetof(tasn_image, field) == (off), #field)
ORVA_TASN_AT(tag, 0);
ORVA_TASN_AT(rec_version, 4);
ORVA_TASN_AT(rec_size, 8);
ORVA_TASN_AT(tasknet_name, 12);
ORVA_TASN_AT(tasknet_comment, 64);
ORVA_TASN_AT(tasknet_start_time, 168);
ORVA_TASN_AT(tasknet_end_time, 188);
ORVA_TASN_AT(tasknet_start_plan, 208);
ORVA_TASN_AT(prev_tasknet_start_plan, 228);
ORVA_TASN_AT(tasknet_number, 248);
ORVA_TASN_AT(task_num, 252);
ORVA_TASN_AT(tasknet_elapse_time, 256);
ORVA_TASN_AT(prev_tasknet_elapse_time, 260);
ORVA_TASN_AT(tasknet_end_code, 264);
ORVA_TASN_AT(tasknet_status, 268);
ORVA_TASN_AT(prev_tasknet_status, 272);
ORVA_TASN_AT(start_kind, 276);
ORVA_TASN_AT(multitime_count, 278);
ORVA_TASN_AT(starttime, 280);
ORVA_TASN_AT(starttime.minute, 284);
ORVA_TASN_AT(multitime_hour, 288);
ORVA_TASN_AT(multitime_minute, 300);
ORVA_TASN_AT(intervalstart, 312);
ORVA_TASN_AT(intervalstart.end_minute, 318);
ORVA_TASN_AT(intervalstart_interval, 320);
ORVA_TASN_AT(exec_ymd_year, 324);
ORVA_TASN_AT(exec_ymd, 328);
ORVA_TASN_AT(base_jobnet_flag, 472);
ORVA_TASN_AT(basedate_flag, 473);
ORVA_TASN_AT(kept_474, 474);
ORVA_TASN_AT(day_of_year, 476);
ORVA_TASN_AT(every_year, 488);
ORVA_TASN_AT(monthly_day, 536);
ORVA_TASN_AT(monthly_wday, 540);
ORVA_TASN_AT(weekly_wday, 546);
ORVA_TASN_AT(kept_547, 547);
ORVA_TASN_AT(model_name, 548);
ORVA_TASN_AT(base_jobnet_name, 652);
ORVA_TASN_AT(offset_day, 704);
ORVA_TASN_AT(offset_direction, 705);
ORVA_TASN_AT(offset_count_flag, 706);
ORVA_TASN_AT(kept_707, 707);
ORVA_TASN_AT(holiday_shift, 708);
ORVA_TASN_AT(holiday_shift_stop, 709);
ORVA_TASN_AT(holiday_or_flag, 710);
ORVA_TASN_AT(holiday_count, 711);
ORVA_TASN_AT(holiday_name, 712);
ORVA_TASN_AT(kept_1217, 1217);
ORVA_TASN_AT(valid_period_flag, 1220);
ORVA_TASN_AT(kept_1221, 1221);
ORVA_TASN_AT(valid_start_year, 1224);
ORVA_TASN_AT(valid_end_year, 1228);
ORVA_TASN_AT(valid_start_month, 1232);
ORVA_TASN_AT(valid_end_month, 1233);
ORVA_TASN_AT(valid_start_day, 1234);
ORVA_TASN_AT(valid_end_day, 1235);
ORVA_TASN_AT(invalid_period_flag, 1236);
ORVA_TASN_AT(kept_1237, 1237);
ORVA_TASN_AT(invalid_start_year, 1240);
ORVA_TASN_AT(invalid_end_year, 1244);
ORVA_TASN_AT(invalid_start_month, 1248);
ORVA_TASN_AT(invalid_end_month, 1249);
ORVA_TASN_AT(invalid_start_day, 1250);
ORVA_TASN_AT(invalid_end_day, 1251);
ORVA_TASN_AT(jobnet_attr, 1252);
ORVA_TASN_AT(kept_1253, 1253);
ORVA_TASN_AT(Velq_default_hostname, 1256);
ORVA_TASN_AT(grp_flag, 1324);
ORVA_TASN_AT(tasknet_op, 1328);
ORVA_TASN_AT(save_flag, 1332);
ORVA_TASN_AT(attrib_flag, 1336);
ORVA_TASN_AT(kept_1340, 1340);
ORVA_TASN_AT(grp_name, 1408);
ORVA_TASN_AT(tasknet_pgid, 1460);
ORVA_TASN_AT(nonrecovery_task_num, 1464);
ORVA_TASN_AT(kept_1468, 1468);
ORVA_TASN_AT(utc_time, 1472);
ORVA_TASN_AT(ymd_utc, 1480);
ORVA_TASN_AT(tasknet_start_gmt, 1488);
ORVA_TASN_AT(msg_num, 1496);
ORVA_TASN_AT(msg_data_id, 1500);
ORVA_TASN_AT(kept_8570, 8570);
ORVA_TASN_AT(accept_c, 8572);
ORVA_TASN_AT(occured_flg, 8642);
ORVA_TASN_AT(kept_8651, 8651);
ORVA_TASN_AT(starting_c, 8652);
ORVA_TASN_AT(kept_8653, 8653);
ORVA_TASN_AT(msg_flag, 9216);
ORVA_TASN_AT(kept_9220, 9220);
ORVA_TASN_AT(exempt_word, 9292);
ORVA_TASN_AT(kept_9296, 9296);
ORVA_TASN_AT(carry_word, 9660);
ORVA_TASN_AT(carry_mark, 9664);
ORVA_TASN_AT(kept_9665, 9665);
#undef ORVA_TASN_AT
static_assert(sizeof(tasn_image) == TASN_REC_SIZE && alignof(tasn_image) == 1);

#define ORVA_TAST_AT(field, off) static_assert(offsetof(tast_image, field) == (off), #field)
ORVA_TAST_AT(tag, 0);
ORVA_TAST_AT(rec_size, 4);
ORVA_TAST_AT(task_command, 8);
ORVA_TAST_AT(task_pathname, 312);
ORVA_TAST_AT(job_comment, 444);
ORVA_TAST_AT(Velq_id, 748);
ORVA_TAST_AT(Velq_hostname, 1052);
ORVA_TAST_AT(Velq_queue, 1120);
ORVA_TAST_AT(Velq_resource, 1188);
ORVA_TAST_AT(ryn_systemname, 1256);
ORVA_TAST_AT(ryn_workunitname, 1264);
ORVA_TAST_AT(task_start_time, 1340);
ORVA_TAST_AT(task_end_time, 1360);
ORVA_TAST_AT(task_number, 1380);
ORVA_TAST_AT(task_status, 1384);
ORVA_TAST_AT(prev_task_status, 1388);
ORVA_TAST_AT(previous_task_number, 1392);
ORVA_TAST_AT(previous_task_num, 1396);
ORVA_TAST_AT(normal_limit, 1652);
ORVA_TAST_AT(kept_1653, 1653);
ORVA_TAST_AT(task_end_code, 1656);
ORVA_TAST_AT(kept_1660, 1660);
ORVA_TAST_AT(jes_flag, 1664);
ORVA_TAST_AT(oper_flag, 1668);
ORVA_TAST_AT(job_flag, 1672);
ORVA_TAST_AT(kept_1676, 1676);
ORVA_TAST_AT(icon, 1684);
ORVA_TAST_AT(kept_1688, 1688);
ORVA_TAST_AT(time_limit, 1692);
ORVA_TAST_AT(kept_1696, 1696);
#undef ORVA_TAST_AT
static_assert(sizeof(tast_image) == TAST_REC_SIZE && alignof(tast_image) == 1);

}  // namespace orva::windows
