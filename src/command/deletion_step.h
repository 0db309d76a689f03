// What the group deletion and the job net deletion share: the files and
// the group list one attempt holds, the opening of the project's files, the
// refusal of a project, the checks of its job nets and the hand-over to a
// daemon.
//
// Every refusal is told the same way: a trace line naming the object, and,
// unless the project is only busy (result 13: tried again on the next
// pass), a numbered message and the refused-project line on standard error.
#pragma once
#include <algorithm>
#include <cstddef>

#include "command/carry_over.h"
#include "command/deletion_rules.h"
#include "daemon/orva_delreq.h"
#include "db/orva_block_io.h"
#include "db/orva_build_layout.h"
#include "platform/orva_file_view.h"
#include "platform/orva_handle.h"

struct grp_rec;

// What one deletion attempt of project holds. release() (and the
// destructor) dispose of the group list and close the files, the group file before
// the job net file (the reverse of the opening order); the locks go with the
// files, so they are released before a daemon is asked to act or a failure
// is reported.
struct held_files {
    static constexpr std::size_t PATH_SIZE = 2048;

    const char* db_path;
    const char* project;
    char net_path[PATH_SIZE];  // "<db_path>/<project>.dbx"
    char grp_path[PATH_SIZE];  // "<db_path>/<project>.grp"
    orva_handle net_fd = ORVA_INVALID_HANDLE;
    orva_handle grp_fd = ORVA_INVALID_HANDLE;
    grp_rec* groups = nullptr;
    // A view of the job net file as check_nets found it, which its passes
    // and the rewrite after them copy the records from (not mapped: they
    // read). Dropped by release(), before the file is closed.
    orva_file_view net_view;

    held_files(const char* db_path, const char* project);
    held_files(const held_files&) = delete;
    held_files& operator=(const held_files&) = delete;
    ~held_files() { release(); }
    void release();

    // The steps below return true when done; otherwise *result is
    // what the deletion returns. source, line and function name the caller's
    // place for the reports.

    // Opens the job net file (or the group file) for the deletion: existing,
    // read and write, under its lock, never through a link as the file
    // itself (cmd_open_for_deletion). A file that does not exist gives 0
    // (traced "END :There is no job net file." or "... group file."); a
    // failed open 5 after the report (message 10316 or 10318).
    bool open_net_file(const char* source, int line, const char* function, int* result);
    bool open_group_file(const char* source, int line, const char* function, int* result);
    // The checks of every job net of the open job net file for the step
    // pass, in file order, one record at a time and without a list: the
    // whole file is read (get_net_info2's read and checks, though only the
    // first net_check_bytes of each record are read: a broken or empty
    // file, or a failed read, releases everything and gives 5 after the
    // report, message 10316) before the first refusal is told (*result its
    // result).
    // A job net that carries exactly a deletion's own mark is traced and
    // passes. Nothing is kept but, when every job net passed, their number
    // in *nets (when given).
    bool check_nets(net_pass pass, int mod, carry_options opt, const char* source, int line,
                    const char* function, int* result, long* nets = nullptr);
};

// The fields of a job net record that the checks of the job nets in pass
// (with mod) look at (judge_net, and the name in a refusal's trace line):
// the busy marks and the executing bit always; before the groups are handed
// over also grp_flag and exempt_word; with -mod 1 also what the carry-over
// rule reads. The check pass hands out only these of each record.
constexpr db_runs net_check_fields(net_pass pass, int mod) {
#define ORVA_NET_FIELD(f) runs.add(offsetof(tasn_image, f), sizeof(tasn_image::f))
    db_runs runs;
    ORVA_NET_FIELD(tasknet_name);
    ORVA_NET_FIELD(task_num);
    ORVA_NET_FIELD(tasknet_op);
    ORVA_NET_FIELD(save_flag);
    ORVA_NET_FIELD(attrib_flag);
    if (pass != net_pass::after_groups) {
        ORVA_NET_FIELD(grp_flag);
        ORVA_NET_FIELD(exempt_word);
        if (mod == 1) {
            ORVA_NET_FIELD(tasknet_status);
            ORVA_NET_FIELD(start_kind);
            ORVA_NET_FIELD(tasknet_start_plan);
            ORVA_NET_FIELD(carry_word);
            ORVA_NET_FIELD(carry_mark);
        }
    }
    return runs;
#undef ORVA_NET_FIELD
}

// The bytes of a job net record, from its tag, that hold those fields: the
// check pass reads only these of each record.
constexpr std::size_t net_check_bytes(net_pass pass, int mod) {
    return net_check_fields(pass, mod).end();
}

// The bytes of a job net record that marking it for deletion
// (mark_net_for_deletion) changes, with its name, kept for the removal of
// its files: from the tag to save_flag. The rewrite passes only these
// through the node; the rest of each record is written back as read.
inline constexpr std::size_t NET_MARK_BYTES =
    offsetof(tasn_image, save_flag) + sizeof(tasn_image::save_flag);

// One way of refusing a project: its result, its message (0 for a busy
// project: no message, no line on standard error) and the trace line
// "<text> <label> = <object name>".
struct cmd_refusal {
    int result;
    int msgno;
    const char* text;
    const char* label;
};

// Tells the refusal of project because of the object name (a record field of
// name_size bytes, not necessarily terminated) and returns its result.
int cmd_refuse(const char* function, const char* project, const cmd_refusal& why, const char* name,
               std::size_t name_size);

// A database file of the project that could not be read or written (what:
// "reading" or "writing"): error dump (call, msgno), trace line, message
// msgno, refused-project line. Returns 5. The caller releases what it holds
// first.
int cmd_refuse_file(const char* source, int line, const char* function, const char* call, int msgno,
                    const char* what, const char* path, const char* project);

// Releases what the attempt holds, then sends the deletion request for
// project to the daemon `to` of table. 0 (traced "END"), or 3 after the
// report of cmd_send_delete_request.
int cmd_hand_over(held_files& held, const TSCT* table, del_daemon to, const char* source, int line,
                  const char* function, const char* project);
