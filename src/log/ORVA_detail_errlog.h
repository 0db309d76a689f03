// Error dump log: errdump.log (and its one backup errdump.log.bak) in the log
// directory of the component's database directory of the subsystem, or of
// the component's variable directory before a subsystem is set.
//
// detail_errlog never fails its caller: every failure of its own (directory,
// open, lock, rotation, write) loses the block, or its rest, silently.
//
// Many processes of the component append to the same file. A block is written
// under an exclusive lockf lock of the whole current file, held across the
// size check, the rotation and every line, so blocks never interleave and
// only one process moves a full file to the backup. Locks are taken current
// file first, backup second. Both files are created with mode 0666 (umask 0
// around the creation) so that every program of the component can append.
// (The Windows build locks the whole range with LockFileEx, retries its
// opens and cuts, and writes CRLF lines.)
#pragma once

// Size above which the current file is moved to the backup before a block.
constexpr long ORVA_ERRDUMP_LIMIT = 1048576;

// source/line: the calling unit's source name (e.g. "orva_io") and __LINE__;
// function: the calling function; call: the failed call ("" or nullptr for
// none); msgno: the message number shown to the user or 0; err: errno or 0;
// text: free explanation or nullptr.
void detail_errlog(const char* source, int line, const char* function, const char* call, int msgno,
                   int err, const char* text);

// Stores the process id and, for sys 0 to 9, the subsystem of later dumps.
void ORVA_detail_setsys(int sys);
