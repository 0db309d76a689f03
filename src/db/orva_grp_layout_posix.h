// Record layout of the group file ("<project>.grp").
//
// The file has no header: it is a sequence of groups, each one group record
// followed directly by exactly grp_net_count job net entries. Both records
// are raw images shared byte for byte with the scheduler daemons, so the
// structs below ARE the images: no padding, alignment 1, every integer in the
// file's byte order (orva::be_* in this build), flag bytes with the bit values
// given here. A record is read and written in one piece and never cast from a
// raw buffer.
//
// POSIX build, big-endian:
//
//   Group record, 1200 bytes
//   OFFSET SIZE DESCRIPTION
//        0    4 tag "GRP\0"
//        4    4 grp_id            s32, unique in the file; <= 0 not numbered
//        8   12 grp_name          text, at most 8 bytes; the key of the group
//       20   26 grp_comment       text, at most 24 bytes
//       46    2 rec_version       s16, 400 in a new record
//       48   20 grp_plan_time     text; nineteen blanks = no planned time
//       68   20 grp_start_time    text; key of grp_rec_sort_by_start_time
//       88   20 grp_end_time      text
//      108    4 grp_elapse_time   s32
//      112    4 grp_status        s32, 3 (not executed) in a new record
//      116    4 grp_prev_status   s32
//      120    4 grp_code          s32
//      124    4 grp_net_count     s32, entries following the record
//      128    4 grp_sch_net_count s32
//      132    1 attrib_flag       GRP_ATTRIB_*
//      133    1 oper_flag         GRP_OPER_*
//      134    1 save_mode         GRP_SAVE_*
//      135    1 end_flag          GRP_END_ENDED
//      136   24 (kept as read)
//      160    1 busy_flag         GRP_BUSY
//      161 1039 (kept as read)
//
//   Job net entry of a group, 6000 bytes
//   OFFSET SIZE DESCRIPTION
//        0    4 tag "NETG" (no terminating zero)
//        4   16 net_name          text, at most 8 bytes; key within the group
//       20    4 prev_net_count    s32, used entries of prev_net_name/number
//       24 2295 prev_net_name     255 x text 9
//     2319    9 (kept as read)
//     2328    1 attrib_flag       NETG_ATTRIB_*
//     2329    1 oper_flag         NETG_OPER_*
//     2330    2 (kept as read)
//     2332   12 execute_day       text
//     2344    4 sch_prev_net_count s32
//     2348 2295 sch_prev_net_name 255 x text 9
//     4643    1 (kept as read)
//     4644 1020 prev_net_number   255 x s32: net_number of prev_net_name[i]
//     5664    4 net_number        s32, 1 to 255 within the group
//     5668  332 (kept as read)
//
// Text fields read from a file need not hold their terminating zero; readers
// bound them by the field size.
//
// Included only through db/orva_build_layout.h, which selects the layout of
// the build and names its types without a namespace.
#pragma once
#include <cstddef>
#include <cstdint>

#include "db/orva_endian.h"

#if defined(_WIN32)
#error "the POSIX group file layout is not for a Windows build (db/orva_build_layout.h)"
#elif !defined(ORVA_BUILD_LAYOUT_SELECTING)
#error "include db/orva_build_layout.h, not a layout of one build"
#else

namespace orva::posix {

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

inline constexpr std::size_t GRP_REC_SIZE = 1200;
inline constexpr std::size_t GRP_NETINFO_SIZE = 6000;
inline constexpr std::int16_t GRP_REC_VERSION = 400;

inline constexpr std::size_t GRP_NAME_SIZE = 12;
inline constexpr std::size_t GRP_COMMENT_SIZE = 26;
inline constexpr std::size_t GRP_TIME_SIZE = 20;
inline constexpr std::size_t GRP_NET_NAME_SIZE = 16;
inline constexpr std::size_t GRP_PREV_NAME_SIZE = 9;
inline constexpr std::size_t GRP_EXECUTE_DAY_SIZE = 12;

struct grp_record {
    char tag[4];
    orva::be_s32 grp_id;
    char grp_name[GRP_NAME_SIZE];
    char grp_comment[GRP_COMMENT_SIZE];
    orva::be_s16 rec_version;
    char grp_plan_time[GRP_TIME_SIZE];
    char grp_start_time[GRP_TIME_SIZE];
    char grp_end_time[GRP_TIME_SIZE];
    orva::be_s32 grp_elapse_time;
    orva::be_s32 grp_status;
    orva::be_s32 grp_prev_status;
    orva::be_s32 grp_code;
    orva::be_s32 grp_net_count;
    orva::be_s32 grp_sch_net_count;
    std::uint8_t attrib_flag;
    std::uint8_t oper_flag;
    std::uint8_t save_mode;
    std::uint8_t end_flag;
    unsigned char reserved_136[24];
    std::uint8_t busy_flag;
    unsigned char reserved_161[1039];
};

struct grp_net_record {
    char tag[4];
    char net_name[GRP_NET_NAME_SIZE];
    orva::be_s32 prev_net_count;
    char prev_net_name[GRP_PREV_NET_MAX][GRP_PREV_NAME_SIZE];
    unsigned char reserved_2319[9];
    std::uint8_t attrib_flag;
    std::uint8_t oper_flag;
    unsigned char reserved_2330[2];
    char execute_day[GRP_EXECUTE_DAY_SIZE];
    orva::be_s32 sch_prev_net_count;
    char sch_prev_net_name[GRP_PREV_NET_MAX][GRP_PREV_NAME_SIZE];
    unsigned char reserved_4643[1];
    orva::be_s32 prev_net_number[GRP_PREV_NET_MAX];
    orva::be_s32 net_number;
    unsigned char reserved_5668[332];
};

static_assert(offsetof(grp_record, tag) == 0);
static_assert(offsetof(grp_record, grp_id) == 4);
static_assert(offsetof(grp_record, grp_name) == 8);
static_assert(offsetof(grp_record, grp_comment) == 20);
static_assert(offsetof(grp_record, rec_version) == 46);
static_assert(offsetof(grp_record, grp_plan_time) == 48);
static_assert(offsetof(grp_record, grp_start_time) == 68);
static_assert(offsetof(grp_record, grp_end_time) == 88);
static_assert(offsetof(grp_record, grp_elapse_time) == 108);
static_assert(offsetof(grp_record, grp_status) == 112);
static_assert(offsetof(grp_record, grp_prev_status) == 116);
static_assert(offsetof(grp_record, grp_code) == 120);
static_assert(offsetof(grp_record, grp_net_count) == 124);
static_assert(offsetof(grp_record, grp_sch_net_count) == 128);
static_assert(offsetof(grp_record, attrib_flag) == 132);
static_assert(offsetof(grp_record, oper_flag) == 133);
static_assert(offsetof(grp_record, save_mode) == 134);
static_assert(offsetof(grp_record, end_flag) == 135);
static_assert(offsetof(grp_record, reserved_136) == 136);
static_assert(offsetof(grp_record, busy_flag) == 160);
static_assert(offsetof(grp_record, reserved_161) == 161);
static_assert(sizeof(grp_record) == GRP_REC_SIZE && alignof(grp_record) == 1);

static_assert(offsetof(grp_net_record, tag) == 0);
static_assert(offsetof(grp_net_record, net_name) == 4);
static_assert(offsetof(grp_net_record, prev_net_count) == 20);
static_assert(offsetof(grp_net_record, prev_net_name) == 24);
static_assert(offsetof(grp_net_record, reserved_2319) == 2319);
static_assert(offsetof(grp_net_record, attrib_flag) == 2328);
static_assert(offsetof(grp_net_record, oper_flag) == 2329);
static_assert(offsetof(grp_net_record, reserved_2330) == 2330);
static_assert(offsetof(grp_net_record, execute_day) == 2332);
static_assert(offsetof(grp_net_record, sch_prev_net_count) == 2344);
static_assert(offsetof(grp_net_record, sch_prev_net_name) == 2348);
static_assert(offsetof(grp_net_record, reserved_4643) == 4643);
static_assert(offsetof(grp_net_record, prev_net_number) == 4644);
static_assert(offsetof(grp_net_record, net_number) == 5664);
static_assert(offsetof(grp_net_record, reserved_5668) == 5668);
static_assert(sizeof(grp_net_record) == GRP_NETINFO_SIZE && alignof(grp_net_record) == 1);

}  // namespace orva::posix

#endif
