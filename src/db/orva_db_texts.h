// The parts of the database layers' error dumps that differ by build: the
// source names, how a handle is printed, the names of the seeks and the
// system calls behind them, and the error number a memory failure carries.
// The dump texts are otherwise the same in both builds; the scheduler's
// tools that read the error dump log search for these exact words.
//
//   build    handle  source names            rewind                        relative seek
//   POSIX    %lld    orva_*                  seek(SEEK_SET), lseek         seek(SEEK_CUR), lseek
//   Windows  %p      PRIVATE\CommonJ\orva_*  seek(FILE_BEGIN),             seek(FILE_CURRENT),
//                                            SetFilePointer                SetFilePointerEx
#pragma once
#include <cerrno>
#include <cstdint>

#include "platform/orva_handle.h"

#if defined(_WIN32)
#define ORVA_DB_SOURCE(unit) "PRIVATE\\CommonJ\\" unit
// A handle prints as the system shows a pointer.
#define ORVA_DB_FD "%p"
#define ORVA_DB_SEEK_SET "seek(FILE_BEGIN)"
#define ORVA_DB_SEEK_CUR "seek(FILE_CURRENT)"
#define ORVA_DB_SEEK_END "seek(FILE_END)"
inline constexpr const char* ORVA_DB_CALL_SEEK_SET = "SetFilePointer";
inline constexpr const char* ORVA_DB_CALL_SEEK_REL = "SetFilePointerEx";
// The allocator of the Windows build leaves no error number to report.
inline int db_malloc_error(int) { return 0; }
inline const void* db_handle_shown(orva_handle fd) { return fd; }
#else
#define ORVA_DB_SOURCE(unit) unit
#define ORVA_DB_FD "%lld"
#define ORVA_DB_SEEK_SET "seek(SEEK_SET)"
#define ORVA_DB_SEEK_CUR "seek(SEEK_CUR)"
#define ORVA_DB_SEEK_END "seek(SEEK_END)"
inline constexpr const char* ORVA_DB_CALL_SEEK_SET = "lseek";
inline constexpr const char* ORVA_DB_CALL_SEEK_REL = "lseek";
inline int db_malloc_error(int err) { return err; }
inline long long db_handle_shown(orva_handle fd) { return fd; }
#endif
