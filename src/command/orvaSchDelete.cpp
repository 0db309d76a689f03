// orvaSchDelete: deletes one project, or every dated project of one month
// and day, from the scheduler database while the daemons keep running.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "command/cmd_analysis.h"
#include "config/orva_sysroot.h"
#include "log/ORVA_errlog.h"
#include "log/ORVA_trace.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");

    // A sandbox root that is set but not absolute must never fall back to
    // the real installation.
    if (!orva_sysroot_valid()) {
        std::fprintf(stderr, "orvaSchDelete: ORVA_SYSROOT must be an absolute path.\n");
        return 3;
    }

    if (::geteuid() != 0) {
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
    return 0;
}
