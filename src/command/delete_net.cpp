#include "command/delete_net.h"

#include <cstdio>
#include <cstring>

#include "command/carry_over.h"
#include "command/cmd_args.h"
#include "command/cmd_report.h"
#include "command/deletion_rules.h"
#include "command/jobsch_delete.h"
#include "daemon/orva_gettsct.h"
#include "db/orva_io.h"
#include "db/orva_tasn_rec.h"
#include "log/ORVA_errlog.h"
#include "util/orva_names.h"

namespace {

constexpr const char* FN = "delete_net";
constexpr const char* SRC = "delete_net";

struct held {
    int fd = -1;
    tasn_rec* nets = nullptr;
    ~held() {
        tasn_rec_dispose(nets);
        if (fd >= 0) JOBSCH_dbfile_close(fd);
    }
    void release() {
        tasn_rec_dispose(nets);
        nets = nullptr;
        if (fd >= 0) JOBSCH_dbfile_close(fd);
        fd = -1;
    }
};

// The job net name as a C string, whatever the record holds.
void net_name_of(const tasn_rec& n, char (&out)[sizeof n.tasknet_name + 1]) {
    std::memcpy(out, n.tasknet_name, sizeof n.tasknet_name);
    out[sizeof n.tasknet_name] = '\0';
}

// A name that does not fit is left out: nothing of another name is removed.
void unlink_in_db(const char* db_path, orva_db_place place, const char* file) {
    char path[2048];
    if (orva_name_in_db(path, sizeof path, db_path, place, file)) JOBSCH_dbfile_unlink(path);
}

}  // namespace

void delete_net_files(const tasn_rec* list, const char* db_path, const char* project) {
    for (const tasn_rec* n = list; n != nullptr; n = n->next) {
        char net[sizeof n->tasknet_name + 1];
        net_name_of(*n, net);
        char file[128];
        if (orva_name_net_param(file, sizeof file, project, net)) {
            unlink_in_db(db_path, orva_db_place::prop, file);
            unlink_in_db(db_path, orva_db_place::backup, file);
        }
        if (orva_name_net_log(file, sizeof file, project, net))
            unlink_in_db(db_path, orva_db_place::top, file);
    }
}

int delete_net(TSCT* table, const char* db_path, const char* project, int mod, int after_group) {
    cmd_tracef(FN, "START : projectname = %s", project);

    char net_path[2048];
    orva_name_db_file(net_path, sizeof net_path, db_path, orva_db_place::top, project,
                      orva_db_file::net);

    held h;
    h.fd =
        cmd_open_for_deletion(SRC, __LINE__, FN, net_path, 10316, "END :There is no job net file.");
    if (h.fd < 0) {
        const bool missing = h.fd == JOBSCH_NOT_FOUND;
        h.fd = -1;
        return missing ? DEL_OK : DEL_FILE_ERROR;
    }

    h.nets = get_net_info2(db_path, project, h.fd);
    if (h.nets == nullptr) {
        JOBSCH_dbfile_close(h.fd);
        h.fd = -1;
        cmd_dump_file_failure(SRC, __LINE__, FN, "get_net_info2", 10316, "reading", net_path);
        cmd_tracef(FN, "Failed in reading the file. file_path = %s", net_path);
        errLog(10316, nullptr, ERRLOG_STDERR);
        print_refused_project(project);
        return DEL_FILE_ERROR;
    }

    const carry_options opt{tsct_carry_option(table), tsct_carry_option2(table)};
    // After the groups, the job nets outside groups were checked already;
    // only an executing job net still refuses the project.
    const net_pass pass = after_group == 1 ? net_pass::after_groups : net_pass::no_groups;
    for (tasn_rec* n = h.nets; n != nullptr; n = n->next) {
        switch (judge_net(*n, pass, mod, opt)) {
            case net_verdict::deletable:
            case net_verdict::exempt: break;
            case net_verdict::own_mark:
                // Marked by an earlier deletion whose request never reached a
                // job net daemon that served it: no daemon will clear the mark,
                // so it is handed over again instead of waited for. Marking it
                // again below writes the same image.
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
        // Marked in memory only: the file is written after every check passed.
        tast_rec_dispose(n->task);
        n->task = nullptr;
        n->task_num = 0;
        n->tasknet_op.clear_all();
        n->save_flag.clear_all();
        n->save_flag.set(save_flag_bits::net_control | save_flag_bits::net_delete);
    }

    if (set_net_info(h.nets, db_path, project, h.fd) == nullptr) {
        h.release();
        cmd_dump_file_failure(SRC, __LINE__, FN, "set_net_info", 10317, "writing", net_path);
        cmd_tracef(FN, "Failed in writing the file. file_path = %s", net_path);
        errLog(10317, nullptr, ERRLOG_STDERR);
        print_refused_project(project);
        return DEL_FILE_ERROR;
    }

    // While the job net file is still held, so that the daemon cannot start
    // on the job nets before their files are gone.
    delete_net_files(h.nets, db_path, project);
    h.release();

    if (cmd_send_delete_request(tsct_us_msqid(table), SRC, __LINE__, FN, project) != 0)
        return DEL_REQUEST_FAILED;
    cmd_tracef(FN, "END");
    return DEL_OK;
}
