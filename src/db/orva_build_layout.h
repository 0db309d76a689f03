// The record layout of this build: the one place that chooses the byte
// order of the stored integers, the bit order of the flag words and the
// group and job net record layouts, and names them without a namespace.
//
// The database files are shared byte for byte with the scheduler daemons of
// the same platform, so a build must use its platform's layout entirely: a
// big-endian POSIX group record beside a little-endian Windows job net
// record would be unreadable for every daemon. A platform without a layout
// stops here, and each layout header refuses the other platform, so no mixed
// layout can ever compile.
//
//   build    integers       flag words: first flag    layouts
//   POSIX    big-endian     most significant bit      db/orva_*_layout_posix.h
//   Windows  little-endian  least significant bit     db/orva_*_layout_windows.h
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

#include "db/orva_endian.h"

#if defined(_WIN32)
#define ORVA_BUILD_LAYOUT_WINDOWS 1
#elif defined(__unix__) || defined(__unix) || (defined(__APPLE__) && defined(__MACH__))
#define ORVA_BUILD_LAYOUT_POSIX 1
#else
#error "no record layout for this platform: the database files have no form here"
#endif

namespace orva::build {
#if defined(ORVA_BUILD_LAYOUT_WINDOWS)
inline constexpr std::endian file_order = std::endian::little;
constexpr std::uint32_t flag_bit(int index) { return windows_flag_bit(index); }
#else
inline constexpr std::endian file_order = std::endian::big;
constexpr std::uint32_t flag_bit(int index) { return posix_flag_bit(index); }
#endif
}  // namespace orva::build

// ---- Calendar images (db/orva_calendar.h operates on them) ----
// Inside the job net record byte for byte, so their words are stored in the
// file's order like the rest of the record.
//
//   exec_day   OFFSET SIZE DESCRIPTION
//                   0   48 12 u32 words, word m-1 for month m; bit d-1 (value
//                          1 << (d-1)) set: day d of the month (d = 1..31)
//   exec_wday        0   12 12 bytes, byte m-1 for month m; bit w set:
//                          weekday w (0 Sunday .. 6 Saturday) of the month
//   exec_ymd         0  144 3 exec_day, year k = calendar year
//                          1900 + base + k (base kept beside the calendar,
//                          exec_ymd_year in the job net record)
using exec_cal_word = orva::stored_int<std::uint32_t, orva::build::file_order>;

struct exec_day {
    exec_cal_word month[12];
};

struct exec_wday {
    unsigned char month[12];
};

struct exec_ymd {
    exec_day year[3];
};

static_assert(sizeof(exec_day) == 48 && alignof(exec_day) == 1);
static_assert(sizeof(exec_wday) == 12 && alignof(exec_wday) == 1);
static_assert(sizeof(exec_ymd) == 144 && alignof(exec_ymd) == 1);

// ---- The record layouts of the build ----
#define ORVA_BUILD_LAYOUT_SELECTING 1
#if defined(ORVA_BUILD_LAYOUT_WINDOWS)
#include "db/orva_grp_layout_windows.h"
#include "db/orva_tasn_layout_windows.h"
namespace orva_layout = orva::windows;
#else
#include "db/orva_grp_layout_posix.h"
#include "db/orva_tasn_layout_posix.h"
namespace orva_layout = orva::posix;
#endif
#undef ORVA_BUILD_LAYOUT_SELECTING

static_assert(orva_layout::flag_bit(0) == orva::build::flag_bit(0),
              "the flag words of the layout follow the bit order of the build");

// Group file.
using orva_layout::GRP_ATTRIB_POFF_START;
using orva_layout::GRP_ATTRIB_SCHEDULING;
using orva_layout::GRP_BUSY;
using orva_layout::GRP_COMMENT_SIZE;
using orva_layout::GRP_END_ENDED;
using orva_layout::GRP_EXECUTE_DAY_SIZE;
using orva_layout::GRP_NAME_SIZE;
using orva_layout::GRP_NET_NAME_SIZE;
using orva_layout::GRP_NET_NUMBER_MAX;
using orva_layout::grp_net_record;
using orva_layout::GRP_NETINFO_SIZE;
using orva_layout::GRP_NETINFO_TAG;
using orva_layout::GRP_OPER_CANCEL;
using orva_layout::GRP_OPER_COPE;
using orva_layout::GRP_OPER_HOLD;
using orva_layout::GRP_OPER_OPERATION;
using orva_layout::GRP_OPER_RELEASE;
using orva_layout::GRP_OPER_RERUN;
using orva_layout::GRP_OPER_START;
using orva_layout::GRP_PREV_NAME_SIZE;
using orva_layout::GRP_PREV_NET_MAX;
using orva_layout::GRP_REC_SIZE;
using orva_layout::GRP_REC_TAG;
using orva_layout::GRP_REC_VERSION;
using orva_layout::grp_record;
using orva_layout::GRP_SAVE_ADDITION;
using orva_layout::GRP_SAVE_CHANGE;
using orva_layout::GRP_SAVE_DELETE;
using orva_layout::GRP_SAVE_OPERATION;
using orva_layout::GRP_TAG_SIZE;
using orva_layout::GRP_TIME_SIZE;
using orva_layout::NETG_ATTRIB_EXEC_MODE;
using orva_layout::NETG_ATTRIB_NO_EXEC_MODE;
using orva_layout::NETG_ATTRIB_SCHEDULING;
using orva_layout::NETG_OPER_DISABLE;
using orva_layout::NETG_OPER_ENABLE;
using orva_layout::NETG_OPER_LIBERATE;
using orva_layout::NETG_OPER_OPERATION;
using orva_layout::NETG_OPER_PAUSE;

// Job net file.

using orva_layout::flag_word;
using orva_layout::occured_flg_test;
using orva_layout::TASN_HOLIDAY_MAX;
using orva_layout::tasn_image;
using orva_layout::TASN_MSG_MAX;
using orva_layout::TASN_MULTITIME_MAX;
using orva_layout::TASN_REC_SIZE;
using orva_layout::TASN_REC_VERSION;
using orva_layout::tast_image;
using orva_layout::TAST_PREV_MAX;
using orva_layout::TAST_REC_SIZE;
namespace grp_flag_bits = orva_layout::grp_flag_bits;
namespace tasknet_op_bits = orva_layout::tasknet_op_bits;
namespace save_flag_bits = orva_layout::save_flag_bits;
namespace attrib_flag_bits = orva_layout::attrib_flag_bits;
namespace msg_flag_bits = orva_layout::msg_flag_bits;
namespace exempt_word_bits = orva_layout::exempt_word_bits;
namespace carry_word_bits = orva_layout::carry_word_bits;
namespace jes_flag_bits = orva_layout::jes_flag_bits;
namespace oper_flag_bits = orva_layout::oper_flag_bits;
namespace job_flag_bits = orva_layout::job_flag_bits;

// Values of start_kind, holiday_shift and jobnet_attr (the same in every build).
inline constexpr unsigned START_KIND_STARTTIME = 0, START_KIND_MULTITIME = 1,
                          START_KIND_INTERVALSTART = 2, START_KIND_IPLSTART = 3,
                          START_KIND_MSGONLY = 4;
inline constexpr unsigned HOLIDAY_SHIFT_INVALID = 0, HOLIDAY_SHIFT_NO_SHIFT = 1,
                          HOLIDAY_SHIFT_BEFORE_SHIFT = 2, HOLIDAY_SHIFT_AFTER_SHIFT = 3;
inline constexpr unsigned JOBNET_ATTR_NORMAL = 0, JOBNET_ATTR_NQS = 1, JOBNET_ATTR_JES = 2,
                          JOBNET_ATTR_PRYN = 3;
// icon values with a meaning here: 23 runs a child job net; 21 and 22 are
// never matched by a job name search.
inline constexpr int TAST_ICON_CHILD_NET = 23;
inline constexpr int TAST_ICON_NO_NAME_1 = 21, TAST_ICON_NO_NAME_2 = 22;
