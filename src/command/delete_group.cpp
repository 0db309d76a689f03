#include "command/delete_group.h"

#include "command/carry_over.h"
#include "command/cmd_report.h"
#include "command/deletion_outcome.h"
#include "command/deletion_rules.h"
#include "command/deletion_step.h"
#include "daemon/orva_gettsct.h"
#include "db/orva_grp_rec.h"
#include "db/orva_tasn_rec.h"

namespace {

constexpr const char* FN = "delete_group";
constexpr const char* SRC = "delete_group";

// How a group refuses a project, by verdict.
constexpr cmd_refusal group_busy{DEL_BUSY, 0, "The state of the group operation is preserving it.",
                                 "grp_name"};
constexpr cmd_refusal group_not_ended{DEL_EXECUTING, 10342, "The group is not ending.", "grp_name"};
constexpr cmd_refusal group_executing{DEL_EXECUTING, 10342,
                                      "The state of the group is executing it.", "grp_name"};
constexpr cmd_refusal group_carried_over{
    DEL_CARRY_OVER, 10345, "There is a carrying over job net in the group.", "grp_name"};

// The checks of every group, in file order; the first refusal is told and
// its result returned, else 0.
int check_groups(const grp_rec* groups, int mod, carry_options opt, const char* project) {
    for (const grp_rec* g = groups; g != nullptr; g = g->next) {
        const grp_record& r = g->rec;
        const cmd_refusal* why = nullptr;
        switch (judge_group(r, mod, opt)) {
            case group_verdict::deletable: continue;
            case group_verdict::own_mark:
                // Marked by an earlier deletion whose request never reached a
                // group daemon that served it (the command was stopped, or the
                // daemon died or ignored it). No daemon will ever clear this
                // mark, so waiting for it would wait out every rerun: the group
                // is ours to hand over again. Marking it again is a no-op.
                cmd_tracef(FN, "The group is marked for deletion already. grp_name = %.*s",
                           static_cast<int>(sizeof r.grp_name), r.grp_name);
                continue;
            case group_verdict::busy: why = &group_busy; break;
            case group_verdict::not_ended: why = &group_not_ended; break;
            case group_verdict::executing: why = &group_executing; break;
            case group_verdict::carried_over: why = &group_carried_over; break;
        }
        return cmd_refuse(FN, project, *why, r.grp_name, sizeof r.grp_name);
    }
    return DEL_OK;
}

// Marks every group in memory as being saved for deletion; the file is
// written only after every check passed.
void mark_groups(grp_rec* groups) {
    for (grp_rec* g = groups; g != nullptr; g = g->next) mark_group_for_deletion(*g);
}

}  // namespace

int delete_group(TSCT* table, const char* db_path, const char* project, int mod,
                 int* group_file_found) {
    cmd_tracef(FN, "START : projectname = %s", project);
    *group_file_found = 0;

    held_files h(db_path, project);
    int result = DEL_OK;
    // Both files stay locked from here until the marked groups are written
    // back: the job net file first, then the group file.
    if (!h.open_net_file(SRC, __LINE__, FN, &result)) return result;
    if (!h.open_group_file(SRC, __LINE__, FN, &result)) return result;  // closes the job net file

    *group_file_found = 1;
    // The group records alone: every entry is checked by the read, but the
    // checks below judge the group records, and the entries go anyway.
    h.groups = get_grp_records(db_path, project, h.grp_fd);
    if (h.groups == nullptr) {
        h.release();
        return cmd_refuse_file(SRC, __LINE__, FN, "get_grp_info", 10318, "reading", h.grp_path,
                               project);
    }

    const carry_options opt{tsct_carry_option(table), tsct_carry_option2(table)};
    if (const int refused = check_groups(h.groups, mod, opt, project); refused != DEL_OK)
        return refused;
    mark_groups(h.groups);

    // The job nets outside groups are only checked here, straight from the
    // file; the job net step marks them once the group daemon has removed
    // the groups.
    if (!h.check_nets(net_pass::outside_groups, mod, opt, SRC, __LINE__, FN, &result))
        return result;

    if (set_grp_info(h.groups, db_path, project, h.grp_fd) == nullptr) {
        h.release();
        return cmd_refuse_file(SRC, __LINE__, FN, "set_grp_info", 10319, "writing", h.grp_path,
                               project);
    }
    // The locks go before the daemon is asked: it opens the same files under
    // the same lock.
    return cmd_hand_over(h, table, del_daemon::group, SRC, __LINE__, FN, project);
}
