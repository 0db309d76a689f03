// Database file access layer: open, lock, read, write, position, cut, rename
// and remove the files of the scheduler database.
//
// Two families:
//  - JOBSCH_dbfile_open/JOBSCH_dbfile_close: the file is held under an
//    exclusive, waiting record lock of the whole file from the moment the open
//    returns until the close. The scheduler daemons open the same files the
//    same way, so this lock is what keeps the command and the daemons from
//    changing a file at the same time.
//  - JOBSCH_file_open/JOBSCH_file_close: the same opens without that lock;
//    JOBSCH_file_lock/JOBSCH_file_unlock take and drop it explicitly.
//
// Error contract: every failing system call writes one error dump (source
// "orva_io", the calling function, the failed call, message 0, errno) here,
// so callers look only at the result. The layer keeps no per-file state; the
// descriptor is the file. A failed open never leaves a descriptor open.
//
// Record locks are POSIX (fcntl) locks: closing ANY descriptor of a file drops
// every lock this process holds on it. Hold exactly one descriptor per locked
// file.
//
// Paths are at most JOBSCH_PATH_MAX (255) bytes; a longer path is refused
// (errno ENAMETOOLONG, with the operation's own dump) before anything is done.
#pragma once
#include <cstddef>

#include "platform/orva_handle.h"

inline constexpr std::size_t JOBSCH_PATH_MAX = 255;

// File positions and sizes: 64 bits in both builds (long is 32 bits on
// Windows).
#if defined(_WIN32)
using jobsch_off = long long;
#else
using jobsch_off = long;
#endif

// Results of the opens (besides a descriptor >= 0).
inline constexpr int JOBSCH_OPEN_FAILED = -1;  // open failed, unknown mode, mode 0 found the file
inline constexpr int JOBSCH_STEP_FAILED = -2;  // lock, permission, group or owner step failed
inline constexpr int JOBSCH_NOT_FOUND = -3;    // the mode needs the file, or user_name unknown

// mode (see the table in orva_io_posix.cpp):
//   0 create only (-1 when the file exists); 1 open or create; 2 and 6 open
//   existing (-3 when missing); 3 append, positioned at the end after
//   locking, or create; 4 and 5 open for writing only and empty, or create;
//   7 open, or create 0666 (shared creation); 10 open, or create 0600
//   (private creation); any other mode -1. "Create" is the standard
//   creation (read/write, 0644) unless named otherwise.
// A standard creation (0644) of a .dbx/.grp/.prm file gets 0664 and the group
// access_group_id, or 0666 when access_group_id is -1; a shared creation gets
// 0664 and the group when access_group_id is set. user_name (nullptr or empty
// for none) gives a standard creation that user's uid and primary gid.
int JOBSCH_dbfile_open(const char* path, const char* user_name, int mode);
// JOBSCH_dbfile_open that never follows a symbolic link as the last component
// of path: a link there is an open failure (-1, dump with ELOOP), so that a
// link planted in place of a database file never makes a deletion rewrite
// the file it points to. For the project's own files in a deletion.
int JOBSCH_dbfile_open_nofollow(const char* path, const char* user_name, int mode);
// The handle of a successful open (a result >= 0): the descriptor itself in
// the POSIX build. The opens report their failures as the negative codes
// above, which a system handle cannot carry.
orva_handle JOBSCH_handle_of_open(int result);
#if defined(_WIN32)
// The Windows forms of the two opens: *fd is set to ORVA_INVALID_HANDLE on
// entry and receives the handle; the result is 0, or the negative codes
// above. The three-argument forms, which every caller of both builds uses,
// return the handle's value as a non-negative int for
// JOBSCH_handle_of_open: a kernel handle is a small multiple of four, and
// the system guarantees that a handle survives truncation to 32 bits and
// sign extension back (the interoperability rule of 32- and 64-bit
// processes), so the value never collides with a negative code.
int JOBSCH_dbfile_open(orva_handle* fd, const char* path, const char* user_name, int mode);
int JOBSCH_file_open(orva_handle* fd, const char* path, const char* user_name, int mode);

// The open and cut retries use the "DATA_FILE" retry parameters of the
// config floor (config/ORVA_ini_read_windows.h: ORVA_retry_params_set for
// main, from the daemon control table): a failed open is tried again
// RETRY_COUNT times, a failed cut makes RETRY_COUNT + 1 attempts in all,
// with a sleep of RETRY_WAIT_TIME milliseconds after every
// RETRY_WAIT_INTERVAL + 1 failures.
// The sleep of the retries (Sleep by default); returns the one it replaces.
// For tests, which count the waits instead of making them.
using jobsch_sleep_fn = void (*)(unsigned long milliseconds);
jobsch_sleep_fn JOBSCH_dbfile_set_sleep(jobsch_sleep_fn sleep);
#endif
// Releases the lock (from the start, whatever the position) and closes.
void JOBSCH_dbfile_close(orva_handle fd);
// One read/write call each; the count is returned as it is (short counts are
// not errors here), -1 on failure. A write interrupted before it wrote
// anything (EINTR) is made again; so is an interrupted cut.
std::ptrdiff_t JOBSCH_dbfile_read(orva_handle fd, void* buffer, size_t data_size);
std::ptrdiff_t JOBSCH_dbfile_write(orva_handle fd, const void* buffer, size_t data_size);

// mode: 0..5 as JOBSCH_dbfile_open; 6 and 9 read only, existing; 7 and 8 open
// or shared creation; 11 open or create 0600; 101 open or create 0644 with no
// permission or owner rule; 102 open existing read/write; others -1.
int JOBSCH_file_open(const char* path, const char* user_name, int mode);
void JOBSCH_file_close(orva_handle fd);
// The waiting exclusive lock from the current position to the end and beyond.
int JOBSCH_file_lock(orva_handle fd);
// Positions at the start and releases the lock from there.
int JOBSCH_file_unlock(orva_handle fd);

jobsch_off JOBSCH_dbfile_lseek(orva_handle fd, jobsch_off offset, int whence);
jobsch_off JOBSCH_dbfile_rewind(orva_handle fd);
jobsch_off JOBSCH_dbfile_get_position(orva_handle fd);
// Rewinds both, copies src into dst in 4096-byte pieces and cuts dst at the
// end of the copy, so that dst is exactly as long as src. 0; -1 read failed;
// -2 write failed; -3 short write; -4 final cut failed (a rewind failure
// counts as a failed read of the file concerned: -1 for src, -2 for dst). A
// failure leaves dst as far as the copy got.
int JOBSCH_dbfile_copy(orva_handle src_fd, orva_handle dst_fd);
// Cuts the file at the current position. 0 or -1.
int JOBSCH_dbfile_truncate(orva_handle fd);
// Reserves the space for writing `length` bytes from the current position
// without changing the file's size or content, so that the writes there
// cannot run out of space. Where the file system cannot reserve, the holes of
// the part inside the file are allocated instead (written as zeros) and the
// part past the end is not reserved. The position is kept. 0, or -1 (dumped;
// JOBSCH_dbfile_get_errno tells why, ENOSPC when the space is not there).
int JOBSCH_dbfile_reserve(orva_handle fd, jobsch_off length);
// Forces the file's data to the disk. 0 or -1.
int JOBSCH_dbfile_flush(orva_handle fd);
// 0 regular file, 1 not a regular file, -1 status unreadable.
int JOBSCH_dbfile_isregularfile(orva_handle fd);
// Size in bytes, or -1.
jobsch_off JOBSCH_dbfile_get_size(orva_handle fd);
// errno of the last failed call.
int JOBSCH_dbfile_get_errno();
int JOBSCH_dbfile_rename(const char* old_filename, const char* new_filename);
// 0 removed or not there; -1 otherwise. A link as the file is removed
// itself; a link on the way to it is followed only when it is a safe
// transition (util/orva_safe_path.h), else -1 with ENOLINK.
int JOBSCH_dbfile_unlink(const char* file_name);
// A directory of the database held open for a run of removals in it (the
// parameter and log files of a project's job nets): JOBSCH_dbdir_unlink
// removes each file relative to the directory, which is looked up once,
// instead of walking its path again for every file.
struct jobsch_dbdir {
    orva_handle fd = ORVA_INVALID_HANDLE;  // none: each removal goes by its path
    char path[JOBSCH_PATH_MAX + 1] = {};   // the directory as given to the open
    std::size_t length = 0;
};
// Opens the directory path as JOBSCH_dbfile_unlink opens the directory of a
// file in it (never through an unsafe link). Never fails and dumps nothing:
// a directory that cannot be opened leaves every removal to
// JOBSCH_dbfile_unlink, which reports it as before. The Windows build opens
// nothing (each removal is a deletion by path there).
void JOBSCH_dbdir_open(jobsch_dbdir* dir, const char* path);
// The same open of the directory name (one component) of the directory
// parent, relative to parent's descriptor when it has one: the components
// of parent's path are not walked again.
void JOBSCH_dbdir_open_below(jobsch_dbdir* dir, const jobsch_dbdir* parent, const char* name);
// JOBSCH_dbfile_unlink(file_name), with exactly its results, errors and
// dumps; a file_name that is dir's path, "/" and a name without a further
// "/" is removed relative to dir (a link as the file is removed itself).
int JOBSCH_dbdir_unlink(const jobsch_dbdir* dir, const char* file_name);
void JOBSCH_dbdir_close(jobsch_dbdir* dir);
// 0 exists, 1 does not, -1 the test itself failed (anything but ENOENT).
int JOBSCH_dbfile_isexist(const char* file_name);

// Size the caller's buffer for JOBSCH_dbfile_get_temp_file_name must have.
inline constexpr std::size_t JOBSCH_TEMP_NAME_SIZE = 1024;
// Writes into buffer (at least JOBSCH_TEMP_NAME_SIZE bytes) the path of a new,
// empty file (mode 0600) with a name no other file has, in the system's
// temporary directory ("/tmp", or "." when that cannot be used), named
// "KWDPRX" followed by six unique characters. The file is created to reserve
// the name (no other process can take it between this call and the caller's
// open); the caller opens it with a mode that accepts an existing file and
// removes it when done. When no file can be made, buffer receives "" and a
// dump is written.
void JOBSCH_dbfile_get_temp_file_name(char* buffer);
