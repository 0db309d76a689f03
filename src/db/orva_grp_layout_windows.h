// Record layout of the group file of the Windows build ("<project>.grz").
//
// The same file as the POSIX build's group file (db/orva_grp_layout.h): no
// header, a sequence of groups, each one group record followed directly by
// exactly grp_net_count job net entries, both raw images shared byte for byte
// with the scheduler daemons. The Windows daemons write them little-endian
// with longer names (group and job net names up to 50 bytes, comments up to
// 100), so the records are larger and every field after the tag moves. The
// field names, the tags and the flag-byte values are those of the POSIX
// layout; flag bytes keep their bit values in both builds (only the 32-bit
// flag words of the job net file change their bit order).
//
// The structs ARE the images: no padding, alignment 1, every integer
// little-endian through orva::le_*. This header is pure data and compiles on
// any host, so that the layout is checked against byte fixtures there too.
//
// Windows build, little-endian:
//
//   Group record, 1000 bytes
//   OFFSET SIZE DESCRIPTION
//        0    4 tag "GRP\0"
//        4    4 grp_id            s32, unique in the file; <= 0 not numbered
//        8   52 grp_name          text, at most 50 bytes; the key of the group
//       60  102 grp_comment       text, at most 100 bytes
//      162    2 rec_version       s16, 500 in a new record
//      164   20 grp_plan_time     text; nineteen blanks = no planned time
//      184   20 grp_start_time    text; key of grp_rec_sort_by_start_time
//      204   20 grp_end_time      text
//      224    4 grp_elapse_time   s32
//      228    4 grp_status        s32, 3 (not executed) in a new record
//      232    4 grp_prev_status   s32
//      236    4 grp_code          s32
//      240    4 grp_net_count     s32, entries following the record
//      244    4 grp_sch_net_count s32
//      248    1 attrib_flag       GRP_ATTRIB_*
//      249    1 oper_flag         GRP_OPER_*
//      250    1 save_mode         GRP_SAVE_*
//      251    1 end_flag          GRP_END_ENDED
//      252   36 (kept as read)
//      288    1 busy_flag         GRP_BUSY
//      289  711 (kept as read)
//
//   Job net entry of a group, 27400 bytes
//   OFFSET SIZE DESCRIPTION
//        0    4 tag "NETG" (no terminating zero)
//        4   52 net_name          text, at most 50 bytes; key within the group
//       56    4 prev_net_count    s32, used entries of prev_net_name/number
//       60 13005 prev_net_name    255 x text 51
//    13065   11 (kept as read)
//    13076    1 attrib_flag       NETG_ATTRIB_*
//    13077    1 oper_flag         NETG_OPER_*
//    13078    2 (kept as read)
//    13080   12 execute_day       text
//    13092    4 sch_prev_net_count s32
//    13096 13005 sch_prev_net_name 255 x text 51
//    26101    3 (kept as read)
//    26104 1020 prev_net_number   255 x s32: net_number of prev_net_name[i]
//    27124    4 net_number        s32, 1 to 255 within the group
//    27128  272 (kept as read)
//
// Text fields read from a file need not hold their terminating zero; readers
// bound them by the field size.
#pragma once
#include <cstddef>
#include <cstdint>

#include "db/orva_endian.h"

namespace orva::windows {

// The tags, the table sizes and the flag-byte values are the same as in the
// POSIX layout; they are repeated here so that this layout stands alone in a
// build that has no POSIX layout.
inline constexpr std::size_t GRP_TAG_SIZE = 4;
inline constexpr char GRP_REC_TAG[GRP_TAG_SIZE] = {'G', 'R', 'P', '\0'};
inline constexpr char GRP_NETINFO_TAG[GRP_TAG_SIZE] = {'N', 'E', 'T', 'G'};

// Entries of prev_net_name, sch_prev_net_name and prev_net_number.
inline constexpr int GRP_PREV_NET_MAX = 255;
// Highest net_number of an entry, and so the most entries a group can number.
inline constexpr int GRP_NET_NUMBER_MAX = 255;

// Group record flags (attrib_flag, oper_flag, save_mode, end_flag, busy_flag).
inline constexpr std::uint8_t GRP_ATTRIB_SCHEDULING = 0x80;
inline constexpr std::uint8_t GRP_ATTRIB_POFF_START = 0x40;
inline constexpr std::uint8_t GRP_OPER_OPERATION = 0x80;
inline constexpr std::uint8_t GRP_OPER_HOLD = 0x20;
inline constexpr std::uint8_t GRP_OPER_RELEASE = 0x10;
inline constexpr std::uint8_t GRP_OPER_CANCEL = 0x08;
inline constexpr std::uint8_t GRP_OPER_START = 0x04;
inline constexpr std::uint8_t GRP_OPER_RERUN = 0x02;
inline constexpr std::uint8_t GRP_OPER_COPE = 0x01;
inline constexpr std::uint8_t GRP_SAVE_OPERATION = 0x80;
inline constexpr std::uint8_t GRP_SAVE_ADDITION = 0x04;
inline constexpr std::uint8_t GRP_SAVE_CHANGE = 0x02;
inline constexpr std::uint8_t GRP_SAVE_DELETE = 0x01;
// end_flag: set once the group has ended (read by the deletion checks).
inline constexpr std::uint8_t GRP_END_ENDED = 0x02;
// busy_flag: a daemon is working on the group.
inline constexpr std::uint8_t GRP_BUSY = 0x80;

// Job net entry flags (attrib_flag, oper_flag).
inline constexpr std::uint8_t NETG_ATTRIB_SCHEDULING = 0x80;
inline constexpr std::uint8_t NETG_ATTRIB_NO_EXEC_MODE = 0x02;
inline constexpr std::uint8_t NETG_ATTRIB_EXEC_MODE = 0x01;
inline constexpr std::uint8_t NETG_OPER_OPERATION = 0x80;
inline constexpr std::uint8_t NETG_OPER_PAUSE = 0x08;
inline constexpr std::uint8_t NETG_OPER_LIBERATE = 0x04;
inline constexpr std::uint8_t NETG_OPER_DISABLE = 0x02;
inline constexpr std::uint8_t NETG_OPER_ENABLE = 0x01;

inline constexpr std::size_t GRP_REC_SIZE = 1000;
inline constexpr std::size_t GRP_NETINFO_SIZE = 27400;
inline constexpr std::int16_t GRP_REC_VERSION = 500;

inline constexpr std::size_t GRP_NAME_SIZE = 52;
inline constexpr std::size_t GRP_COMMENT_SIZE = 102;
inline constexpr std::size_t GRP_TIME_SIZE = 20;
inline constexpr std::size_t GRP_NET_NAME_SIZE = 52;
inline constexpr std::size_t GRP_PREV_NAME_SIZE = 51;
inline constexpr std::size_t GRP_EXECUTE_DAY_SIZE = 12;

struct grp_record {
    char tag[4];
    orva::le_s32 grp_id;
    char grp_name[GRP_NAME_SIZE];
    char grp_comment[GRP_COMMENT_SIZE];
    orva::le_s16 rec_version;
    char grp_plan_time[GRP_TIME_SIZE];
    char grp_start_time[GRP_TIME_SIZE];
    char grp_end_time[GRP_TIME_SIZE];
    orva::le_s32 grp_elapse_time;
    orva::le_s32 grp_status;
    orva::le_s32 grp_prev_status;
    orva::le_s32 grp_code;
    orva::le_s32 grp_net_count;
    orva::le_s32 grp_sch_net_count;
    std::uint8_t attrib_flag;
    std::uint8_t oper_flag;
    std::uint8_t save_mode;
    std::uint8_t end_flag;
    unsigned char reserved_252[36];
    std::uint8_t busy_flag;
    unsigned char reserved_289[711];
};

struct grp_net_record {
    char tag[4];
    char net_name[GRP_NET_NAME_SIZE];
    orva::le_s32 prev_net_count;
    char prev_net_name[GRP_PREV_NET_MAX][GRP_PREV_NAME_SIZE];
    unsigned char reserved_13065[11];
    std::uint8_t attrib_flag;
    std::uint8_t oper_flag;
    unsigned char reserved_13078[2];
    char execute_day[GRP_EXECUTE_DAY_SIZE];
    orva::le_s32 sch_prev_net_count;
    char sch_prev_net_name[GRP_PREV_NET_MAX][GRP_PREV_NAME_SIZE];
    unsigned char reserved_26101[3];
    orva::le_s32 prev_net_number[GRP_PREV_NET_MAX];
    orva::le_s32 net_number;
    unsigned char reserved_27128[272];
};

static_assert(offsetof(grp_record, tag) == 0);
static_assert(offsetof(grp_record, grp_id) == 4);
static_assert(offsetof(grp_record, grp_name) == 8);
static_assert(offsetof(grp_record, grp_comment) == 60);
static_assert(offsetof(grp_record, rec_version) == 162);
static_assert(offsetof(grp_record, grp_plan_time) == 164);
static_assert(offsetof(grp_record, grp_start_time) == 184);
static_assert(offsetof(grp_record, grp_end_time) == 204);
static_assert(offsetof(grp_record, grp_elapse_time) == 224);
static_assert(offsetof(grp_record, grp_status) == 228);
static_assert(offsetof(grp_record, grp_prev_status) == 232);
static_assert(offsetof(grp_record, grp_code) == 236);
static_assert(offsetof(grp_record, grp_net_count) == 240);
static_assert(offsetof(grp_record, grp_sch_net_count) == 244);
static_assert(offsetof(grp_record, attrib_flag) == 248);
static_assert(offsetof(grp_record, oper_flag) == 249);
static_assert(offsetof(grp_record, save_mode) == 250);
static_assert(offsetof(grp_record, end_flag) == 251);
static_assert(offsetof(grp_record, reserved_252) == 252);
static_assert(offsetof(grp_record, busy_flag) == 288);
static_assert(offsetof(grp_record, reserved_289) == 289);
static_assert(sizeof(grp_record) == GRP_REC_SIZE && alignof(grp_record) == 1);

static_assert(offsetof(grp_net_record, tag) == 0);
static_assert(offsetof(grp_net_record, net_name) == 4);
static_assert(offsetof(grp_net_record, prev_net_count) == 56);
static_assert(offsetof(grp_net_record, prev_net_name) == 60);
static_assert(offsetof(grp_net_record, reserved_13065) == 13065);
static_assert(offsetof(grp_net_record, attrib_flag) == 13076);
static_assert(offsetof(grp_net_record, oper_flag) == 13077);
static_assert(offsetof(grp_net_record, reserved_13078) == 13078);
static_assert(offsetof(grp_net_record, execute_day) == 13080);
static_assert(offsetof(grp_net_record, sch_prev_net_count) == 13092);
static_assert(offsetof(grp_net_record, sch_prev_net_name) == 13096);
static_assert(offsetof(grp_net_record, reserved_26101) == 26101);
static_assert(offsetof(grp_net_record, prev_net_number) == 26104);
static_assert(offsetof(grp_net_record, net_number) == 27124);
static_assert(offsetof(grp_net_record, reserved_27128) == 27128);
static_assert(sizeof(grp_net_record) == GRP_NETINFO_SIZE && alignof(grp_net_record) == 1);

}  // namespace orva::windows
