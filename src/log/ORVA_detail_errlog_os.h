// The system part of the error dump (ORVA_detail_errlog_posix.cpp,
// ORVA_detail_errlog_windows.cpp): the dump file, open and locked for the
// time of one block, its rotation, the caller's text and the system's
// description of an error number.
#pragma once
#include <cstddef>

#include "platform/orva_handle.h"

class errdump_file {
public:
    // Opens path (creating it with mode 0666, whatever the caller's umask,
    // when it is missing) and locks the whole file; ok() tells.
    explicit errdump_file(const char* path);
    ~errdump_file() { close(); }
    errdump_file(const errdump_file&) = delete;
    errdump_file& operator=(const errdump_file&) = delete;

    bool ok() const { return fd_ != ORVA_INVALID_HANDLE; }
    orva_handle handle() const { return fd_; }
    // The file's size, or -1.
    long long size() const;
    bool seek_end();
    // Writes all len bytes (a write cut short goes on with the rest).
    bool write(const char* data, std::size_t len);
    // Unlocks and closes; ok() is false afterwards.
    void close();

private:
    orva_handle fd_ = ORVA_INVALID_HANDLE;
};

// True when path is a directory.
bool errdump_is_directory(const char* path);

// Moves the full current file (open and locked as cur) to its backup
// cur_path + ".bak": the backup is emptied and gets a copy of the current
// file, then the current file is emptied. The backup is locked second.
bool errdump_rotate(const errdump_file& cur, const char* cur_path);

// The line end of the build's dump lines: the Windows build writes its text
// files with carriage return and newline.
#if defined(_WIN32)
inline constexpr char errdump_eol[] = "\r\n";
#else
inline constexpr char errdump_eol[] = "\n";
#endif

// Writes the caller's text (not empty) as the lines of the block, followed
// by one empty line. false on the first failed write.
bool errdump_os_write_text(errdump_file& fd, const char* text);

// Writes the system's description of error number err (not 0), followed by
// one empty line; nothing when the system has none. false on a failed write.
bool errdump_os_write_error(errdump_file& fd, int err);
