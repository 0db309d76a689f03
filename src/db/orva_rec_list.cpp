/*
 * Shared non-template helpers for the record layers: they check arguments, build a project's file
 * path, open and close its file, and report a failed rewrite. Failures found here go through
 * db_fail, while a failed open leaves the code to jobsch_file_open. Both openers build the path
 * first, so a name that does not fit opens nothing.
 */
#include "db/orva_rec_list.h"

#include <cerrno>

#include "db/orva_db_dump.h"
#include "util/orva_strtype.h"

// errno is set first because cmd_error_set receives only the code; the reverse order would pair
// the code with a stale errno.
void db_fail(int code, int err) {
    errno = err;
    cmd_error_set(code);
}

bool db_file_path(char (&buf)[DB_PATH_SIZE], const char* db_path, orva_db_place place,
                  const char* project, orva_db_file kind) {
    if (orva_name_db_file(buf, sizeof buf, db_path, place, project, kind)) return true;
    buf[0] = '\0';
    db_fail(CEA_BADARG, ENAMETOOLONG);
    return false;
}

bool db_names_ok(const char* db_path, const char* project, const db_name_rules& rules) {
    auto path_ok = [&] {
        if (db_path != nullptr) return true;
        db_fail(rules.missing_path);
        return false;
    };
    auto present = [&] {
        if (project != nullptr) return true;
        db_fail(rules.missing_project);
        return false;
    };
    auto named = [&] {
        if (isprojectnamestr(project)) return true;
        db_fail(CEA_BADUSER);
        return false;
    };
    // The order decides which code wins when several arguments are bad: with db_path nullptr and
    // an invalid project name, project_first gives CEA_BADUSER, the other two missing_path.
    switch (rules.order) {
        case db_name_order::project_first: return present() && named() && path_ok();
        case db_name_order::missing_project_first: return present() && path_ok() && named();
        case db_name_order::path_first: break;
    }
    return path_ok() && present() && named();
}

bool db_writer_args_ok(const void* list, const char* db_path, const char* project,
                       const db_name_rules& rules) {
    if (list == nullptr) {
        db_fail(CEA_BADARG);
        return false;
    }
    return db_names_ok(db_path, project, rules);
}

orva_handle db_open_own(db_owned_file& own, const char* db_path, orva_db_place place,
                        const char* project, orva_db_file kind, const char* mode) {
    char path[DB_PATH_SIZE];
    if (!db_file_path(path, db_path, place, project, kind)) return ORVA_INVALID_HANDLE;
    own.file = jobsch_file_open(path, mode);
    // The handle is borrowed from own and is valid only while own lives.
    return own.file != nullptr ? own.file->fd : ORVA_INVALID_HANDLE;
}

int db_slot_open(JOBSCH_FILE*& slot, const char* db_path, const char* project, orva_db_file kind,
                 const char* mode) {
    char path[DB_PATH_SIZE];
    if (!db_file_path(path, db_path, orva_db_place::top, project, kind)) return 0;
    // Closing comes after the path check: an overlong path leaves the old file open in the slot,
    // whereas a failed open leaves the slot nullptr.
    db_slot_close(slot);
    slot = jobsch_file_open(path, mode);
    return slot != nullptr ? 1 : 0;
}

void db_slot_close(JOBSCH_FILE*& slot) {
    if (slot != nullptr) jobsch_file_close(slot);
    // Clearing the slot makes a repeated close harmless.
    slot = nullptr;
}

void db_report_left(const db_write_outcome& outcome, const char* source, int line,
                    const char* function, const char* writer, const char* db_path,
                    orva_db_place place, const char* project, orva_db_file kind) {
    if (outcome.left == db_left::untouched) return;
    // Both values are read before db_file_path, whose failure would replace them with CEA_BADARG
    // and ENAMETOOLONG.
    const int code = cmd_error_get();
    const int err = cmd_error_get_errno();
    char path[DB_PATH_SIZE];
    const bool named = db_file_path(path, db_path, place, project, kind);
    db_fail(code, err);  // db_file_path may have set its own
    if (!named) return;
    db_dump(source, line, function, writer, err,
            "Failed in writing the file: %s. \n file_name=%s, size=%lld",
            db_left_text(outcome.left), path, static_cast<long long>(outcome.size));
}
