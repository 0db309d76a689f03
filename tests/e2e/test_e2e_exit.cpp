// Every exit status of the command, end to end: the program as a child
// process against the daemon stand-in, each with its exact message lines on
// the right stream, main's last trace line in the subsystem's trace, and what
// the run left in the database directory.
#include <signal.h>
#include <sys/msg.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "config/orva_env.h"
#include "daemon/orva_freetsct.h"
#include "daemon/orva_gettsct.h"
#include "e2e_install.h"

namespace {

using namespace orva_e2e;

// How the database directory must compare with its state just before the run: equal, equal minus
// the project's own files, or merely different. The last is the weakest check, so a case that
// cares which bytes changed must look at them in its after hook.
enum class files { untouched, project_gone, changed };

struct exit_case {
    const char* name;
    const char* projects;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
    std::string main_trace;  // main's last trace line
    files expect;
    std::vector<std::string> daemon;  // its switches; {"none"}: no daemon
    // The hooks run at different times: tweak before the sandbox is built from the options, before
    // once the daemon is up, after when the command has ended but before the trace and files are
    // read.
    void (*tweak)(orva_sandbox::options&) = nullptr;
    void (*before)(Install&) = nullptr;
    void (*after)(Install&) = nullptr;
    std::string driver_trace = {};  // a jobsch_delete line the run must leave
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// exit_case. Without it a failure would show the parameter as raw bytes.
void PrintTo(const exit_case& c, std::ostream* os) { *os << c.name; }

constexpr const char* kGrouped =
    "project P1\n"
    "group G1 status=0 nets=N1\n"
    "net N1 status=0 group=G1 jobs=1\n"
    "net N2 status=3 jobs=2\n";

// The group daemon's queue disappears while the stand-in's parent is
// stopped, so that the control table and temp stay in place (a running
// parent would notice the group daemon ending and tear everything down).
void remove_group_queue(Install& in) {
    TSCT* t = GetTsct(in.db().c_str());
    ASSERT_NE(t, TSCT_NONE);
    // The queue id is taken out while t is still held, because t must not be used after FreeTsct.
    const int q = tsct_gr_msqid(t);
    FreeTsct(t);
    const pid_t pid = in.daemon()->pid();
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    int st = 0;
    // kill() only sends the signal. Waiting with WUNTRACED ensures the parent has really stopped
    // before its queue is removed; this works because the daemon is a child of the test process.
    ASSERT_EQ(::waitpid(pid, &st, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(st));
    ASSERT_EQ(::msgctl(q, IPC_RMID, nullptr), 0);
}
// Continues the daemon first, since a failing ASSERT below returns at once and would otherwise
// leave it stopped.
void resume_daemon(Install& in) {
    ::kill(in.daemon()->pid(), SIGCONT);
    // The marks written before the failed send stay.
    std::string grp = orva_test::read_file(in.db_file("P1.grp"));
    // Guards the index below: a shorter file ends the hook here instead of being read past its
    // end.
    ASSERT_EQ(grp.size(), 1200u);
    // The cast matters where char is signed: the byte 0x81 would then compare as -127, not 129.
    EXPECT_EQ(static_cast<unsigned char>(grp[134]), 0x81);
}

// Rows are positional, so a row that needs before but no tweak passes nullptr in between. The
// lambdas must stay without captures to convert to the plain function pointers.
const exit_case kCases[] = {
    {"Deleted", kGrouped, {"P1"}, 0, kDeleted, "", "main|END<ret = 0>", files::project_gone, {}},
    {"NoSuchAccessGroup",
     kGrouped,
     {"P1"},
     3,
     "",
     "ZqOrva: ERROR: 10348: Cannot find the DB path.\n",
     "main|ERROR END<ret = 3>: It failed in the acquisition of access group ID.",
     files::untouched,
     {},
     [](orva_sandbox::options& o) {
         o.security_mode = true;
         o.security_group = "orva-e2e-no-such-group";
     }},
    {"RequestNotSent",
     kGrouped,
     {"P1"},
     3,
     "",
     kTimedOut + refused("P1"),
     "main|END<ret = 3>",
     files::changed,
     {},
     nullptr,
     remove_group_queue,
     resume_daemon},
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
     {"P1"},
     5,
     "",
     "ZqOrva: ERROR: 10316: Failed to read the job net information. \n" + refused("P1"),
     "main|END<ret = 5>",
     files::untouched,
     {},
     nullptr,
     [](Install& in) { orva_test::write_file(in.db_file("P1.dbx"), std::string(100, 'x'), 0666); }},
    {"BrokenGroupFile",
     kGrouped,
     {"P1"},
     5,
     "",
     "ZqOrva: ERROR: 10318: Failed to read the group information.\n" + refused("P1"),
     "main|END<ret = 5>",
     files::untouched,
     {},
     nullptr,
     [](Install& in) { orva_test::write_file(in.db_file("P1.grp"), std::string(700, 'x'), 0666); }},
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
     [](orva_sandbox::options& o) { o.acl_lib = "none"; }},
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
     kTimedOut,
     "main|END<ret = 14>",
     files::changed,
     {"--ignore"},
     [](orva_sandbox::options& o) { o.deltime = 1; },
     nullptr,
     nullptr,
     "jobsch_delete|END: Time-out ret=14"},
};

class E2EExitStatus : public E2E, public ::testing::WithParamInterface<exit_case> {};

TEST_P(E2EExitStatus, MessagesTraceAndFiles) {
    const exit_case& c = GetParam();
    orva_sandbox::options o = installation();
    if (c.tweak) c.tweak(o);
    Install in(o);
    in.write(c.projects);
    if (c.daemon != std::vector<std::string>{"none"}) {
        // A copy, because the parameter is const and shared. The code wraps around: a current
        // value of 3 gives (3 + 1) % 4 = 0.
        std::vector<std::string> sw = c.daemon;
        // Another valid language code than the one this environment gives.
        for (std::string& s : sw)
            if (s == "OTHER") s = std::to_string((jobsch_locale_get() + 1) % 4);
        in.start_daemon(sw);
    }
    // Comes after the daemon start because remove_group_queue needs the live control table and the
    // daemon's pid.
    if (c.before) c.before(in);
    // An ASSERT failing inside a hook leaves only that hook, so the test has to stop itself here.
    if (HasFatalFailure()) return;
    // Taken after the before hook, so that a file it overwrote counts as the starting state and
    // not as a change by the command.
    const tree before = in.snapshot();

    orva_test::run_result r = in.run(c.args);
    if (c.after) c.after(in);

    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    const std::vector<std::string> t = in.trace();
    EXPECT_EQ(last_of(t, "main"), c.main_trace);
    if (!c.driver_trace.empty()) {
        EXPECT_TRUE(has_line(t, c.driver_trace)) << c.driver_trace;
    }

    const tree after = in.snapshot();
    switch (c.expect) {
        case files::untouched: EXPECT_EQ(after, before); break;
        case files::project_gone:
            // Keeps the next check from passing emptily: had the project no files at the start, a
            // run that deleted nothing would satisfy it too.
            EXPECT_FALSE(files_of(before, "P1").empty());
            // Equality works both ways: leftovers of P1 fail it, and so does the loss or change of
            // anything else.
            EXPECT_EQ(after, without(before, {"P1"}));
            break;
        case files::changed: EXPECT_NE(after, before); break;
    }
}

// The names become part of the test names, as in Runs/E2EExitStatus.MessagesTraceAndFiles/Deleted,
// so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Runs, E2EExitStatus, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
