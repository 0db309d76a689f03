#include "command/jobsch_delete.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "command/cmd_platform.h"
#include "command/cmd_report.h"
#include "command/cmd_run_context.h"
#include "command/delete_group.h"
#include "command/delete_net.h"
#include "command/project_files.h"
#include "command/project_name_match.h"
#include "config/orva_env.h"
#include "daemon/orva_gettsct.h"
#include "db/orva_io.h"
#include "log/ORVA_detail_errlog.h"
#include "log/ORVA_errlog.h"
#include "platform/orva_clock.h"
#include "util/orva_names.h"

namespace {

constexpr int DEFAULT_DELTIME = 180;
constexpr std::size_t PATH_BUF = 2048;

// Bits of the error mask, one per reportable result. The reported result is
// the first of 3, 5, 8 and 12 that occurred, in this order.
struct mask_bit {
    int result;
    int bit;
};
constexpr mask_bit error_bits[] = {{3, 0x10}, {5, 0x08}, {8, 0x04}, {12, 0x02}};

int reported_result(int mask) {
    for (const mask_bit& b : error_bits) {
        if (mask & b.bit) return b.result;
    }
    return DEL_REQUEST_FAILED;
}

int mask_of(int result) {
    for (const mask_bit& b : error_bits) {
        if (b.result == result) return b.bit;
    }
    // A deletion function answered with a result outside its contract:
    // count it as an internal error of the driver.
    return 0x10;
}

// What a daemon removes once it was handed a project, and how the driver
// tells that it waits for it.
struct awaited_file {
    orva_db_file kind;
    int msgno;           // the file's message when its existence cannot be tested
    const char* daemon;  // named in the trace while the driver waits
};
constexpr awaited_file group_file_of_group_daemon{orva_db_file::group, 10318, "VODOREDO"};
constexpr awaited_file net_file_of_net_daemon{orva_db_file::net, 10316, "RUDIZIZE"};

// The database directory and its backup directory, each opened once for the
// run at its first use instead of walked again from the root for every
// project. A directory swapped in on the way later does not change where the
// removals go. One that could not be opened is tried again at the next use,
// and meanwhile every removal goes by its path, with the same results and
// reports as without it.
class run_dirs {
public:
    explicit run_dirs(const char* db_path) : db_path_(db_path) {}
    ~run_dirs() {
        JOBSCH_dbdir_close(&backup_);
        JOBSCH_dbdir_close(&db_);
    }
    run_dirs(const run_dirs&) = delete;
    run_dirs& operator=(const run_dirs&) = delete;

    const jobsch_dbdir& db() {
        if (db_.fd == ORVA_INVALID_HANDLE) JOBSCH_dbdir_open(&db_, db_path_);
        return db_;
    }
    const jobsch_dbdir& backup() {
        if (backup_.fd == ORVA_INVALID_HANDLE)
            JOBSCH_dbdir_open_below(&backup_, &db(), orva_db_place_dir(orva_db_place::backup));
        return backup_;
    }

private:
    const char* db_path_;
    jobsch_dbdir db_{};
    jobsch_dbdir backup_{};
};

}  // namespace

int get_deltime(const cmd_args* args) {
    constexpr const char* FN = "get_deltime";
    cmd_tracef(FN, "START");
    orva_run_context own;
    const orva_run_context& run = cmd_run_context_for(args->sys, &own);
    if (run.comp_dir_ret != 0) {
        cmd_tracef(FN, "ERROR: orvaenv_getpath error. ret=%d", run.comp_dir_ret);
    } else {
        int value = 0;
        const int found = cmd_read_deltime(run.settings_file, DEFAULT_DELTIME, &value);
        if (found < 0) {
            cmd_tracef(FN, "ERROR: fopen error. errno=%d", errno);
        } else if (found != 0) {
            cmd_tracef(FN, "DEL_TIME is not set.");
        } else {
            cmd_tracef(FN, "END: del_time=%d", value);
            return value;
        }
    }
    cmd_tracef(FN, "DEFAULT_END: del_time=%d", DEFAULT_DELTIME);
    return DEFAULT_DELTIME;
}

int is_project_in_tsct(TSCT* table, const char* name, cmd_prj_copy& copy) {
    // One snapshot: the daemon changes the table while we look.
    const int count = copy.take(table);
    const int code_set = ORVA_NAMES_FOLD_CASE ? jobsch_locale_get() : 0;
    for (int i = 0; i < count; ++i) {
        if (project_names_equal(copy.name(i), name, ORVA_NAMES_FOLD_CASE, code_set)) return 1;
    }
    return 0;
}

int is_project_in_tsct(TSCT* table, const char* name) {
    cmd_prj_copy copy;
    // Without a copy nothing can be told: "still held" is the answer that
    // never lets a caller remove what the daemon may still use.
    if (!copy.allocate(table)) return 1;
    return is_project_in_tsct(table, name, copy);
}

int jobsch_delete(TSCT* table, const char* db_path, const cmd_args* args) {
    constexpr const char* FN = "jobsch_delete";
    cmd_tracef(FN, "START");
    const time_t start = orva_clock_now();

    // The list and the copy of the daemon's project table are sized by the
    // table (the Windows table says how many projects it holds) and made
    // once for the run.
    const int capacity = cmd_project_list_capacity(table);
    std::unique_ptr<project_entry[]> list(
        capacity > 0 ? new (std::nothrow) project_entry[static_cast<std::size_t>(capacity)]
                     : nullptr);
    cmd_prj_copy copy;
    if (!list || !copy.allocate(table)) {
        detail_errlog("jobsch_delete", __LINE__, FN, "malloc", 10334, ENOMEM,
                      "Failed to allocate memory of projectlist.");
        cmd_tracef(FN, "ERROR: malloc(): project list.");
        errLog(10334, nullptr, ERRLOG_STDERR);
        return DEL_REQUEST_FAILED;
    }
    int not_listed = 0;
    // Nothing is marked before the directories are known to be safe.
    if (check_installation(db_path, args->sys) != 0) return DEL_FILE_ERROR;
    const int count = get_project_list(db_path, args, list.get(), &not_listed, capacity);
    if (count == -2) {
        cmd_tracef(FN, "ERROR_END: The project information cannot be read.");
        errLog(10315, nullptr, ERRLOG_STDERR);
        print_refused_project(args->project);
        return DEL_FILE_ERROR;
    }
    if (count < 0) {
        cmd_tracef(FN, "ERROR_END: The Project is not found.");
        errLog(10331, nullptr, ERRLOG_STDERR);
        return DEL_NOT_FOUND;
    }
    const int deltime = get_deltime(args);

    int remaining = count;
    bool error_seen = false;
    int error_mask = 0;
    if (not_listed > 0) {
        error_seen = true;
        error_mask |= mask_of(DEL_REQUEST_FAILED);
    }

    auto fail = [&](project_entry& e, int result) {
        error_mask |= mask_of(result);
        error_seen = true;
        e.state = PRJ_FINISHED;
        --remaining;
        cmd_tracef(FN, "ERROR: ret=%d project_name=%s", result, e.name);
    };
    // Whether a project of the pass waited (for a file or the daemon's table).
    bool waited = false;
    // Job net deletion (after_group 1 once the groups were handed over): 13
    // leaves the state, a refusal fails the project, success hands the job
    // nets over.
    auto hand_over_nets = [&](project_entry& e, int after_group) {
        const int ret = delete_net(table, db_path, e.name, args->mod, after_group);
        if (ret == DEL_BUSY) return;
        if (ret != DEL_OK)
            fail(e, ret);
        else
            e.state = PRJ_NETS_SENT;
    };
    // Whether the daemon has removed the file it was handed (waiting up to
    // about three seconds); a file whose existence cannot be tested fails
    // the project.
    auto daemon_done = [&](project_entry& e, const awaited_file& f) {
        char path[PATH_BUF];
        const int gone =
            orva_name_db_file(path, sizeof path, db_path, orva_db_place::top, e.name, f.kind)
                ? wait_file_removed(path)
                : 0;
        if (gone < 0) {
            cmd_tracef(FN, "Failed in the check of the file. file_path = %s", path);
            errLog(f.msgno, nullptr, ERRLOG_STDERR);
            print_refused_project(e.name);
            fail(e, DEL_FILE_ERROR);
            return false;
        }
        if (gone != 0) {
            waited = true;
            cmd_tracef(FN, "Processing waiting of %s. project_name = %s", f.daemon, e.name);
            return false;
        }
        return true;
    };
    run_dirs dirs(db_path);
    auto unlink_backup = [&](const project_entry& e, orva_db_file kind) {
        char path[PATH_BUF];
        if (orva_name_db_file(path, sizeof path, db_path, orva_db_place::backup, e.name, kind))
            JOBSCH_dbdir_unlink(&dirs.backup(), path);
    };

    while (remaining > 0) {
        // A pass in which no project moved on and nothing waited (busy
        // projects, or several waiting for the daemon's table) is followed by
        // a pause of a second: without it the driver would spin at full speed
        // until the time-out, flooding the trace until its rotation loses the
        // run's own lines.
        bool moved = false;
        waited = false;
        for (int i = 0; i < count; ++i) {
            project_entry& e = list[i];
            const signed char state_before = e.state;
            switch (e.state) {
                case PRJ_NOT_STARTED: {
                    int group_file_found = 0;
                    int ret = delete_group(table, db_path, e.name, args->mod, &group_file_found);
                    if (ret == DEL_BUSY) break;
                    if (ret != DEL_OK) {
                        fail(e, ret);
                        break;
                    }
                    if (group_file_found) {
                        e.state = PRJ_GROUPS_SENT;
                        break;
                    }
                    hand_over_nets(e, 0);
                    break;
                }
                case PRJ_GROUPS_SENT:
                    if (!daemon_done(e, group_file_of_group_daemon)) break;
                    unlink_backup(e, orva_db_file::group);
                    hand_over_nets(e, 1);
                    break;
                case PRJ_NETS_SENT:
                    if (daemon_done(e, net_file_of_net_daemon)) e.state = PRJ_NET_FILE_GONE;
                    break;
                case PRJ_NET_FILE_GONE:
                    if (is_project_in_tsct(table, e.name, copy)) {
                        if (remaining == 1) {
                            orva_sleep_seconds(1);
                            waited = true;
                        }
                        break;
                    }
                    if (delete_project_files(table, db_path, e.name, dirs.db().fd) != DEL_OK) {
                        fail(e, DEL_FILE_ERROR);
                        break;
                    }
                    e.state = PRJ_FINISHED;
                    --remaining;
                    break;
                case PRJ_FINISHED: break;
                default:
                    cmd_tracef(FN, "ERROR_END: Error which does not understand. ret = 3");
                    return DEL_REQUEST_FAILED;
            }
            if (e.state != state_before) moved = true;
        }
        if (remaining > 0 && !moved && !waited) orva_sleep_seconds(1);

        // The time-out is tested between passes only, so a run can exceed it
        // by one pass.
        if (orva_clock_now() - start > deltime) {
            // Name what the time-out leaves behind, so that the trace tells
            // which projects are still (partly) there.
            for (int i = 0; i < count; ++i) {
                if (list[i].state != PRJ_FINISHED)
                    cmd_tracef(
                        FN, "Time-out before the end of the deletion. project_name = %s state = %d",
                        list[i].name, list[i].state);
            }
            if (!error_seen) {
                detail_errlog(
                    "jobsch_delete", __LINE__, FN, "", 10334, 0,
                    "It failed in the deletion of the project because the load hung too much.");
                cmd_tracef(FN, "END: Time-out ret=14");
                errLog(10334, nullptr, ERRLOG_STDERR);
                return DEL_TIMEOUT;
            }
            break;
        }
    }

    if (error_seen) {
        int result = reported_result(error_mask);
        cmd_tracef(FN, "ERROR_END: ret=%d ", result);
        return result;
    }
    cmd_tracef(FN, "END");
    errLog(10011, nullptr, ERRLOG_STDOUT);
    return DEL_OK;
}
