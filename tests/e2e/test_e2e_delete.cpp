// Deletions end to end against the daemon stand-in: what a successful run
// removes and keeps, the marks a run leaves when the daemon does not act,
// date mode, busy projects, and a daemon that dies or holds a lock.
#include <unistd.h>

#include <gtest/gtest.h>

#include "command/jobsch_delete.h"
#include "daemon/orva_freetsct.h"
#include "daemon/orva_gettsct.h"
#include "e2e_install.h"

namespace {

using namespace orva_e2e;

constexpr const char* kFullProject =
    "project P1\n"
    "group G1 status=0 nets=N1,N2\n"
    "group G2 status=3 nets=N3\n"
    "net N1 status=0 group=G1 jobs=2\n"
    "net N2 status=3 group=G1 jobs=1\n"
    "net N3 status=5 group=G2\n"
    "net N4 status=3 jobs=3\n"
    "project P2\n"
    "group G1 status=3 nets=N1\n"
    "net N1 group=G1 jobs=1\n";

// Whether the daemon's project table (read in this process) holds name.
bool daemon_holds(const Install& in, const char* name) {
    TSCT* t = GetTsct(in.db().c_str());
    if (t == TSCT_NONE) throw std::runtime_error("no control table");
    int held = is_project_in_tsct(t, name);
    FreeTsct(t);
    return held != 0;
}

std::string host_name() {
    char h[1025] = {};
    ::gethostname(h, sizeof h - 1);
    return h;
}

class E2EDeleted : public E2E, public ::testing::WithParamInterface<int> {};

// Subsystem 0 and subsystem 3: the message prefix, the access-control target
// name and the audit target carry the subsystem.
TEST_P(E2EDeleted, RemovesEveryFileOfTheProjectAndNothingElse) {
    const int sys = GetParam();
    Install in(installation(sys));
    in.write(kFullProject);
    in.start_daemon();
    const tree before = in.snapshot();
    // What the project has before the run, so that "gone" means something.
    const std::set<std::string> p1 = files_of(before, "P1");
    for (const char* rel :
         {"P1.jsp", "P1.grp", "P1.dbx", "jobschbackup/P1.jsp", "jobschbackup/P1.grp",
          "jobschbackup/P1.dbx", "jobschprop/P1_N1_02.prm", "jobschbackup/P1_N4_02.prm",
          "P1_N3.log", "net.spool/P1", "jobschprm/P1"})
        ASSERT_EQ(p1.count(rel), 1u) << rel;
    ASSERT_TRUE(daemon_holds(in, "P1"));

    std::vector<std::string> args = {"P1"};
    if (sys != 0) args = {"P1", "-sys", std::to_string(sys)};
    orva_test::run_result r = in.run(args);

    const std::string prefix = sys == 0 ? "ZqOrva" : "ZqOrva" + std::to_string(sys);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, prefix + ": INFO: 10011: The project has been deleted successfully.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(in.snapshot(), without(before, {"P1"}));
    EXPECT_FALSE(daemon_holds(in, "P1"));
    EXPECT_TRUE(daemon_holds(in, "P2"));

    const std::string target = sys == 0 ? "vozaduro/schedule/P1" : "vozaduro/schedule3/P1";
    EXPECT_EQ(in.acl_calls(), std::vector<std::string>{"target=" + target + "\tresult=0"});

    const std::vector<orva_test::trace_line> t = orva_test::read_trace(in.trace_file());
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.back().function, "main");
    EXPECT_EQ(t.back().text, "END<ret = 0>");
    EXPECT_TRUE(has_line(in.trace(), "jobsch_delete|END"));

    // Two audit records of this run: B before, S after.
    const auto recs = in.audit_records();
    ASSERT_EQ(recs.size(), 2u);
    std::string cmdline = std::string(ORVA_COMMAND_PATH);
    for (const std::string& a : args) cmdline += " " + a;
    const char* results[] = {"B", "S"};
    for (int i = 0; i < 2; ++i) {
        auto rec = recs[static_cast<std::size_t>(i)];
        EXPECT_EQ(rec["result"], results[i]);
        EXPECT_EQ(rec["kind"], "DEL_PROJECT");
        EXPECT_EQ(rec["target"], "SUBSYSTEM=" + std::to_string(sys) + ";PROJECT=P1;");
        EXPECT_EQ(rec["text"], "Executed the command.(COMMAND=" + cmdline + ")");
        EXPECT_EQ(rec["additional"], "PID=" + std::to_string(t.back().pid) + ";");
        EXPECT_EQ(rec["component"], "ZQORVA");
        EXPECT_EQ(rec["user"], "root");
        EXPECT_EQ(rec["from"], host_name());
        EXPECT_EQ(rec["exec"], host_name());
    }
}

INSTANTIATE_TEST_SUITE_P(Subsystems, E2EDeleted, ::testing::Values(0, 3));

// A daemon that takes the requests and does nothing: the command times out
// and the files keep exactly the marks it wrote, nothing else. Date mode
// runs a project with groups and one without in the same run.
TEST_F(E2E, IgnoredRequestLeavesExactlyTheMarks) {
    Install in(installation(0, 1));
    in.write(
        "project A+0707\n"
        "group G1 status=0 nets=N1,N2\n"
        "group G2 status=5 oper=hold nets=N3\n"
        "net N1 group=G1 jobs=2\n"
        "net N2 group=G1\n"
        "net N3 group=G2 jobs=1\n"
        "project B+0707\n"
        "net N1 status=0 jobs=2\n"
        "net N2 status=3 op=pause,disable save=net_add exempt=1\n"
        "net N3 status=1 jobs=1\n");
    in.start_daemon({"--ignore"});
    const tree before = in.snapshot();

    orva_test::run_result r = in.run({"-d", "0707"});
    EXPECT_EQ(r.status, 14);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kTimedOut);
    const tree after = in.snapshot();

    // Groups: every group record marked 0x81, its entries dropped and its
    // count 0, operation byte cleared; every other byte as it was.
    const std::string grp_in = before.at("A+0707.grp");
    std::string want_grp;
    for (std::size_t pos = 0; pos < grp_in.size();) {
        std::string rec = grp_in.substr(pos, 1200);
        const std::uint32_t entries = be32_at(rec, 124);
        put_be32(rec, 124, 0);
        rec[133] = 0;
        rec[134] = static_cast<char>(0x81);
        want_grp += rec;
        pos += 1200 + entries * 6000;
    }
    EXPECT_EQ(want_grp.size(), 2 * 1200u);
    EXPECT_EQ(after.at("A+0707.grp"), want_grp);
    // The group daemon never removed the group file, so the job nets of A
    // were not touched.
    EXPECT_EQ(after.at("A+0707.dbx"), before.at("A+0707.dbx"));
    EXPECT_EQ(files_of(after, "A+0707"), files_of(before, "A+0707"));

    // Job nets of a project without groups: save_flag exactly net_control
    // and net_delete, tasknet_op 0, no jobs; the rest as it was.
    const std::string dbx_in = before.at("B+0707.dbx");
    std::string want_dbx;
    for (std::size_t pos = 0; pos < dbx_in.size();) {
        std::string rec = dbx_in.substr(pos, 4000);
        const std::uint32_t jobs = be32_at(rec, 136);
        put_be32(rec, 136, 0);
        put_be32(rec, 716, 0);
        put_be32(rec, 720, 0x90000000u);
        want_dbx += rec;
        pos += 4000 + jobs * 1000;
    }
    EXPECT_EQ(want_dbx.size(), 3 * 4000u);
    EXPECT_EQ(after.at("B+0707.dbx"), want_dbx);
    // Their parameter and log files are gone, everything else of B stays.
    std::set<std::string> kept_b = files_of(before, "B+0707");
    for (const char* net : {"N1", "N2", "N3"}) {
        const std::string prm = orva_project::param_file_name("B+0707", net);  // B+0707_N1_06.prm
        for (const std::string& rel :
             {"jobschprop/" + prm, "jobschbackup/" + prm, "B+0707_" + std::string(net) + ".log"}) {
            EXPECT_EQ(kept_b.erase(rel), 1u) << rel;
        }
    }
    EXPECT_EQ(files_of(after, "B+0707"), kept_b);
    // The time-out is reported once, no project as refused; the trace names
    // where each project was left: A waiting for the group daemon, B for the
    // job net daemon.
    const auto trace = in.trace();
    EXPECT_TRUE(has_line(trace, "jobsch_delete|END: Time-out ret=14"));
    EXPECT_TRUE(has_line(trace,
                         "jobsch_delete|Time-out before the end of the deletion. "
                         "project_name = A+0707 state = 2"));
    EXPECT_TRUE(has_line(trace,
                         "jobsch_delete|Time-out before the end of the deletion. "
                         "project_name = B+0707 state = 1"));
}

TEST_F(E2E, DateModeDeletesEveryProjectOfTheDateOnly) {
    Install in;
    in.write(
        "project A+0315\n"
        "group G1 status=0 nets=N1\n"
        "net N1 group=G1 jobs=1\n"
        "net N2 status=15\n"
        "project LongerName+0315\n"
        "net N1 status=1 jobs=2\n"
        "project C+0315 dbx=0\n"  // no job net file: nothing to hand over
        "project D+0316\n"        // another date
        "net N1\n"
        "project P1\n"  // not dated at all
        "net N1\n");
    in.start_daemon();
    const tree before = in.snapshot();

    orva_test::run_result r = in.run({"-d", "0315"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kDeleted);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(in.snapshot(), without(before, {"A+0315", "LongerName+0315", "C+0315"}));
    EXPECT_FALSE(files_of(before, "D+0316").empty());
    const std::vector<std::string> calls = in.acl_calls();
    EXPECT_EQ(std::set<std::string>(calls.begin(), calls.end()),
              (std::set<std::string>{"target=vozaduro/schedule/A+0315\tresult=0",
                                     "target=vozaduro/schedule/LongerName+0315\tresult=0",
                                     "target=vozaduro/schedule/C+0315\tresult=0"}));
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_TRUE(daemon_holds(in, "D+0316"));
    // Date mode writes no audit records.
    EXPECT_TRUE(in.audit_records().empty());
    EXPECT_EQ(last_of(in.trace(), "main"), "main|END<ret = 0>");
}

// More projects of one date than one run can list, and one whose name is
// too long to be a project: those are left alone and named, the others are
// deleted, and the run does not report success.
TEST_F(E2E, DateModeNeverCutsTheListAndNeverReportsSuccessForWhatItLeft) {
    Install in;
    std::string text;
    for (int i = 0; i < 257; ++i) text += "project P" + std::to_string(i) + "+0505 dbx=0 dirs=0\n";
    in.write(text);
    // 21 characters before ".jsp": a name no project can have.
    orva_test::write_file(in.db_file("ABCDEFGHIJKLMNOP+0505.jsp"), "x");
    in.start_daemon();

    orva_test::run_result r = in.run({"-d", "0505"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    // Exactly two projects are named as not deleted, and exactly those stay.
    std::vector<std::string> left;
    for (int i = 0; i < 257; ++i) {
        const std::string name = "P" + std::to_string(i) + "+0505";
        if (orva_test::exists(in.db_file(name + ".jsp"))) left.push_back(name);
    }
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(r.err.find(refused(left[0])), std::string::npos);
    EXPECT_NE(r.err.find(refused("ABCDEFGHIJKLMNOP+0505")), std::string::npos);
    EXPECT_TRUE(orva_test::exists(in.db_file("ABCDEFGHIJKLMNOP+0505.jsp")));
    EXPECT_EQ(in.acl_calls().size(), 256u);
    EXPECT_EQ(last_of(in.trace(), "main"), "main|END<ret = 3>");
}

TEST_F(E2E, DateWithoutProjectsSucceeds) {
    Install in;
    in.write("project A+0315\nnet N1\n");
    in.start_daemon();
    const tree before = in.snapshot();
    orva_test::run_result r = in.run({"-d", "0101"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kDeleted);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(in.snapshot(), before);
    const std::vector<std::string> t = in.trace();
    EXPECT_TRUE(has_line(t, "jobsch_delete|END"));
    for (const std::string& l : t) EXPECT_NE(l.rfind("delete_group|", 0), 0u) << l;
    EXPECT_TRUE(in.acl_calls().empty());
}

// Two projects refused for different reasons: both are reported, the first
// of 8 and 12 is the exit status, and neither file set changes.
TEST_F(E2E, DateModeReportsEveryRefusedProject) {
    Install in;
    in.write(
        "project X+0401\n"
        "net N1 status=4 execute=1\n"
        "project Y+0401\n"
        "group G1 status=12 nets=N1\n"
        "net N1 group=G1\n");
    in.start_daemon();
    const tree before = in.snapshot();
    orva_test::run_result r = in.run({"-d", "0401", "-mod", "1"});
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(r.out, "");
    // Each refusal is its message and the project's line, in the order the
    // directory listed the projects.
    const std::string x =
        "ZqOrva: ERROR: 10344: The job net status is 'executing' or 'warning'.\n" +
        refused("X+0401");
    const std::string y =
        "ZqOrva: ERROR: 10345: The project has a job net to carry over across the day change time. "
        "Cannot delete the project.\n" +
        refused("Y+0401");
    EXPECT_TRUE(r.err == x + y || r.err == y + x) << r.err;
    EXPECT_EQ(in.snapshot(), before);
    const std::vector<std::string> t = in.trace();
    EXPECT_TRUE(has_line(t, "jobsch_delete|ERROR: ret=8 project_name=X+0401"));
    EXPECT_TRUE(has_line(t, "jobsch_delete|ERROR: ret=12 project_name=Y+0401"));
    EXPECT_EQ(last_of(t, "main"), "main|END<ret = 8>");
}

// A group already being saved (save_mode.operation set) makes the project
// busy: it is tried again on every pass, never refused, and the run ends with
// the time-out alone.
TEST_F(E2E, BusyProjectIsRetriedUntilTheTimeOut) {
    Install in(installation(0, 1));
    in.write("project P1\ngroup G1 status=3 save=operation nets=N1\nnet N1 group=G1\n");
    in.start_daemon();
    const tree before = in.snapshot();
    orva_test::run_result r = in.run({"P1"});
    EXPECT_EQ(r.status, 14);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kTimedOut);
    EXPECT_EQ(in.snapshot(), before);
    const std::vector<std::string> t = in.trace_with_backups();
    EXPECT_GE(
        count_lines(
            t, "delete_group|The state of the group operation is preserving it. grp_name = G1"),
        2);
    for (const std::string& l : t) EXPECT_EQ(l.find("ERROR: ret="), std::string::npos) << l;
    EXPECT_EQ(last_of(t, "main"), "main|END<ret = 14>");
}

// A busy project must not turn the driver into a loop without pause: with
// nothing else to wait for, each pass returns at once and writes its trace
// lines, thousands per second, until the time-out, rotating away the trace
// of this run's start (and of every earlier run).
TEST_F(E2E, BusyProjectDoesNotSpin) {
    Install in(installation(0, 2));
    in.write("project P1\ngroup G1 status=3 save=operation nets=N1\nnet N1 group=G1\n");
    in.start_daemon();
    orva_test::run_result r = in.run({"P1"});
    EXPECT_EQ(r.status, 14);
    // With a pause of a second between idle passes a 2-second time-out
    // makes about three passes; a loop without pause makes thousands.
    const std::vector<std::string> t = in.trace_with_backups();
    EXPECT_LE(
        count_lines(
            t, "delete_group|The state of the group operation is preserving it. grp_name = G1"),
        10);
    EXPECT_TRUE(has_line(t, "main|START:  P1"));
}

// The daemons end after the group request: the group file goes, the job net
// file never does, and the run ends with the time-out.
TEST_F(E2E, DaemonDyingHalfWayEndsInTheTimeOut) {
    Install in(installation(0, 1));
    in.write("project P1\ngroup G1 status=0 nets=N1\nnet N1 group=G1 jobs=1\n");
    orva_test::DaemonStandin& d = in.start_daemon({"--die-after", "1"});
    orva_test::run_result r = in.run({"P1"});
    EXPECT_EQ(r.status, 14);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kTimedOut);
    EXPECT_EQ(d.wait_exit(), 3);  // it did die, as a crash would
    EXPECT_FALSE(orva_test::exists(in.db_file("P1.grp")));
    EXPECT_TRUE(orva_test::exists(in.db_file("P1.dbx")));
    EXPECT_TRUE(orva_test::exists(in.db_file("P1.jsp")));
    EXPECT_TRUE(in.acl_calls().empty());
    EXPECT_EQ(last_of(in.trace(), "main"), "main|END<ret = 14>");
}

// A daemon holding the project's file locks for a while: the command waits
// for them and then deletes the project.
TEST_F(E2E, HeldLockIsWaitedFor) {
    Install in(installation(0, 20));
    in.write("project P1\ngroup G1 status=0 nets=N1\nnet N1 group=G1 jobs=1\nnet N2\n");
    in.start_daemon({"--hold-lock", "P1:1500"});
    const tree before = in.snapshot();
    orva_test::run_result r = in.run({"P1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kDeleted);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(in.snapshot(), without(before, {"P1"}));
}

}  // namespace
