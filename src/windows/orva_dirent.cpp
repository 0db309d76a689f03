// Directory streams of the Windows build (see orva_dirent.h).
//
// The table of 64 slots is allocated zero-filled by the first open and kept
// for the life of the process, so that a slot pointer stays a valid address
// after its close: a second close or a read of a closed stream finds the slot
// free and fails with ERROR_INVALID_PARAMETER instead of touching released
// memory.
#include "windows/orva_dirent.h"

#include <windows.h>

#include <cstring>
#include <functional>
#include <new>

struct ORVA_DIR {
    int number;                        // 0 free, else the slot's index plus 1
    char path[ORVA_DIR_PATH_MAX + 1];  // the directory, zero-terminated
    orva_dirent* entry;                // allocated at the first read
    HANDLE search;                     // nullptr before the first read
};

namespace {

ORVA_DIR* g_table = nullptr;

// The pattern that matches every name of a directory, "." and ".." included.
constexpr char kEveryName[] = "\\*.*";

bool is_open(const ORVA_DIR* dir) {
    if (dir == nullptr || g_table == nullptr) return false;
    // Only a slot of the table is a stream; anything else is refused the way
    // a free slot is.
    std::less_equal<const ORVA_DIR*> le;
    if (!le(g_table, dir) || !le(dir, g_table + ORVA_DIR_STREAMS - 1)) return false;
    return dir->number == static_cast<int>(dir - g_table) + 1;
}

void end_search(ORVA_DIR* dir) {
    if (dir->search != nullptr) {
        FindClose(dir->search);
        dir->search = nullptr;
    }
}

// Copies src into dst of n bytes, cut and zero-terminated.
template <std::size_t N>
void copy_cut(char (&dst)[N], const char* src) {
    std::size_t len = strnlen(src, N - 1);
    std::memcpy(dst, src, len);
    dst[len] = '\0';
}

}  // namespace

ORVA_DIR* orva_opendir(const char* path) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return nullptr;  // the system's error stands
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        SetLastError(ERROR_DIRECTORY);
        return nullptr;
    }
    // A longer path cut to the slot's size would name another directory (a
    // parent of the one asked for) and the stream would list that one.
    if (std::strlen(path) > static_cast<std::size_t>(ORVA_DIR_PATH_MAX)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    if (g_table == nullptr) {
        g_table = new (std::nothrow) ORVA_DIR[ORVA_DIR_STREAMS]();
        if (g_table == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    for (int i = 0; i < ORVA_DIR_STREAMS; ++i) {
        ORVA_DIR* dir = &g_table[i];
        if (dir->number != 0) continue;
        copy_cut(dir->path, path);
        dir->number = i + 1;
        return dir;
    }
    SetLastError(ERROR_NO_MORE_SEARCH_HANDLES);
    return nullptr;
}

orva_dirent* orva_readdir(ORVA_DIR* dir) {
    if (!is_open(dir)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (dir->entry == nullptr) {
        dir->entry = new (std::nothrow) orva_dirent();
        if (dir->entry == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    WIN32_FIND_DATAA found;
    if (dir->search == nullptr) {
        // The path and the pattern: the buffer holds the longest path a slot
        // keeps and the pattern after it.
        char pattern[ORVA_DIR_PATH_MAX + sizeof kEveryName];
        std::size_t len = std::strlen(dir->path);
        std::memcpy(pattern, dir->path, len);
        std::memcpy(pattern + len, kEveryName, sizeof kEveryName);
        HANDLE search = FindFirstFileA(pattern, &found);
        if (search == INVALID_HANDLE_VALUE) return nullptr;
        dir->search = search;
    } else if (!FindNextFileA(dir->search, &found)) {
        return nullptr;
    }
    orva_dirent* entry = dir->entry;
    *entry = orva_dirent{};
    copy_cut(entry->d_name, found.cFileName);
    copy_cut(entry->d_shortname, found.cAlternateFileName);
    entry->d_attr = found.dwFileAttributes;
    return entry;
}

void orva_rewinddir(ORVA_DIR* dir) {
    if (!is_open(dir)) return;
    end_search(dir);
}

int orva_closedir(ORVA_DIR* dir) {
    if (!is_open(dir)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    end_search(dir);
    delete dir->entry;
    *dir = ORVA_DIR{};
    return 0;
}
