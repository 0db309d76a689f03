/*
 * Decides whether a group or job net is carried across the day change and which rule says so. The
 * status is first mapped to a class, which either settles the answer or hands it to the carry
 * option or the plan. The bool functions only compare the reason with none, so answer and reason
 * cannot disagree. Nothing here keeps state.
 */
#include "command/carry_over.h"

#include <cstring>

#include "daemon/orva_gettsct.h"
#include "db/orva_tasn_rec.h"

namespace {

enum class rule { plan, option, never, always };

// Status classes shared by both rules: ended or not run (the plan decides),
// ended abnormally or canceled (the daemon's carry option decides first),
// disabled (never carried), anything else (always carried).
rule rule_of(int status) {
    // Unlisted statuses, negative ones included, fall to always: an unknown status counts as
    // carried.
    switch (status) {
        case 0:
        case 3:
        case 11:
        case 15: return rule::plan;
        case 1:
        case 5:
        case 9:
        case 10: return rule::option;
        case 13: return rule::never;
        default: return rule::always;
    }
}

// Status 5 needs two switches: the caller's bit in carry_option and CARRY_CANCELED in
// carry_option2. Statuses 1, 9 and 10 need only the first.
bool option_applies(int status, std::uint32_t bit, carry_options opt) {
    return (opt.carry_option & bit) != 0 &&
           (status != 5 || (opt.carry_option2 & CARRY_CANCELED) != 0);
}

bool plan_time_set(const char* plan_time) {
    static constexpr char blanks[] = "                   ";  // nineteen
    // Compares bytes, not a string, so the field must have 19 readable bytes; anything but 19
    // blanks counts as a time.
    return std::memcmp(plan_time, blanks, 19) != 0;
}

// The order matters: start kinds other than 0, 1, 2 and 4 are never carried here, even with a
// start plan. Without a plan only status 3 goes on to the marks. With carry_mark and
// carry_mark_off both set, carry_attr can still carry the net.
carry_reason start_plan_rule(const net_carry_facts& n) {
    if (n.start_kind == 3 || n.start_kind > 4 || n.start_kind < 0) return carry_reason::none;
    if (n.has_start_plan) return carry_reason::start_plan;
    if (n.status != 3) return carry_reason::none;
    if (n.carry_mark && !n.carry_mark_off) return carry_reason::carry_mark;
    if (n.carry_attr) return carry_reason::carry_attr;
    return carry_reason::none;
}

}  // namespace

carry_reason group_carry_reason(int status, const char* plan_time, carry_options opt) {
    switch (rule_of(status)) {
        case rule::option:
            // When the option does not apply, the plan time still decides: status 5 without
            // CARRY_CANCELED but with a planned time gives plan_time.
            if (option_applies(status, CARRY_GROUP, opt)) return carry_reason::carry_option;
            return plan_time_set(plan_time) ? carry_reason::plan_time : carry_reason::none;
        case rule::plan:
            return plan_time_set(plan_time) ? carry_reason::plan_time : carry_reason::none;
        case rule::never: return carry_reason::none;
        case rule::always: return carry_reason::status;
    }
    return carry_reason::status;
}

carry_reason net_carry_reason(const net_carry_facts& net, carry_options opt) {
    switch (rule_of(net.status)) {
        case rule::option:
            if (option_applies(net.status, CARRY_NET, opt)) return carry_reason::carry_option;
            return start_plan_rule(net);
        case rule::plan: return start_plan_rule(net);
        case rule::never: return carry_reason::none;
        case rule::always: return carry_reason::status;
    }
    return carry_reason::status;
}

bool group_is_carried_over(int status, const char* plan_time, carry_options opt) {
    return group_carry_reason(status, plan_time, opt) != carry_reason::none;
}

bool net_is_carried_over(const net_carry_facts& net, carry_options opt) {
    return net_carry_reason(net, opt) != carry_reason::none;
}

net_carry_facts net_carry_facts_of(const tasn_rec& n) {
    return {static_cast<int>(n.tasknet_status.get()),
            static_cast<int>(n.start_kind.get()),
            n.tasknet_start_plan[0] != '\0',
            n.carry_mark != 0,
            n.carry_word.test(carry_word_bits::carry_mark_off),
            n.attrib_flag.test(attrib_flag_bits::carry_attr)};
}
