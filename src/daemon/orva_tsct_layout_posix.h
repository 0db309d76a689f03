// Byte positions of the daemon control table in the POSIX build: a System V
// segment, host byte order, 32-bit words.
//
//   OFFSET  SIZE   FIELD
//      264     4   us_msqid       queue of the job net daemon
//      276     4   gr_msqid       queue of the group daemon
//      588 26624   prj_table      256 entries of 104 bytes, each beginning
//                                 with a NUL-terminated project name
//    27212     4   prj_count      used entries at the start of prj_table
//    30292     4   carry_option   CARRY_GROUP, CARRY_NET
//    30324     4   init_done1     nonzero once the daemon has started
//    30328     4   init_done2     nonzero once the daemon has started
//    30340     4   lang_code      the daemon's language code
//    30688     4   subsys_no      subsystem number
//    30704     4   time_offset    seconds scheduler time is ahead
//    30788     4   carry_option2  CARRY_CANCELED
//    30792         end of the last field the command reads
// Every other byte belongs to the daemon.
#pragma once
#include <cstddef>

struct tsct_layout_t {
    std::size_t us_msqid;
    std::size_t gr_msqid;
    std::size_t prj_table;
    std::size_t prj_entry_size;
    std::size_t prj_entries;
    std::size_t prj_count;
    std::size_t carry_option;
    std::size_t init_done1;
    std::size_t init_done2;
    std::size_t lang_code;
    std::size_t subsys_no;
    std::size_t time_offset;
    std::size_t carry_option2;
    std::size_t size;  // the least size of a segment that holds every field above
};

inline constexpr tsct_layout_t tsct_layout = {
    264, 276, 588, 104, 256, 27212, 30292, 30324, 30328, 30340, 30688, 30704, 30788, 30792,
};

static_assert(tsct_layout.prj_table + tsct_layout.prj_entries * tsct_layout.prj_entry_size ==
              tsct_layout.prj_count);
static_assert(tsct_layout.carry_option2 + 4 == tsct_layout.size);
static_assert(tsct_layout.us_msqid % 4 == 0 && tsct_layout.gr_msqid % 4 == 0 &&
              tsct_layout.prj_count % 4 == 0 && tsct_layout.carry_option % 4 == 0 &&
              tsct_layout.init_done1 % 4 == 0 && tsct_layout.init_done2 % 4 == 0 &&
              tsct_layout.lang_code % 4 == 0 && tsct_layout.subsys_no % 4 == 0 &&
              tsct_layout.time_offset % 4 == 0 && tsct_layout.carry_option2 % 4 == 0);

// The project table has a fixed number of entries here.
inline constexpr int TSCT_PRJ_MAX = 256;
inline constexpr int TSCT_PRJ_ENTRY_SIZE = 104;
