// The Windows part of the command's build differences (command/cmd_platform.h).
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "command/cmd_platform.h"
#include "daemon/orva_gettsct.h"
#include "util/orva_process.h"

namespace {

// Byte positions of the Windows control table that only this build reads
// (32-bit words, little-endian): the size of the project table, the
// termination flag and the data-file retry parameters; the project table
// itself follows its count.
constexpr std::size_t TERM_FLAG = 4324;
constexpr std::size_t RETRY_COUNT = 4396;
constexpr std::size_t RETRY_WAIT_TIME = 4400;
constexpr std::size_t RETRY_WAIT_INTERVAL = 4404;
constexpr std::size_t PRJ_MAX = 4432;
constexpr std::size_t PRJ_COUNT = 4436;
constexpr std::size_t PRJ_TABLE = 4440;
constexpr std::size_t PRJ_ENTRY_SIZE = 60;

const char* table_bytes(const TSCT* table) { return reinterpret_cast<const char*>(table); }

}  // namespace

// GetTsct names the mapping after global_system_num: it must be set before
// the first look-up of the run.
void cmd_subsystem_known(int sys) { global_system_num = sys; }

void cmd_table_attached(const TSCT* table) {
    // Handed to the database layer's open retries once it takes them.
    (void)tsct_read_word(table, RETRY_COUNT);
    (void)tsct_read_word(table, RETRY_WAIT_TIME);
    (void)tsct_read_word(table, RETRY_WAIT_INTERVAL);
}

bool cmd_table_terminating(const TSCT* table) { return tsct_read_word(table, TERM_FLAG) != 0; }

int cmd_project_list_capacity(const TSCT* table) { return tsct_read_word(table, PRJ_MAX); }

bool cmd_prj_copy::allocate(const TSCT* table) {
    const std::int32_t entries = tsct_read_word(table, PRJ_MAX);
    if (entries <= 0) return false;
    bytes_.reset(new (std::nothrow) char[static_cast<std::size_t>(entries) * PRJ_ENTRY_SIZE]);
    if (!bytes_) return false;
    entries_ = entries;
    size_ = PRJ_ENTRY_SIZE;
    return true;
}

int cmd_prj_copy::take(const TSCT* table) {
    // The copy first, the count after it: the daemon changes the table while
    // it is read, and one search must see one snapshot. The copy covers the
    // entries counted when it was made; a table that grew since is searched
    // as far as the copy reaches.
    std::memcpy(bytes_.get(), table_bytes(table) + PRJ_TABLE,
                static_cast<std::size_t>(entries_) * size_);
    const std::int32_t count = tsct_read_word(table, PRJ_COUNT);
    for (int i = 0; i < entries_; ++i)
        bytes_[static_cast<std::size_t>(i) * size_ + size_ - 1] = '\0';
    if (count < 0) return 0;
    return count > entries_ ? entries_ : count;
}

int cmd_read_deltime(const char* settings_file, int default_value, int* value) {
    *value = static_cast<int>(
        ::GetPrivateProfileIntA("SCHEDULE", "DELTIME", default_value, settings_file));
    return 0;
}
