// The carry-over rules: whether the daemons would carry a group or a job net
// over across the day change. With -mod 1 such a project is not deleted.
#pragma once
#include <cstdint>

// The daemon's carry options (control table words carry_option and
// carry_option2).
struct carry_options {
    std::uint32_t carry_option;
    std::uint32_t carry_option2;
};

// Which rule carries a group or a job net over (none: it is not carried).
enum class carry_reason {
    none,
    status,        // its status is one the daemons always carry over
    carry_option,  // ended abnormally or canceled, and the daemon's carry option is on
    plan_time,     // group: grp_plan_time holds a time
    start_plan,    // job net: tasknet_start_plan is not empty
    carry_mark,    // job net not executed, empty start plan, carry_mark set and not switched off
    carry_attr,    // job net not executed, empty start plan, carry_attr set
};

// plan_time: the group's grp_plan_time field (20 bytes; nineteen blanks mean
// that no time is planned).
bool group_is_carried_over(int status, const char* plan_time, carry_options opt);
// The rule that decides group_is_carried_over; that function is this one != none.
carry_reason group_carry_reason(int status, const char* plan_time, carry_options opt);

// What the job net rule looks at.
struct net_carry_facts {
    int status;
    int start_kind;       // 0 start time, 1 several, 2 interval, 3 system start-up, 4 message only
    bool has_start_plan;  // tasknet_start_plan not empty
    bool carry_mark;      // carry_mark nonzero
    bool carry_mark_off;  // carry_mark_off set
    bool carry_attr;      // carry_attr bit of attrib_flag
};
bool net_is_carried_over(const net_carry_facts& net, carry_options opt);
// The rule that decides net_is_carried_over; that function is this one != none.
carry_reason net_carry_reason(const net_carry_facts& net, carry_options opt);

struct tasn_rec;
// The facts of a job net record.
net_carry_facts net_carry_facts_of(const tasn_rec& net);
