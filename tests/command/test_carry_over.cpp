// The carry-over rules as tables of cases.
#include <gtest/gtest.h>

#include "command/carry_over.h"
#include "daemon/orva_gettsct.h"

namespace {

constexpr const char* NO_TIME = "                   ";  // nineteen blanks
constexpr const char* A_TIME = "2026/12/18 09:00    ";

constexpr carry_options none{0, 0};
constexpr carry_options grp_opt{CARRY_GROUP, 0};
constexpr carry_options grp_cancel{CARRY_GROUP, CARRY_CANCELED};
constexpr carry_options net_opt{CARRY_NET, 0};
constexpr carry_options net_cancel{CARRY_NET, CARRY_CANCELED};

TEST(GroupCarryOver, Table) {
    struct row {
        int status;
        const char* plan;
        carry_options opt;
        bool carried;
    };
    const row rows[] = {
        // ended or not executed: the plan time decides
        {0, NO_TIME, none, false},
        {0, A_TIME, none, true},
        {3, A_TIME, grp_cancel, true},
        {11, NO_TIME, grp_opt, false},
        {15, A_TIME, none, true},
        // abnormal end / canceled: the carry option first, then the plan time
        {1, NO_TIME, none, false},
        {1, NO_TIME, grp_opt, true},
        {1, A_TIME, none, true},
        {9, NO_TIME, grp_opt, true},
        {10, NO_TIME, net_opt, false},
        {5, NO_TIME, grp_opt, false},
        {5, NO_TIME, grp_cancel, true},
        {5, A_TIME, none, true},
        // disabled: never; anything else: always
        {13, A_TIME, grp_cancel, false},
        {12, NO_TIME, none, true},
        {2, NO_TIME, none, true},
        {4, NO_TIME, none, true},
        {-1, NO_TIME, none, true},
        {16, NO_TIME, none, true},
    };
    for (const row& r : rows)
        EXPECT_EQ(group_is_carried_over(r.status, r.plan, r.opt), r.carried)
            << "status " << r.status << " plan '" << r.plan << "'";
}

TEST(NetCarryOver, Table) {
    struct row {
        net_carry_facts n;
        carry_options opt;
        bool carried;
    };
    // {status, start_kind, has_start_plan, carry_mark, carry_mark_off, carry_attr}
    const row rows[] = {
        {{0, 0, false, false, false, false}, none, false},
        {{0, 0, true, false, false, false}, none, true},
        {{0, 3, true, false, false, false}, none, false},  // system start-up: never
        {{0, 5, true, false, false, false}, none, false},  // above 4: never
        {{0, 4, true, false, false, false}, none, true},
        {{3, 1, false, true, false, false}, none, true},  // carry mark
        {{3, 1, false, true, true, false}, none, false},  // mark switched off
        {{3, 2, false, false, false, true}, none, true},  // carry_attr
        {{0, 2, false, true, false, true}, none, false},  // only status 3 by marks
        {{1, 0, false, false, false, false}, none, false},
        {{1, 0, false, false, false, false}, net_opt, true},
        {{1, 0, false, false, false, false}, grp_opt, false},
        {{5, 0, false, false, false, false}, net_opt, false},
        {{5, 0, false, false, false, false}, net_cancel, true},
        {{5, 0, true, false, false, false}, none, true},
        {{13, 0, true, true, false, true}, net_cancel, false},
        {{12, 3, false, false, false, false}, none, true},
        {{4, 0, false, false, false, false}, none, true},
        {{14, 0, false, false, false, false}, none, true},
    };
    for (const row& r : rows)
        EXPECT_EQ(net_is_carried_over(r.n, r.opt), r.carried)
            << "status " << r.n.status << " kind " << r.n.start_kind;
}

}  // namespace
