// The daemon control table in the Windows build: the daemon's named file
// mapping "Global\V8OZE_SHM_MNSRV", with the subsystem number appended when
// it is not 0.
#include <windows.h>

#include <cstdio>

#include "daemon/orva_gettsct_os.h"
#include "log/ORVA_detail_errlog.h"
#include "util/orva_process.h"

namespace {

constexpr const char* kSource = kGettsctSource;
constexpr const char* kMappingBase = "Global\\V8OZE_SHM_MNSRV";

void dump_acquisition(int line, const char* call, DWORD err, const char* map_name) {
    char text[300];
    std::snprintf(text, sizeof text,
                  "Failed in the acquisition of the shared memory. \n map_name=%s", map_name);
    detail_errlog(kSource, line, "GetTsct", call, 0, static_cast<int>(err), text);
}

// Bytes of the view from the table's start to the end of the mapped region
// (a view is one region of committed pages).
std::size_t view_size(const TSCT* table) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(table, &info, sizeof info) != sizeof info) return 0;
    return info.RegionSize;
}

}  // namespace

TSCT* GetTsct(const char*) {
    // The mapping of subsystem 0 carries no number; the database directory
    // plays no part in finding it.
    char name[64];
    if (global_system_num != 0)
        std::snprintf(name, sizeof name, "%s%d", kMappingBase, global_system_num);
    else
        std::snprintf(name, sizeof name, "%s", kMappingBase);

    HANDLE mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, TRUE, name);
    if (mapping == nullptr) {
        dump_acquisition(__LINE__, "OpenFileMapping", GetLastError(), name);
        return TSCT_NONE;
    }
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (view == nullptr) {
        const DWORD err = GetLastError();
        CloseHandle(mapping);
        dump_acquisition(__LINE__, "MapViewOfFile", err, name);
        return TSCT_NONE;
    }
    // The view stays valid without the mapping handle.
    CloseHandle(mapping);
    // A mapping of that name too small for the words the command reads is
    // not a daemon's table: refused rather than read past its end.
    if (view_size(static_cast<TSCT*>(view)) < tsct_layout.size) {
        UnmapViewOfFile(view);
        dump_acquisition(__LINE__, "MapViewOfFile", ERROR_INVALID_DATA, name);
        return TSCT_NONE;
    }
    return static_cast<TSCT*>(view);
}

int tsct_prj_entries(const TSCT* table) {
    const std::int32_t max = tsct_prj_max(table);
    if (max <= 0) return 0;
    const std::size_t size = view_size(table);
    const std::size_t room =
        size > tsct_layout.prj_table ? (size - tsct_layout.prj_table) / TSCT_PRJ_ENTRY_SIZE : 0;
    return static_cast<std::size_t>(max) < room ? static_cast<int>(max) : static_cast<int>(room);
}

std::int32_t tsct_term_flag(const TSCT* t) { return tsct_read_word(t, tsct_layout.term_flag); }
std::int32_t tsct_prj_max(const TSCT* t) { return tsct_read_word(t, tsct_layout.prj_max); }
std::int32_t tsct_retry_count(const TSCT* t) { return tsct_read_word(t, tsct_layout.retry_count); }
std::int32_t tsct_retry_wait_time(const TSCT* t) {
    return tsct_read_word(t, tsct_layout.retry_wait_time);
}
std::int32_t tsct_retry_wait_interval(const TSCT* t) {
    return tsct_read_word(t, tsct_layout.retry_wait_interval);
}

static_assert(sizeof(tsct_prj_entry) == TSCT_PRJ_ENTRY_SIZE);

int tsct_prj_snapshot(const TSCT* table, tsct_prj_copy* out) {
    out->entry.resize(static_cast<std::size_t>(tsct_prj_entries(table)));
    return tsct_prj_copy_into(table, out->entry.empty() ? nullptr : out->entry.data()->name,
                              static_cast<int>(out->entry.size()));
}
