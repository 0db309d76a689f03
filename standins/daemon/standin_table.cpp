// The stand-in's side of the control table.
#include "standin_table.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/orva_dir.h"
#include "platform/orva_path.h"
#include "util/orva_names.h"

namespace standin {
namespace {

// Does no bounds check: callers keep i below tsct_prj_entries. The cast drops const so that
// entries can be rewritten in place.
char* entry_of(TSCT* table, int i) { return const_cast<char*>(tsct_prj_entry_name(table, i)); }

// Anything of that name, a dangling link included.
bool file_exists(const std::string& path) {
    std::error_code ec;
    // symlink_status does not follow links, hence a dangling one counts. A lookup that fails for
    // another reason sets ec and reads as absent.
    return std::filesystem::symlink_status(path, ec).type() !=
               std::filesystem::file_type::not_found &&
           !ec;
}

std::string db_file(const std::string& db_dir, const std::string& name, orva_db_file kind) {
    return db_dir + ORVA_PATH_SEP_STR + name + orva_db_file_ext(kind);
}

// Project names as the build's file system tells them apart: the Windows
// build does not tell upper from lower case (ASCII letters only: the names
// the tests give are ASCII).
bool same_name(const char* a, const std::string& b) {
    if (!ORVA_NAMES_FOLD_CASE) return b == a;
    auto fold = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    std::size_t i = 0;
    for (; a[i] != '\0' && i < b.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    // Both must end together: "ab" against "abc" stops at i = 2 with b unfinished, so they differ.
    return a[i] == '\0' && i == b.size();
}

}  // namespace

bool table_is_ours(const TSCT* table) { return tsct_read_word(table, kMagicOffset) == kMagic; }

bool table_has_project(const TSCT* table, const std::string& name) {
    // Compares against a local snapshot, not the live entries, which another thread may be moving.
    tsct_prj_copy copy;
    int count = tsct_prj_snapshot(table, &copy);
    for (int i = 0; i < count; ++i)
        if (same_name(copy.entry[i], name)) return true;
    return false;
}

int table_scan_projects(TSCT* table, const std::string& db_dir, std::set<std::string>& dropped) {
    std::vector<std::string> names;
    {
        orva::dir_list dir(db_dir.c_str());
        if (!dir.is_open()) return -1;
        while (const char* e = dir.next()) {
            std::string file = e;
            // The last dot splits the name: "a.b.jsp" gives project "a.b", while ".jsp" has no
            // name and is skipped.
            const std::size_t dot = file.rfind('.');
            if (dot == std::string::npos || dot == 0) continue;
            if (!orva_db_file_ext_is(file.c_str() + dot + 1, orva_db_file::project)) continue;
            names.push_back(file.substr(0, dot));
        }
    }

    // Prune before adding, so a name whose project file is gone no longer blocks a later project
    // of that name.
    for (auto it = dropped.begin(); it != dropped.end();) {
        if (!file_exists(db_file(db_dir, *it, orva_db_file::project)))
            it = dropped.erase(it);
        else
            ++it;
    }
    int added = 0;
    for (const auto& name : names) {
        // A name must be shorter than the entry, leaving room for its terminating zero.
        if (name.size() >= static_cast<std::size_t>(TSCT_PRJ_ENTRY_SIZE)) continue;
        if (dropped.count(name) != 0 || table_has_project(table, name)) continue;
        if (!file_exists(db_file(db_dir, name, orva_db_file::net))) continue;
        // Read afresh each round, since every addition raises it. A full table ends the scan, and
        // the result counts only what was added.
        int count = tsct_prj_count(table);
        if (count >= tsct_prj_entries(table)) break;
        char* entry = entry_of(table, count);
        std::memset(entry, 0, TSCT_PRJ_ENTRY_SIZE);
        std::memcpy(entry, name.c_str(), name.size());
        // The entry is complete before the count admits it.
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
        tsct_write_word(table, tsct_layout.prj_count, count + 1);
        ++added;
    }
    return added;
}

bool table_drop_project(TSCT* table, const std::string& name) {
    int count = tsct_prj_count(table);
    // A count above the capacity would send the loop past the last entry.
    if (count > tsct_prj_entries(table)) count = tsct_prj_entries(table);
    for (int i = 0; i < count; ++i) {
        if (!same_name(entry_of(table, i), name)) continue;
        int last = count - 1;
        // Dropping A from A, B, C gives C, B, C, then count 2, then a cleared third slot. A reader
        // in between may see C twice but misses neither B nor C.
        if (i != last) std::memcpy(entry_of(table, i), entry_of(table, last), TSCT_PRJ_ENTRY_SIZE);
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
        tsct_write_word(table, tsct_layout.prj_count, last);
        std::memset(entry_of(table, last), 0, TSCT_PRJ_ENTRY_SIZE);
        return true;
    }
    return false;
}

int table_count_request(TSCT* table) {
    auto* word = reinterpret_cast<std::int32_t*>(reinterpret_cast<unsigned char*>(table) +
                                                 kRequestCountOffset);
    // The atomic add gives concurrent callers distinct numbers. From a zeroed counter the first
    // request gets 1, which already exceeds a --die-after of 0.
    return __atomic_add_fetch(word, 1, __ATOMIC_SEQ_CST);
}

}  // namespace standin
