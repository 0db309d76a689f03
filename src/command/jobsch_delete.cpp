#include "command/jobsch_delete.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "access/orva_access_check.h"
#include "command/cmd_report.h"
#include "command/delete_group.h"
#include "command/delete_net.h"
#include "config/ORVA_ini_read.h"
#include "config/orva_env.h"
#include "daemon/orva_gettsct.h"
#include "db/orva_io.h"
#include "log/ORVA_detail_errlog.h"
#include "log/ORVA_errlog.h"
#include "log/ORVA_trace.h"
#include "util/ORVA_file_util.h"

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

// Builds "<db_path>/<fmt...>" into buf; false when it does not fit (the
// operation that needs the path is then left out).
bool db_file(char (&buf)[PATH_BUF], const char* db_path, const char* fmt, const char* name) {
    char rel[PATH_BUF];
    int n = std::snprintf(rel, sizeof rel, fmt, name);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof rel) return false;
    n = std::snprintf(buf, sizeof buf, "%s/%s", db_path, rel);
    return n >= 0 && static_cast<std::size_t>(n) < sizeof buf;
}

void unlink_db_file(const char* db_path, const char* fmt, const char* name) {
    char path[PATH_BUF];
    if (db_file(path, db_path, fmt, name)) JOBSCH_dbfile_unlink(path);
}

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

}  // namespace

int check_date_project(const char* file_name, const char* mmdd) {
    if (file_name == nullptr || mmdd == nullptr) return 0;
    std::size_t len = std::strlen(file_name);
    if (len <= 9) return 0;
    const char* dot = std::strrchr(file_name, '.');
    if (dot == nullptr || std::strcmp(dot + 1, "jsp") != 0) return 0;
    // The name needs "+MMDD" before the dot and something before the "+";
    // len > 9 guarantees room only when the dot is the last extension.
    std::size_t dot_pos = static_cast<std::size_t>(dot - file_name);
    if (dot_pos < 6) return 0;
    if (std::strncmp(dot - 4, mmdd, 4) != 0 || std::strlen(mmdd) != 4) return 0;
    if (*(dot - 5) != '+') return 0;
    return static_cast<int>(len);
}

int get_project_list(const char* db_path, const cmd_args* args, project_entry* list,
                     int* not_listed) {
    if (not_listed != nullptr) *not_listed = 0;
    if (args->project[0] != '\0') {
        char path[PATH_BUF];
        struct stat st;
        if (!db_file(path, db_path, "%s.jsp", args->project) || ::stat(path, &st) != 0) return -1;
        std::memcpy(list[0].name, args->project, sizeof list[0].name);
        list[0].state = PRJ_NOT_STARTED;
        return 1;
    }

    DIR* dir = ::opendir(db_path);
    if (dir == nullptr) return 0;
    int count = 0;
    while (struct dirent* ent = ::readdir(dir)) {
        int len = check_date_project(ent->d_name, args->date);
        if (len == 0) continue;
        int name_len = len - 4;  // without ".jsp"
        // A project the list cannot hold is never cut to fit (a cut name
        // could be another project): it is left alone and reported, and the
        // run cannot end in success.
        bool too_long = name_len > CMD_PROJECT_NAME_MAX;
        if (too_long || count >= PROJECT_LIST_MAX) {
            cmd_tracef("jobsch_delete",
                       "ERROR: The project is not processed. %s project_name = %.*s",
                       too_long ? "(name too long)" : "(too many projects)", name_len, ent->d_name);
            char name[256];
            std::snprintf(name, sizeof name, "%.*s", name_len, ent->d_name);
            print_refused_project(name);
            if (not_listed != nullptr) ++*not_listed;
            continue;
        }
        std::memcpy(list[count].name, ent->d_name, static_cast<std::size_t>(name_len));
        list[count].name[name_len] = '\0';
        list[count].state = PRJ_NOT_STARTED;
        ++count;
    }
    ::closedir(dir);
    return count;
}

int get_deltime(const cmd_args* args) {
    constexpr const char* FN = "get_deltime";
    cmd_tracef(FN, "START");
    char dir[1025] = {};
    int ret = orvaenv_getpath(1, dir, args->sys);
    if (ret != 0) {
        cmd_tracef(FN, "ERROR: orvaenv_getpath error. ret=%d", ret);
    } else {
        char path[PATH_BUF];
        std::snprintf(path, sizeof path, "%s/etc/orvamanager.ini", dir);
        FILE* fp = ORVA_settings_open(path);
        if (fp == nullptr) {
            cmd_tracef(FN, "ERROR: fopen error. errno=%d", errno);
        } else {
            int value = 0;
            int found = ORVA_GetPrivateProfileInt("SCHEDULE", "DELTIME", &value, fp);
            std::fclose(fp);
            if (found != 0) {
                cmd_tracef(FN, "DEL_TIME is not set.");
            } else {
                cmd_tracef(FN, "END: del_time=%d", value);
                return value;
            }
        }
    }
    cmd_tracef(FN, "DEFAULT_END: del_time=%d", DEFAULT_DELTIME);
    return DEFAULT_DELTIME;
}

int wait_file_removed(const char* path) {
    for (int i = 0; i < 3; ++i) {
        struct stat st;
        if (::stat(path, &st) != 0 && errno == ENOENT) return 0;
        ::sleep(1);
    }
    return 1;
}

int is_project_in_tsct(TSCT* table, const char* name) {
    // One snapshot: the daemon changes the table while we look.
    auto snap = std::make_unique<tsct_prj_copy>();
    const int count = tsct_prj_snapshot(table, snap.get());
    std::size_t len = std::strlen(name);
    for (int i = 0; i < count; ++i) {
        const char* entry = snap->entry[i];
        if (::strnlen(entry, TSCT_PRJ_ENTRY_SIZE) == len && std::memcmp(entry, name, len) == 0)
            return 1;
    }
    return 0;
}

int delete_project_files(TSCT* table, const char* db_path, const char* name) {
    unlink_db_file(db_path, "%s.jsp", name);
    unlink_db_file(db_path, "jobschbackup/%s.jsp", name);

    char target[PATH_BUF];
    int subsys = tsct_subsys_no(table);
    if (subsys != 0)
        std::snprintf(target, sizeof target, "%s%d/%s", "vozaduro/schedule", subsys, name);
    else
        std::snprintf(target, sizeof target, "%s/%s", "vozaduro/schedule", name);
    JobschDeleteTarget(0, target, 0, 0, 0, 0, 0);

    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
        char dir[PATH_BUF];
        if (db_file(dir, db_path, "net.spool/%s", name)) del_directory(dir, 0);
        if (db_file(dir, db_path, "jobschprm/%s", name)) del_directory(dir, 0);
    }
    return 0;
}

int jobsch_delete(TSCT* table, const char* db_path, const cmd_args* args) {
    constexpr const char* FN = "jobsch_delete";
    cmd_tracef(FN, "START");
    const time_t start = std::time(nullptr);

    auto list = std::make_unique<project_entry[]>(PROJECT_LIST_MAX);
    int not_listed = 0;
    const int count = get_project_list(db_path, args, list.get(), &not_listed);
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

    while (remaining > 0) {
        // A pass in which no project moved on and nothing waited (busy
        // projects, or several waiting for the daemon's table) is followed by
        // a pause of a second: without it the driver would spin at full speed
        // until the time-out, flooding the trace until its rotation loses the
        // run's own lines.
        bool moved = false;
        bool waited = false;
        for (int i = 0; i < count; ++i) {
            project_entry& e = list[i];
            const signed char state_before = e.state;
            char path[PATH_BUF];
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
                    ret = delete_net(table, db_path, e.name, args->mod, 0);
                    if (ret == DEL_BUSY) break;
                    if (ret != DEL_OK)
                        fail(e, ret);
                    else
                        e.state = PRJ_NETS_SENT;
                    break;
                }
                case PRJ_GROUPS_SENT: {
                    if (db_file(path, db_path, "%s.grp", e.name) && wait_file_removed(path) != 0) {
                        waited = true;
                        cmd_tracef(FN, "Processing waiting of VODOREDO. project_name = %s", e.name);
                        break;
                    }
                    unlink_db_file(db_path, "jobschbackup/%s.grp", e.name);
                    int ret = delete_net(table, db_path, e.name, args->mod, 1);
                    if (ret == DEL_BUSY) break;
                    if (ret != DEL_OK)
                        fail(e, ret);
                    else
                        e.state = PRJ_NETS_SENT;
                    break;
                }
                case PRJ_NETS_SENT:
                    if (db_file(path, db_path, "%s.dbx", e.name) && wait_file_removed(path) != 0) {
                        waited = true;
                        cmd_tracef(FN, "Processing waiting of RUDIZIZE. project_name = %s", e.name);
                        break;
                    }
                    e.state = PRJ_NET_FILE_GONE;
                    break;
                case PRJ_NET_FILE_GONE:
                    if (is_project_in_tsct(table, e.name)) {
                        if (remaining == 1) {
                            ::sleep(1);
                            waited = true;
                        }
                        break;
                    }
                    unlink_db_file(db_path, "jobschbackup/%s.dbx", e.name);
                    delete_project_files(table, db_path, e.name);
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
        if (remaining > 0 && !moved && !waited) ::sleep(1);

        // The time-out is tested between passes only, so a run can exceed it
        // by one pass.
        if (std::time(nullptr) - start > deltime) {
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
