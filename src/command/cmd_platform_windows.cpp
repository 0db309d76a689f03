// The Windows part of the command's build differences (command/cmd_platform.h).
#include <windows.h>

#include <new>

#include "command/cmd_platform.h"
#include "config/ORVA_ini_read_windows.h"
#include "daemon/orva_gettsct.h"
#include "util/orva_process.h"

// GetTsct names the mapping after global_system_num: it must be set before
// the first look-up of the run.
void cmd_subsystem_known(int sys) { global_system_num = sys; }

// The daemon's retry parameters for the data files replace those of the
// custom parameter file for every later open of the run. They are taken as
// the daemon wrote them; the retry loops bound what they cannot use.
void cmd_table_attached(const TSCT* table) {
    const orva_retry_params p = {tsct_retry_count(table), tsct_retry_wait_time(table),
                                 tsct_retry_wait_interval(table)};
    ORVA_retry_params_set(ORVA_RETRY_DATA_FILE, &p);
}

bool cmd_table_terminating(const TSCT* table) { return tsct_term_flag(table) != 0; }

// prj_max as far as the mapped view holds entries (0 for a negative one).
int cmd_project_list_capacity(const TSCT* table) { return tsct_prj_entries(table); }

bool cmd_prj_copy::allocate(const TSCT* table) {
    const int entries = tsct_prj_entries(table);
    if (entries <= 0) return false;
    bytes_.reset(new (std::nothrow) char[static_cast<std::size_t>(entries) * TSCT_PRJ_ENTRY_SIZE]);
    if (!bytes_) return false;
    entries_ = entries;
    size_ = TSCT_PRJ_ENTRY_SIZE;
    return true;
}

int cmd_prj_copy::take(const TSCT* table) {
    return tsct_prj_copy_into(table, bytes_.get(), entries_);
}

int cmd_read_deltime(const char* settings_file, int default_value, int* value) {
    *value = static_cast<int>(
        ::GetPrivateProfileIntA("SCHEDULE", "DELTIME", default_value, settings_file));
    return 0;
}
