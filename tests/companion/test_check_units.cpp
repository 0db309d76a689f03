// The companion's own logic in process: which carry-over rule decides (and
// that it never disagrees with the command's yes/no), its command line, and
// the reading of one run out of a trace that several runs share.
#include <gtest/gtest.h>

#include "command/carry_over.h"
#include "companion/check_cli.h"
#include "companion/check_last_run.h"
#include "daemon/orva_gettsct.h"

namespace {

// An all-blank plan field counts as no planned time: with status 0 and no options it gives none,
// where A_TIME gives plan_time.
constexpr const char* NO_TIME = "                   ";
constexpr const char* A_TIME = "2026/12/18 09:00    ";

TEST(CarryReason, NamesTheRuleAndAgreesWithTheCommandsAnswer) {
    const carry_options none{0, 0};
    const carry_options grp{CARRY_GROUP, 0};
    const carry_options grp_cancel{CARRY_GROUP, CARRY_CANCELED};
    struct grow {
        int status;
        const char* plan;
        carry_options opt;
        // The rule expected to decide when several could apply. Status 1 with a time and
        // CARRY_GROUP gives carry_option, not plan_time; status 5 with the same input falls
        // through to plan_time, because the option covers it only together with CARRY_CANCELED.
        // Status 13 gives none even with a time and both options.
        carry_reason want;
    } groups[] = {
        {0, NO_TIME, none, carry_reason::none},
        {0, A_TIME, none, carry_reason::plan_time},
        {1, A_TIME, grp, carry_reason::carry_option},  // the option is tested first
        {5, A_TIME, grp, carry_reason::plan_time},     // canceled needs CARRY_CANCELED too
        {5, NO_TIME, grp_cancel, carry_reason::carry_option},
        {12, NO_TIME, none, carry_reason::status},
        {13, A_TIME, grp_cancel, carry_reason::none},
    };
    for (const grow& r : groups) {
        EXPECT_EQ(group_carry_reason(r.status, r.plan, r.opt), r.want)
            << "group status " << r.status;
        // The yes/no answer is derived from the same expected reason, so a rule changed in only
        // one of the two functions fails here.
        EXPECT_EQ(group_is_carried_over(r.status, r.plan, r.opt), r.want != carry_reason::none);
    }

    const carry_options net{CARRY_NET, 0};
    // {status, start_kind, has_start_plan, carry_mark, carry_mark_off, carry_attr}
    struct nrow {
        // Filled by position, so reordering the fields of net_carry_facts changes what the rows
        // mean, and swapped neighbouring bools would still compile.
        net_carry_facts n;
        carry_options opt;
        // The status 3 rows build on each other: the mark alone gives carry_mark, adding
        // carry_mark_off cancels it to none, and adding carry_attr carries the net again as
        // carry_attr. Start kind 3 suppresses the start plan but not the status rule, as status 14
        // shows. Status 13 stays none with plan, mark, attribute and option all set.
        carry_reason want;
    } nets[] = {
        {{0, 0, true, false, false, false}, none, carry_reason::start_plan},
        {{3, 0, false, true, false, false}, none, carry_reason::carry_mark},
        {{3, 0, false, true, true, false}, none, carry_reason::none},
        {{3, 0, false, true, true, true}, none, carry_reason::carry_attr},
        {{0, 0, false, false, false, true}, none, carry_reason::none},  // only status 3
        {{1, 0, false, false, false, false}, net, carry_reason::carry_option},
        {{1, 0, false, false, false, false}, none, carry_reason::none},
        {{0, 3, true, false, false, false}, none, carry_reason::none},  // start at system start-up
        {{14, 3, false, false, false, false}, none, carry_reason::status},
        {{13, 0, true, true, false, true}, net, carry_reason::none},
    };
    for (const nrow& r : nets) {
        EXPECT_EQ(net_carry_reason(r.n, r.opt), r.want) << "net status " << r.n.status;
        EXPECT_EQ(net_is_carried_over(r.n, r.opt), r.want != carry_reason::none);
    }
}

TEST(CheckCli, TakesTheCommandsSelectionAndItsOwnOptions) {
    struct row {
        // The first word takes the place of the program name, so {"c"} alone is a command line
        // without a selection and is refused.
        std::vector<std::string> argv;
        // Refusals cover values as well as form: 0229 is accepted but 0230 is not, -mod takes 1
        // but not 2, and --last-run goes with -sys but not with -mod.
        bool ok;
        std::string project, date;
        int mod, sys;
        bool json, last_run;
        // Stays 0 when --last-run has no process id; analyse_run takes that same 0 as a request
        // for the latest run.
        long pid;
    } rows[] = {
        {{"c", "P1"}, true, "P1", "", 0, 0, false, false, 0},
        {{"c", "P1", "-mod", "1", "-sys", "3", "--json"}, true, "P1", "", 1, 3, true, false, 0},
        {{"c", "--json", "-d", "0229", "-ppid", "12"}, true, "", "0229", 0, 0, true, false, 0},
        {{"c", "--last-run"}, true, "", "", 0, 0, false, true, 0},
        {{"c", "--last-run", "4711", "-sys", "2"}, true, "", "", 0, 2, false, true, 4711},
        {{"c"}, false, "", "", 0, 0, false, false, 0},
        {{"c", "-d", "0230"}, false, "", "", 0, 0, false, false, 0},
        {{"c", ".P1"}, false, "", "", 0, 0, false, false, 0},
        {{"c", "P1", "-mod", "2"}, false, "", "", 0, 0, false, false, 0},
        {{"c", "P1", "-sys", "1", "-sys", "2"}, false, "", "", 0, 0, false, false, 0},
        {{"c", "P1", "-sys"}, false, "", "", 0, 0, false, false, 0},
        {{"c", "P1", "-sys", "1a"}, false, "", "", 0, 0, false, false, 0},
        {{"c", "--last-run", "-mod", "1"}, false, "", "", 0, 0, false, false, 0},
        {{"c", "P1", "extra"}, false, "", "", 0, 0, false, false, 0},
    };
    for (const row& r : rows) {
        // A new object for each row, so the expected zeros and empty strings test the defaults and
        // not leftovers of the row before.
        check_cli cli;
        std::string err;
        std::string shown;
        for (const auto& a : r.argv) shown += a + " ";
        ASSERT_EQ(parse_check_cli(r.argv, &cli, &err), r.ok) << shown << err;
        if (!r.ok) {
            // A refusal must explain itself. The other expected values of a refused row are
            // fillers and are not compared.
            EXPECT_FALSE(err.empty()) << shown;
            continue;
        }
        EXPECT_EQ(cli.args.project, r.project) << shown;
        EXPECT_EQ(cli.args.date, r.date) << shown;
        EXPECT_EQ(cli.args.mod, r.mod) << shown;
        EXPECT_EQ(cli.args.sys, r.sys) << shown;
        EXPECT_EQ(cli.json, r.json) << shown;
        EXPECT_EQ(cli.last_run, r.last_run) << shown;
        EXPECT_EQ(cli.run_pid, r.pid) << shown;
    }
}

std::vector<trace_line> lines_of(const std::vector<std::string>& raw) {
    std::vector<trace_line> out;
    for (const std::string& l : raw) {
        trace_line t;
        // EXPECT and not ASSERT, because the fatal form needs a function returning void; a line
        // that fails to parse is still appended.
        EXPECT_TRUE(parse_trace_line(l, &t)) << l;
        out.push_back(t);
    }
    return out;
}

// Two runs whose lines interleave in the shared trace: the latest run is the
// one that started last, a process id picks the other, and lines of the
// other process never leak into a run's report.
TEST(LastRun, OneRunOutOfInterleavedRuns) {
    const auto lines = lines_of({
        R"(1,2026/12/18 10:00:00.000001,100,CMDIN,"START:  -d 0612")",
        R"(1,2026/12/18 10:00:00.000002,100,delete_group,"START : projectname = A+0612")",
        R"(1,2026/12/18 10:00:00.000003,200,main,"START:  B1")",
        R"(1,2026/12/18 10:00:00.000004,100,delete_group,"The group is not ending. grp_name = G7")",
        R"(1,2026/12/18 10:00:00.000005,200,delete_group,"START : projectname = B1")",
        R"(1,2026/12/18 10:00:00.000006,100,jobsch_delete,"ERROR: ret=8 project_name=A+0612")",
        R"(1,2026/12/18 10:00:00.000007,100,delete_group,"START : projectname = C+0612")",
        R"(1,2026/12/18 10:00:00.000008,100,jobsch_delete,"ERROR: The project is not processed. (name too long) project_name = ABCDEFGHIJKLMNOPQRSTU+0612")",
        R"(1,2026/12/18 10:00:00.000009,200,delete_group,"END")",
        R"(1,2026/12/18 10:00:00.000010,100,main,"END<ret = 8>")",
    });
    // Process id 0 selects run 200: it starts at .000003, after run 100 at .000001, although run
    // 100 writes the last line. The dump list is filtered by the same process id, which leaves
    // only "mine".
    last_run_report latest = analyse_run(lines, 0, {{100, "other"}, {200, "mine"}});
    ASSERT_TRUE(latest.found);
    EXPECT_EQ(latest.pid, 200);
    EXPECT_EQ(latest.exit_status, -1);  // no end line: killed or still running
    ASSERT_EQ(latest.projects.size(), 1u);
    EXPECT_EQ(latest.projects[0].name, "B1");
    // The END of delete_group does not complete the project; without the run's own end line from
    // main the result stays interrupted.
    EXPECT_EQ(latest.projects[0].result, run_result_kind::interrupted);
    EXPECT_EQ(latest.projects[0].state, 2);  // its groups were handed over
    EXPECT_EQ(latest.dumps, std::vector<std::string>{"mine"});

    last_run_report date = analyse_run(lines, 100, {});
    ASSERT_TRUE(date.found);
    EXPECT_EQ(date.exit_status, 8);
    EXPECT_EQ(date.arguments, "-d 0612");
    // Two projects come from delete_group START lines, the third only from the error line saying
    // it was not processed.
    ASSERT_EQ(date.projects.size(), 3u);
    EXPECT_EQ(date.projects[0].name, "A+0612");
    EXPECT_EQ(date.projects[0].result, run_result_kind::refused);
    // Object and rule come from the delete_group message about G7, which precedes the
    // jobsch_delete error for the project.
    EXPECT_EQ(date.projects[0].object, "group G7");
    EXPECT_EQ(date.projects[0].rule, "not ended");
    EXPECT_EQ(date.projects[1].name, "C+0612");
    // C+0612 has a START, no error and no END of its own; it counts as deleted in a run that
    // reached its end line, unlike B1 above.
    EXPECT_EQ(date.projects[1].result, run_result_kind::deleted);
    EXPECT_EQ(date.projects[2].result, run_result_kind::not_processed);
    EXPECT_EQ(date.projects[2].rule, "name too long");

    // An unknown process id is reported as not found, with no fallback to the latest run.
    EXPECT_FALSE(analyse_run(lines, 300, {}).found);
    trace_line t;
    EXPECT_FALSE(parse_trace_line("not a trace line", &t));
    // With an extra field after the process id, the function is still the last field before the
    // quoted text. The comma inside the quotes does not split the text, and the backslashes are
    // kept as written.
    EXPECT_TRUE(parse_trace_line(R"(1,2026/12/18 10:00:00.000001,7,EXTRA,main,"a, \"b\"")", &t));
    EXPECT_EQ(t.function, "main");
    EXPECT_EQ(t.text, R"(a, \"b\")");
}

}  // namespace
