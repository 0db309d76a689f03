// Emits a few numbered messages to the event log for errlog_eventlog.sh,
// which reads what wine reports of them on standard error. Subsystem 3, with
// SCHSTART switched off in its [NOTICE] section.
#include <cstdio>

#include "log/ORVA_errlog.h"
#include "log_test_files.h"

int main() {
    if (!log_test::write(
            log_test::comp_dir(3) + "\\etc\\orvamanager.ini",
            "[SCHEDULE]\r\nDELTIME=5\r\n[NOTICE]\r\nSCHSTART = off\r\nSCHEND=ON\r\n")) {
        std::fprintf(stderr, "probe: cannot write the settings\n");
        return 2;
    }
    ORVA_syslog_setsys(3);
    errLog(10011, "insert-of-info", ERRLOG_SYSLOG);
    errLog(10210, "insert-of-warning", ERRLOG_SYSLOG);
    errLog(10316, "insert-of-error", ERRLOG_SYSLOG);
    errLog(10302, nullptr, ERRLOG_SYSLOG);
    errLog(10001, "switched-off", ERRLOG_SYSLOG);
    errLog(10002, "switched-on", ERRLOG_SYSLOG);
    errLog(10009, "undefined", ERRLOG_SYSLOG);
    return 0;
}
