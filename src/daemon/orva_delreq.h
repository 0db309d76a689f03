// Deletion requests to the scheduler daemons.
//
// After the command has marked a project's groups (or job nets) in the
// database files and released the files' locks, it asks the group daemon
// (queue gr_msqid of the control table) or the job net daemon (us_msqid) to
// carry out the deletion. The request names the project and nothing else; the
// daemon then deletes what is marked and removes the group file or the job
// net file.
#pragma once

// The request as it goes onto a System V queue: the message type and the
// project name. Only the type and the name with its terminator are sent.
// The type is the System V interface's `long` (64 bits on LP64 hosts).
struct del_request {
    long type;        // always DEL_REQUEST_TYPE
    char text[1024];  // the project name, NUL-terminated
};

inline constexpr long DEL_REQUEST_TYPE = 1;

// Sends project to the queue msqid: message type 1, size strlen(project) + 1,
// no flags (waits while the queue is full). Returns 0, or -1 with errno set:
// EINVAL for a null name or one that does not fit the 1024-byte text (1023
// characters and its terminator), otherwise the error of the send. Nothing
// is retried.
int jobsch_send_delete_request(int msqid, const char* project);
