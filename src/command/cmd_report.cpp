/*
 * Gives the command's deletion functions one way to report: trace lines, file dumps and two
 * wrapped operations, the opening of a database file and the sending of a delete request. When
 * either operation fails, the dump is written first, then the trace line, then the message on
 * standard error. The caller's source, line and function are passed through, so the dump names its
 * place.
 */
#include "command/cmd_report.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "command/cmd_args.h"
#include "daemon/orva_delreq.h"
#include "db/orva_io.h"
#include "log/ORVA_detail_errlog.h"
#include "log/ORVA_errlog.h"
#include "log/ORVA_trace.h"

void cmd_tracef(const char* function, const char* fmt, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    // Text beyond 1023 bytes is cut, never written past the buffer.
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    ORVA_trace_write(CMD_PROGRAM, function, 1, text, nullptr);
}

void cmd_dump_file_failure(const char* source, int line, const char* function, const char* call,
                           int msgno, const char* what, const char* path) {
    char text[2048 + 64];
    std::snprintf(text, sizeof text, "Failed in %s the file. \n file_path = %s", what, path);
    detail_errlog(source, line, function, call, msgno, 0, text);
}

int cmd_open_for_deletion(const char* source, int line, const char* function, const char* path,
                          int msgno, const char* missing_text) {
    // Never through a link: a link planted as the project's file would make
    // the deletion mark and cut whatever file it points to.
    const int fd = JOBSCH_dbfile_open_nofollow(path, nullptr, 2);
    if (fd >= 0) return fd;
    // A file that does not exist is only traced, without dump or message, and keeps its own result
    // so that the caller can tell it from a failed open (-1).
    if (fd == JOBSCH_NOT_FOUND) {
        cmd_tracef(function, "%s", missing_text);
        return JOBSCH_NOT_FOUND;
    }
    cmd_dump_file_failure(source, line, function, "JOBSCH_dbfile_open", msgno, "opening", path);
    cmd_tracef(function, "END :JOBSCH_dbfile_open <ret=%d>.", fd);
    errLog(msgno, nullptr, ERRLOG_STDERR);
    return -1;
}

void print_refused_project(const char* project) {
    std::fprintf(stderr, "ZqOrva: ERROR: Failed to delete the project. (%s)\n", project);
    std::fflush(stderr);
}

int cmd_send_delete_request(const TSCT* table, del_daemon to, const char* source, int line,
                            const char* function, const char* project) {
    const int ret = jobsch_request_delete(table, to, project);
    if (ret == 0) return 0;
    // errno is saved before the formatting and logging calls below, which may change it; where the
    // request sets none, the dump gets 0.
    const int err = DEL_REQUEST_HAS_ERRNO ? errno : 0;
    char text[1100];
    std::snprintf(text, sizeof text,
                  "It failed in the deletion demand of the project. \n project_name = %s", project);
    detail_errlog(source, line, function, DEL_REQUEST_CALL, 10334, err, text);
    cmd_tracef(function, DEL_REQUEST_TRACE_FORMAT, ret);
    errLog(10334, nullptr, ERRLOG_STDERR);
    print_refused_project(project);
    return 3;
}
