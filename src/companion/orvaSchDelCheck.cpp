// orvaSchDelCheck: tells, before and after a deletion, what stops
// orvaSchDelete from deleting a project and what a run left pending, without
// changing anything.
//
// Read-only by construction: the log layer's read-only switch is set before
// any other call, so no trace line, error dump, message or audit record is
// written by this process, whatever the layers below meet; the record files
// are read through the unlocked read-only open, so a daemon holding a lock
// never makes this program wait and never waits for it; no request is sent.
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "companion/check_cli.h"
#include "companion/check_last_run.h"
#include "companion/check_probe.h"
#include "companion/check_render.h"
#include "config/orva_sysroot.h"
#include "daemon/orva_freetsct.h"
#include "daemon/orva_gettsct.h"
#include "log/ORVA_log_readonly.h"
#include "log/orva_hooks.h"
#include "orva_version.h"

namespace {

void out(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }

int status_of(const check_report& r) {
    if (!r.health.db_found) return CHECK_NO_INSTALLATION;
    if (r.health.startup_status != 0) return CHECK_NOT_READY;
    for (const project_facts& p : r.projects)
        if (!p.deletable_now()) return CHECK_NOT_DELETABLE;
    return CHECK_DELETABLE;
}

}  // namespace

int main(int argc, char** argv) {
    orva_install_hooks();
    ORVA_log_set_readonly();
    std::setlocale(LC_ALL, "");

    std::vector<std::string> words(argv, argv + argc);
    check_cli cli;
    std::string error;
    if (!parse_check_cli(words, &cli, &error)) {
        std::fprintf(stderr, "orvaSchDelCheck: %s\n%s", error.c_str(), CHECK_USAGE_TEXT);
        return CHECK_USAGE;
    }
    if (cli.help) {
        out(std::string(CHECK_USAGE_TEXT) +
            "Tells whether orvaSchDelete would delete the projects now, every group and job net\n"
            "that would refuse, the marks an earlier run left, the subsystem's health, and\n"
            "(--last-run) what became of each project of an earlier run. Changes nothing.\n"
            "Exit: 0 deletable now, 1 not deletable (or not deleted), 2 usage, 3 the command\n"
            "would stop at its start-up checks, 4 no installation or no such run.\n");
        return 0;
    }
    if (cli.version) {
        out(std::string("orvaSchDelCheck ") + ORVA_VERSION + "\n");
        return 0;
    }
    if (!orva_sysroot_valid()) {
        std::fprintf(stderr, "orvaSchDelCheck: ORVA_SYSROOT must be an absolute path.\n");
        return CHECK_NO_INSTALLATION;
    }
    check_report report;
    TSCT* table = TSCT_NONE;
    probe_health(cli.args, &report.health, &table);

    if (cli.last_run) {
        if (table != TSCT_NONE) FreeTsct(table);
        last_run_report run =
            read_last_run(report.health.trace_path, report.health.dump_path, cli.run_pid);
        int status = CHECK_NO_INSTALLATION;
        if (run.found) {
            status = CHECK_DELETABLE;
            if (run.exit_status != 0) status = CHECK_NOT_DELETABLE;
            for (const run_project& p : run.projects)
                if (p.result != run_result_kind::deleted) status = CHECK_NOT_DELETABLE;
        }
        out(cli.json ? render_last_run_json(run, status) : render_last_run_text(run));
        return status;
    }

    probe_projects(cli.args, report.health, table, &report);
    if (table != TSCT_NONE) FreeTsct(table);
    const int status = status_of(report);
    out(cli.json ? render_json(report, status) : render_text(report));
    return status;
}
