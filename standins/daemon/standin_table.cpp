// The stand-in's side of the control table.
#include "standin_table.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

namespace standin {
namespace {

char* entry_of(TSCT* table, int i) { return const_cast<char*>(tsct_prj_entry_name(table, i)); }

bool file_exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

bool table_is_ours(const TSCT* table) { return tsct_read_word(table, kMagicOffset) == kMagic; }

bool table_has_project(const TSCT* table, const std::string& name) {
    tsct_prj_copy copy;
    int count = tsct_prj_snapshot(table, &copy);
    for (int i = 0; i < count; ++i)
        if (name == copy.entry[i]) return true;
    return false;
}

int table_scan_projects(TSCT* table, const std::string& db_dir, std::set<std::string>& dropped) {
    DIR* dir = ::opendir(db_dir.c_str());
    if (dir == nullptr) return -1;
    std::vector<std::string> names;
    while (struct dirent* e = ::readdir(dir)) {
        std::string file = e->d_name;
        if (file.size() <= 4 || file.compare(file.size() - 4, 4, ".jsp") != 0) continue;
        names.push_back(file.substr(0, file.size() - 4));
    }
    ::closedir(dir);

    for (auto it = dropped.begin(); it != dropped.end();) {
        if (!file_exists(db_dir + "/" + *it + ".jsp"))
            it = dropped.erase(it);
        else
            ++it;
    }
    int added = 0;
    for (const auto& name : names) {
        if (name.size() >= static_cast<std::size_t>(TSCT_PRJ_ENTRY_SIZE)) continue;
        if (dropped.count(name) != 0 || table_has_project(table, name)) continue;
        if (!file_exists(db_dir + "/" + name + ".dbx")) continue;
        int count = tsct_prj_count(table);
        if (count >= TSCT_PRJ_MAX) break;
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
    if (count > TSCT_PRJ_MAX) count = TSCT_PRJ_MAX;
    for (int i = 0; i < count; ++i) {
        if (name != entry_of(table, i)) continue;
        int last = count - 1;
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
    return __atomic_add_fetch(word, 1, __ATOMIC_SEQ_CST);
}

}  // namespace standin
