// The client side of the named pipes over which the scheduler daemons of the
// Windows build take their deletion requests.
//
// A request is written whole (1028 bytes: the 32-bit message type and the
// 1024-byte text) and the daemon answers with a block of the same size, read
// back into the request; its content is not used. An answer shorter than
// that is a failure although the request was delivered.
//
// Every failure is written to the error dump log (source "orva_msgq",
// message number 0, the system's last error number).
#pragma once
#include <cstddef>

struct del_request;

// Size of a request and of its answer on the pipe.
inline constexpr std::size_t ORVA_MSGQ_BLOCK = 1028;

// The pipe client's "no handle": INVALID_HANDLE_VALUE.
inline void* const ORVA_MSGQ_NO_HANDLE = reinterpret_cast<void*>(~std::size_t{0});

// Pause after a try that found no pipe, in milliseconds.
inline constexpr unsigned ORVA_MSGQ_RETRY_MS = 2000;

// name + subsys ("%s%d") when subsys is not 0, else name, into buf. False
// (buf empty) when it does not fit.
bool orva_msgq_pipe_name(char* buf, std::size_t size, const char* name, int subsys);

// Sends request to the pipe "\\.\pipe\<pipe_name>" and reads the answer
// into it. 0 when the request was written and a whole answer read, -1
// otherwise. The pipe handle is closed in every case.
int nt_msgqsnd(const char* pipe_name, del_request* request);

// Opens the pipe "\\.\pipe\<name>" for reading and writing. A pipe that
// does not exist is tried twice, each failed try followed by a pause of
// ORVA_MSGQ_RETRY_MS; while every instance is busy it is waited for without
// limit. The open handle, or ORVA_MSGQ_NO_HANDLE.
void* cln_msgget(const char* name);

// Writes the 1028 bytes of request to handle, flushes, and reads 1028 bytes
// back into request. 1 on success, 0 on failure (a short write or a short
// answer included). Does not close the handle.
int cln_msgsnd(void* handle, del_request* request);
