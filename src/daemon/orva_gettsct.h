// The scheduler daemon's control table (TSCT): finding and attaching it, and
// the positions of the fields the command reads.
//
// The table belongs to the daemon. It lives in a System V shared memory
// segment whose id the daemon publishes in the file "temp" of the subsystem's
// database directory (12 bytes: three 32-bit integers in host order, the id
// second). The command attaches it read-write, reads a handful of words and
// never writes it.
//
// Error contract: every failure of GetTsct yields TSCT_NONE; the reason is in
// the error dump log (source "orva_gettsct"), except for a missing "temp",
// which is a normal "daemon not running" and writes no dump. GetShmid returns
// -1 and FileSearch2 -2 on failure, each with its dump. Nothing here touches
// the last error code.
//
// The daemon changes the table while we read it and we take no lock. So every
// field is read as one whole 32-bit word at the moment it is needed (every
// offset below is a multiple of 4 and the segment is page aligned, so the
// 4-byte copy is a single load), and the project table is copied as a whole
// before its count is read (tsct_prj_snapshot), so one search sees one
// snapshot.
#pragma once
#include <cstddef>
#include <cstdint>

// The attached table. Never defined: the table is only reached through the
// accessors below, which know its byte positions.
struct TSCT;

// "Nothing attached": the address with all bits set.
inline TSCT* const TSCT_NONE = reinterpret_cast<TSCT*>(~std::uintptr_t{0});

// Byte positions of the table (POSIX layout, host byte order, 32-bit words).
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

inline constexpr int TSCT_PRJ_MAX = 256;
inline constexpr int TSCT_PRJ_ENTRY_SIZE = 104;

// Bits of carry_option and carry_option2.
inline constexpr std::uint32_t CARRY_GROUP = 0x00800000u;
inline constexpr std::uint32_t CARRY_NET = 0x01000000u;
inline constexpr std::uint32_t CARRY_CANCELED = 0x00100000u;

// Attaches the control table of the daemon whose database directory is
// db_path. Returns the table, or TSCT_NONE.
TSCT* GetTsct(const char* db_path);

// temp_shmid of the temp file at temp_path, or -1 (with an error dump).
// A file shorter than 12 bytes is a failed read.
int GetShmid(const char* temp_path);

// 0 when directory has an entry named exactly name, 1 when it has none, -2
// when the directory cannot be opened (with an error dump).
int FileSearch2(const char* directory, const char* name);

// Field readers over an attached table. Each reads one whole word now.
std::int32_t tsct_us_msqid(const TSCT* table);
std::int32_t tsct_gr_msqid(const TSCT* table);
std::int32_t tsct_prj_count(const TSCT* table);
std::uint32_t tsct_carry_option(const TSCT* table);
std::int32_t tsct_init_done1(const TSCT* table);
std::int32_t tsct_init_done2(const TSCT* table);
std::int32_t tsct_lang_code(const TSCT* table);
std::int32_t tsct_subsys_no(const TSCT* table);
std::int32_t tsct_time_offset(const TSCT* table);
std::uint32_t tsct_carry_option2(const TSCT* table);

// Entry i (0 to 255) of the live project table; the daemon may change it
// while it is read. nullptr for an i outside the table.
const char* tsct_prj_entry_name(const TSCT* table, int i);

// A private copy of the whole project table.
struct tsct_prj_copy {
    char entry[TSCT_PRJ_MAX][TSCT_PRJ_ENTRY_SIZE];
};

// Copies the project table into *out, then reads prj_count, in that order.
// Every entry of the copy is NUL-terminated within its 104 bytes whatever the
// table held. Returns the count bounded to 0..256, so a caller can search
// entries 0 to result-1 of the copy without further checks.
int tsct_prj_snapshot(const TSCT* table, tsct_prj_copy* out);

// Word access by position, for the daemon stand-in that fills the table.
std::int32_t tsct_read_word(const TSCT* table, std::size_t offset);
void tsct_write_word(TSCT* table, std::size_t offset, std::int32_t value);
