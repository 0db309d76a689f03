#include "command/delete_group.h"

#include <cstdio>
#include <cstring>

#include "command/carry_over.h"
#include "command/cmd_args.h"
#include "command/cmd_report.h"
#include "command/deletion_rules.h"
#include "command/jobsch_delete.h"
#include "daemon/orva_gettsct.h"
#include "db/orva_grp_rec.h"
#include "db/orva_io.h"
#include "db/orva_tasn_rec.h"
#include "log/ORVA_errlog.h"
#include "util/orva_names.h"

namespace {

constexpr const char* FN = "delete_group";
constexpr const char* SRC = "delete_group";

// What one deletion attempt holds; everything is released on every return.
struct held {
    int net_fd = -1;
    int grp_fd = -1;
    grp_rec* groups = nullptr;
    tasn_rec* nets = nullptr;
    ~held() {
        grp_rec_dispose(groups);
        tasn_rec_dispose(nets);
        if (grp_fd >= 0) JOBSCH_dbfile_close(grp_fd);
        if (net_fd >= 0) JOBSCH_dbfile_close(net_fd);
    }
};

}  // namespace

int delete_group(TSCT* table, const char* db_path, const char* project, int mod,
                 int* group_file_found) {
    cmd_tracef(FN, "START : projectname = %s", project);
    *group_file_found = 0;

    char net_path[2048];
    char grp_path[2048];
    orva_name_db_file(net_path, sizeof net_path, db_path, orva_db_place::top, project,
                      orva_db_file::net);
    orva_name_db_file(grp_path, sizeof grp_path, db_path, orva_db_place::top, project,
                      orva_db_file::group);

    held h;
    // Both files stay locked from here until the marked groups are written
    // back: the job net file first, then the group file.
    h.net_fd =
        cmd_open_for_deletion(SRC, __LINE__, FN, net_path, 10316, "END :There is no job net file.");
    if (h.net_fd < 0) {
        const bool missing = h.net_fd == JOBSCH_NOT_FOUND;
        h.net_fd = -1;
        return missing ? DEL_OK : DEL_FILE_ERROR;
    }
    h.grp_fd =
        cmd_open_for_deletion(SRC, __LINE__, FN, grp_path, 10318, "END :There is no group file.");
    if (h.grp_fd < 0) {
        const bool missing = h.grp_fd == JOBSCH_NOT_FOUND;
        h.grp_fd = -1;
        return missing ? DEL_OK : DEL_FILE_ERROR;  // the guard closes the job net file
    }

    *group_file_found = 1;
    h.groups = get_grp_info(db_path, project, h.grp_fd);
    if (h.groups == nullptr) {
        cmd_dump_file_failure(SRC, __LINE__, FN, "get_grp_info", 10318, "reading", grp_path);
        cmd_tracef(FN, "Failed in reading the file. file_path = %s", grp_path);
        JOBSCH_dbfile_close(h.grp_fd);
        JOBSCH_dbfile_close(h.net_fd);
        h.grp_fd = h.net_fd = -1;
        errLog(10318, nullptr, ERRLOG_STDERR);
        print_refused_project(project);
        return DEL_FILE_ERROR;
    }

    const carry_options opt{tsct_carry_option(table), tsct_carry_option2(table)};

    for (grp_rec* g = h.groups; g != nullptr; g = g->next) {
        grp_record& r = g->rec;
        switch (judge_group(r, mod, opt)) {
            case group_verdict::deletable: break;
            case group_verdict::own_mark:
                // Marked by an earlier deletion whose request never reached a
                // group daemon that served it (the command was stopped, or the
                // daemon died or ignored it). No daemon will ever clear this
                // mark, so waiting for it would wait out every rerun: the group
                // is ours to hand over again. Marking it again below is a no-op.
                cmd_tracef(FN, "The group is marked for deletion already. grp_name = %.*s",
                           static_cast<int>(sizeof r.grp_name), r.grp_name);
                break;
            case group_verdict::busy:
                cmd_tracef(FN, "The state of the group operation is preserving it. grp_name = %.*s",
                           static_cast<int>(sizeof r.grp_name), r.grp_name);
                return DEL_BUSY;
            case group_verdict::not_ended:
                cmd_tracef(FN, "The group is not ending. grp_name = %.*s",
                           static_cast<int>(sizeof r.grp_name), r.grp_name);
                errLog(10342, nullptr, ERRLOG_STDERR);
                print_refused_project(project);
                return DEL_EXECUTING;
            case group_verdict::executing:
                cmd_tracef(FN, "The state of the group is executing it. grp_name = %.*s",
                           static_cast<int>(sizeof r.grp_name), r.grp_name);
                errLog(10342, nullptr, ERRLOG_STDERR);
                print_refused_project(project);
                return DEL_EXECUTING;
            case group_verdict::carried_over:
                cmd_tracef(FN, "There is a carrying over job net in the group. grp_name = %.*s",
                           static_cast<int>(sizeof r.grp_name), r.grp_name);
                errLog(10345, nullptr, ERRLOG_STDERR);
                print_refused_project(project);
                return DEL_CARRY_OVER;
        }
        // Marked in memory only: the file is written after every check passed.
        grp_netinfo_dispose(g->netinfo);
        g->netinfo = nullptr;
        r.grp_net_count = 0;
        r.oper_flag = 0;
        r.save_mode = GRP_SAVE_OPERATION | GRP_SAVE_DELETE;
    }

    h.nets = get_net_info2(db_path, project, h.net_fd);
    if (h.nets == nullptr) {
        cmd_dump_file_failure(SRC, __LINE__, FN, "get_net_info2", 10316, "reading", net_path);
        cmd_tracef(FN, "Failed in reading the file. file_path = %s", net_path);
        errLog(10316, nullptr, ERRLOG_STDERR);
        print_refused_project(project);
        return DEL_FILE_ERROR;
    }

    for (const tasn_rec* n = h.nets; n != nullptr; n = n->next) {
        switch (judge_net(*n, net_pass::outside_groups, mod, opt)) {
            case net_verdict::deletable:
            case net_verdict::exempt: break;
            case net_verdict::own_mark:
                // Marked by an earlier deletion (see the groups above); the
                // job net step hands it over again.
                cmd_tracef(FN, "The job net is marked for deletion already. jobnet_name = %.*s",
                           static_cast<int>(sizeof n->tasknet_name), n->tasknet_name);
                break;
            case net_verdict::busy:
                cmd_tracef(
                    FN, "The state of the job net operation is preserving it. jobnet_name = %.*s",
                    static_cast<int>(sizeof n->tasknet_name), n->tasknet_name);
                return DEL_BUSY;
            case net_verdict::executing:
                cmd_tracef(
                    FN,
                    "The state of the job net is executing or it is warning. jobnet_name = %.*s",
                    static_cast<int>(sizeof n->tasknet_name), n->tasknet_name);
                errLog(10344, nullptr, ERRLOG_STDERR);
                print_refused_project(project);
                return DEL_EXECUTING;
            case net_verdict::carried_over:
                cmd_tracef(FN, "The carrying over job net exists. jobnet_name = %.*s",
                           static_cast<int>(sizeof n->tasknet_name), n->tasknet_name);
                errLog(10345, nullptr, ERRLOG_STDERR);
                print_refused_project(project);
                return DEL_CARRY_OVER;
        }
    }

    if (set_grp_info(h.groups, db_path, project, h.grp_fd) == nullptr) {
        grp_rec_dispose(h.groups);
        tasn_rec_dispose(h.nets);
        h.groups = nullptr;
        h.nets = nullptr;
        JOBSCH_dbfile_close(h.grp_fd);
        JOBSCH_dbfile_close(h.net_fd);
        h.grp_fd = h.net_fd = -1;
        cmd_dump_file_failure(SRC, __LINE__, FN, "set_grp_info", 10319, "writing", grp_path);
        cmd_tracef(FN, "Failed in writing the file. file_path = %s", grp_path);
        errLog(10319, nullptr, ERRLOG_STDERR);
        print_refused_project(project);
        return DEL_FILE_ERROR;
    }

    // The locks go before the daemon is asked: it opens the same files under
    // the same lock.
    grp_rec_dispose(h.groups);
    tasn_rec_dispose(h.nets);
    h.groups = nullptr;
    h.nets = nullptr;
    JOBSCH_dbfile_close(h.grp_fd);
    JOBSCH_dbfile_close(h.net_fd);
    h.grp_fd = h.net_fd = -1;

    if (cmd_send_delete_request(tsct_gr_msqid(table), SRC, __LINE__, FN, project) != 0)
        return DEL_REQUEST_FAILED;
    cmd_tracef(FN, "END");
    return DEL_OK;
}
