// orvaSchDelete: deletes one project, or every dated project of one month
// and day, from the scheduler database while the daemons keep running.
//
// main checks the caller, analyses the arguments, points the logs at the
// subsystem, makes the start-up checks in a fixed order (each ends the run
// with its own status and message), writes the start audit record, runs the
// deletion driver, writes the end audit record and returns the driver's
// result as the exit status.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "access/orva_access_check.h"
#include "command/cmd_analysis.h"
#include "command/cmd_platform.h"
#include "command/cmd_privilege.h"
#include "command/cmd_run_context.h"
#include "command/jobsch_delete.h"
#include "config/orva_env.h"
#include "config/orva_sysroot.h"
#include "daemon/orva_freetsct.h"
#include "daemon/orva_gettsct.h"
#include "log/ORVA_audit_log.h"
#include "log/ORVA_detail_errlog.h"
#include "log/ORVA_errlog.h"
#include "log/ORVA_trace.h"
#include "log/orva_hooks.h"
#include "util/orva_process.h"

namespace {

constexpr std::size_t AUDIT_TEXT_SIZE = 4097;
char log_target[AUDIT_TEXT_SIZE];
char log_cmdline[AUDIT_TEXT_SIZE];

void trace_main(const char* text) { ORVA_trace_write(CMD_PROGRAM, "main", 1, text, nullptr); }

// Appends src to the buffer without ever going past its end.
void append_bounded(char* buf, std::size_t size, const char* src) {
    std::size_t used = std::strlen(buf);
    if (used + 1 >= size) return;
    std::snprintf(buf + used, size - used, "%s", src);
}

void write_audit(const char* result) {
    ORVA_WriteAudit(1000, 7, nullptr, nullptr, nullptr, "DEL_PROJECT", log_target, log_cmdline,
                    result, nullptr);
}

// The start-up checks and the deletion run; every return after the table was
// attached detaches it.
int run(int argc, char** argv, const cmd_args& args, const std::string& start_line) {
    char text[64];
    std::snprintf(text, sizeof text, "SUB-START: %d", args.sys);
    ORVA_trace_write(CMD_PROGRAM, "CMDIN", 1, text, nullptr);
    // The subsystem is known from here: its paths are looked up once, for
    // every unit that reads the run context.
    orva_run_context context;
    cmd_run_context_make(args.sys, &context);
    orva_run_context_set(&context);
    ORVA_detail_setsys(args.sys);
    ORVA_syslog_setsys(args.sys);
    ORVA_trace_setpath(args.sys);
    trace_main(start_line.c_str());
    cmd_subsystem_known(args.sys);

    if (cmd_get_access_group_id(&access_group_id) < 0) {
        trace_main("ERROR END<ret = 3>: It failed in the acquisition of access group ID.");
        errLog(10348, nullptr, ERRLOG_STDERR);
        return 3;
    }

    const char* db_path = context.db_path;
    if (context.db_path_ret != 0) {
        trace_main("ERROR END<ret = 3>: It failed in the acquisition of Dedadavaziru DB Path.");
        errLog(10348, nullptr, ERRLOG_STDERR);
        return 3;
    }

    TSCT* table = GetTsct(db_path);
    if (table == TSCT_NONE) {
        trace_main("ERROR END<ret = 6>: Acquisition failure of shared memory.");
        errLog(10326, nullptr, ERRLOG_STDERR);
        return 6;
    }
    cmd_table_attached(table);

    if (cmd_table_terminating(table)) {
        trace_main("ERROR END<ret = 15>: The termination process has started.");
        FreeTsct(table);
        errLog(10328, nullptr, ERRLOG_STDERR);
        return 15;
    }

    if (jobsch_locale_get() != tsct_lang_code(table)) {
        trace_main("ERROR END<ret = 4>: The LANG value is different.");
        FreeTsct(table);
        errLog(10324, nullptr, ERRLOG_STDERR);
        return 4;
    }

    offsettime = tsct_time_offset(table);

    if (tsct_init_done1(table) == 0 || tsct_init_done2(table) == 0) {
        trace_main("ERROR END<ret = 6>: The daemon is being started.");
        FreeTsct(table);
        errLog(10327, nullptr, ERRLOG_STDERR);
        return 6;
    }

    global_system_num = args.sys;

    if (jobsch_acl_load() < 0) {
        trace_main("ERROR END<ret = 11>: It failed in loading the library of ACL.");
        FreeTsct(table);
        errLog(10340, nullptr, ERRLOG_STDERR);
        return 11;
    }

    const bool audited = args.ppid == 0 && args.project[0] != '\0';
    if (audited) {
        std::snprintf(log_target, sizeof log_target, "SUBSYSTEM=%d;PROJECT=%s;", args.sys,
                      args.project);
        std::snprintf(log_cmdline, sizeof log_cmdline, "%s", argv[0]);
        for (int i = 1; i < argc; ++i) {
            append_bounded(log_cmdline, sizeof log_cmdline, " ");
            append_bounded(log_cmdline, sizeof log_cmdline, argv[i]);
        }
        write_audit("B");
    }

    int result = jobsch_delete(table, db_path, &args);

    if (audited) write_audit(result == 0 ? "S" : "F");

    jobsch_acl_free();
    FreeTsct(table);
    std::snprintf(text, sizeof text, "END<ret = %d>", result);
    trace_main(text);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    orva_install_hooks();
    std::setlocale(LC_ALL, "");

    // A sandbox root that is set but not absolute must never fall back to
    // the real installation.
    if (!orva_sysroot_valid()) {
        std::fprintf(stderr, "orvaSchDelete: ORVA_SYSROOT must be an absolute path.\n");
        return 3;
    }

    if (!cmd_caller_privileged()) {
        errLog(10302, nullptr, ERRLOG_STDERR);
        return 2;
    }

    ORVA_trace_init();
    std::string start_line = "START: ";
    for (int i = 1; i < argc; ++i) {
        start_line += ' ';
        start_line += argv[i];
    }
    ORVA_trace_write(CMD_PROGRAM, "CMDIN", 1, start_line.c_str(), nullptr);

    cmd_args args;
    cmd_analysis(argc, argv, &args);
    return run(argc, argv, args, start_line);
}
