// Byte positions of the daemon control table in the Windows build: a named
// file mapping, little-endian 32-bit words.
//
//   OFFSET  SIZE   FIELD
//     3892     4   carry_option         CARRY_GROUP, CARRY_NET
//     3924     4   init_done1           nonzero once the daemon has started
//     3928     4   init_done2           nonzero once the daemon has started
//     3940     4   lang_code            the daemon's language code
//     4312     4   subsys_no            subsystem number (part of the pipe names)
//     4324     4   term_flag            nonzero once the termination has started
//     4332     4   time_offset          seconds scheduler time is ahead
//     4396     4   retry_count          data-file open retries
//     4400     4   retry_wait_time      data-file open retry wait
//     4404     4   retry_wait_interval  data-file open retry interval
//     4428     4   carry_option2        CARRY_CANCELED
//     4432     4   prj_max              entries of prj_table
//     4436     4   prj_count            used entries at the start of prj_table
//     4440  60*n   prj_table            prj_max entries of 60 bytes, each
//                                       beginning with a NUL-terminated name
// The daemons are reached over named pipes, so the table holds no queue ids.
// Every other byte belongs to the daemon.
#pragma once
#include <cstddef>

struct tsct_layout_t {
    std::size_t carry_option;
    std::size_t init_done1;
    std::size_t init_done2;
    std::size_t lang_code;
    std::size_t subsys_no;
    std::size_t term_flag;
    std::size_t time_offset;
    std::size_t retry_count;
    std::size_t retry_wait_time;
    std::size_t retry_wait_interval;
    std::size_t carry_option2;
    std::size_t prj_max;
    std::size_t prj_count;
    std::size_t prj_table;
    std::size_t prj_entry_size;
    std::size_t size;  // the least size of a mapping: every word above, no project entry
};

inline constexpr tsct_layout_t tsct_layout = {
    3892, 3924, 3928, 3940, 4312, 4324, 4332, 4396, 4400, 4404, 4428, 4432, 4436, 4440, 60, 4440,
};

static_assert(tsct_layout.prj_count + 4 == tsct_layout.prj_table);
static_assert(tsct_layout.prj_table == tsct_layout.size);
static_assert(tsct_layout.carry_option % 4 == 0 && tsct_layout.init_done1 % 4 == 0 &&
              tsct_layout.init_done2 % 4 == 0 && tsct_layout.lang_code % 4 == 0 &&
              tsct_layout.subsys_no % 4 == 0 && tsct_layout.term_flag % 4 == 0 &&
              tsct_layout.time_offset % 4 == 0 && tsct_layout.retry_count % 4 == 0 &&
              tsct_layout.retry_wait_time % 4 == 0 && tsct_layout.retry_wait_interval % 4 == 0 &&
              tsct_layout.carry_option2 % 4 == 0 && tsct_layout.prj_max % 4 == 0 &&
              tsct_layout.prj_count % 4 == 0);

// The number of entries is the table's own prj_max (tsct_prj_entries).
inline constexpr int TSCT_PRJ_ENTRY_SIZE = 60;
