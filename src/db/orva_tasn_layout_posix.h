// Record layout of the job net file ("<project>.dbx").
//
// The file has no header: it is a sequence of job net records, each followed
// directly by exactly task_num job records. Both records are raw images
// shared byte for byte with the scheduler daemons, so the structs below ARE
// the images: no padding, alignment 1, every integer in the file's byte order
// and converted on access (orva::be_* in the POSIX build). A record is read
// and written in one piece; raw buffers are never cast to integers.
//
// A flag word is a u32 holding one-bit flags in the order they are listed.
// The POSIX build puts the first listed flag in the most significant bit
// (0x80000000), the second in 0x40000000, and so on. Callers name flags by
// the masks of the *_bits namespaces:
//     rec.save_flag.test(save_flag_bits::net_control)
// Flag bytes (occured_flg) use the same bit values in every build.
//
// Text fields read from a file need not hold their terminating zero; readers
// bound them by the field size. Bytes not interpreted ("kept") are carried
// as read and are zero in a record created here.
//
// POSIX build, big-endian:
//
//   Job net record, 4000 bytes
//   OFFSET SIZE DESCRIPTION
//        0    4 tag "NET\0"
//        4    4 rec_version              u32, 400 in a new record; not checked
//        8    4 rec_size                 u32, 4000
//       12   12 tasknet_name             text, at most 8 bytes; key in the file
//       24   28 tasknet_comment          text, at most 24 bytes
//       52   20 tasknet_start_time       text
//       72   20 tasknet_end_time         text
//       92   20 tasknet_start_plan       text; "" = no planned start
//      112   20 prev_tasknet_start_plan  text
//      132    4 tasknet_number           s32, unique, >= 1; <= 0 not numbered
//      136    4 task_num                 s32, job records that follow
//      140    4 tasknet_elapse_time      s32
//      144    4 prev_tasknet_elapse_time s32
//      148    4 tasknet_end_code         u32
//      152    4 tasknet_status           u32, 3 in a new record
//      156    4 prev_tasknet_status      u32
//      160    2 start_kind               u16, START_KIND_*
//      162    2 multitime_count          s16, 0 to 6
//      164    8 starttime                s32 hour, s32 minute
//      172   12 multitime_hour           6 x s16
//      184   12 multitime_minute         6 x s16
//      196    8 intervalstart            s16 start h/m, end h/m
//      204    4 intervalstart_interval   u32 seconds
//      208    4 exec_ymd_year            s32, years since 1900
//      212  144 exec_ymd                 year calendar (db/orva_calendar.h)
//      356    1 base_jobnet_flag         s8
//      357    1 basedate_flag            s8
//      358    2 (kept)
//      360   12 day_of_year              weekday calendar
//      372   48 every_year               day calendar
//      420    4 monthly_day              u32
//      424    6 monthly_wday             6 x u8
//      430    1 weekly_wday              u8
//      431    1 (kept)
//      432   28 model_name               text
//      460   12 base_jobnet_name         text
//      472    1 offset_day               s8
//      473    1 offset_direction         s8
//      474    1 offset_count_flag        s8
//      475    1 (kept)
//      476    1 holiday_shift            u8, HOLIDAY_SHIFT_*
//      477    1 holiday_shift_stop       s8
//      478    1 holiday_or_flag          s8
//      479    1 holiday_count            s8, 0 to 5
//      480  125 holiday_name             5 x text 25
//      605    3 (kept)
//      608   16 valid period             u8 flag, 3 kept, s32 start/end year,
//                                        u8 start/end month, u8 start/end day
//      624   16 invalid period           the same layout
//      640    1 jobnet_attr              u8, JOBNET_ATTR_*
//      641    3 (kept)
//      644   68 Velq_default_hostname    text, at most 64 bytes
//      712    4 grp_flag                 flag word, grp_flag_bits
//      716    4 tasknet_op               flag word, tasknet_op_bits
//      720    4 save_flag                flag word, save_flag_bits
//      724    4 attrib_flag              flag word, attrib_flag_bits
//      728   68 (kept)
//      796   12 grp_name                 text, at most 8 bytes
//      808    4 utc_time                 s32
//      812    4 ymd_utc                  s32
//      816    4 tasknet_start_gmt        s32
//      820    4 tasknet_pgid             s32
//      824    4 nonrecovery_task_num     s32
//      828    4 (kept)
//      832    4 msg_num                  s32, 0 to 70
//      836  910 msg_data_id              70 x text 13
//     1746    2 (kept)
//     1748   70 accept_c                 70 x u8
//     1818    9 occured_flg              bit i: byte i/8, value 0x80 >> (i%8)
//     1827    1 (kept)
//     1828    1 starting_c               u8
//     1829  283 (kept)
//     2112    4 msg_flag                 flag word, msg_flag_bits
//     2116   72 (kept)
//     2188    4 exempt_word              flag word, exempt_word_bits
//     2192  192 (kept)
//     2384    4 carry_word               flag word, carry_word_bits
//     2388    1 carry_mark               s8, tested for nonzero
//     2389 1611 (kept)
//
//   Job record, 1000 bytes
//   OFFSET SIZE DESCRIPTION
//        0    4 tag "TSK\0"
//        4    4 rec_size                 u32, 1000
//        8   68 task_command             text; icon 23: the child job net
//       76   68 task_pathname            text
//      144   68 job_comment              text
//      212   68 Velq_id                  text: the job name
//      280   68 Velq_hostname            text
//      348   68 Velq_queue               text
//      416   68 Velq_resource            text
//      484    8 ryn_systemname           text
//      492   40 ryn_workunitname         text
//      532   20 task_start_time          text
//      552   20 task_end_time            text
//      572    4 task_number              s32, key of the job in its job net
//      576    4 task_status              u32, 3 in a new record
//      580    4 prev_task_status         u32
//      584    4 previous_task_number     u32, used entries of previous_task_num
//      588  256 previous_task_num        256 x u8 job numbers
//      844    1 (kept)
//      845    1 normal_limit             u8
//      846    2 (kept)
//      848    4 task_end_code            u32
//      852    4 (kept)
//      856    4 jes_flag                 flag word, jes_flag_bits
//      860    4 oper_flag                flag word, oper_flag_bits
//      864    4 job_flag                 flag word, job_flag_bits
//      868    8 (kept)
//      876    4 icon                     s32; 23 child job net
//      880    4 (kept)
//      884    4 time_limit               s32
//      888  112 (kept)
//
// Included only through db/orva_build_layout.h, which selects the layout of
// the build (and defines the calendar images the job net record holds) and
// names its types without a namespace.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

#include "db/orva_endian.h"

#if defined(_WIN32)
#error "the POSIX job net file layout is not for a Windows build (db/orva_build_layout.h)"
#elif !defined(ORVA_BUILD_LAYOUT_SELECTING)
#error "include db/orva_build_layout.h, not a layout of one build"
#else

namespace orva::posix {

inline constexpr std::endian file_order = std::endian::big;
template <typename T>
using field = stored_int<T, file_order>;
using f_s16 = field<std::int16_t>;
using f_u16 = field<std::uint16_t>;
using f_s32 = field<std::int32_t>;
using f_u32 = field<std::uint32_t>;

constexpr std::uint32_t flag_bit(int index) { return posix_flag_bit(index); }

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

inline constexpr std::uint32_t TASN_REC_SIZE = 4000;
inline constexpr std::uint32_t TAST_REC_SIZE = 1000;
inline constexpr std::uint32_t TASN_REC_VERSION = 400;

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
    char tasknet_name[12];
    char tasknet_comment[28];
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
    ::exec_ymd exec_ymd;
    std::int8_t base_jobnet_flag;
    std::int8_t basedate_flag;
    unsigned char kept_358[2];
    ::exec_wday day_of_year;
    ::exec_day every_year;
    f_u32 monthly_day;
    std::uint8_t monthly_wday[6];
    std::uint8_t weekly_wday;
    unsigned char kept_431[1];
    char model_name[28];
    char base_jobnet_name[12];
    std::int8_t offset_day;
    std::int8_t offset_direction;
    std::int8_t offset_count_flag;
    unsigned char kept_475[1];
    std::uint8_t holiday_shift;
    std::int8_t holiday_shift_stop;
    std::int8_t holiday_or_flag;
    std::int8_t holiday_count;
    char holiday_name[TASN_HOLIDAY_MAX][25];
    unsigned char kept_605[3];
    std::uint8_t valid_period_flag;
    unsigned char kept_609[3];
    f_s32 valid_start_year;
    f_s32 valid_end_year;
    std::uint8_t valid_start_month;
    std::uint8_t valid_end_month;
    std::uint8_t valid_start_day;
    std::uint8_t valid_end_day;
    std::uint8_t invalid_period_flag;
    unsigned char kept_625[3];
    f_s32 invalid_start_year;
    f_s32 invalid_end_year;
    std::uint8_t invalid_start_month;
    std::uint8_t invalid_end_month;
    std::uint8_t invalid_start_day;
    std::uint8_t invalid_end_day;
    std::uint8_t jobnet_attr;
    unsigned char kept_641[3];
    char Velq_default_hostname[68];
    flag_word grp_flag;
    flag_word tasknet_op;
    flag_word save_flag;
    flag_word attrib_flag;
    unsigned char kept_728[68];
    char grp_name[12];
    f_s32 utc_time;
    f_s32 ymd_utc;
    f_s32 tasknet_start_gmt;
    f_s32 tasknet_pgid;
    f_s32 nonrecovery_task_num;
    unsigned char kept_828[4];
    f_s32 msg_num;
    char msg_data_id[TASN_MSG_MAX][13];
    unsigned char kept_1746[2];
    std::uint8_t accept_c[TASN_MSG_MAX];
    std::uint8_t occured_flg[9];
    unsigned char kept_1827[1];
    std::uint8_t starting_c;
    unsigned char kept_1829[283];
    flag_word msg_flag;
    unsigned char kept_2116[72];
    flag_word exempt_word;
    unsigned char kept_2192[192];
    flag_word carry_word;
    std::int8_t carry_mark;
    unsigned char kept_2389[1611];
};

struct tast_image {
    char tag[4];
    f_u32 rec_size;
    char task_command[68];
    char task_pathname[68];
    char job_comment[68];
    char Velq_id[68];
    char Velq_hostname[68];
    char Velq_queue[68];
    char Velq_resource[68];
    char ryn_systemname[8];
    char ryn_workunitname[40];
    char task_start_time[20];
    char task_end_time[20];
    f_s32 task_number;
    f_u32 task_status;
    f_u32 prev_task_status;
    f_u32 previous_task_number;
    std::uint8_t previous_task_num[TAST_PREV_MAX];
    unsigned char kept_844[1];
    std::uint8_t normal_limit;
    unsigned char kept_846[2];
    f_u32 task_end_code;
    unsigned char kept_852[4];
    flag_word jes_flag;
    flag_word oper_flag;
    flag_word job_flag;
    unsigned char kept_868[8];
    f_s32 icon;
    unsigned char kept_880[4];
    f_s32 time_limit;
    unsigned char kept_888[112];
};

// The occured_flg bit of message entry i (0 to 69).
constexpr bool occured_flg_test(const tasn_image& r, int i) {
    return (r.occured_flg[i / 8] & (0x80u >> (i % 8))) != 0;
}

#define ORVA_TASN_AT(field, off) static_assert(offsetof(tasn_image, field) == (off), #field)
ORVA_TASN_AT(tag, 0);
ORVA_TASN_AT(rec_version, 4);
ORVA_TASN_AT(rec_size, 8);
ORVA_TASN_AT(tasknet_name, 12);
ORVA_TASN_AT(tasknet_comment, 24);
ORVA_TASN_AT(tasknet_start_time, 52);
ORVA_TASN_AT(tasknet_end_time, 72);
ORVA_TASN_AT(tasknet_start_plan, 92);
ORVA_TASN_AT(prev_tasknet_start_plan, 112);
ORVA_TASN_AT(tasknet_number, 132);
ORVA_TASN_AT(task_num, 136);
ORVA_TASN_AT(tasknet_elapse_time, 140);
ORVA_TASN_AT(prev_tasknet_elapse_time, 144);
ORVA_TASN_AT(tasknet_end_code, 148);
ORVA_TASN_AT(tasknet_status, 152);
ORVA_TASN_AT(prev_tasknet_status, 156);
ORVA_TASN_AT(start_kind, 160);
ORVA_TASN_AT(multitime_count, 162);
ORVA_TASN_AT(starttime, 164);
ORVA_TASN_AT(starttime.minute, 168);
ORVA_TASN_AT(multitime_hour, 172);
ORVA_TASN_AT(multitime_minute, 184);
ORVA_TASN_AT(intervalstart, 196);
ORVA_TASN_AT(intervalstart.end_minute, 202);
ORVA_TASN_AT(intervalstart_interval, 204);
ORVA_TASN_AT(exec_ymd_year, 208);
ORVA_TASN_AT(exec_ymd, 212);
ORVA_TASN_AT(base_jobnet_flag, 356);
ORVA_TASN_AT(basedate_flag, 357);
ORVA_TASN_AT(kept_358, 358);
ORVA_TASN_AT(day_of_year, 360);
ORVA_TASN_AT(every_year, 372);
ORVA_TASN_AT(monthly_day, 420);
ORVA_TASN_AT(monthly_wday, 424);
ORVA_TASN_AT(weekly_wday, 430);
ORVA_TASN_AT(kept_431, 431);
ORVA_TASN_AT(model_name, 432);
ORVA_TASN_AT(base_jobnet_name, 460);
ORVA_TASN_AT(offset_day, 472);
ORVA_TASN_AT(offset_direction, 473);
ORVA_TASN_AT(offset_count_flag, 474);
ORVA_TASN_AT(kept_475, 475);
ORVA_TASN_AT(holiday_shift, 476);
ORVA_TASN_AT(holiday_shift_stop, 477);
ORVA_TASN_AT(holiday_or_flag, 478);
ORVA_TASN_AT(holiday_count, 479);
ORVA_TASN_AT(holiday_name, 480);
ORVA_TASN_AT(kept_605, 605);
ORVA_TASN_AT(valid_period_flag, 608);
ORVA_TASN_AT(kept_609, 609);
ORVA_TASN_AT(valid_start_year, 612);
ORVA_TASN_AT(valid_end_year, 616);
ORVA_TASN_AT(valid_start_month, 620);
ORVA_TASN_AT(valid_end_month, 621);
ORVA_TASN_AT(valid_start_day, 622);
ORVA_TASN_AT(valid_end_day, 623);
ORVA_TASN_AT(invalid_period_flag, 624);
ORVA_TASN_AT(kept_625, 625);
ORVA_TASN_AT(invalid_start_year, 628);
ORVA_TASN_AT(invalid_end_year, 632);
ORVA_TASN_AT(invalid_start_month, 636);
ORVA_TASN_AT(invalid_end_month, 637);
ORVA_TASN_AT(invalid_start_day, 638);
ORVA_TASN_AT(invalid_end_day, 639);
ORVA_TASN_AT(jobnet_attr, 640);
ORVA_TASN_AT(kept_641, 641);
ORVA_TASN_AT(Velq_default_hostname, 644);
ORVA_TASN_AT(grp_flag, 712);
ORVA_TASN_AT(tasknet_op, 716);
ORVA_TASN_AT(save_flag, 720);
ORVA_TASN_AT(attrib_flag, 724);
ORVA_TASN_AT(kept_728, 728);
ORVA_TASN_AT(grp_name, 796);
ORVA_TASN_AT(utc_time, 808);
ORVA_TASN_AT(ymd_utc, 812);
ORVA_TASN_AT(tasknet_start_gmt, 816);
ORVA_TASN_AT(tasknet_pgid, 820);
ORVA_TASN_AT(nonrecovery_task_num, 824);
ORVA_TASN_AT(kept_828, 828);
ORVA_TASN_AT(msg_num, 832);
ORVA_TASN_AT(msg_data_id, 836);
ORVA_TASN_AT(kept_1746, 1746);
ORVA_TASN_AT(accept_c, 1748);
ORVA_TASN_AT(occured_flg, 1818);
ORVA_TASN_AT(kept_1827, 1827);
ORVA_TASN_AT(starting_c, 1828);
ORVA_TASN_AT(kept_1829, 1829);
ORVA_TASN_AT(msg_flag, 2112);
ORVA_TASN_AT(kept_2116, 2116);
ORVA_TASN_AT(exempt_word, 2188);
ORVA_TASN_AT(kept_2192, 2192);
ORVA_TASN_AT(carry_word, 2384);
ORVA_TASN_AT(carry_mark, 2388);
ORVA_TASN_AT(kept_2389, 2389);
#undef ORVA_TASN_AT
static_assert(sizeof(tasn_image) == TASN_REC_SIZE && alignof(tasn_image) == 1);

#define ORVA_TAST_AT(field, off) static_assert(offsetof(tast_image, field) == (off), #field)
ORVA_TAST_AT(tag, 0);
ORVA_TAST_AT(rec_size, 4);
ORVA_TAST_AT(task_command, 8);
ORVA_TAST_AT(task_pathname, 76);
ORVA_TAST_AT(job_comment, 144);
ORVA_TAST_AT(Velq_id, 212);
ORVA_TAST_AT(Velq_hostname, 280);
ORVA_TAST_AT(Velq_queue, 348);
ORVA_TAST_AT(Velq_resource, 416);
ORVA_TAST_AT(ryn_systemname, 484);
ORVA_TAST_AT(ryn_workunitname, 492);
ORVA_TAST_AT(task_start_time, 532);
ORVA_TAST_AT(task_end_time, 552);
ORVA_TAST_AT(task_number, 572);
ORVA_TAST_AT(task_status, 576);
ORVA_TAST_AT(prev_task_status, 580);
ORVA_TAST_AT(previous_task_number, 584);
ORVA_TAST_AT(previous_task_num, 588);
ORVA_TAST_AT(kept_844, 844);
ORVA_TAST_AT(normal_limit, 845);
ORVA_TAST_AT(kept_846, 846);
ORVA_TAST_AT(task_end_code, 848);
ORVA_TAST_AT(kept_852, 852);
ORVA_TAST_AT(jes_flag, 856);
ORVA_TAST_AT(oper_flag, 860);
ORVA_TAST_AT(job_flag, 864);
ORVA_TAST_AT(kept_868, 868);
ORVA_TAST_AT(icon, 876);
ORVA_TAST_AT(kept_880, 880);
ORVA_TAST_AT(time_limit, 884);
ORVA_TAST_AT(kept_888, 888);
#undef ORVA_TAST_AT
static_assert(sizeof(tast_image) == TAST_REC_SIZE && alignof(tast_image) == 1);

}  // namespace orva::posix

#endif
