// The system part of the error dump (ORVA_detail_errlog_posix.cpp): the
// dump file, open and locked for the time of one block, and its rotation.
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
