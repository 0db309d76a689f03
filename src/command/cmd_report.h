// What the command's deletion functions share for telling what they do: the
// trace line, the file-failure dump, the refused-project line on standard
// error and the sending of a deletion request with its failure report.
#pragma once
#include "daemon/orva_delreq.h"

struct TSCT;

// One trace line of the command (program "orvaSchDelete", level 1).
void cmd_tracef(const char* function, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Error dump "Failed in <what> the file. \n file_path = <path>".
void cmd_dump_file_failure(const char* source, int line, const char* function, const char* call,
                           int msgno, const char* what, const char* path);

// Opens one of the project's database files for a deletion: existing, read
// and write, under its lock (mode 2), never through a symbolic link as the
// file itself (a link is an open failure). Returns the descriptor; or
// JOBSCH_NOT_FOUND when the file does not exist, after tracing missing_text;
// or -1 when the open failed, after the dump (call "JOBSCH_dbfile_open",
// msgno), the trace line and message msgno on standard error.
int cmd_open_for_deletion(const char* source, int line, const char* function, const char* path,
                          int msgno, const char* missing_text);

// "ZqOrva: ERROR: Failed to delete the project. (<project>)" on standard error.
void print_refused_project(const char* project);

// Sends the deletion request for project to the daemon `to` of table (its
// queue; the Windows build: its named pipe). A failure is dumped (call
// "msgsnd" with errno; Windows "nt_msgqsnd" without), traced ("msgsnd
// error. ret = -1"; Windows "nt_msgqsnd error. ret = %d"), told by message
// 10334 and the refused-project line; the result is then 3, else 0.
// source and line name the caller's place for the dump.
int cmd_send_delete_request(const TSCT* table, del_daemon to, const char* source, int line,
                            const char* function, const char* project);
