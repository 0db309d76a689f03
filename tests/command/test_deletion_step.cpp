// The refusal step both deletions share: every refusal names its object in
// one trace line of the refusing function, and only a busy project goes
// without a message and the refused-project line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "command/delete_group.h"
#include "command/delete_net.h"
#include "deletion_fixture.h"
#include "log/ORVA_trace.h"

namespace {

using orva_project::group_desc;
using orva_project::net_desc;
using orva_project::project_desc;

// Runs delete_group or delete_net on a small project written to disk, one refusal at a time. Each
// table row describes a group, a job net and a mode, together with the return value and last trace
// line expected. The test then compares the captured stderr and checks that neither take call
// finds anything handed over. The return values are 13 for busy, 8 for executing or not ended, and
// 12 for carried over.
constexpr const char* REFUSED = "ZqOrva: ERROR: Failed to delete the project. (P1)\n";

struct refusal_case {
    const char* what;
    bool group_step;  // delete_group, else delete_net (no group file)
    group_desc group;
    net_desc net;
    int mod;
    int expected;
    const char* trace;  // the last trace line of the refusing function
};

group_desc grp(int status) {
    group_desc g;
    g.name = "G1";
    g.status = status;
    g.nets = {"N1"};
    return g;
}

// Sets no group on N1, although grp() lists N1 under G1; the group step row with a free job net
// builds on this.
net_desc net(unsigned status, bool execute = false) {
    net_desc n;
    n.name = "N1";
    n.status = status;
    n.execute = execute;
    return n;
}

// In the carried-over rows 12 appears twice with different roles: as the status given to the
// object and as the return value expected. Those rows also need mode 1.
std::vector<refusal_case> cases() {
    group_desc saving = grp(0);
    saving.save_mode = 0x80;
    group_desc not_ended = grp(5);
    not_ended.attrib_flag = 0x80;  // scheduling, end_flag clear
    net_desc net_busy = net(0);
    net_busy.tasknet_op = 0x80000000u;  // net_control
    return {
        {"group busy", true, saving, net(0), 0, 13,
         "delete_group|The state of the group operation is preserving it. grp_name = G1"},
        {"group not ended", true, not_ended, net(0), 0, 8,
         "delete_group|The group is not ending. grp_name = G1"},
        {"group executing", true, grp(4), net(0), 0, 8,
         "delete_group|The state of the group is executing it. grp_name = G1"},
        {"group carried over", true, grp(12), net(0), 1, 12,
         "delete_group|There is a carrying over job net in the group. grp_name = G1"},
        {"free job net executing (group step)", true, grp(0), net(4, true), 0, 8,
         "delete_group|The state of the job net is executing or it is warning. jobnet_name = N1"},
        {"job net busy",
         false,
         {},
         net_busy,
         0,
         13,
         "delete_net|The state of the job net operation is preserving it. jobnet_name = N1"},
        {"job net executing",
         false,
         {},
         net(4, true),
         0,
         8,
         "delete_net|The state of the job net is executing or it is warning. jobnet_name = N1"},
        {"job net carried over",
         false,
         {},
         net(12),
         1,
         12,
         "delete_net|The carrying over job net exists. jobnet_name = N1"},
    };
}

TEST(DeletionStep, EveryRefusalNamesItsObject) {
    for (const refusal_case& rc : cases()) {
        SCOPED_TRACE(rc.what);
        orva_test::DeletionFixture f;
        ORVA_trace_init();
        ORVA_trace_setpath(-1);  // into this case's sandbox
        project_desc p;
        p.name = "P1";
        // A job net row leaves the group list empty, so its default group_desc is never written.
        if (rc.group_step) p.groups = {rc.group};
        p.nets = {rc.net};
        f.write(p);

        // Capturing starts after the project is written, so only the deletion's own output is
        // compared.
        testing::internal::CaptureStderr();
        int found = 0;
        const int ret = rc.group_step
                            ? delete_group(f.table(), f.db().c_str(), "P1", rc.mod, &found)
                            : delete_net(f.table(), f.db().c_str(), "P1", rc.mod, 0);
        const std::string err = testing::internal::GetCapturedStderr();

        EXPECT_EQ(ret, rc.expected);
        const std::vector<std::string> t = orva_test::trace_texts(f.trace());
        // back() on an empty vector is undefined, so the test has to stop here if nothing was
        // traced.
        ASSERT_FALSE(t.empty());
        EXPECT_EQ(t.back(), rc.trace);
        if (rc.expected == 13) {
            EXPECT_EQ(err, "");
        } else {
            // Guards the unsigned subtraction below: with shorter output it would wrap around and
            // substr would throw.
            ASSERT_GE(err.size(), std::strlen(REFUSED));
            EXPECT_EQ(err.substr(err.size() - std::strlen(REFUSED)), REFUSED);
            EXPECT_NE(err.find("ZqOrva: ERROR: 103"), std::string::npos) << err;
        }
        // Nothing was handed over.
        EXPECT_EQ(f.take(true).size, -1);
        EXPECT_EQ(f.take(false).size, -1);
    }
}

}  // namespace
