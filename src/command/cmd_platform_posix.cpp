// The POSIX part of the command's build differences (command/cmd_platform.h).
#if defined(_WIN32)
#error \
    "cmd_platform_posix.cpp: the command's start-up order and table copy have no Windows form here"
#endif

#include <cerrno>
#include <cstdio>
#include <new>

#include "command/cmd_platform.h"
#include "config/ORVA_ini_read.h"
#include "daemon/orva_gettsct.h"

// global_system_num is set after the start-up checks (main).
void cmd_subsystem_known(int) {}

// The POSIX table carries no retry parameters: the data files keep theirs.
void cmd_table_attached(const TSCT*) {}

bool cmd_table_terminating(const TSCT*) { return false; }

int cmd_project_list_capacity(const TSCT*) { return TSCT_PRJ_MAX; }

bool cmd_prj_copy::allocate(const TSCT*) {
    bytes_.reset(
        new (std::nothrow) char[static_cast<std::size_t>(TSCT_PRJ_MAX) * TSCT_PRJ_ENTRY_SIZE]);
    if (!bytes_) return false;
    entries_ = TSCT_PRJ_MAX;
    size_ = TSCT_PRJ_ENTRY_SIZE;
    return true;
}

int cmd_prj_copy::take(const TSCT* table) {
    return tsct_prj_copy_into(table, bytes_.get(), entries_);
}

int cmd_read_deltime(const char* settings_file, int, int* value) {
    FILE* fp = ORVA_settings_open(settings_file);
    if (fp == nullptr) return -1;
    const int found = ORVA_GetPrivateProfileInt("SCHEDULE", "DELTIME", value, fp);
    const int err = errno;
    std::fclose(fp);
    errno = err;
    return found == 0 ? 0 : 1;
}
