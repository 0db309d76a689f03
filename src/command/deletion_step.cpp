#include "command/deletion_step.h"

#include "command/cmd_report.h"
#include "command/deletion_outcome.h"
#include "db/orva_grp_rec.h"
#include "db/orva_io.h"
#include "db/orva_tasn_rec.h"
#include "log/ORVA_errlog.h"
#include "util/orva_names.h"

namespace {

// How a job net refuses a project, by verdict.
constexpr cmd_refusal net_busy{DEL_BUSY, 0, "The state of the job net operation is preserving it.",
                               "jobnet_name"};
constexpr cmd_refusal net_executing{
    DEL_EXECUTING, 10344, "The state of the job net is executing or it is warning.", "jobnet_name"};
constexpr cmd_refusal net_carried_over{DEL_CARRY_OVER, 10345, "The carrying over job net exists.",
                                       "jobnet_name"};

}  // namespace

void held_files::release() {
    grp_rec_dispose(groups);
    groups = nullptr;
    net_view.unmap();
    if (grp_fd != ORVA_INVALID_HANDLE) JOBSCH_dbfile_close(grp_fd);
    if (net_fd != ORVA_INVALID_HANDLE) JOBSCH_dbfile_close(net_fd);
    grp_fd = net_fd = ORVA_INVALID_HANDLE;
}

held_files::held_files(const char* db_path_, const char* project_)
    : db_path(db_path_), project(project_) {
    orva_name_db_file(net_path, sizeof net_path, db_path, orva_db_place::top, project,
                      orva_db_file::net);
    orva_name_db_file(grp_path, sizeof grp_path, db_path, orva_db_place::top, project,
                      orva_db_file::group);
}

namespace {

bool open_into(orva_handle& slot, const char* source, int line, const char* function,
               const char* path, int msgno, const char* missing_text, int* result) {
    const int fd = cmd_open_for_deletion(source, line, function, path, msgno, missing_text);
    if (fd >= 0) {
        slot = JOBSCH_handle_of_open(fd);
        return true;
    }
    *result = fd == JOBSCH_NOT_FOUND ? DEL_OK : DEL_FILE_ERROR;
    return false;
}

}  // namespace

bool held_files::open_net_file(const char* source, int line, const char* function, int* result) {
    return open_into(net_fd, source, line, function, net_path, 10316,
                     "END :There is no job net file.", result);
}

bool held_files::open_group_file(const char* source, int line, const char* function, int* result) {
    return open_into(grp_fd, source, line, function, grp_path, 10318,
                     "END :There is no group file.", result);
}

int cmd_refuse(const char* function, const char* project, const cmd_refusal& why, const char* name,
               std::size_t name_size) {
    cmd_tracef(function, "%s %s = %.*s", why.text, why.label, static_cast<int>(name_size), name);
    if (why.msgno != 0) {
        errLog(why.msgno, nullptr, ERRLOG_STDERR);
        print_refused_project(project);
    }
    return why.result;
}

int cmd_refuse_file(const char* source, int line, const char* function, const char* call, int msgno,
                    const char* what, const char* path, const char* project) {
    cmd_dump_file_failure(source, line, function, call, msgno, what, path);
    cmd_tracef(function, "Failed in %s the file. file_path = %s", what, path);
    errLog(msgno, nullptr, ERRLOG_STDERR);
    print_refused_project(project);
    return DEL_FILE_ERROR;
}

namespace {

// The check of one job net: 0 when it passes, else its refusal told.
int check_net(const tasn_rec& n, net_pass pass, int mod, carry_options opt, const char* function,
              const char* project) {
    const cmd_refusal* why = nullptr;
    switch (judge_net(n, pass, mod, opt)) {
        case net_verdict::deletable:
        case net_verdict::exempt: return DEL_OK;
        case net_verdict::own_mark:
            // Marked by an earlier deletion whose request never reached a
            // job net daemon that served it: no daemon will clear the
            // mark, so the job net is handed over again instead of
            // waited for. Marking it again writes the same image.
            cmd_tracef(function, "The job net is marked for deletion already. jobnet_name = %.*s",
                       static_cast<int>(sizeof n.tasknet_name), n.tasknet_name);
            return DEL_OK;
        case net_verdict::busy: why = &net_busy; break;
        case net_verdict::executing: why = &net_executing; break;
        case net_verdict::carried_over: why = &net_carried_over; break;
    }
    return cmd_refuse(function, project, *why, n.tasknet_name, sizeof n.tasknet_name);
}

}  // namespace

bool held_files::check_nets(net_pass pass, int mod, carry_options opt, const char* source, int line,
                            const char* function, int* result, long* nets) {
    const auto read_failed = [&] {
        release();
        *result = cmd_refuse_file(source, line, function, "get_net_info2", 10316, "reading",
                                  net_path, project);
        return false;
    };
    // The whole file is read and checked before anything is told, so that a
    // broken file is a file error whatever its job nets would say; the
    // verdicts of this pass only tell whether there is anything to tell.
    const db_runs fields = net_check_fields(pass, mod);
    const std::size_t head = fields.end();
    // Under the lock, so that the file stays as it is mapped.
    if (!net_view.mapped()) net_view.map(net_fd);
    bool quiet = true;
    long seen = 0;
    const auto judge = [&](const tasn_rec& n) {
        ++seen;
        const net_verdict v = judge_net(n, pass, mod, opt);
        quiet = v == net_verdict::deletable || v == net_verdict::exempt;
        return quiet;
    };
    if (!visit_net_heads(db_path, project, net_fd, head, judge, &net_view, &fields))
        return read_failed();
    if (quiet) {
        if (nets != nullptr) *nets = seen;
        return true;
    }
    // Something to trace or a refusal: the job nets once more, in file
    // order, up to the first refusal.
    int refused = DEL_OK;
    seen = 0;
    const auto check = [&](const tasn_rec& n) {
        ++seen;
        refused = check_net(n, pass, mod, opt, function, project);
        return refused == DEL_OK;
    };
    if (!visit_net_heads(db_path, project, net_fd, head, check, &net_view, &fields))
        return read_failed();
    if (refused == DEL_OK) {
        if (nets != nullptr) *nets = seen;
        return true;
    }
    *result = refused;
    return false;
}

int cmd_hand_over(held_files& held, const TSCT* table, del_daemon to, const char* source, int line,
                  const char* function, const char* project) {
    held.release();
    if (cmd_send_delete_request(table, to, source, line, function, project) != 0)
        return DEL_REQUEST_FAILED;
    cmd_tracef(function, "END");
    return DEL_OK;
}
