// Group deletion: which projects are refused with which result, what is
// marked in the group file, and what is asked of the group daemon.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/delete_group.h"
#include "command/deletion_outcome.h"
#include "deletion_fixture.h"

namespace {

using orva_project::group_desc;
using orva_project::net_desc;
using orva_project::project_desc;
using orva_test::be32_at;
using orva_test::byte_at;

// Group record: grp_net_count 124, oper_flag 133, save_mode 134.
constexpr std::size_t GRP_SIZE = 1200, GRP_NET_SIZE = 6000;

// Runs delete_group against project files written to a fixture directory and checks its result,
// its error text, the bytes left in the group file and the request sent. Small builders make group
// and job net descriptions, tables of cases combine them, and the tests write a project, call
// delete_group and compare the files before and after. A refusal has to leave the group file byte
// for byte as it was with no request queued, while a success shrinks the records to marked ones
// and queues the project name. Later tests cover missing files, broken files, a failed request and
// a rerun over marks already written.
struct refusal_case {
    const char* what;
    std::vector<group_desc> groups;
    std::vector<net_desc> nets;
    int mod;
    std::uint32_t carry_option;
    std::uint32_t carry_option2;
    int expected;
    const char* message;  // expected standard error start, "" for none
};

// Gives the group one entry, N1, so its record takes 1200 + 6000 bytes in the file; the size check
// in RefusalRules counts on exactly one entry for each group.
group_desc grp(int status, std::uint8_t attrib = 0, std::uint8_t end = 0, const char* plan = "") {
    group_desc g;
    g.name = "G1";
    g.status = status;
    g.attrib_flag = attrib;
    g.end_flag = end;
    g.plan_time = plan;
    g.nets = {"N1"};
    return g;
}

// The group name must match the one grp() sets, as the job net then counts as part of that group
// and its executing status is not checked by itself.
net_desc in_group(unsigned status, bool execute = false) {
    net_desc n;
    n.name = "N1";
    n.group = "G1";
    n.status = status;
    n.execute = execute;
    return n;
}

// Leaves the group name unset, which puts the job net outside the groups, where its own status can
// refuse the project.
net_desc free_net(unsigned status, bool execute = false) {
    net_desc n;
    n.name = "F1";
    n.status = status;
    n.execute = execute;
    return n;
}

// With -mod 1 a plan time turns an idle group from deletable (0) into one to carry over (12).
const char* const PLAN = "2026/12/19 08:00:00";
// Result 8 has two texts, this one when a group is the reason and the next when a free job net is.
// The second line is common to the refusals that print something.
const char* const MSG_8G =
    "ZqOrva: ERROR: 10342: The group status is 'executing' or 'warning'.\n"
    "ZqOrva: ERROR: Failed to delete the project. (P1)\n";
const char* const MSG_8N =
    "ZqOrva: ERROR: 10344: The job net status is 'executing' or 'warning'.\n"
    "ZqOrva: ERROR: Failed to delete the project. (P1)\n";
const char* const MSG_12 =
    "ZqOrva: ERROR: 10345: The project has a job net to carry over across the day change time. "
    "Cannot delete the project.\nZqOrva: ERROR: Failed to delete the project. (P1)\n";

std::vector<refusal_case> cases() {
    std::vector<refusal_case> c;
    // Takes the group by value, so the change is made to a copy and the changed copy is returned
    // for the row.
    auto with = [](group_desc g, auto f) {
        f(g);
        return g;
    };
    c.push_back({"idle group", {grp(0)}, {in_group(0)}, 0, 0, 0, 0, ""});
    // Result 13 is silent: the rows for an operation, a save or a busy group expect no text at
    // all, unlike 8 and 12.
    c.push_back({"group operation in progress",
                 {with(grp(0), [](group_desc& g) { g.oper_flag = 0x80; })},
                 {in_group(0)},
                 0,
                 0,
                 0,
                 13,
                 ""});
    c.push_back({"group being saved",
                 {with(grp(0), [](group_desc& g) { g.save_mode = 0x80; })},
                 {in_group(0)},
                 0,
                 0,
                 0,
                 13,
                 ""});
    c.push_back({"group busy",
                 {with(grp(0), [](group_desc& g) { g.busy_flag = 0x80; })},
                 {in_group(0)},
                 0,
                 0,
                 0,
                 13,
                 ""});
    // The row sets -mod 1 and both carry options and still expects 8, so the executing answer
    // holds even where carry over is being checked.
    c.push_back({"canceled scheduled group not ended",
                 {grp(5, 0x80, 0)},
                 {in_group(0)},
                 1,
                 CARRY_GROUP,
                 CARRY_CANCELED,
                 8,
                 MSG_8G});
    // Like the row before it this group has attrib flag 0x80, but its end flag is 0x02, and it no
    // longer counts as executing.
    c.push_back(
        {"abnormal scheduled group ended", {grp(1, 0x80, 0x02)}, {in_group(0)}, 0, 0, 0, 0, ""});
    c.push_back({"abnormal unscheduled group", {grp(1, 0, 0)}, {in_group(0)}, 0, 0, 0, 0, ""});
    c.push_back({"executing group", {grp(4)}, {in_group(4, true)}, 0, 0, 0, 8, MSG_8G});
    c.push_back({"warning group", {grp(14)}, {in_group(0)}, 0, 0, 0, 8, MSG_8G});
    // The same paused group appears twice: -mod 0 does not look at carry over and deletes it, -mod
    // 1 refuses it with 12.
    c.push_back({"paused group -mod 0", {grp(12)}, {in_group(0)}, 0, 0, 0, 0, ""});
    c.push_back({"paused group -mod 1", {grp(12)}, {in_group(0)}, 1, 0, 0, 12, MSG_12});
    c.push_back({"planned group -mod 1", {grp(0, 0, 0, PLAN)}, {in_group(0)}, 1, 0, 0, 12, MSG_12});
    c.push_back({"unplanned group -mod 1", {grp(0)}, {in_group(0)}, 1, 0, 0, 0, ""});
    c.push_back({"abnormal group CARRY_GROUP -mod 1",
                 {grp(1)},
                 {in_group(0)},
                 1,
                 CARRY_GROUP,
                 0,
                 12,
                 MSG_12});
    // CARRY_GROUP alone refuses an abnormal group (status 1) but not a canceled one (status 5).
    c.push_back({"canceled group CARRY_GROUP without CARRY_CANCELED",
                 {grp(5)},
                 {in_group(0)},
                 1,
                 CARRY_GROUP,
                 0,
                 0,
                 ""});
    // Status 13 outweighs both the plan time and CARRY_GROUP, each of which refuses a group in the
    // rows above.
    c.push_back(
        {"disabled group -mod 1", {grp(13, 0, 0, PLAN)}, {in_group(0)}, 1, CARRY_GROUP, 0, 0, ""});
    c.push_back(
        {"free job net executing", {grp(0)}, {in_group(0), free_net(4, true)}, 0, 0, 0, 8, MSG_8N});
    // The group is idle while its job net is executing; the group's own status decides, so the
    // result is 0.
    c.push_back({"job net in a group executing is not checked",
                 {grp(0)},
                 {in_group(4, true)},
                 1,
                 0,
                 0,
                 0,
                 ""});
    {
        // Differs from the refused free job net above in the exempt flag, which lifts the
        // executing check even with -mod 1.
        net_desc n = free_net(4, true);
        n.exempt = true;
        c.push_back({"exempt free job net executing", {grp(0)}, {in_group(0), n}, 1, 0, 0, 0, ""});
    }
    // This row and the next differ in CARRY_NET alone, which turns the result from 0 into 12.
    c.push_back({"free job net abnormal -mod 1 CARRY_NET clear",
                 {grp(0)},
                 {in_group(0), free_net(1)},
                 1,
                 0,
                 0,
                 0,
                 ""});
    c.push_back({"free job net abnormal -mod 1 CARRY_NET set",
                 {grp(0)},
                 {in_group(0), free_net(1)},
                 1,
                 CARRY_NET,
                 0,
                 12,
                 MSG_12});
    {
        // Unlike the executing check, the check for an operation in progress also covers job nets
        // that belong to a group.
        net_desc n = in_group(0);
        n.tasknet_op = 0x80000000u;  // net_control
        c.push_back(
            {"job net operation in progress (even in a group)", {grp(0)}, {n}, 0, 0, 0, 13, ""});
        net_desc s = free_net(0);
        s.save_flag = 0x80000000u;
        c.push_back({"free job net being saved", {grp(0)}, {in_group(0), s}, 0, 0, 0, 13, ""});
    }
    {
        // The job net has a start plan, yet start kind 3 keeps it from counting as work to carry
        // over.
        net_desc n = free_net(3);
        n.start_kind = 3;
        n.start_plan = "2026/12/19 08:00";
        c.push_back(
            {"start at system start-up never carried", {grp(0)}, {in_group(0), n}, 1, 0, 0, 0, ""});
    }
    return c;
}

TEST(DeleteGroup, RefusalRules) {
    for (const refusal_case& rc : cases()) {
        SCOPED_TRACE(rc.what);
        // A new fixture for each row keeps files and queued requests of one case out of the next.
        orva_test::DeletionFixture f;
        f.set_carry(rc.carry_option, rc.carry_option2);
        project_desc p;
        p.name = "P1";
        p.groups = rc.groups;
        p.nets = rc.nets;
        f.write(p);
        const std::string grp_before = orva_test::read_file(f.file("P1.grp"));
        const std::string net_before = orva_test::read_file(f.file("P1.dbx"));

        // Starts at -1 so that the 1 expected below must have been written by the call, for
        // refusals as well as for deletions.
        int found = -1;
        testing::internal::CaptureStderr();
        int ret = delete_group(f.table(), f.db().c_str(), "P1", rc.mod, &found);
        std::string err = testing::internal::GetCapturedStderr();

        EXPECT_EQ(ret, rc.expected);
        EXPECT_EQ(found, 1);
        // The captured text is compared whole, so an extra line fails the row too.
        EXPECT_EQ(err, rc.message);
        // The job net file is only read here.
        EXPECT_EQ(orva_test::read_file(f.file("P1.dbx")), net_before);
        const std::string grp_after = orva_test::read_file(f.file("P1.grp"));
        // The argument picks the queue: true for the group daemon, false for the job net daemon. A
        // size of -1 means that no request was waiting.
        orva_test::DeletionFixture::request req = f.take(true);
        if (ret != 0) {
            EXPECT_EQ(grp_after, grp_before);
            EXPECT_EQ(req.size, -1);
            continue;
        }
        // Every group marked: entries gone, count 0, operation flags clear,
        // save mode operation|delete.
        ASSERT_EQ(grp_after.size(), GRP_SIZE * rc.groups.size());
        // Record and entry come to 7200 bytes per group before the call and 1200 after it, which
        // is why the two strings are indexed with different strides below.
        EXPECT_EQ(grp_before.size(), (GRP_SIZE + GRP_NET_SIZE) * rc.groups.size());
        for (std::size_t g = 0; g < rc.groups.size(); ++g) {
            EXPECT_EQ(be32_at(grp_after, g * GRP_SIZE + 124), 0u);
            EXPECT_EQ(byte_at(grp_after, g * GRP_SIZE + 133), 0u);
            EXPECT_EQ(byte_at(grp_after, g * GRP_SIZE + 134), 0x81u);
            // Everything else of the record is as it was.
            std::string before = grp_before.substr(g * (GRP_SIZE + GRP_NET_SIZE), GRP_SIZE);
            std::string after = grp_after.substr(g * GRP_SIZE, GRP_SIZE);
            // Copies over the six bytes already checked, the count at 124 to 127 and the flags at
            // 133 and 134, so that one comparison covers the rest of the record.
            for (std::size_t i : {124u, 125u, 126u, 127u, 133u, 134u}) before[i] = after[i];
            EXPECT_EQ(after, before);
        }
        EXPECT_EQ(req.size, 3);  // "P1" and its terminator
        // The length is given because a string built from the literal alone would stop before the
        // terminator.
        EXPECT_EQ(req.text, std::string("P1\0", 3));
        // Deleting groups must not also ask the job net daemon.
        EXPECT_EQ(f.take(false).size, -1);
    }
}

// Either file missing gives result 0 with found set to 0, and nothing is queued.
TEST(DeleteGroup, MissingFilesAreNotErrors) {
    orva_test::DeletionFixture f;
    project_desc p;
    p.name = "P1";
    p.groups = {grp(0)};
    p.nets = {in_group(0)};
    p.dbx_file = 0;  // a group file but no job net file
    f.write(p);
    int found = -1;
    EXPECT_EQ(delete_group(f.table(), f.db().c_str(), "P1", 1, &found), 0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(f.take(true).size, -1);

    project_desc q;
    q.name = "P2";
    q.nets = {free_net(0)};
    f.write(q);  // a job net file but no group file
    // Reset so that the second call has to write the 0 itself.
    found = -1;
    EXPECT_EQ(delete_group(f.table(), f.db().c_str(), "P2", 1, &found), 0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(f.take(true).size, -1);
}

TEST(DeleteGroup, BrokenGroupFileIsAFileError) {
    orva_test::DeletionFixture f;
    project_desc p;
    p.name = "P1";
    p.groups = {grp(0)};
    p.nets = {in_group(0)};
    f.write(p);
    std::string bytes = orva_test::read_file(f.file("P1.grp"));
    bytes[0] = 'X';  // wrong tag
    orva_test::write_file(f.file("P1.grp"), bytes);
    // Starts at 0 here because 1 is expected: the files exist, and found says so even though
    // reading the group file fails.
    int found = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(delete_group(f.table(), f.db().c_str(), "P1", 0, &found), 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ZqOrva: ERROR: 10318: Failed to read the group information.\n"
              "ZqOrva: ERROR: Failed to delete the project. (P1)\n");
    EXPECT_EQ(found, 1);
    // The broken file stays exactly as it was given, wrong tag included.
    EXPECT_EQ(orva_test::read_file(f.file("P1.grp")), bytes);
    std::string dump = orva_test::read_file(f.errdump());
    EXPECT_NE(dump.find("Error code = [10318]"), std::string::npos);
    EXPECT_NE(dump.find("delete_group(get_grp_info)"), std::string::npos);
}

// The job nets are checked straight from the file: a job net that would
// refuse the project (8) still gives way to a broken record after it (5),
// and nothing of the group file changes.
TEST(DeleteGroup, BrokenJobNetFileIsAFileErrorBeforeAnyRefusal) {
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "broken tail" : "whole file");
        orva_test::DeletionFixture f;
        project_desc p;
        p.name = "P1";
        p.groups = {grp(0)};
        // The executing job net comes first, so a check that stopped at the first refusal would
        // return 8 and never reach the broken tail.
        p.nets = {free_net(4, true), in_group(0)};
        f.write(p);
        std::string dbx = orva_test::read_file(f.file("P1.dbx"));
        // Sixteen bytes are too few for a job net record, so the file ends in a partial one.
        if (broken) dbx += std::string(16, 'X');
        orva_test::write_file(f.file("P1.dbx"), dbx);
        const std::string grp_before = orva_test::read_file(f.file("P1.grp"));
        int found = 0;
        testing::internal::CaptureStderr();
        const int ret = delete_group(f.table(), f.db().c_str(), "P1", 0, &found);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ret, broken ? 5 : 8);
        EXPECT_EQ(err, broken ? "ZqOrva: ERROR: 10316: Failed to read the job net information. \n"
                                "ZqOrva: ERROR: Failed to delete the project. (P1)\n"
                              : MSG_8N);
        EXPECT_EQ(orva_test::read_file(f.file("P1.grp")), grp_before);
        EXPECT_EQ(orva_test::read_file(f.file("P1.dbx")), dbx);
        EXPECT_EQ(f.take(true).size, -1);
        if (broken)
            EXPECT_NE(orva_test::read_file(f.errdump()).find("delete_group(get_net_info2)"),
                      std::string::npos);
    }
}

// The marks are written before the request is sent and are not taken back when sending fails,
// which gives 3; a later run can pick them up.
TEST(DeleteGroup, FailedRequestKeepsTheMarks) {
    orva_test::DeletionFixture f;
    f.break_queue(true);
    project_desc p;
    p.name = "P1";
    p.groups = {grp(0)};
    p.nets = {in_group(0)};
    f.write(p);
    int found = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(delete_group(f.table(), f.db().c_str(), "P1", 0, &found), 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ZqOrva: ERROR: 10334: Failed to delete the project.\n"
              "ZqOrva: ERROR: Failed to delete the project. (P1)\n");
    const std::string after = orva_test::read_file(f.file("P1.grp"));
    ASSERT_EQ(after.size(), GRP_SIZE);
    EXPECT_EQ(byte_at(after, 134), 0x81u);
}

// Groups marked by an earlier run that no daemon served: the rerun takes the
// marks as its own and asks the group daemon again, unless something else
// in the file is busy.
group_desc own_mark(const char* name) {
    group_desc g;
    g.name = name;
    // The same value a successful deletion leaves in save_mode. No entries are set, since a
    // finished mark has none.
    g.save_mode = 0x81;
    return g;
}

// Has no -mod or carry fields because the rerun test passes -mod 1 throughout.
struct rerun_case {
    const char* what;
    std::vector<group_desc> groups;
    std::vector<net_desc> nets;
    int expected;
};

TEST(DeleteGroup, OwnMarksOfAnEarlierRunAreSentAgain) {
    group_desc idle = grp(0);
    idle.name = "G2";
    idle.nets = {"N2"};
    // Carries a valid mark as well, so the busy flag alone must be what makes the run wait with
    // 13.
    group_desc busy = own_mark("G2");
    busy.busy_flag = 0x80;  // a daemon works on it
    group_desc saving = own_mark("G2");
    saving.save_mode = 0x82;  // a daemon's save of a change
    // A mark counts as the command's own when the entries are gone; with N2 still listed, 0x81 is
    // treated as somebody else's work.
    group_desc with_entries = grp(0);
    with_entries.name = "G2";
    with_entries.save_mode = 0x81;
    net_desc n2 = in_group(0);
    n2.name = "N2";
    n2.group = "G2";
    net_desc marked_free = free_net(0);
    marked_free.save_flag = 0x90000000u;  // net_control | net_delete, no jobs
    // One job left is the sole difference from the accepted job net, and it turns the result into
    // 13.
    net_desc marked_free_jobs = marked_free;
    marked_free_jobs.jobs = 1;
    const std::vector<rerun_case> cases = {
        {"every group marked", {own_mark("G1"), own_mark("G2")}, {in_group(0)}, 0},
        {"a marked and an unmarked group", {own_mark("G1"), idle}, {n2}, 0},
        {"a marked job net outside groups", {grp(0)}, {in_group(0), marked_free}, 0},
        {"marked and busy", {own_mark("G1"), busy}, {in_group(0)}, 13},
        {"marked and a daemon's save", {own_mark("G1"), saving}, {in_group(0)}, 13},
        {"marked but entries left", {own_mark("G1"), with_entries}, {n2}, 13},
        {"a marked job net with jobs left", {own_mark("G1")}, {marked_free_jobs}, 13},
    };
    for (const rerun_case& rc : cases) {
        SCOPED_TRACE(rc.what);
        orva_test::DeletionFixture f;
        project_desc p;
        p.name = "P1";
        p.groups = rc.groups;
        p.nets = rc.nets;
        f.write(p);
        const std::string before = orva_test::read_file(f.file("P1.grp"));
        const std::string nets_before = orva_test::read_file(f.file("P1.dbx"));

        int found = 0;
        EXPECT_EQ(delete_group(f.table(), f.db().c_str(), "P1", 1, &found), rc.expected);
        const std::string after = orva_test::read_file(f.file("P1.grp"));
        EXPECT_EQ(orva_test::read_file(f.file("P1.dbx")), nets_before);
        if (rc.expected != 0) {
            EXPECT_EQ(after, before);
            EXPECT_EQ(f.take(true).size, -1);
            continue;
        }
        // Every group as a deletion marks it, the rest of each record kept.
        std::string want;
        // Records vary in length here, so the walk uses the entry count. A marked group at 0 is
        // followed by one at 1200, whose single entry ends the file at 8400; the expected result
        // is 2400 bytes.
        for (std::size_t pos = 0; pos < before.size();) {
            std::string rec = before.substr(pos, GRP_SIZE);
            // The step has to be taken before the count is cleared in the next line, or the
            // entries would be read as records.
            pos += GRP_SIZE + be32_at(rec, 124) * GRP_NET_SIZE;
            rec[124] = rec[125] = rec[126] = rec[127] = 0;
            rec[133] = 0;
            rec[134] = static_cast<char>(0x81);
            want += rec;
        }
        EXPECT_EQ(after, want);
        EXPECT_EQ(f.take(true).text, std::string("P1\0", 3));
    }
}

}  // namespace
