// orvaSchDelete.exe end to end in a Windows sandbox: every exit status with
// its exact message lines, main's last trace line and what the run left in
// the database directory; deletions by name and by date that leave nothing
// of the project, in subsystem 0 and 3; the audit records.
#include <gtest/gtest.h>

#include <algorithm>

#include "config/orva_env.h"
#include "e2e_windows.h"

namespace {

using namespace win_e2e;

enum class files { untouched, project_gone, changed };

struct exit_case {
    const char* name;
    const char* projects;
    std::vector<std::string> args;
    DWORD status;
    std::string out;
    std::string err;
    std::string main_trace;  // main's last trace line ("": none)
    files expect;
    std::vector<std::string> daemon;  // its switches; {"none"}: no daemon
    int deltime = 20;
    std::vector<std::string> library_dirs = {};  // the stand-in libraries found
    std::string trace_prefix = {};               // a line the run's trace must begin with
    // When the directory's order decides which of several projects the
    // message names: the standard error texts that may stand in for err.
    std::vector<std::string> err_any = {};
};

void PrintTo(const exit_case& c, std::ostream* os) { *os << c.name; }

constexpr const char* kGrouped =
    "project P1\n"
    "group G1 status=0 nets=N1\n"
    "net N1 status=0 group=G1 jobs=1\n"
    "net N2 status=3 jobs=2\n";

const exit_case kCases[] = {
    {"Deleted", kGrouped, {"P1"}, 0, kDeleted, "", "main|END<ret = 0>", files::project_gone, {}},
    // No orvamanager.ini: the system's profile call answers its default.
    {"NoSettingsFile",
     kGrouped,
     {"P1"},
     0,
     kDeleted,
     "",
     "main|END<ret = 0>",
     files::project_gone,
     {},
     -1,
     {},
     "get_deltime|END: del_time=180"},
    {"Usage",
     kGrouped,
     {"-d"},
     1,
     "ZqOrva: ERROR: 10300: orvaSchDelete project_name [ -mod 0 to 1 ] [ -sys 0 to 9 ]: "
     "Invalid option is specified.\n",
     "",
     "",
     files::untouched,
     {"none"}},
    {"NotAnAdministrator",
     kGrouped,
     {"P1"},
     2,
     "",
     "ZqOrva: ERROR: 10302: Not a privileged user.\n",
     "",
     files::untouched,
     {},
     20,
     {"acl", "audit", "sec\\other"}},
    {"DaemonNotListening",
     kGrouped,
     {"P1"},
     3,
     "",
     kFailed + refused("P1"),
     "main|END<ret = 3>",
     files::changed,
     {"--not-listening"},
     20,
     {},
     "delete_group|nt_msgqsnd error. ret = "},
    {"ShortAnswer",
     kGrouped,
     {"P1"},
     3,
     "",
     kFailed + refused("P1"),
     "main|END<ret = 3>",
     files::changed,
     {"--answer-short", "100"},
     20,
     {},
     "delete_group|nt_msgqsnd error. ret = "},
    {"LanguageDiffers",
     kGrouped,
     {"P1"},
     4,
     "",
     "ZqOrva: ERROR: 10324: The LANG value is different. Reset LANG environment variable. Rerun "
     "command.\n",
     "main|ERROR END<ret = 4>: The LANG value is different.",
     files::untouched,
     {"--lang-code", "OTHER"}},
    {"BrokenJobNetFile",
     "project P1\nnet N1\n",
     {"P1", "-sys", "0"},
     5,
     "",
     "ZqOrva: ERROR: 10316: Failed to read the job net information. \n" + refused("P1"),
     "main|END<ret = 5>",
     files::untouched,
     {"--break", "P1.dbz"}},
    {"NoDaemon",
     kGrouped,
     {"P1"},
     6,
     "",
     "ZqOrva: ERROR: 10326: Dedadavaziru daemon is not running.\n",
     "main|ERROR END<ret = 6>: Acquisition failure of shared memory.",
     files::untouched,
     {"none"}},
    {"DaemonStarting",
     kGrouped,
     {"P1"},
     6,
     "",
     "ZqOrva: ERROR: 10327: Starting Dedadavaziru daemon.\n",
     "main|ERROR END<ret = 6>: The daemon is being started.",
     files::untouched,
     {"--starting"}},
    {"NoSuchProject",
     kGrouped,
     {"P9"},
     7,
     "",
     "ZqOrva: ERROR: 10331: Project information does not exist.\n",
     "main|END<ret = 7>",
     files::untouched,
     {}},
    {"ExecutingJobNet",
     "project P1\nnet N1 status=4 execute=1\n",
     {"P1"},
     8,
     "",
     "ZqOrva: ERROR: 10344: The job net status is 'executing' or 'warning'.\n" + refused("P1"),
     "main|END<ret = 8>",
     files::untouched,
     {}},
    {"NoAclLibrary",
     kGrouped,
     {"P1"},
     11,
     "",
     "ZqOrva: ERROR: 10340: Failed to load the ACL library.\n",
     "main|ERROR END<ret = 11>: It failed in loading the library of ACL.",
     files::untouched,
     {},
     20,
     {"audit", "sec"}},
    {"PausedGroupWithMod1",
     "project P1\ngroup G1 status=12 nets=N1\nnet N1 group=G1\n",
     {"P1", "-mod", "1"},
     12,
     "",
     "ZqOrva: ERROR: 10345: The project has a job net to carry over across the day change time. "
     "Cannot delete the project.\n" +
         refused("P1"),
     "main|END<ret = 12>",
     files::untouched,
     {}},
    {"DaemonIgnores",
     kGrouped,
     {"P1"},
     14,
     "",
     kFailed,
     "main|END<ret = 14>",
     files::changed,
     {"--ignore"},
     1,
     {},
     "jobsch_delete|END: Time-out ret=14"},
    // The list and the copy of the daemon's table are sized by its prj_max:
    // a table without room cannot take the run's list.
    {"TableWithoutRoom",
     kGrouped,
     {"P1"},
     3,
     "",
     kFailed,
     "main|END<ret = 3>",
     files::untouched,
     {"--prj-max", "0"},
     20,
     {},
     "jobsch_delete|ERROR: malloc(): project list."},
    // One entry: the first project of the date is deleted, the second is
    // left whole and named, and the run cannot end in success.
    {"MoreProjectsOfTheDateThanTheTableHolds",
     "project A+0101\nnet N1\nproject B+0101\nnet N1\n",
     {"-d", "0101"},
     3,
     "",
     "",
     "main|END<ret = 3>",
     files::changed,
     {"--prj-max", "1"},
     20,
     {},
     "jobsch_delete|ERROR_END: ret=3 ",
     {refused("A+0101"), refused("B+0101")}},
    // The file system does not tell case apart, so "p1" is the project P1.
    // The daemon keeps the project in its table, where it is spelled "P1":
    // the run must wait for that entry as for its own name rather than
    // remove what the daemon still holds.
    {"TableHoldsTheNameInAnotherCase",
     kGrouped,
     {"p1"},
     14,
     "",
     kFailed,
     "main|END<ret = 14>",
     files::changed,
     {"--keep-project", "p1"},
     2,
     {},
     "jobsch_delete|Time-out before the end of the deletion. project_name = p1 state = 4"},
    // Project names of up to 50 characters.
    {"LongestName",
     "project ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwx\nnet N1 jobs=1\n",
     {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwx"},
     0,
     kDeleted,
     "",
     "main|END<ret = 0>",
     files::changed,
     {}},
    {"NameTooLong",
     kGrouped,
     {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxy"},
     1,
     "ZqOrva: ERROR: 10300: orvaSchDelete project_name [ -mod 0 to 1 ] [ -sys 0 to 9 ]: "
     "Invalid option is specified.\n",
     "",
     "",
     files::untouched,
     {"none"}},
    {"TerminationStarted",
     kGrouped,
     {"P1"},
     15,
     "",
     "ZqOrva: ERROR: 10328: Halvantix VoZaduro stopped and cannot be controlled.\n",
     "main|ERROR END<ret = 15>: The termination process has started.",
     files::untouched,
     {"--term-flag"}},
};

class WinE2EExitStatus : public ::testing::TestWithParam<exit_case> {};

TEST_P(WinE2EExitStatus, MessagesTraceAndFiles) {
    const exit_case& c = GetParam();
    Install in(0, c.deltime);
    std::string err;
    ASSERT_TRUE(in.write(c.projects, &err)) << err;
    if (c.daemon != std::vector<std::string>{"none"}) {
        std::vector<std::string> sw;
        for (std::size_t i = 0; i < c.daemon.size(); ++i) {
            if (c.daemon[i] == "OTHER") {
                // Another valid language code than the command's own.
                sw.push_back(std::to_string((jobsch_locale_get() + 1) % 4));
            } else if (c.daemon[i] == "--break") {
                // A database file too short for one record.
                ASSERT_TRUE(write_file(in.db_file(c.daemon[++i]), std::string(100, 'x')));
            } else {
                sw.push_back(c.daemon[i]);
            }
        }
        ASSERT_TRUE(in.start_daemon(sw));
    }
    if (!c.library_dirs.empty()) in.set_library_dirs(c.library_dirs);
    const tree before = in.snapshot();

    const run_result r = in.run(c.args);

    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    if (c.err_any.empty()) {
        EXPECT_EQ(r.err, c.err);
    } else {
        EXPECT_NE(std::find(c.err_any.begin(), c.err_any.end(), r.err), c.err_any.end()) << r.err;
    }
    const std::vector<std::string> t = in.trace();
    EXPECT_EQ(last_of(t, "main"), c.main_trace);
    if (!c.trace_prefix.empty()) {
        bool found = false;
        for (const std::string& l : t) found = found || l.rfind(c.trace_prefix, 0) == 0;
        EXPECT_TRUE(found) << c.trace_prefix;
    }
    const tree after = in.snapshot();
    switch (c.expect) {
        case files::untouched: EXPECT_EQ(after, before); break;
        case files::project_gone:
            EXPECT_FALSE(files_of(before, "P1").empty());
            EXPECT_EQ(after, without(before, {"P1"}));
            break;
        case files::changed: EXPECT_NE(after, before); break;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, WinE2EExitStatus, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

constexpr const char* kFullProject =
    "project P1\n"
    "group G1 status=0 nets=N1,Net2\n"
    "net N1 status=0 group=G1 jobs=2\n"
    "net Net2 status=3 group=G1 jobs=1\n"
    "net N4 status=3 jobs=3\n"
    "project P2\n"
    "group G1 status=3 nets=N1\n"
    "net N1 group=G1 jobs=1\n";

class WinE2EDeleted : public ::testing::TestWithParam<int> {};

// Subsystem 0 and 3 (pipe and mapping named with the number): every file of
// the project goes, the other project stays, the access-control target and
// the audit records name the subsystem.
TEST_P(WinE2EDeleted, ByNameLeavesNoFileOfTheProject) {
    const int sys = GetParam();
    Install in(sys);
    std::string err;
    ASSERT_TRUE(in.write(kFullProject, &err)) << err;
    ASSERT_TRUE(in.start_daemon());
    const tree before = in.snapshot();
    const std::set<std::string> p1 = files_of(before, "P1");
    // The Windows names: .grz and .dbz, the upper-case map in the job nets'
    // parameter and log files.
    for (const char* rel :
         {"P1.jsp", "P1.grz", "P1.dbz", "jobschbackup\\P1.grz", "jobschprop\\P1_Net2_02128.prm",
          "P1_Net2_0280000000000000.log", "net.spool\\P1", "jobschprm\\P1"})
        ASSERT_EQ(p1.count(rel), 1u) << rel;

    const std::string prefix = sys == 0 ? "ZqOrva" : "ZqOrva" + std::to_string(sys);
    const run_result r = in.run({"P1", "-sys", std::to_string(sys)});
    EXPECT_EQ(r.status, 0u) << r.err;
    EXPECT_EQ(r.out, prefix + ": INFO: 10011: The project has been deleted successfully.\n");
    EXPECT_EQ(in.snapshot(), without(before, {"P1"}));

    const std::string target =
        sys == 0 ? "vozaduro\\schedule\\P1" : "vozaduro\\schedule" + std::to_string(sys) + "\\P1";
    bool target_deleted = false;
    for (const std::string& l : in.lines_of(in.acl_log()))
        target_deleted = target_deleted || l.find("target=" + target) != std::string::npos;
    EXPECT_TRUE(target_deleted) << target;

    // The start and the end record, "B" then "S".
    std::vector<std::string> audit;
    for (const std::string& l : in.lines_of(in.audit_log()))
        if (l.find("DEL_PROJECT") != std::string::npos) audit.push_back(l);
    ASSERT_EQ(audit.size(), 2u);
    const std::string where = "SUBSYSTEM=" + std::to_string(sys) + ";PROJECT=P1;";
    EXPECT_NE(audit[0].find(where), std::string::npos) << audit[0];
    EXPECT_NE(audit[0].find("result=B"), std::string::npos) << audit[0];
    EXPECT_NE(audit[1].find("result=S"), std::string::npos) << audit[1];
    // The user as the token names it: domain\name.
    const std::size_t user = audit[0].find("\tuser=");
    ASSERT_NE(user, std::string::npos) << audit[0];
    EXPECT_NE(audit[0].find('\\', user), std::string::npos) << audit[0];
}

INSTANTIATE_TEST_SUITE_P(Subsystems, WinE2EDeleted, ::testing::Values(0, 3));

// -d MMDD takes the project files of the date without regard to the case of
// their extension; a name of only "+MMDD" is no project. No audit records.
TEST(WinE2EDate, EveryProjectOfTheDateGoes) {
    Install in;
    std::string err;
    ASSERT_TRUE(
        in.write("project ab+0101\nnet N1 jobs=1\n"
                 "project cd+0101\ngroup G1 nets=N1\nnet N1 group=G1\n"
                 "project ef+0102\nnet N1\n",
                 &err))
        << err;
    // ab+0101's project file spelled in upper case, as another tool may.
    ASSERT_TRUE(::MoveFileA(in.db_file("ab+0101.jsp").c_str(), in.db_file("ab+0101.JSP").c_str()));
    ASSERT_TRUE(write_file(in.db_file("+0101.jsp"), "x"));
    ASSERT_TRUE(in.start_daemon());
    const tree before = in.snapshot();

    const run_result r = in.run({"-d", "0101"});
    EXPECT_EQ(r.status, 0u) << r.err;
    EXPECT_EQ(r.out, kDeleted);
    const tree after = in.snapshot();
    EXPECT_EQ(after, without(before, {"ab+0101", "cd+0101"}));
    EXPECT_EQ(after.count("+0101.jsp"), 1u);
    EXPECT_FALSE(files_of(after, "ef+0102").empty());
    EXPECT_TRUE(in.lines_of(in.audit_log()).empty());
}

}  // namespace
