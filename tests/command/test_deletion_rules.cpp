// The refusal rules on single record images: which rule decides when several
// apply, and which images are a deletion's own marks rather than a daemon's
// work in progress.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "command/deletion_rules.h"
#include "daemon/orva_gettsct.h"
#include "db/orva_grp_rec.h"
#include "db/orva_tasn_rec.h"

namespace {

// Pins down how judge_group and judge_net classify one record held in memory, with no project
// files written and no daemon running. Each table row starts from a fresh idle record, lets a
// change function alter it, and states the mode, the carry-over options and the verdict expected.
// Group records are judged once, job net records once for each of three passes. Both loops also
// check that the own-mark predicate agrees with the verdict.
const char* const NO_PLAN = "                   ";
const char* const PLAN = "2026/12/19 08:00:00";

// An idle group, not executed, no planned time, one job net entry.
grp_record idle_group() {
    grp_record r{};
    // Exactly 19 bytes are copied, the length of both plan strings, so no terminating null goes
    // into the record. No planned time is written as spaces, which is not the same image as the
    // zeros the initializer leaves.
    std::memcpy(r.grp_plan_time, NO_PLAN, 19);
    r.grp_status.set(3);
    r.grp_net_count.set(1);
    return r;
}

// The group as a deletion marks it.
grp_record own_group_mark() {
    grp_record r = idle_group();
    // The count has to drop from 1 to 0: the same save mode with entries left is judged busy, not
    // as a mark.
    r.grp_net_count.set(0);
    r.oper_flag = 0;
    r.save_mode = GRP_SAVE_OPERATION | GRP_SAVE_DELETE;
    return r;
}

// The change function may edit the idle record or replace it whole. Mode and options go to
// judge_group unaltered, so rows can share a record and differ only there: the planned group is
// deletable with mode 0 and carried_over with mode 1.
struct group_case {
    const char* what;
    std::function<void(grp_record&)> change;
    int mod;
    carry_options opt;
    group_verdict want;
};

TEST(DeletionRules, Groups) {
    const carry_options none{0, 0};
    const carry_options group_canceled{CARRY_GROUP, CARRY_CANCELED};
    // Overwrites the whole record, so a row that combines the mark with something else must call
    // this first; a field set before it would be lost.
    auto own = [](grp_record& r) { r = own_group_mark(); };
    const std::vector<group_case> cases = {
        {"idle", [](grp_record&) {}, 1, none, group_verdict::deletable},
        {"operation", [](grp_record& r) { r.oper_flag = GRP_OPER_OPERATION; }, 0, none,
         group_verdict::busy},
        {"daemon saving a change",
         [](grp_record& r) { r.save_mode = GRP_SAVE_OPERATION | GRP_SAVE_CHANGE; }, 0, none,
         group_verdict::busy},
        {"busy flag", [](grp_record& r) { r.busy_flag = GRP_BUSY; }, 0, none, group_verdict::busy},
        {"busy wins over executing",
         [](grp_record& r) {
             // Status 4 alone gives executing, as a later row shows, so the busy verdict here
             // proves the order of the two rules.
             r.busy_flag = GRP_BUSY;
             r.grp_status.set(4);
         },
         1, none, group_verdict::busy},
        {"canceled scheduled not ended wins over carry-over",
         [](grp_record& r) {
             // Differs from the next row only in end_flag, which the zeroed record leaves clear.
             // With the same mode and options, this row gives not_ended and that one carried_over.
             r.grp_status.set(5);
             r.attrib_flag = GRP_ATTRIB_SCHEDULING;
         },
         1, group_canceled, group_verdict::not_ended},
        {"canceled scheduled ended -mod 1 carried",
         [](grp_record& r) {
             r.grp_status.set(5);
             r.attrib_flag = GRP_ATTRIB_SCHEDULING;
             r.end_flag = GRP_END_ENDED;
         },
         1, group_canceled, group_verdict::carried_over},
        {"executing", [](grp_record& r) { r.grp_status.set(4); }, 0, none,
         group_verdict::executing},
        {"warning", [](grp_record& r) { r.grp_status.set(14); }, 0, none, group_verdict::executing},
        {"planned -mod 0", [](grp_record& r) { std::memcpy(r.grp_plan_time, PLAN, 19); }, 0, none,
         group_verdict::deletable},
        {"planned -mod 1", [](grp_record& r) { std::memcpy(r.grp_plan_time, PLAN, 19); }, 1, none,
         group_verdict::carried_over},
        // The marks a deletion writes.
        {"own mark", own, 1, none, group_verdict::own_mark},
        // An earlier run judged the group before marking it: its decision
        // holds whatever the status or the mode of this run.
        {"own mark of a planned group -mod 1",
         [&](grp_record& r) {
             own(r);
             std::memcpy(r.grp_plan_time, PLAN, 19);
         },
         1, none, group_verdict::own_mark},
        {"own mark and busy flag",
         [&](grp_record& r) {
             own(r);
             // The predicate must turn false here too, because the loop compares it with the
             // verdict: the flag disqualifies the mark itself and is not merely tested earlier.
             r.busy_flag = GRP_BUSY;
         },
         0, none, group_verdict::busy},
        {"own mark with entries left",
         [&](grp_record& r) {
             own(r);
             r.grp_net_count.set(2);
         },
         0, none, group_verdict::busy},
        {"own mark with an operation byte",
         [&](grp_record& r) {
             own(r);
             r.oper_flag = GRP_OPER_HOLD;
         },
         0, none, group_verdict::busy},
        {"delete save with another save bit",
         [&](grp_record& r) {
             own(r);
             // Adds a bit to the two that make up the mark. Having both of them set is not enough;
             // any extra save bit here means busy.
             r.save_mode |= GRP_SAVE_ADDITION;
         },
         0, none, group_verdict::busy},
        {"delete bit without operation is no mark",
         [](grp_record& r) { r.save_mode = GRP_SAVE_DELETE; }, 0, none, group_verdict::deletable},
    };
    for (const group_case& c : cases) {
        SCOPED_TRACE(c.what);
        grp_record r = idle_group();
        c.change(r);
        EXPECT_EQ(judge_group(r, c.mod, c.opt), c.want);
        // Checked in both directions: a row with any other verdict must also make the predicate
        // false.
        EXPECT_EQ(is_own_group_mark(r), c.want == group_verdict::own_mark);
    }
}

// Both bits are needed for a job net's mark. The last row shows net_control alone judged busy,
// even with no jobs left.
constexpr std::uint32_t OWN_SAVE = save_flag_bits::net_control | save_flag_bits::net_delete;

// An idle job net outside groups: not executed, start time, no start plan.
tasn_rec idle_net() {
    tasn_rec n{};
    n.tasknet_status.set(3);
    // A nonzero job count keeps the idle image apart from the mark, which requires 0.
    n.task_num.set(2);
    return n;
}

tasn_rec own_net_mark() {
    tasn_rec n = idle_net();
    n.task_num.set(0);
    n.save_flag.assign(OWN_SAVE);
    return n;
}

// One record is judged under three passes because the pass alone can change the verdict: an
// executing job net in a group is exempt for outside_groups but executing for the other two.
struct net_case {
    const char* what;
    std::function<void(tasn_rec&)> change;
    int mod;
    carry_options opt;
    // Verdicts for outside_groups, no_groups, after_groups.
    net_verdict want[3];
};

TEST(DeletionRules, JobNets) {
    using V = net_verdict;
    const carry_options none{0, 0};
    const carry_options carry_net{CARRY_NET, 0};
    auto own = [](tasn_rec& n) { n = own_net_mark(); };
    // Touches only the attribute flag, unlike own, so it can be combined with other changes and
    // may follow own without undoing the mark.
    auto executing = [](tasn_rec& n) { n.attrib_flag.set(attrib_flag_bits::execute); };
    const std::vector<net_case> cases = {
        {"idle", [](tasn_rec&) {}, 1, none, {V::deletable, V::deletable, V::deletable}},
        {"operation",
         [](tasn_rec& n) { n.tasknet_op.set(tasknet_op_bits::net_control); },
         0,
         none,
         {V::busy, V::busy, V::busy}},
        {"daemon saving an addition",
         [](tasn_rec& n) {
             n.save_flag.set(save_flag_bits::net_control | save_flag_bits::net_add);
         },
         0,
         none,
         {V::busy, V::busy, V::busy}},
        {"executing", executing, 0, none, {V::executing, V::executing, V::executing}},
        {"executing in a group",
         [&](tasn_rec& n) {
             executing(n);
             n.grp_flag.set(grp_flag_bits::grp_define);
         },
         0,
         none,
         {V::exempt, V::executing, V::executing}},
        {"executing exempt",
         [&](tasn_rec& n) {
             executing(n);
             // The exempt flag spares an executing job net in the first two passes, but
             // after_groups still answers executing.
             n.exempt_word.set(exempt_word_bits::exempt_flag);
         },
         0,
         none,
         {V::exempt, V::exempt, V::executing}},
        {"abnormal end CARRY_NET -mod 1",
         [](tasn_rec& n) { n.tasknet_status.set(1); },
         1,
         carry_net,
         {V::carried_over, V::carried_over, V::deletable}},
        {"abnormal end CARRY_NET -mod 0",
         [](tasn_rec& n) { n.tasknet_status.set(1); },
         0,
         carry_net,
         {V::deletable, V::deletable, V::deletable}},
        {"executing wins over carry-over",
         [&](tasn_rec& n) {
             executing(n);
             n.tasknet_status.set(4);
         },
         1,
         none,
         {V::executing, V::executing, V::executing}},
        // The marks a deletion writes.
        {"own mark", own, 1, none, {V::own_mark, V::own_mark, V::own_mark}},
        {"own mark of an executing job net",
         [&](tasn_rec& n) {
             own(n);
             // Execution alone refuses the job net in all three passes; with the mark present, all
             // three answer own_mark instead.
             executing(n);
         },
         1,
         none,
         {V::own_mark, V::own_mark, V::own_mark}},
        {"own mark with jobs left",
         [&](tasn_rec& n) {
             own(n);
             n.task_num.set(1);
         },
         0,
         none,
         {V::busy, V::busy, V::busy}},
        {"own mark and an operation",
         [&](tasn_rec& n) {
             own(n);
             n.tasknet_op.set(tasknet_op_bits::net_control);
         },
         0,
         none,
         {V::busy, V::busy, V::busy}},
        {"own mark and a pause request",
         [&](tasn_rec& n) {
             own(n);
             n.tasknet_op.set(tasknet_op_bits::pause);
         },
         0,
         none,
         {V::busy, V::busy, V::busy}},
        {"delete save with a change",
         [&](tasn_rec& n) {
             own(n);
             n.save_flag.set(save_flag_bits::net_change);
         },
         0,
         none,
         {V::busy, V::busy, V::busy}},
        {"save without the delete bit",
         [](tasn_rec& n) {
             n.task_num.set(0);
             n.save_flag.assign(save_flag_bits::net_control);
         },
         0,
         none,
         {V::busy, V::busy, V::busy}},
    };
    // Same order as the want array: index p selects both the pass and its expected verdict, so a
    // change to one needs the same change to the other and to the loop bound.
    const net_pass passes[] = {net_pass::outside_groups, net_pass::no_groups,
                               net_pass::after_groups};
    for (const net_case& c : cases) {
        SCOPED_TRACE(c.what);
        tasn_rec n = idle_net();
        c.change(n);
        for (int p = 0; p < 3; ++p) {
            SCOPED_TRACE(p);
            EXPECT_EQ(judge_net(n, passes[p], c.mod, c.opt), c.want[p]);
        }
        // The predicate takes no pass, so the first column is enough: the rows that expect
        // own_mark there expect it in all three.
        EXPECT_EQ(is_own_net_mark(n), c.want[0] == V::own_mark);
    }
}

}  // namespace
