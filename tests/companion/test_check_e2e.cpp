// orvaSchDelCheck end to end, beside orvaSchDelete: on each fixture of a
// table the check's verdict (every blocker, in order, with its rule) is what
// it should be and the command's outcome on the same fixture agrees with it;
// the check never waits for a daemon's lock; it reports the marks an
// interrupted deletion leaves and what a rerun does; --last-run names what a
// time-out left pending; --json holds the facts of the text; and nothing of
// the installation changes, even when a layer below meets a broken file.
#include <fcntl.h>
#include <sys/msg.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "command/project_files.h"
#include "daemon/orva_freetsct.h"
#include "daemon/orva_gettsct.h"
#include "e2e_install.h"

namespace {

using namespace orva_e2e;

orva_test::run_result run_check(const Install& in, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ORVA_CHECK_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return orva_test::run(argv, {{"ORVA_SYSROOT", in.sandbox().root()},
                                 {"ORVA_STANDIN_ACL_LOG", in.acl_log()},
                                 {"ORVA_STANDIN_AUDIT_LOG", in.audit_log()}});
}

// The facts of a --json report, one per line, read by Python's own parser
// (so the output is proven to be JSON, not just to look like it).
constexpr const char* kFlatten = R"(
import json, sys
d = json.load(open(sys.argv[1]))
print("exit", d["exit_status"])
for p in d.get("projects", []) if "found" not in d else []:
    print("project", p["name"], int(p["deletable"]), p["outcome"], p["exit_status"])
    for b in p["blockers"]:
        print("blocker", b["kind"], b["name"], b["rule"], b["carry"], b["step"])
        print("words", b["kind"], b["name"], b["words"])
    for m in p["marks"]:
        print("mark", m["kind"], m["name"])
    print("table", p["in_table"])
    print("run_would", p["run_would"])
    print("advice", p["advice"])
    if p["not_processed"]: print("not_processed", p["not_processed"])
for p in d.get("projects", []) if "found" in d else []:
    print("run", p["name"], p["result"], p["state"], p["object"], "|", p["state_words"])
if "health" in d:
    h = d["health"]
    print("health", h["deltime"], int(h["table_attached"]), h["startup_status"], h["trace"])
)";

std::vector<std::string> json_facts(const Install& in, const std::string& json) {
    const std::string file = in.sandbox().path("report.json");
    orva_test::write_file(file, json);
    orva_test::run_result r = orva_test::run({"/usr/bin/python3", "-c", kFlatten, file});
    EXPECT_EQ(r.status, 0) << r.err << json;
    std::vector<std::string> out;
    std::istringstream s(r.out);
    for (std::string l; std::getline(s, l);) out.push_back(l);
    return out;
}

std::vector<std::string> starting_with(const std::vector<std::string>& lines,
                                       const std::string& p) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind(p, 0) == 0) out.push_back(l);
    return out;
}

// ---- The table --------------------------------------------------------------

struct fixture {
    const char* label;
    const char* projects;  // orva-project text; the project under test is P1
    int mod;
    std::vector<std::string> daemon;
    int deltime;
    const char* outcome;
    int exit;                           // of the command, as the check predicts it
    std::vector<std::string> blockers;  // "kind name rule carry step", in order
    const char* command_trace;          // "function|text" of the command's refusal, or ""
    const char* removed = "";           // removed once the daemon has its table, as it would
};

// Test names show the label, not the bytes of the record.
void PrintTo(const fixture& f, std::ostream* os) { *os << f.label; }

constexpr const char* kBase =
    "project P1\n"
    "group G1 status=0 nets=N1\n"
    "net N1 status=0 group=G1 jobs=2\n";

std::string with_base(const char* extra) { return std::string(kBase) + extra; }

// clang-format off
const fixture kFixtures[] = {
    {"Deletable", "net N2 status=3 jobs=1\n", 0, {}, 20, "deletes", 0, {}, ""},
    {"GroupBusyOperation", "group G2 status=0 oper=operation\n", 0, {}, 1, "waits_busy", 14,
     {"group G2 busy none group_step"},
     "delete_group|The state of the group operation is preserving it. grp_name = G2"},
    {"GroupBusyDaemonFlag", "group G2 status=3 busy=0x80\n", 0, {}, 1, "waits_busy", 14,
     {"group G2 busy none group_step"},
     "delete_group|The state of the group operation is preserving it. grp_name = G2"},
    // A daemon's save in progress (no delete bit) is busy, never an own mark.
    {"GroupBusyDaemonSave", "group G2 status=0 save=operation\n", 0, {}, 1, "waits_busy", 14,
     {"group G2 busy none group_step"},
     "delete_group|The state of the group operation is preserving it. grp_name = G2"},
    {"NetBusy", "net N2 status=3 op=net_control\n", 0, {}, 1, "waits_busy", 14,
     {"net N2 busy none group_step"},
     "delete_group|The state of the job net operation is preserving it. jobnet_name = N2"},
    // An own mark of an earlier run beside a job net that is really busy.
    {"OwnMarkBesideABusyNet", "group G2 status=0 save=operation,delete\nnet N2 op=net_control\n",
     0, {}, 1, "waits_busy", 14, {"net N2 busy none group_step"},
     "delete_group|The state of the job net operation is preserving it. jobnet_name = N2"},
    {"GroupNotEnded", "group G2 status=5 scheduling=1\n", 0, {}, 20, "refuses", 8,
     {"group G2 not_ended none group_step"},
     "delete_group|The group is not ending. grp_name = G2"},
    {"GroupExecuting", "group G2 status=4\n", 0, {}, 20, "refuses", 8,
     {"group G2 executing none group_step"},
     "delete_group|The state of the group is executing it. grp_name = G2"},
    {"GroupWarning", "group G2 status=14\n", 0, {}, 20, "refuses", 8,
     {"group G2 executing none group_step"},
     "delete_group|The state of the group is executing it. grp_name = G2"},
    {"NetExecuting", "net N2 status=4 execute=1\n", 0, {}, 20, "refuses", 8,
     {"net N2 executing none group_step"},
     "delete_group|The state of the job net is executing or it is warning. jobnet_name = N2"},
    // A job net of a group is checked only once the groups are gone.
    {"NetOfGroupExecuting", "net N3 status=4 group=G1 execute=1\n", 0, {}, 20,
     "refuses_after_groups", 8, {"net N3 executing none after_groups"},
     "delete_net|The state of the job net is executing or it is warning. jobnet_name = N3"},
    // An exempt job net escapes the group step's executing test, but not the
    // job net step's once the groups are gone.
    {"ExemptExecutingNet", "net N4 status=4 execute=1 exempt=1\n", 0, {}, 20,
     "refuses_after_groups", 8, {"net N4 executing none after_groups"},
     "delete_net|The state of the job net is executing or it is warning. jobnet_name = N4"},
    {"GroupCarriedByStatus", "group G2 status=12\n", 1, {}, 20, "refuses", 12,
     {"group G2 carried_over status group_step"},
     "delete_group|There is a carrying over job net in the group. grp_name = G2"},
    {"GroupCarriedByPlanTime", "group G2 status=0 plan=\"2026/12/18 09:00\"\n", 1, {}, 20,
     "refuses", 12, {"group G2 carried_over plan_time group_step"},
     "delete_group|There is a carrying over job net in the group. grp_name = G2"},
    {"GroupCarriedByOption", "group G2 status=1\n", 1, {"--carry-group"}, 20, "refuses", 12,
     {"group G2 carried_over carry_option group_step"},
     "delete_group|There is a carrying over job net in the group. grp_name = G2"},
    {"CanceledGroupCarriedByOptions", "group G2 status=5\n", 1,
     {"--carry-group", "--carry-canceled"}, 20, "refuses", 12,
     {"group G2 carried_over carry_option group_step"},
     "delete_group|There is a carrying over job net in the group. grp_name = G2"},
    {"NetCarriedByMark", "net N2 status=3 carry_mark=1\n", 1, {}, 20, "refuses", 12,
     {"net N2 carried_over carry_mark group_step"},
     "delete_group|The carrying over job net exists. jobnet_name = N2"},
    {"NetCarriedByAttribute", "net N2 status=3 carry_attr=1\n", 1, {}, 20, "refuses", 12,
     {"net N2 carried_over carry_attr group_step"},
     "delete_group|The carrying over job net exists. jobnet_name = N2"},
    {"NetCarriedByOption", "net N2 status=1\n", 1, {"--carry-net"}, 20, "refuses", 12,
     {"net N2 carried_over carry_option group_step"},
     "delete_group|The carrying over job net exists. jobnet_name = N2"},
    {"NetCarriedByStatus", "net N2 status=12\n", 1, {}, 20, "refuses", 12,
     {"net N2 carried_over status group_step"},
     "delete_group|The carrying over job net exists. jobnet_name = N2"},
    // With -mod 0 nothing is carried; with -mod 1 these are not carried.
    {"PausedGroupWithoutMod", "group G2 status=12\n", 0, {}, 20, "deletes", 0, {}, ""},
    {"NothingToCarry",
     "net N2 status=13 plan=\"0900\"\nnet N3 status=0 kind=3 plan=\"0900\"\nnet N5 status=1\n",
     1, {}, 20, "deletes", 0, {}, ""},
    // Every blocker is listed; the first in the command's order decides.
    {"EveryBlockerFirstDecides",
     "group G2 status=4\ngroup G3 status=12\nnet N2 status=4 execute=1\n", 1, {}, 20,
     "refuses", 8,
     {"group G2 executing none group_step", "group G3 carried_over status group_step",
      "net N2 executing none group_step"},
     "delete_group|The state of the group is executing it. grp_name = G2"},
};

// Projects without a group file: the job net step checks every job net.
const fixture kNoGroupFixtures[] = {
    {"NoGroupsCarriedByStartPlan", "project P1\nnet N1 status=0 plan=\"0900\"\n", 1, {}, 20,
     "refuses", 12, {"net N1 carried_over start_plan net_step"},
     "delete_net|The carrying over job net exists. jobnet_name = N1"},
    {"NoGroupsExecuting", "project P1\nnet N1 status=14 execute=1\n", 0, {}, 20, "refuses", 8,
     {"net N1 executing none net_step"},
     "delete_net|The state of the job net is executing or it is warning. jobnet_name = N1"},
    // An empty group file cannot be read: the command fails with a file error.
    {"EmptyGroupFile", "project P1 grp=1\nnet N1 status=3\n", 0, {}, 20, "refuses", 5,
     {"file P1.grp file_error none group_step"}, ""},
    // The job net file gone and the daemon keeps the project in its table.
    {"WaitsForTheProjectTable", "project P1\nnet N1 status=3\n", 0, {"--keep-project", "P1"}, 1,
     "waits_table", 14, {}, "", "P1.dbx"},
};
// clang-format on

class CheckAgreesWithCommand : public E2E, public ::testing::WithParamInterface<fixture> {};

TEST_P(CheckAgreesWithCommand, VerdictAndOutcome) {
    const fixture& f = GetParam();
    Install in(installation(0, f.deltime));
    const std::string text = std::string(f.projects).rfind("project", 0) == 0
                                 ? std::string(f.projects)
                                 : with_base(f.projects);
    in.write(text);
    in.start_daemon(f.daemon);
    if (f.removed[0] != '\0') {
        ASSERT_EQ(::unlink(in.db_file(f.removed).c_str()), 0);
    }
    std::vector<std::string> args = {"P1", "-mod", std::to_string(f.mod)};

    std::vector<std::string> json_args = args;
    json_args.push_back("--json");
    orva_test::run_result check = run_check(in, json_args);
    const bool deletable = f.exit == 0;
    EXPECT_EQ(check.status, deletable ? 0 : 1) << check.out << check.err;
    const auto facts = json_facts(in, check.out);
    EXPECT_EQ(starting_with(facts, "project "),
              std::vector<std::string>{"project P1 " + std::to_string(deletable) + " " + f.outcome +
                                       " " + std::to_string(f.exit)});
    std::vector<std::string> want_blockers;
    for (const std::string& b : f.blockers) want_blockers.push_back("blocker " + b);
    EXPECT_EQ(starting_with(facts, "blocker "), want_blockers);

    orva_test::run_result cmd = in.run(args);
    EXPECT_EQ(cmd.status, f.exit) << cmd.err;
    if (f.command_trace[0] != '\0') {
        EXPECT_TRUE(has_line(in.trace(), f.command_trace)) << f.command_trace;
    }
}

std::string fixture_name(const ::testing::TestParamInfo<fixture>& i) { return i.param.label; }
INSTANTIATE_TEST_SUITE_P(WithGroups, CheckAgreesWithCommand, ::testing::ValuesIn(kFixtures),
                         fixture_name);
INSTANTIATE_TEST_SUITE_P(WithoutGroups, CheckAgreesWithCommand,
                         ::testing::ValuesIn(kNoGroupFixtures), fixture_name);

// ---- Locks ------------------------------------------------------------------

// pid of another process holding a lock on path, or 0.
pid_t lock_holder(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return 0;
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    const int rc = ::fcntl(fd, F_GETLK, &fl);
    ::close(fd);
    return rc == 0 && fl.l_type != F_UNLCK ? fl.l_pid : 0;
}

// The daemon holds the project's files locked for a minute: the check reads
// them and answers while the lock is still held, so it never waited for it.
TEST_F(E2E, CheckNeverWaitsForADaemonsLock) {
    Install in;
    in.write(with_base("group G2 status=4\n"));
    in.start_daemon({"--hold-lock", "P1:60000"});
    const std::string dbx = in.db_file("P1.dbx");
    ASSERT_NE(lock_holder(dbx), 0);
    orva_test::run_result check = run_check(in, {"P1"});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find("group G2: executing or warning"), std::string::npos) << check.out;
    EXPECT_NE(lock_holder(dbx), 0) << "the lock was gone when the check returned";
    EXPECT_NE(lock_holder(in.db_file("P1.grp")), 0);
}

// ---- Marks, rerun and --last-run ------------------------------------------------

// A deletion the daemon never serves (it reads the request and ignores it)
// times out with the groups marked. The check reports the marks and says the
// rerun finishes; --last-run names the project pending in state 2; a rerun of
// the command with a serving daemon does finish.
TEST_F(E2E, MarksOfAnInterruptedDeletionAndTheRerun) {
    Install in(installation(0, 1));
    in.write(
        "project P1\n"
        "group G1 status=0 nets=N1\n"
        "group G2 status=3 nets=N2\n"
        "net N1 status=0 group=G1 jobs=2\n"
        "net N2 status=3 group=G2\n");
    // This stand-in is gone before the serving one starts (its clean-up
    // would remove the new one's table).
    auto ignoring = std::make_unique<orva_test::DaemonStandin>(
        in.sandbox(), std::vector<std::string>{"--ignore"});
    ASSERT_EQ(in.run({"P1"}).status, 14);

    orva_test::run_result check = run_check(in, {"P1", "--json"});
    EXPECT_EQ(check.status, 0) << check.out;
    const auto facts = json_facts(in, check.out);
    EXPECT_EQ(starting_with(facts, "mark "),
              (std::vector<std::string>{"mark group G1", "mark group G2"}));
    EXPECT_EQ(starting_with(facts, "blocker "), std::vector<std::string>{});
    EXPECT_EQ(starting_with(facts, "project "), std::vector<std::string>{"project P1 1 resends 0"});
    EXPECT_EQ(starting_with(facts, "table "), std::vector<std::string>{"table True"});

    orva_test::run_result last = run_check(in, {"--last-run"});
    EXPECT_EQ(last.status, 1);
    EXPECT_NE(last.out.find("exit 14 (time-out)"), std::string::npos) << last.out;
    EXPECT_NE(last.out.find("P1: pending at the time-out, waiting for the group daemon to remove "
                            "the group file"),
              std::string::npos)
        << last.out;
    const auto run_facts = json_facts(in, run_check(in, {"--last-run", "--json"}).out);
    EXPECT_EQ(starting_with(run_facts, "run "),
              std::vector<std::string>{"run P1 pending 2  | waiting for the group daemon to "
                                       "remove the group file"});

    ignoring.reset();
    const std::string ini = in.sandbox().comp_dir(0) + "/etc/orvamanager.ini";
    std::string settings = orva_test::read_file(ini);
    const std::size_t at = settings.find("DELTIME=1\n");
    ASSERT_NE(at, std::string::npos) << settings;
    orva_test::write_file(ini, settings.replace(at, 10, "DELTIME=20\n"));
    in.start_daemon();
    orva_test::run_result rerun = in.run({"P1"});
    EXPECT_EQ(rerun.status, 0) << rerun.err;
    EXPECT_TRUE(files_of(in.snapshot(), "P1").empty());
    const auto after = run_check(in, {"--last-run"});
    EXPECT_EQ(after.status, 0) << after.out;
    EXPECT_NE(after.out.find("  P1: deleted\n"), std::string::npos) << after.out;
}

// A run killed as it sends the group request (the request never leaves):
// groups marked, nothing sent. The check tells the same, and --last-run says
// the run did not end.
TEST_F(E2E, MarksOfAKilledRun) {
    if (!orva_test::exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
    Install in(installation(0, 20));
    in.write(kBase);
    in.start_daemon({"--log", in.sandbox().path("requests.log")});
    orva_test::run_result killed = orva_test::run(
        {"/usr/bin/strace", "-f", "-o", "/dev/null", "-e", "inject=msgsnd:signal=KILL:when=1",
         ORVA_COMMAND_PATH, "P1"},
        {{"ORVA_SYSROOT", in.sandbox().root()}, {"ORVA_STANDIN_ACL_LOG", in.acl_log()}});
    ASSERT_NE(killed.status, 0);
    ASSERT_FALSE(orva_test::exists(in.sandbox().path("requests.log")) &&
                 !orva_test::read_file(in.sandbox().path("requests.log")).empty());

    orva_test::run_result check = run_check(in, {"P1"});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find("group G1: carries the deletion mark of an earlier run"),
              std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("take the marks as its own earlier deletion"), std::string::npos);
    orva_test::run_result last = run_check(in, {"--last-run"});
    EXPECT_NE(last.out.find("not ended (killed, or still running)"), std::string::npos) << last.out;
    EXPECT_NE(last.out.find("P1: left when the run stopped"), std::string::npos) << last.out;
}

// ---- Date mode ------------------------------------------------------------------

// The projects of a date in the command's own order, then the one it leaves
// out with why; the command then deletes the others and exits 3.
TEST_F(E2E, DateModeInTheCommandsOrderWithTheOnesLeftOut) {
    Install in;
    in.write(
        "project A+0612\nnet N1 status=3\n"
        "project B+0612\ngroup G1 status=4 nets=N1\nnet N1 group=G1\n"
        "project C+0612\nnet N1 status=0\n"
        "project D+0613\nnet N1 status=3\n");
    // A name longer than any run can take (the record layer refuses it too).
    orva_test::write_file(in.db_file("ABCDEFGHIJKLMNOPQRSTU+0612.jsp"), "");
    in.start_daemon();
    orva_test::run_result check = run_check(in, {"-d", "0612", "--json"});
    EXPECT_EQ(check.status, 1);
    const auto facts = json_facts(in, check.out);
    const auto projects = starting_with(facts, "project ");
    ASSERT_EQ(projects.size(), 4u) << check.out;
    EXPECT_EQ(projects.back(), "project ABCDEFGHIJKLMNOPQRSTU+0612 0 not_processed 3");
    EXPECT_EQ(starting_with(facts, "not_processed ").size(), 1u);

    orva_test::run_result cmd = in.run({"-d", "0612"});
    EXPECT_EQ(cmd.status, 3);
    std::vector<std::string> command_order;
    for (const std::string& l : in.trace()) {
        const std::string head = "delete_group|START : projectname = ";
        if (l.rfind(head, 0) == 0) command_order.push_back(l.substr(head.size()));
    }
    ASSERT_EQ(command_order.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(projects[i].substr(8, command_order[i].size() + 1), command_order[i] + " ");
    for (const std::string& p : projects) {
        if (p.rfind("project B+0612 ", 0) == 0) {
            EXPECT_EQ(p, "project B+0612 0 refuses 8");
        }
    }

    // The same run read back from the trace.
    const auto run = json_facts(in, run_check(in, {"--last-run", "--json"}).out);
    const auto runs = starting_with(run, "run ");
    EXPECT_EQ(runs.size(), 4u);
    for (const char* want :
         {"run A+0612 deleted 0  |", "run B+0612 refused 0 group G1 |", "run C+0612 deleted 0  |",
          "run ABCDEFGHIJKLMNOPQRSTU+0612 not_processed 0  |"}) {
        bool seen = false;
        for (const std::string& r : runs) seen = seen || r.rfind(want, 0) == 0;
        EXPECT_TRUE(seen) << want;
    }
}

// More files of one date than a run can list: the check names the one the
// command leaves out, and that is the one the command leaves.
TEST_F(E2E, DateModeListFull) {
    Install in;
    for (int i = 0; i <= PROJECT_LIST_MAX; ++i)
        orva_test::write_file(in.db_file("Q" + std::to_string(i) + "+0101.jsp"), "");
    in.start_daemon();
    orva_test::run_result check = run_check(in, {"-d", "0101", "--json"});
    EXPECT_EQ(check.status, 1);
    const auto facts = json_facts(in, check.out);
    const auto projects = starting_with(facts, "project ");
    ASSERT_EQ(projects.size(), static_cast<std::size_t>(PROJECT_LIST_MAX + 1));
    EXPECT_EQ(
        starting_with(facts, "not_processed "),
        std::vector<std::string>{"not_processed list full: a run takes at most 256 projects"});
    const std::string& left = projects.back();  // "project <name> 0 not_processed 3"
    ASSERT_NE(left.find(" 0 not_processed 3"), std::string::npos) << left;
    const std::string name = left.substr(8, left.find(' ', 8) - 8);

    EXPECT_EQ(in.run({"-d", "0101"}).status, 3);
    const std::set<std::string> rest = files_of(in.snapshot(), name);
    EXPECT_EQ(rest, std::set<std::string>{name + ".jsp"});
    int left_over = 0;
    for (const auto& [rel, bytes] : in.snapshot())
        left_over += rel.find("+0101.jsp") != std::string::npos;
    EXPECT_EQ(left_over, 1);
}

// ---- JSON and text ----------------------------------------------------------------

TEST_F(E2E, JsonHoldsTheFactsOfTheText) {
    Install in;
    in.write(
        with_base("group G2 status=4\nnet N2 status=12\nnet N3 status=4 group=G1 execute=1\n"));
    in.start_daemon({"--carry-net"});
    const orva_test::run_result text = run_check(in, {"P1", "-mod", "1"});
    const orva_test::run_result json = run_check(in, {"P1", "-mod", "1", "--json"});
    EXPECT_EQ(text.status, json.status);
    const auto facts = json_facts(in, json.out);
    const auto words = starting_with(facts, "words ");
    ASSERT_EQ(words.size(), 3u);
    for (const std::string& w : words) {
        // "words <kind> <name> <text>": the text line is "<kind word> <name>: <text>".
        std::istringstream s(w.substr(6));
        std::string kind, name, rest;
        s >> kind >> name;
        std::getline(s, rest);
        const std::string shown = (kind == "net" ? "job net " : kind + " ") + name + ":" + rest;
        EXPECT_NE(text.out.find("refused by       " + shown + "\n"), std::string::npos)
            << shown << "\n"
            << text.out;
    }
    for (const char* key : {"run_would ", "advice "}) {
        const auto v = starting_with(facts, key);
        ASSERT_EQ(v.size(), 1u);
        EXPECT_NE(text.out.find(v[0].substr(std::strlen(key)) + "\n"), std::string::npos) << v[0];
    }
    const auto health = starting_with(facts, "health ");
    ASSERT_EQ(health.size(), 1u);
    EXPECT_EQ(health[0], "health 20 1 0 " + in.trace_file());
    EXPECT_NE(text.out.find("DELTIME          20 s\n"), std::string::npos);
    EXPECT_NE(text.out.find("CARRY_NET on"), std::string::npos);
}

// ---- Health ------------------------------------------------------------------------

TEST_F(E2E, HealthTellsWhyTheCommandWouldNotStart) {
    struct row {
        std::vector<std::string> daemon;  // empty label: no daemon at all
        bool start;
        int command_exit;
        const char* words;
    } rows[] = {
        {{}, false, 6, "the daemon control table does not attach"},
        {{"--starting"}, true, 6, "the daemon is still starting"},
        {{"--lang-code", "2"}, true, 4, "language code differs"},
    };
    for (const row& r : rows) {
        Install in;
        in.write(kBase);
        if (r.start) in.start_daemon(r.daemon);
        orva_test::run_result check = run_check(in, {"P1"});
        EXPECT_EQ(check.status, 3) << check.out;
        EXPECT_NE(check.out.find(r.words), std::string::npos) << check.out;
        EXPECT_NE(check.out.find("(exit " + std::to_string(r.command_exit) + ")"),
                  std::string::npos);
        EXPECT_EQ(in.run({"P1"}).status, r.command_exit);
    }
    // The access-control library that does not load: the loader's text.
    orva_sandbox::options o = installation();
    o.acl_lib = ORVA_STANDIN_DIR "/acl/libzqfwsecjm_noreq.so";
    Install in(o);
    in.write(kBase);
    in.start_daemon();
    orva_test::run_result check = run_check(in, {"P1"});
    EXPECT_EQ(check.status, 3);
    EXPECT_NE(check.out.find("access control   does not load: jobsch_acl_load(dlsym): "),
              std::string::npos)
        << check.out;
    EXPECT_EQ(in.run({"P1"}).status, 11);
}

// ---- Nothing changes -------------------------------------------------------------------

// Everything a check could touch: the database tree, every log file of the
// installation, the audit and access-control logs, the queues.
struct everything {
    tree db;
    std::map<std::string, std::string> logs;
    long group_waiting = -1, net_waiting = -1;
    bool operator==(const everything&) const = default;
};

everything take(const Install& in) {
    everything e;
    e.db = in.snapshot();
    namespace fs = std::filesystem;
    for (auto it = fs::recursive_directory_iterator(in.sandbox().root());
         it != fs::recursive_directory_iterator(); ++it) {
        const std::string p = it->path().string();
        if (it->is_regular_file() && p.find("/var/opt/QKTRJOBSC") == std::string::npos &&
            p.find("report.json") == std::string::npos)
            e.logs[p] = orva_test::read_file(p);
    }
    if (TSCT* t = GetTsct(in.db().c_str()); t != TSCT_NONE) {
        struct msqid_ds ds;
        if (::msgctl(tsct_gr_msqid(t), IPC_STAT, &ds) == 0) e.group_waiting = ds.msg_qnum;
        if (::msgctl(tsct_us_msqid(t), IPC_STAT, &ds) == 0) e.net_waiting = ds.msg_qnum;
        FreeTsct(t);
    }
    return e;
}

// A broken job net file (a wrong tag) makes the record layer dump; a check
// of every kind leaves every byte as it was, before and after a run of the
// command wrote its own trace and dump.
TEST_F(E2E, ACheckChangesNothingEvenOnABrokenFile) {
    Install in(installation(0, 1));
    in.write(
        with_base("project P2\ngroup G1 status=0 nets=N1\nnet N1 status=0 group=G1\n"
                  "project P3+0612\nnet N1 status=3\n"));
    std::string dbx = orva_test::read_file(in.db_file("P2.dbx"));
    dbx.replace(0, 4, std::string("BAD\0", 4));
    orva_test::write_file(in.db_file("P2.dbx"), dbx);
    in.start_daemon({"--ignore"});
    ASSERT_EQ(in.run({"P1"}).status, 14);  // a trace, a dump and marks to keep

    const std::vector<std::vector<std::string>> checks = {
        {"P1"},
        {"P2"},
        {"P2", "-mod", "1", "--json"},
        {"-d", "0612"},
        {"--last-run"},
        {"--last-run", "--json"},
        {"NOSUCH"},
        {"P1", "-sys", "4"},
    };
    const everything before = take(in);
    ASSERT_FALSE(before.logs.empty());
    for (const auto& args : checks) {
        orva_test::run_result r = run_check(in, args);
        EXPECT_NE(r.status, 2) << args[0] << r.err;
        EXPECT_TRUE(take(in) == before) << "changed by orvaSchDelCheck " << args[0];
    }
    orva_test::run_result broken = run_check(in, {"P2"});
    EXPECT_NE(broken.out.find("refused by       file P2.dbx: file error: the file cannot be read"),
              std::string::npos)
        << broken.out;
}

}  // namespace
