// The daemon stand-in's side of the control table: the words it fills, the
// project table it keeps, and its own bookkeeping bytes.
#pragma once
#include <set>
#include <string>

#include "daemon/orva_gettsct.h"

namespace standin {

// Size of the segment the stand-in creates (the command needs 30792 bytes).
inline constexpr std::size_t kTableSize = 32768;

// Bytes 0 to 15 of the table are the stand-in's own (the command reads none
// of them): a marker that tells --cleanup the segment is one of ours, the
// parent's pid, and the request counter that --die-after counts on.
inline constexpr std::size_t kMagicOffset = 0;
inline constexpr std::size_t kPidOffset = 4;
inline constexpr std::size_t kRequestCountOffset = 8;
inline constexpr std::int32_t kMagic = 0x4f525653;  // "ORVS"

bool table_is_ours(const TSCT* table);

// Adds to prj_table every project of db_dir that has both its project file
// "<name>.jsp" and its job net file "<name>.dbx" and that is not yet in the
// table. A name in `dropped` (a project this daemon deleted) is not added
// again while its project file exists; names whose project file is gone are
// forgotten from `dropped`. Returns the number of projects added, or -1 when
// the directory cannot be read.
int table_scan_projects(TSCT* table, const std::string& db_dir, std::set<std::string>& dropped);

// Removes name from prj_table. The last used entry is copied into the hole
// before the count is lowered, so a reader that copies the table while this
// runs still finds every project that stays. Returns true when it was there.
bool table_drop_project(TSCT* table, const std::string& name);

// True when prj_table holds name among its used entries.
bool table_has_project(const TSCT* table, const std::string& name);

// Adds one to the shared request counter and returns the new value.
int table_count_request(TSCT* table);

}  // namespace standin
