// Reruns after a deletion that no daemon finished: the marks a run wrote
// must never keep a later run waiting, whether the requests were ignored,
// the daemon died, or the command itself was killed at a request; a record
// that is genuinely busy still makes the rerun wait.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_install.h"

namespace {

using namespace orva_e2e;

// A project with groups (and a job net outside them) and one without.
constexpr const char* kProjects =
    "project A+0707\n"
    "group G1 status=0 nets=N1,N2\n"
    "group G2 status=3 nets=N3\n"
    "net N1 status=0 group=G1 jobs=2\n"
    "net N2 status=3 group=G1 jobs=1\n"
    "net N3 status=5 group=G2\n"
    "net N4 status=3 jobs=1\n"
    "project B+0707\n"
    "net N1 status=0 jobs=2\n"
    "net N2 status=3 jobs=1\n";

// Changes DELTIME between runs (the first run times out quickly, the
// rerun has room to finish).
void set_deltime(const Install& in, int seconds) {
    const std::string ini = in.sandbox().comp_dir(in.sys()) + "/etc/orvamanager.ini";
    std::string text = orva_test::read_file(ini);
    const std::size_t at = text.find("DELTIME=");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, text.find('\n', at) - at, "DELTIME=" + std::to_string(seconds));
    orva_test::write_file(ini, text);
}

// Every record of a group file carries the mark of a deletion.
bool groups_all_marked(const std::string& grp) {
    if (grp.empty() || grp.size() % 1200 != 0) return false;
    for (std::size_t pos = 0; pos < grp.size(); pos += 1200) {
        if (be32_at(grp, pos + 124) != 0 || grp[pos + 133] != 0 ||
            static_cast<unsigned char>(grp[pos + 134]) != 0x81)
            return false;
    }
    return true;
}
// Every record of a job net file carries the mark of a deletion.
bool nets_all_marked(const std::string& dbx) {
    if (dbx.empty() || dbx.size() % 4000 != 0) return false;
    for (std::size_t pos = 0; pos < dbx.size(); pos += 4000) {
        if (be32_at(dbx, pos + 136) != 0 || be32_at(dbx, pos + 716) != 0 ||
            be32_at(dbx, pos + 720) != 0x90000000u)
            return false;
    }
    return true;
}

TEST_F(E2E, RerunFinishesWhatIgnoredRequestsLeft) {
    Install in(installation(0, 1));
    in.write(kProjects);
    const tree before = in.snapshot();
    {
        orva_test::DaemonStandin ignoring(in.sandbox(), {"--ignore"}, in.sys());
        orva_test::run_result r = in.run({"-d", "0707"});
        ASSERT_EQ(r.status, 14);
    }
    // What the ignored requests left: A's groups and B's job nets marked.
    ASSERT_TRUE(groups_all_marked(orva_test::read_file(in.db_file("A+0707.grp"))));
    ASSERT_TRUE(nets_all_marked(orva_test::read_file(in.db_file("B+0707.dbx"))));

    // A healthy daemon (restarted) and room for the rerun: the earlier marks
    // are the command's own and are handed over again, not waited for.
    set_deltime(in, 20);
    orva_test::DaemonStandin healthy(in.sandbox(), {}, in.sys());
    orva_test::run_result r = in.run({"-d", "0707"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kDeleted);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(in.snapshot(), without(before, {"A+0707", "B+0707"}));
    EXPECT_TRUE(has_line(in.trace(),
                         "delete_group|The group is marked for deletion already. "
                         "grp_name = G1"));
    EXPECT_TRUE(has_line(in.trace(),
                         "delete_net|The job net is marked for deletion already. "
                         "jobnet_name = N1"));
}

TEST_F(E2E, RerunFinishesAfterTheDaemonDiedHalfWay) {
    Install in(installation(0, 1));
    in.write(kProjects);
    const tree before = in.snapshot();
    {
        // The group request of A is served, then both daemons end as a crash
        // would: B's and A's job net requests reach no one.
        orva_test::DaemonStandin dying(in.sandbox(), {"--die-after", "1"}, in.sys());
        orva_test::run_result r = in.run({"A+0707"});
        ASSERT_EQ(r.status, 14);
        ASSERT_EQ(dying.wait_exit(), 3);
    }
    ASSERT_FALSE(orva_test::exists(in.db_file("A+0707.grp")));
    ASSERT_TRUE(nets_all_marked(orva_test::read_file(in.db_file("A+0707.dbx"))));

    set_deltime(in, 20);
    orva_test::DaemonStandin healthy(in.sandbox(), {}, in.sys());
    orva_test::run_result r = in.run({"-d", "0707"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(in.snapshot(), without(before, {"A+0707", "B+0707"}));
}

// The command killed as it is about to send its n-th request (strace
// delivers SIGKILL on entry to msgsnd), with a healthy daemon throughout:
// n = 1 leaves A's groups marked and never sent; n = 2 leaves A's group file
// removed by the daemon and its job nets marked and never sent.
TEST_F(E2E, RerunFinishesAfterTheCommandWasKilledAtARequest) {
    for (int nth : {1, 2}) {
        SCOPED_TRACE(nth);
        Install in(installation(0, 20));
        in.write(kProjects);
        const tree before = in.snapshot();
        orva_test::DaemonStandin daemon(in.sandbox(), {}, in.sys());
        orva_test::run_result killed = orva_test::run(
            {"/usr/bin/strace", "-f", "-o", "/dev/null", "-e",
             "inject=msgsnd:signal=KILL:when=" + std::to_string(nth), ORVA_COMMAND_PATH, "A+0707"},
            {{"ORVA_SYSROOT", in.sandbox().root()},
             {"ORVA_STANDIN_ACL_LOG", in.acl_log()},
             {"ORVA_STANDIN_AUDIT_LOG", in.audit_log()}});
        ASSERT_TRUE(killed.signal == SIGKILL || killed.status == 128 + SIGKILL)
            << killed.status << " " << killed.signal << " " << killed.err;
        if (nth == 1) {
            ASSERT_TRUE(groups_all_marked(orva_test::read_file(in.db_file("A+0707.grp"))));
            ASSERT_EQ(in.snapshot().at("A+0707.dbx"), before.at("A+0707.dbx"));
        } else {
            ASSERT_TRUE(orva_test::wait_until_gone(in.db_file("A+0707.grp")));
            ASSERT_TRUE(nets_all_marked(orva_test::read_file(in.db_file("A+0707.dbx"))));
        }

        orva_test::run_result r = in.run({"A+0707"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kDeleted);
        EXPECT_EQ(in.snapshot(), without(before, {"A+0707"}));
    }
}

// Marks of a deletion beside a record that is genuinely busy: a group a
// daemon works on (busy_flag) in A, a daemon's save of an added job net in B.
// The rerun waits for them until the time-out and changes nothing.
TEST_F(E2E, RerunStillWaitsForARecordThatIsReallyBusy) {
    Install in(installation(0, 1));
    in.write(
        "project A+0707\n"
        "group G1 status=0 save=operation,delete\n"
        "group G2 status=0 busy=0x80 nets=N1\n"
        "net N1 group=G2\n"
        "project B+0707\n"
        "net N1 save=net_control,net_delete\n"
        "net N2 save=net_control,net_add jobs=1\n");
    orva_test::DaemonStandin daemon(in.sandbox(), {}, in.sys());
    const tree before = in.snapshot();
    orva_test::run_result r = in.run({"-d", "0707"});
    EXPECT_EQ(r.status, 14);
    EXPECT_EQ(r.err, kTimedOut);
    EXPECT_EQ(in.snapshot(), before);
}

}  // namespace
