#include "command/project_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "access/orva_access_check.h"
#include "command/cmd_report.h"
#include "command/deletion_outcome.h"
#include "command/project_files_os.h"
#include "config/orva_env.h"
#include "daemon/orva_gettsct.h"
#include "log/ORVA_detail_errlog.h"
#include "log/ORVA_errlog.h"
#include "platform/orva_clock.h"
#include "platform/orva_dir.h"
#include "util/orva_names.h"

namespace {

constexpr std::size_t PATH_BUF = 2048;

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

// Existence by the entry itself (a link counts as there): 0 there, 1 gone,
// -1 the test failed with anything but "does not exist" (dumped).
int entry_state(const char* path) {
    const int state = pf_entry_state(path);
    if (state >= 0) return state;
    const int err = errno;
    char text[PATH_BUF + 64];
    std::snprintf(text, sizeof text, "Failed to check file.\nfile = %s", path);
    detail_errlog("jobsch_delete", __LINE__, "jobsch_delete", "lstat", 0, err, text);
    errno = err;
    return -1;
}

// Removes the entry name of the directory place of the database directory
// (never following it). A failure other than "does not exist" is traced,
// named on standard error and returns false.
bool remove_db_entry(pf_db_dir& db, const char* db_path, orva_db_place place, const char* name) {
    char shown[PATH_BUF];
    orva_name_in_db(shown, sizeof shown, db_path, place, name);
    std::string failed;
    const int err = db.remove(place == orva_db_place::top ? nullptr : orva_db_place_dir(place),
                              name, shown, &failed);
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
                     int* not_listed, int capacity) {
    if (not_listed != nullptr) *not_listed = 0;
    if (args->project[0] != '\0') {
        char path[PATH_BUF];
        if (!orva_name_db_file(path, sizeof path, db_path, orva_db_place::top, args->project,
                               orva_db_file::project))
            return -1;
        const int there = entry_state(path);
        if (there != 0) return there == 1 ? -1 : -2;
        std::memcpy(list[0].name, args->project, sizeof list[0].name);
        list[0].state = PRJ_NOT_STARTED;
        return 1;
    }

    orva::dir_list dir(db_path);
    if (!dir.is_open()) return 0;
    const int ext_len = static_cast<int>(std::strlen(orva_db_file_ext(orva_db_file::project)));
    int count = 0;
    while (const char* file = dir.next()) {
        int len = check_date_project(file, args->date);
        if (len == 0) continue;
        int name_len = len - ext_len;
        // A project the list cannot hold is never cut to fit (a cut name
        // could be another project): it is left alone and reported, and the
        // run cannot end in success.
        bool too_long = name_len > CMD_PROJECT_NAME_MAX;
        if (too_long || count >= capacity) {
            cmd_tracef("jobsch_delete",
                       "ERROR: The project is not processed. %s project_name = %.*s",
                       too_long ? "(name too long)" : "(too many projects)", name_len, file);
            char name[256];
            std::snprintf(name, sizeof name, "%.*s", name_len, file);
            print_refused_project(name);
            if (not_listed != nullptr) ++*not_listed;
            continue;
        }
        std::memcpy(list[count].name, file, static_cast<std::size_t>(name_len));
        list[count].name[name_len] = '\0';
        list[count].state = PRJ_NOT_STARTED;
        ++count;
    }
    return count;
}

int wait_file_removed(const char* path) {
    for (int i = 0; i < 3; ++i) {
        const int there = entry_state(path);
        if (there != 0) return there == 1 ? 0 : -1;
        orva_sleep_seconds(1);
    }
    return 1;
}

int check_installation(const char* db_path, int sys) {
    // The installation's directories in the database directory that a
    // deletion removes files from. A link in place of one of them is followed
    // only when it is a safe transition (util/orva_safe_path.h).
    const char* subs[std::size(ORVA_INSTALL_PLACES)];
    int count = 0;
    for (const orva_db_place place : ORVA_INSTALL_PLACES) subs[count++] = orva_db_place_dir(place);
    // The database directory is checked also as the installation names it
    // (before link resolution), so that a link in place of it is judged too.
    char named[PATH_BUF] = {};
    const bool have_named = ENV_getpath(11, named, sys) == 0;
    int failed = 0;
    const int err = pf_check_dirs(db_path, have_named ? named : nullptr, subs, count, &failed);
    if (err == 0) return DEL_OK;
    if (failed == -1) {
        report_unsafe_dir(db_path, err);
    } else if (failed == -2) {
        report_unsafe_dir(named, err);
    } else {
        char dir[PATH_BUF];
        orva_name_in_db(dir, sizeof dir, db_path, orva_db_place::top, subs[failed]);
        report_unsafe_dir(dir, err);
    }
    return DEL_FILE_ERROR;
}

int delete_project_files(TSCT* table, const char* db_path, const char* name) {
    return delete_project_files(table, db_path, name, ORVA_INVALID_HANDLE);
}

int delete_project_files(TSCT* table, const char* db_path, const char* name, orva_handle db_dir) {
    constexpr const char* FN = "delete_project_files";
    cmd_tracef(FN, "START : projectname = %s", name);
    bool ok = true;
    pf_db_dir db = db_dir != ORVA_INVALID_HANDLE ? pf_db_dir(db_dir) : pf_db_dir(db_path);
    auto remove = [&](orva_db_place place, const char* entry) {
        return remove_db_entry(db, db_path, place, entry);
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
