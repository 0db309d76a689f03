// Directory streams of the Windows build: open, read, rewind and close a
// directory, with the roles of the POSIX directory-stream calls, over the
// system's first-file/next-file search.
//
// Error contract: every failure is told through the system's last-error
// value (GetLastError): 8 ERROR_NOT_ENOUGH_MEMORY when the table or an entry
// record cannot be allocated, 87 ERROR_INVALID_PARAMETER for a stream that is
// not open, 113 ERROR_NO_MORE_SEARCH_HANDLES when all 64 streams are open,
// 267 ERROR_DIRECTORY when the path is not a directory, 206
// ERROR_FILENAME_EXCED_RANGE when the path does not fit a stream, and the
// system's own error when the path cannot be examined. Single-threaded use
// only: the table of streams belongs to the process.
#pragma once

#include <cstdint>

// Streams per process.
inline constexpr int ORVA_DIR_STREAMS = 64;
// Longest directory path a stream keeps, in characters.
inline constexpr int ORVA_DIR_PATH_MAX = 261;

// One entry, filled anew by every read of its stream: the record of a stream
// is overwritten by the next read and released by its close.
struct orva_dirent {
    char d_name[261];      // the entry's name, zero-terminated
    char d_shortname[14];  // its 8.3 name, zero-terminated (empty when it has none)
    std::uint32_t d_attr;  // FILE_ATTRIBUTE_* bits
};

// A stream: one slot of the process's table.
struct ORVA_DIR;

// Opens a stream on the directory path. Returns the slot, or nullptr.
ORVA_DIR* orva_opendir(const char* path);

// The next entry of the stream, in the order of the system's search ("." and
// ".." among them), or nullptr at the end, on failure and for a stream that is
// not open (last error 87).
orva_dirent* orva_readdir(ORVA_DIR* dir);

// Ends the running search, so that the next read starts again at the first
// entry. Does nothing for a stream that is not open.
void orva_rewinddir(ORVA_DIR* dir);

// Ends the search, releases the entry record and frees the slot. Returns 0,
// or -1 with last error 87 for a stream that is not open (a second close).
int orva_closedir(ORVA_DIR* dir);
