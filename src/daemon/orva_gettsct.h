// The scheduler daemon's control table (TSCT): finding and attaching it, and
// the positions of the fields the command reads.
//
// The table belongs to the daemon. On POSIX it lives in a System V shared
// memory segment whose id the daemon publishes in the file "temp" of the
// subsystem's database directory (12 bytes: three 32-bit integers in host
// order, the id second); the Windows build opens the daemon's named file
// mapping. The command attaches it read-write, reads a handful of words and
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
// offset of the layouts is a multiple of 4 and the table is page aligned, so
// the 4-byte copy is a single load), and the project table is copied as a whole
// before its count is read (tsct_prj_snapshot), so one search sees one
// snapshot.
#pragma once
#include <cstddef>
#include <cstdint>
#if defined(_WIN32)
#include <vector>
#endif

// The attached table. Never defined: the table is only reached through the
// accessors below, which know its byte positions.
struct TSCT;

// "Nothing attached": the address with all bits set.
inline TSCT* const TSCT_NONE = reinterpret_cast<TSCT*>(~std::uintptr_t{0});

// The byte positions of the fields the command reads: the table of this
// build (orva_tsct_layout_posix.h, orva_tsct_layout_windows.h).
#if defined(_WIN32)
#include "daemon/orva_tsct_layout_windows.h"
#else
#include "daemon/orva_tsct_layout_posix.h"
#endif

// Bits of carry_option and carry_option2.
inline constexpr std::uint32_t CARRY_GROUP = 0x00800000u;
inline constexpr std::uint32_t CARRY_NET = 0x01000000u;
inline constexpr std::uint32_t CARRY_CANCELED = 0x00100000u;

// Attaches the control table of the daemon whose database directory is
// db_path. Returns the table, or TSCT_NONE. The Windows build opens the named
// mapping of subsystem global_system_num instead and does not use db_path.
TSCT* GetTsct(const char* db_path);

// 0 when directory has an entry named exactly name, 1 when it has none, -2
// when the directory cannot be opened (with an error dump).
int FileSearch2(const char* directory, const char* name);

// Field readers over an attached table. Each reads one whole word now.
std::int32_t tsct_prj_count(const TSCT* table);
std::uint32_t tsct_carry_option(const TSCT* table);
std::int32_t tsct_init_done1(const TSCT* table);
std::int32_t tsct_init_done2(const TSCT* table);
std::int32_t tsct_lang_code(const TSCT* table);
std::int32_t tsct_subsys_no(const TSCT* table);
std::int32_t tsct_time_offset(const TSCT* table);
std::uint32_t tsct_carry_option2(const TSCT* table);

// The number of entries of the project table: 256 in the POSIX build; in
// the Windows build the table's prj_max, bounded to the entries the mapped
// view really holds (0 for a negative prj_max), so that no reader of the
// table goes past the end of the view.
int tsct_prj_entries(const TSCT* table);

// Entry i (0 to tsct_prj_entries() - 1) of the live project table; the
// daemon may change it while it is read. nullptr for an i outside the table.
const char* tsct_prj_entry_name(const TSCT* table, int i);

// Copies the first `entries` entries of the project table (no more than
// tsct_prj_entries()) into out, TSCT_PRJ_ENTRY_SIZE bytes each, then reads
// prj_count, in that order. Every entry of the copy is NUL-terminated within
// its entry whatever the table held. Returns the count bounded to 0 and the
// number of entries copied, so a caller can search entries 0 to result-1 of
// the copy without further checks.
int tsct_prj_copy_into(const TSCT* table, char* out, int entries);

#if defined(_WIN32)
// Windows only: the termination of the scheduler has started (nonzero).
std::int32_t tsct_term_flag(const TSCT* table);
// Windows only: the table's prj_max as the daemon wrote it.
std::int32_t tsct_prj_max(const TSCT* table);
// Windows only: the retry parameters of the data-file opens.
std::int32_t tsct_retry_count(const TSCT* table);
std::int32_t tsct_retry_wait_time(const TSCT* table);
std::int32_t tsct_retry_wait_interval(const TSCT* table);

// A private copy of the whole project table: as many entries as the table
// has (prj_max), each usable as the entry's text.
struct tsct_prj_entry {
    char name[TSCT_PRJ_ENTRY_SIZE];
    operator const char*() const { return name; }
};
struct tsct_prj_copy {
    std::vector<tsct_prj_entry> entry;
};
#else
// A private copy of the whole project table.
struct tsct_prj_copy {
    char entry[TSCT_PRJ_MAX][TSCT_PRJ_ENTRY_SIZE];
};
#endif

// Copies the whole project table into *out, then reads prj_count, in that
// order (tsct_prj_copy_into over every entry of the table).
int tsct_prj_snapshot(const TSCT* table, tsct_prj_copy* out);

// The POSIX build's queues and temp file. The Windows build has neither and
// defines none of these: a Windows unit that calls one fails at its link.
//
// temp_shmid of the temp file at temp_path, or -1 (with an error dump).
// A file shorter than 12 bytes is a failed read.
int GetShmid(const char* temp_path);
// The queues of the two daemons.
std::int32_t tsct_us_msqid(const TSCT* table);
std::int32_t tsct_gr_msqid(const TSCT* table);

// Word access by position, for the daemon stand-in that fills the table.
std::int32_t tsct_read_word(const TSCT* table, std::size_t offset);
void tsct_write_word(TSCT* table, std::size_t offset, std::int32_t value);
