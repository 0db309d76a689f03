// Deletion requests to the scheduler daemons.
//
// After the command has marked a project's groups (or job nets) in the
// database files and released the files' locks, it asks the group daemon or
// the job net daemon to carry out the deletion. The request names the
// project and nothing else; the daemon then deletes what is marked and
// removes the group file or the job net file.
//
// POSIX: a System V message on the daemon's queue (gr_msqid or us_msqid of
// the control table). Windows: the whole request over the daemon's named
// pipe ("V8OZE_MSG_GRSRV" or "V8OZE_MSG_USSRV", the table's subsys_no
// appended when it is not 0), answered by a block of the same size.
#pragma once

struct TSCT;

// The request: the message type and the project name. On a queue only the
// type and the name with its terminator are sent; on a pipe all of it. The
// type is the System V interface's `long` (64 bits on LP64 hosts, 32 bits in
// the Windows build, where the request is 1028 bytes).
struct del_request {
    long type;        // always DEL_REQUEST_TYPE
    char text[1024];  // the project name, NUL-terminated
};

inline constexpr long DEL_REQUEST_TYPE = 1;

// The daemon a request goes to.
enum class del_daemon {
    group,  // VODOREDO: the project's groups
    net,    // RUDIZIZE: the project's job nets
};

// How a caller names a failed send in its error dump and its trace line,
// and whether the dump carries the system error number.
#if defined(_WIN32)
inline constexpr const char* DEL_REQUEST_CALL = "nt_msgqsnd";
inline constexpr const char* DEL_REQUEST_TRACE_FORMAT = "nt_msgqsnd error. ret = %d";
inline constexpr bool DEL_REQUEST_HAS_ERRNO = false;
#else
inline constexpr const char* DEL_REQUEST_CALL = "msgsnd";
inline constexpr const char* DEL_REQUEST_TRACE_FORMAT = "msgsnd error. ret = %d";
inline constexpr bool DEL_REQUEST_HAS_ERRNO = true;
#endif

// The pipe names of the Windows build, without the subsystem number.
inline constexpr const char* DEL_PIPE_GROUP = "V8OZE_MSG_GRSRV";
inline constexpr const char* DEL_PIPE_NET = "V8OZE_MSG_USSRV";

// Sends project to the daemon `to` of table. Returns 0, or -1: a null name
// or one that does not fit the 1024-byte text (errno EINVAL in the POSIX
// build), otherwise the failure of the send (POSIX: errno of msgsnd; Windows:
// the pipe client's dumps tell it). Nothing is retried by this call.
int jobsch_request_delete(const TSCT* table, del_daemon to, const char* project);

// POSIX build only (the Windows build defines no queue send; a Windows unit
// that calls it fails at its link).
// Sends project to the queue msqid: message type 1, size strlen(project) + 1,
// no flags (waits while the queue is full). Returns 0, or -1 with errno set:
// EINVAL for a null name or one that does not fit the 1024-byte text (1023
// characters and its terminator), otherwise the error of the send. Nothing
// is retried.
int jobsch_send_delete_request(int msqid, const char* project);
