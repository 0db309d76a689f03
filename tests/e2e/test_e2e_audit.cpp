// Audit records of whole runs, as the audit library stand-in received them:
// which runs write them, with which result letters, and a run whose audit
// library is missing.
#include <gtest/gtest.h>

#include "e2e_install.h"

namespace {

using namespace orva_e2e;

struct audit_case {
    const char* name;
    const char* projects;
    std::vector<std::string> args;
    std::vector<std::string> daemon;
    int deltime;
    int status;
    std::vector<std::string> results;  // result letters of the records, in order
};

void PrintTo(const audit_case& c, std::ostream* os) { *os << c.name; }

const audit_case kCases[] = {
    {"Refused", "project P1\nnet N1 status=14 execute=1\n", {"P1"}, {}, 20, 8, {"B", "F"}},
    {"TimedOut", "project P1\nnet N1\n", {"P1"}, {"--ignore"}, 1, 14, {"B", "F"}},
    {"NotFound", "project P1\nnet N1\n", {"P2"}, {}, 20, 7, {"B", "F"}},
    {"PpidZeroIsNotGiven", "project P1\nnet N1\n", {"P1", "-ppid", "0"}, {}, 20, 0, {"B", "S"}},
    {"PpidSuppresses", "project P1\nnet N1\n", {"P1", "-ppid", "12"}, {}, 20, 0, {}},
    {"PpidSuppressesRefused",
     "project P1\nnet N1 execute=1\n",
     {"P1", "-ppid", "12"},
     {},
     20,
     8,
     {}},
};

class E2EAuditRecords : public E2E, public ::testing::WithParamInterface<audit_case> {};

TEST_P(E2EAuditRecords, OnePairPerNamedRun) {
    const audit_case& c = GetParam();
    Install in(installation(0, c.deltime));
    in.write(c.projects);
    in.start_daemon(c.daemon);
    orva_test::run_result r = in.run(c.args);
    EXPECT_EQ(r.status, c.status);

    const auto recs = in.audit_records();
    ASSERT_EQ(recs.size(), c.results.size());
    std::string cmdline = ORVA_COMMAND_PATH;
    for (const std::string& a : c.args) cmdline += " " + a;
    for (std::size_t i = 0; i < recs.size(); ++i) {
        auto rec = recs[i];
        EXPECT_EQ(rec["result"], c.results[i]);
        EXPECT_EQ(rec["kind"], "DEL_PROJECT");
        EXPECT_EQ(rec["target"], "SUBSYSTEM=0;PROJECT=" + c.args[0] + ";");
        EXPECT_EQ(rec["text"], "Executed the command.(COMMAND=" + cmdline + ")");
    }
    // Each record is a full cycle of the library: open, write, close.
    if (!c.results.empty()) {
        int opens = 0, closes = 0;
        for (const std::string& l : orva_test::read_lines(in.audit_log())) {
            opens += l.rfind("open\t", 0) == 0;
            closes += l.rfind("close\t", 0) == 0;
        }
        EXPECT_EQ(opens, 2);
        EXPECT_EQ(closes, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, E2EAuditRecords, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// No audit library: one warning, the deletion goes on, the first record is
// traced as not opened and the second as skipped.
TEST_F(E2E, MissingAuditLibraryWarnsOnceAndDeletes) {
    orva_sandbox::options o = installation();
    o.audit_lib = "none";
    Install in(o);
    in.write("project P1\ngroup G1 status=0 nets=N1\nnet N1 group=G1 jobs=1\n");
    in.start_daemon();
    const tree before = in.snapshot();
    orva_test::run_result r = in.run({"P1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kDeleted);
    EXPECT_EQ(r.err, "ZqOrva: WARNING: 10210: Failed to load the audit log library.\n");
    EXPECT_EQ(in.snapshot(), without(before, {"P1"}));
    EXPECT_FALSE(orva_test::exists(in.audit_log()));

    const std::vector<std::string> t = orva_test::trace_texts(in.audit_trace_file());
    ASSERT_EQ(t.size(), 2u);
    const std::string fields = ": kind=DEL_PROJECT: target=SUBSYSTEM=0;PROJECT=P1;: details=" +
                               std::string(ORVA_COMMAND_PATH) + " P1: from=";
    EXPECT_EQ(t[0].rfind("ORVA_WriteAudit|ERROR:open(-1): id=1000: result=B" + fields, 0), 0u)
        << t[0];
    EXPECT_EQ(t[1].rfind("ORVA_WriteAudit|SKIP: id=1000: result=S" + fields, 0), 0u) << t[1];
}

}  // namespace
