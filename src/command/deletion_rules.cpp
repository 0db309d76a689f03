/*
 * Judges one group or job net record at a time for a project deletion, and writes the deletion's
 * mark. A marked record also has its save bits set, so the busy test comes first and the exact
 * comparison then tells an earlier deletion's mark from work in progress. Marking and comparing
 * share two constants and must change together.
 */
#include "command/deletion_rules.h"

#include "db/orva_grp_rec.h"
#include "db/orva_tasn_rec.h"

namespace {

constexpr std::uint8_t OWN_SAVE_MODE = GRP_SAVE_OPERATION | GRP_SAVE_DELETE;
constexpr std::uint32_t OWN_SAVE_FLAG = save_flag_bits::net_control | save_flag_bits::net_delete;

}  // namespace

bool is_own_group_mark(const grp_record& r) {
    return r.grp_net_count.get() == 0 && r.oper_flag == 0 && r.save_mode == OWN_SAVE_MODE &&
           (r.busy_flag & GRP_BUSY) == 0;
}

bool is_own_net_mark(const tasn_rec& n) {
    return n.task_num.get() == 0 && n.task == nullptr && n.tasknet_op.get() == 0 &&
           n.save_flag.get() == OWN_SAVE_FLAG;
}

void mark_group_for_deletion(grp_rec& g) {
    grp_netinfo_dispose(g.netinfo);
    g.netinfo = nullptr;
    g.rec.grp_net_count = 0;
    g.rec.oper_flag = 0;
    g.rec.save_mode = OWN_SAVE_MODE;
}

// save_flag is later compared as a whole, so old bits are cleared before the mark is set; one left
// over would make a rerun judge the job net busy.
void mark_net_for_deletion(tasn_rec& n) {
    tast_rec_dispose(n.task);
    n.task = nullptr;
    n.task_num = 0;
    n.tasknet_op.clear_all();
    n.save_flag.clear_all();
    n.save_flag.set(OWN_SAVE_FLAG);
}

group_verdict judge_group(const grp_record& r, int mod, carry_options opt) {
    if ((r.oper_flag & GRP_OPER_OPERATION) || (r.save_mode & GRP_SAVE_OPERATION) ||
        (r.busy_flag & GRP_BUSY))
        return is_own_group_mark(r) ? group_verdict::own_mark : group_verdict::busy;
    // Status 5 with the scheduling attribute refuses until the ended bit is set; status 4 or 14
    // refuses whatever that bit says.
    const int status = r.grp_status.get();
    if ((status == 1 || status == 5) && (r.attrib_flag & GRP_ATTRIB_SCHEDULING) &&
        !(r.end_flag & GRP_END_ENDED))
        return group_verdict::not_ended;
    if (status == 4 || status == 14) return group_verdict::executing;
    if (mod == 1 && group_is_carried_over(status, r.grp_plan_time, opt))
        return group_verdict::carried_over;
    return group_verdict::deletable;
}

// A field newly judged here must also be counted in net_check_bytes, which limits what the check
// pass reads of each record.
net_verdict judge_net(const tasn_rec& n, net_pass pass, int mod, carry_options opt) {
    if (n.tasknet_op.test(tasknet_op_bits::net_control) ||
        n.save_flag.test(save_flag_bits::net_control))
        return is_own_net_mark(n) ? net_verdict::own_mark : net_verdict::busy;
    const bool exempt_flag = n.exempt_word.test(exempt_word_bits::exempt_flag);
    const bool executing = n.attrib_flag.test(attrib_flag_bits::execute);
    switch (pass) {
        case net_pass::after_groups:
            // Even an exempt job net refuses here while executing, unlike in the other two passes.
            return executing ? net_verdict::executing : net_verdict::deletable;
        case net_pass::outside_groups:
            if (n.grp_flag.test(grp_flag_bits::grp_define) || exempt_flag)
                return net_verdict::exempt;
            break;
        case net_pass::no_groups:
            if (exempt_flag) return net_verdict::exempt;
            break;
    }
    if (executing) return net_verdict::executing;
    if (mod == 1 && net_is_carried_over(net_carry_facts_of(n), opt))
        return net_verdict::carried_over;
    return net_verdict::deletable;
}
