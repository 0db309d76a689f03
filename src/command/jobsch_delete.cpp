#include "command/jobsch_delete.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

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
#include "util/orva_guard.h"
#include "util/orva_names.h"
#include "util/orva_safe_path.h"
#include "util/orva_sys.h"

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

// Builds the path of a database file of the project into buf; false when it
// does not fit (the operation that needs the path is then left out).
bool db_file(char (&buf)[PATH_BUF], const char* db_path, orva_db_place place, const char* name,
             orva_db_file kind) {
    return orva_name_db_file(buf, sizeof buf, db_path, place, name, kind);
}

void unlink_db_file(const char* db_path, orva_db_place place, const char* name, orva_db_file kind) {
    char path[PATH_BUF];
    if (db_file(path, db_path, place, name, kind)) JOBSCH_dbfile_unlink(path);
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

// Tells that the directory dir cannot be used safely: dump, trace, message
// 10349 and a line naming it on standard error.
void report_unsafe_dir(const char* dir, int err) {
    char text[PATH_BUF + 128];
    std::snprintf(text, sizeof text,
                  "Failed in the opening of the directory. \n directory = %s\n %s", dir,
                  err == ENOLINK ? "unsafe symbolic link." : "open error.");
    detail_errlog("jobsch_delete", __LINE__, "jobsch_delete", "open", 10349, err, text);
    cmd_tracef("jobsch_delete", "ERROR_END: The directory cannot be used. directory = %s errno=%d",
               dir, err);
    errLog(10349, nullptr, ERRLOG_STDERR);
    std::fprintf(stderr, "ZqOrva: ERROR: The directory cannot be used. (%s: %s)\n", dir,
                 err == ENOLINK ? "unsafe symbolic link" : std::strerror(err));
    std::fflush(stderr);
}

bool same_file(int a, int b) {
    struct stat sa {};
    struct stat sb {};
    return orva_sys.fstat(a, &sa) == 0 && orva_sys.fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Before anything is marked: the database directory and the installation's
// directories in it are reachable without an unsafe link. The database
// directory is checked as the installation names it (before link
// resolution), so that a link in place of it is judged too. Returns 0, or 5
// after the report.
int check_installation(const char* db_path, int sys) {
    const int db_fd = orva_safe_open_dir(db_path);
    if (db_fd < 0) {
        report_unsafe_dir(db_path, errno);
        return DEL_FILE_ERROR;
    }
    orva::fd_guard db(db_fd);
    char named[PATH_BUF] = {};
    if (ENV_getpath(11, named, sys) == 0 && std::strcmp(named, db_path) != 0) {
        const int fd = orva_safe_open_dir(named);
        if (fd < 0 && errno != ENOENT) {
            report_unsafe_dir(named, errno);
            return DEL_FILE_ERROR;
        }
        orva::fd_guard g(fd);
        // The resolved path must still lead where the installation's name
        // leads; a link changed since the resolution is not followed.
        if (fd >= 0 && !same_file(fd, db.get())) {
            report_unsafe_dir(named, ESTALE);
            return DEL_FILE_ERROR;
        }
    }
    // The installation's directories in the database directory that a
    // deletion removes files from. A link in place of one of them is followed
    // only when it is a safe transition (util/orva_safe_path.h).
    for (const orva_db_place place : ORVA_INSTALL_PLACES) {
        const char* sub = orva_db_place_dir(place);
        const int fd = orva_safe_openat_dir(db.get(), sub);
        if (fd >= 0) {
            orva_sys.close(fd);
            continue;
        }
        if (errno == ENOENT) continue;  // nothing of any project there
        const int err = errno;
        char dir[PATH_BUF];
        orva_name_in_db(dir, sizeof dir, db_path, orva_db_place::top, sub);
        report_unsafe_dir(dir, err);
        return DEL_FILE_ERROR;
    }
    return 0;
}

// Removes the entry name of the installation directory place of the database
// directory (or of the database directory itself), relative to
// descriptors from the database directory down; the entry is never followed
// (a link goes as a link, a directory with its content). db_fd is the
// database directory db_path, opened safely (or -1 with db_err, the reason it
// could not be). A failure other than "does not exist" is traced, named on
// standard error and returns false.
bool remove_db_entry(int db_fd, int db_err, const char* db_path, orva_db_place place,
                     const char* name) {
    char shown[PATH_BUF];
    orva_name_in_db(shown, sizeof shown, db_path, place, name);
    int err = 0;
    std::string failed;
    if (db_fd < 0) {
        err = db_err;
    } else if (place == orva_db_place::top) {
        err = del_entry_at(db_fd, name, shown, &failed);
    } else {
        const int dir_fd = orva_safe_openat_dir(db_fd, orva_db_place_dir(place));
        if (dir_fd < 0) {
            err = errno;
        } else {
            orva::fd_guard dir(dir_fd);
            err = del_entry_at(dir_fd, name, shown, &failed);
        }
    }
    if (err == 0 || err == ENOENT) return true;
    // The entry that stayed: the one below a directory that could not be
    // removed, when the walk got that far.
    const char* what = failed.empty() ? shown : failed.c_str();
    char text[PATH_BUF + 64];
    std::snprintf(text, sizeof text, "Failed to delete file.\nfile = %s", what);
    detail_errlog("jobsch_delete", __LINE__, "delete_project_files", "unlinkat", 10334, err, text);
    cmd_tracef("delete_project_files", "ERROR: Failed to delete. file = %s errno=%d", what, err);
    std::fprintf(stderr, "ZqOrva: ERROR: Failed to delete the file. (%s: %s)\n", what,
                 err == ENOLINK ? "unsafe symbolic link" : std::strerror(err));
    std::fflush(stderr);
    return false;
}

// Existence by the entry itself (a link counts as there): 0 there, 1 gone,
// -1 the test failed with anything but "does not exist" (dumped).
int entry_state(const char* path) {
    struct stat st {};
    if (orva_sys.lstat(path, &st) == 0) return 0;
    const int err = errno;
    if (err == ENOENT) return 1;
    char text[PATH_BUF + 64];
    std::snprintf(text, sizeof text, "Failed to check file.\nfile = %s", path);
    detail_errlog("jobsch_delete", __LINE__, "jobsch_delete", "lstat", 0, err, text);
    errno = err;
    return -1;
}

}  // namespace

int check_date_project(const char* file_name, const char* mmdd) {
    if (file_name == nullptr || mmdd == nullptr) return 0;
    std::size_t len = std::strlen(file_name);
    if (len <= 9) return 0;
    const char* dot = std::strrchr(file_name, '.');
    if (dot == nullptr || !orva_db_file_ext_is(dot + 1, orva_db_file::project)) return 0;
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
        if (!db_file(path, db_path, orva_db_place::top, args->project, orva_db_file::project))
            return -1;
        const int there = entry_state(path);
        if (there != 0) return there == 1 ? -1 : -2;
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
        // Without the extension.
        int name_len = len - static_cast<int>(std::strlen(orva_db_file_ext(orva_db_file::project)));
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
        const int there = entry_state(path);
        if (there != 0) return there == 1 ? 0 : -1;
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
    constexpr const char* FN = "delete_project_files";
    cmd_tracef(FN, "START : projectname = %s", name);
    bool ok = true;
    // One descriptor of the database directory for every removal below: a
    // directory swapped in on the way later does not change where they go.
    const int db_fd = orva_safe_open_dir(db_path);
    const int db_err = errno;
    orva::fd_guard db(db_fd);
    auto remove = [&](orva_db_place place, const char* entry) {
        return remove_db_entry(db_fd, db_err, db_path, place, entry);
    };
    auto remove_file = [&](orva_db_place place, orva_db_file kind) {
        char file[PATH_BUF];
        if (!orva_name_file(file, sizeof file, name, kind)) return true;  // cannot exist
        return remove(place, file);
    };
    // Whichever way the run came (a rerun after the group daemon removed the
    // group file skips the step that removes its backup), every backup goes.
    for (const orva_db_file kind : {orva_db_file::group, orva_db_file::net, orva_db_file::project})
        ok = remove_file(orva_db_place::backup, kind) && ok;
    // The daemons have dropped the project: a group or job net file still
    // there (a project whose job net file was missing) belongs to nobody.
    for (const orva_db_file kind : {orva_db_file::group, orva_db_file::net})
        ok = remove_file(orva_db_place::top, kind) && ok;

    char target[PATH_BUF];
    if (orva_name_acl_target(target, sizeof target, tsct_subsys_no(table), name))
        JobschDeleteTarget(0, target, 0, 0, 0, 0, 0);

    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
        ok = remove(orva_db_place::spool, name) && ok;
        ok = remove(orva_db_place::param, name) && ok;
    }
    // The project file goes last, and only when everything else went: as
    // long as it is there, a rerun finds the project and finishes it (its
    // group and job net files are gone, so the rerun comes straight here).
    if (ok) ok = remove_file(orva_db_place::top, orva_db_file::project);
    if (ok) {
        cmd_tracef(FN, "END");
        return DEL_OK;
    }
    cmd_tracef(FN, "ERROR END<ret = %d>", DEL_FILE_ERROR);
    errLog(10334, nullptr, ERRLOG_STDERR);
    print_refused_project(name);
    return DEL_FILE_ERROR;
}

int jobsch_delete(TSCT* table, const char* db_path, const cmd_args* args) {
    constexpr const char* FN = "jobsch_delete";
    cmd_tracef(FN, "START");
    const time_t start = std::time(nullptr);

    auto list = std::make_unique<project_entry[]>(PROJECT_LIST_MAX);
    int not_listed = 0;
    // Nothing is marked before the directories are known to be safe.
    if (check_installation(db_path, args->sys) != 0) return DEL_FILE_ERROR;
    const int count = get_project_list(db_path, args, list.get(), &not_listed);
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
                    const int gone =
                        db_file(path, db_path, orva_db_place::top, e.name, orva_db_file::group)
                            ? wait_file_removed(path)
                            : 0;
                    if (gone < 0) {
                        cmd_tracef(FN, "Failed in the check of the file. file_path = %s", path);
                        errLog(10318, nullptr, ERRLOG_STDERR);
                        print_refused_project(e.name);
                        fail(e, DEL_FILE_ERROR);
                        break;
                    }
                    if (gone != 0) {
                        waited = true;
                        cmd_tracef(FN, "Processing waiting of VODOREDO. project_name = %s", e.name);
                        break;
                    }
                    unlink_db_file(db_path, orva_db_place::backup, e.name, orva_db_file::group);
                    int ret = delete_net(table, db_path, e.name, args->mod, 1);
                    if (ret == DEL_BUSY) break;
                    if (ret != DEL_OK)
                        fail(e, ret);
                    else
                        e.state = PRJ_NETS_SENT;
                    break;
                }
                case PRJ_NETS_SENT: {
                    const int gone =
                        db_file(path, db_path, orva_db_place::top, e.name, orva_db_file::net)
                            ? wait_file_removed(path)
                            : 0;
                    if (gone < 0) {
                        cmd_tracef(FN, "Failed in the check of the file. file_path = %s", path);
                        errLog(10316, nullptr, ERRLOG_STDERR);
                        print_refused_project(e.name);
                        fail(e, DEL_FILE_ERROR);
                        break;
                    }
                    if (gone != 0) {
                        waited = true;
                        cmd_tracef(FN, "Processing waiting of RUDIZIZE. project_name = %s", e.name);
                        break;
                    }
                    e.state = PRJ_NET_FILE_GONE;
                    break;
                }
                case PRJ_NET_FILE_GONE:
                    if (is_project_in_tsct(table, e.name)) {
                        if (remaining == 1) {
                            ::sleep(1);
                            waited = true;
                        }
                        break;
                    }
                    if (delete_project_files(table, db_path, e.name) != DEL_OK) {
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
