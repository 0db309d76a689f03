// The refusal rules of a project deletion, as pure judgements of one record.
// The deletion steps (delete_group, delete_net) and any program that must
// predict them use these functions, so both refuse for the same reason: the
// checks run in the command's order and the first one that fails decides.
// Nothing here traces, prints or touches a file.
#pragma once

#include "command/carry_over.h"
#include "db/orva_build_layout.h"  // grp_record: the group record of the build

struct grp_rec;
struct tasn_rec;

// What the checks say of one group.
enum class group_verdict {
    deletable,     // every check passed: the group may be marked
    busy,          // a daemon works on it, or a save is in progress: try again
    not_ended,     // scheduled, ended abnormally or canceled, and not ended
    executing,     // executing or warning
    carried_over,  // (mod 1) the daemon would carry it over
    own_mark,      // exactly the image a deletion marks (see is_own_group_mark)
};

// The checks of one group, in the command's order.
group_verdict judge_group(const grp_record& r, int mod, carry_options opt);

// What the checks say of one job net.
enum class net_verdict {
    deletable,     // every check passed
    busy,          // a daemon works on it, or a save is in progress
    exempt,        // not checked further (still marked when the job nets are)
    executing,     // executing or warning
    carried_over,  // (mod 1) the daemon would carry it over
    own_mark,      // exactly the image a deletion marks (see is_own_net_mark)
};

// Which step looks at the job nets; each checks them differently.
enum class net_pass {
    // The group step, over the job net file while the groups still exist: a
    // job net defined in a group (grp_define) or exempt is left to the groups.
    outside_groups,
    // The job net step when the project had no group file: only exempt job
    // nets skip the executing and carry-over checks.
    no_groups,
    // The job net step after the groups were handed over: the job nets
    // outside groups were checked then, so only executing refuses.
    after_groups,
};

// The checks of one job net for the given step, in the command's order.
net_verdict judge_net(const tasn_rec& n, net_pass pass, int mod, carry_options opt);

// A group exactly as a deletion leaves it marked for the group daemon: no
// job net entries, oper_flag 0, save_mode operation|delete (0x81) and no
// daemon at work on it (busy_flag clear).
bool is_own_group_mark(const grp_record& r);

// A job net exactly as a deletion leaves it marked for the job net daemon:
// no jobs, tasknet_op 0 and save_flag exactly net_control|net_delete.
bool is_own_net_mark(const tasn_rec& n);

// Puts on one record, in memory, exactly the image the two functions above
// recognise: a group loses its job net entries and gets oper_flag 0 and
// save_mode operation|delete; a job net loses its jobs and gets tasknet_op 0
// and save_flag net_control|net_delete. Marking and recognising the mark are
// defined together so that they cannot drift apart.
void mark_group_for_deletion(grp_rec& g);
void mark_net_for_deletion(tasn_rec& n);
