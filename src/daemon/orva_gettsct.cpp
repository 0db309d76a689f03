// Finding and attaching the daemon control table; reading its fields.
#include "daemon/orva_gettsct.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "daemon/orva_gettsct_os.h"
#include "log/ORVA_detail_errlog.h"
#include "platform/orva_dir.h"

namespace {

const unsigned char* bytes_of(const TSCT* table) {
    return reinterpret_cast<const unsigned char*>(table);
}

}  // namespace

int FileSearch2(const char* directory, const char* name) {
    orva::dir_list dir(directory);
    if (!dir.is_open()) {
        int err = errno;
        char text[1200];
        std::snprintf(text, sizeof text, "Failed in the opening of the directory. \n dir=%s",
                      directory);
        detail_errlog(kGettsctSource, __LINE__, "FileSearch2", "opendir", 0, err, text);
        return -2;
    }
    // Any kind of entry counts: a "temp" that is not a regular file is found
    // here and refused at the open, with a dump that says so.
    while (const char* entry = dir.next()) {
        if (std::strcmp(entry, name) == 0) return 0;
    }
    return 1;
}

std::int32_t tsct_read_word(const TSCT* table, std::size_t offset) {
    std::int32_t v;
    std::memcpy(&v, bytes_of(table) + offset, sizeof v);
    return v;
}

void tsct_write_word(TSCT* table, std::size_t offset, std::int32_t value) {
    std::memcpy(reinterpret_cast<unsigned char*>(table) + offset, &value, sizeof value);
}

std::int32_t tsct_prj_count(const TSCT* t) { return tsct_read_word(t, tsct_layout.prj_count); }
std::uint32_t tsct_carry_option(const TSCT* t) {
    return static_cast<std::uint32_t>(tsct_read_word(t, tsct_layout.carry_option));
}
std::int32_t tsct_init_done1(const TSCT* t) { return tsct_read_word(t, tsct_layout.init_done1); }
std::int32_t tsct_init_done2(const TSCT* t) { return tsct_read_word(t, tsct_layout.init_done2); }
std::int32_t tsct_lang_code(const TSCT* t) { return tsct_read_word(t, tsct_layout.lang_code); }
std::int32_t tsct_subsys_no(const TSCT* t) { return tsct_read_word(t, tsct_layout.subsys_no); }
std::int32_t tsct_time_offset(const TSCT* t) { return tsct_read_word(t, tsct_layout.time_offset); }
std::uint32_t tsct_carry_option2(const TSCT* t) {
    return static_cast<std::uint32_t>(tsct_read_word(t, tsct_layout.carry_option2));
}

const char* tsct_prj_entry_name(const TSCT* table, int i) {
    if (i < 0 || i >= tsct_prj_entries(table)) return nullptr;
    return reinterpret_cast<const char*>(bytes_of(table) + tsct_layout.prj_table +
                                         static_cast<std::size_t>(i) * TSCT_PRJ_ENTRY_SIZE);
}

int tsct_prj_copy_into(const TSCT* table, char* out, int entries) {
    const int held = tsct_prj_entries(table);
    if (entries > held) entries = held;
    if (entries < 0) entries = 0;
    // The copy first, the count after it: the order the readers rely on.
    if (entries > 0)
        std::memcpy(out, bytes_of(table) + tsct_layout.prj_table,
                    static_cast<std::size_t>(entries) * TSCT_PRJ_ENTRY_SIZE);
    std::int32_t count = tsct_prj_count(table);
    // Project names are far shorter than an entry; a last byte that is not
    // NUL is a torn or foreign entry, and cutting it keeps every search of
    // the copy inside its entry.
    for (int i = 0; i < entries; ++i)
        out[static_cast<std::size_t>(i) * TSCT_PRJ_ENTRY_SIZE + TSCT_PRJ_ENTRY_SIZE - 1] = '\0';
    if (count < 0) return 0;
    if (count > entries) return entries;
    return count;
}
