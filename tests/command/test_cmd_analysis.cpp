// Argument analysis: the parsed record for valid lines, and the usage error
// path (status 1, message 10300 on standard output, trace lines) for the rest.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "command/cmd_analysis.h"
#include "orva_test_support.h"

namespace {

TEST(IsMmddStr, AcceptsOnlyRealMonthDays) {
    struct row {
        const char* text;
        bool ok;
    };
    const row rows[] = {
        {"0101", true},   {"0229", true},  {"1231", true},  {"0430", true},  {"0230", false},
        {"0431", false},  {"1301", false}, {"0100", false}, {"0001", false}, {"010", false},
        {"01011", false}, {"", false},     {"01a1", false}, {"-101", false}, {nullptr, false},
    };
    for (const row& r : rows) EXPECT_EQ(is_mmdd_str(r.text), r.ok) << (r.text ? r.text : "null");
}

TEST(IsDigitStr, EmptyCountsAsDigits) {
    EXPECT_TRUE(is_digit_str(""));
    EXPECT_TRUE(is_digit_str("0123456789"));
    EXPECT_FALSE(is_digit_str("1a"));
    EXPECT_FALSE(is_digit_str("-1"));
    EXPECT_FALSE(is_digit_str(" 1"));
    EXPECT_FALSE(is_digit_str(nullptr));
}

// The words stay alive for the test: cmd_args.program points into argv[0].
cmd_args analyse(std::vector<std::string> words) {
    static std::vector<std::vector<std::string>> kept;
    kept.push_back(std::move(words));
    std::vector<char*> argv;
    for (std::string& w : kept.back()) argv.push_back(w.data());
    argv.push_back(nullptr);
    cmd_args a;
    cmd_analysis(static_cast<int>(kept.back().size()), argv.data(), &a);
    return a;
}

TEST(CmdAnalysis, FillsTheRecordForValidLines) {
    cmd_args a = analyse({"/opt/x/bin/orvaSchDelete", "P1", "-sys", "3", "-mod", "1"});
    EXPECT_STREQ(a.program, "orvaSchDelete");
    EXPECT_STREQ(a.project, "P1");
    EXPECT_STREQ(a.date, "");
    EXPECT_EQ(a.mod, 1);
    EXPECT_EQ(a.sys, 3);
    EXPECT_EQ(a.ppid, 0);

    a = analyse({"orvaSchDelete", "-d", "0229", "-ppid", "12"});
    EXPECT_STREQ(a.project, "");
    EXPECT_STREQ(a.date, "0229");
    EXPECT_EQ(a.ppid, 12);

    // An empty value is a string of no digits: accepted as 0.
    a = analyse({"orvaSchDelete", "P1", "-sys", ""});
    EXPECT_EQ(a.sys, 0);

    a = analyse({"orvaSchDelete", "ABCDEFGHIJKLMNOPQRST"});  // 20 characters
    EXPECT_STREQ(a.project, "ABCDEFGHIJKLMNOPQRST");
}

TEST(CmdAnalysis, HugePpidStaysNonzero) {
    // A number beyond int must not wrap round to 0, which would turn the
    // audit records back on.
    cmd_args a = analyse({"orvaSchDelete", "P1", "-ppid", "4294967296"});
    EXPECT_EQ(a.ppid, INT_MAX);
}

class UsageError : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(UsageError, EndsWithStatus1AndTheUsageMessage) {
    ORVA_SKIP_UNLESS_ROOT("orvaSchDelete checks its arguments only as root");
    orva_test::Sandbox sb;
    std::vector<std::string> argv = {ORVA_COMMAND_PATH};
    for (const std::string& w : GetParam()) argv.push_back(w);
    orva_test::run_result r = orva_test::run(argv, {{"ORVA_SYSROOT", sb.root()}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "ZqOrva: ERROR: 10300: orvaSchDelete project_name [ -mod 0 to 1 ] [ -sys 0 to 9 ]: "
              "Invalid option is specified.\n");
    EXPECT_EQ(r.err, "");
    // Before the subsystem is known the trace is in the common directory.
    std::vector<std::string> t = orva_test::trace_texts(sb.common_dir() + "/log/orvaSchDelete.log");
    ASSERT_GE(t.size(), 3u);
    EXPECT_EQ(t.front().rfind("CMDIN|START: ", 0), 0u);
    EXPECT_EQ(t[1], "cmd_analysis|START");
    EXPECT_EQ(t.back(), "cmd_analysis|USAGE ERROR");
}

INSTANTIATE_TEST_SUITE_P(Lines, UsageError,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"-d"},
                                           std::vector<std::string>{"-d", "0230"},
                                           std::vector<std::string>{"-d", "01011"},
                                           std::vector<std::string>{"P1", "-sys", "10"},
                                           std::vector<std::string>{"P1", "-mod", "2"},
                                           std::vector<std::string>{"P1", "-sys", "-1"},
                                           std::vector<std::string>{"P1", "-sys", "1a"},
                                           std::vector<std::string>{"P1", "-sys", "1", "-sys", "2"},
                                           std::vector<std::string>{"P1", "-sys"},
                                           std::vector<std::string>{"P1", "-x", "1"},
                                           std::vector<std::string>{"P1", "-d", "0101"},
                                           std::vector<std::string>{"ABCDEFGHIJKLMNOPQRSTU"},
                                           std::vector<std::string>{"P1", "-sys", "4294967297"}));

TEST(CmdAnalysisTrace, RejectedNameIsTracedBeforeTheUsageError) {
    ORVA_SKIP_UNLESS_ROOT("orvaSchDelete checks its arguments only as root");
    orva_test::Sandbox sb;
    orva_test::run_result r =
        orva_test::run({ORVA_COMMAND_PATH, ".ABC", "-sys", "1"}, {{"ORVA_SYSROOT", sb.root()}});
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> t = orva_test::trace_texts(sb.common_dir() + "/log/orvaSchDelete.log");
    ASSERT_EQ(t.size(), 4u);
    // Two blanks stand between "START:" and the first argument.
    EXPECT_EQ(t[0], "CMDIN|START:  .ABC -sys 1");
    EXPECT_EQ(t[1], "cmd_analysis|START");
    EXPECT_EQ(t[2], "cmd_analysis|The project name is not correct. ");
    EXPECT_EQ(t[3], "cmd_analysis|USAGE ERROR");
}

TEST(Privilege, NonRootEndsWithStatus2BeforeAnyTrace) {
    orva_test::Sandbox sb;
    orva_test::run_result r =
        orva_test::run({ORVA_COMMAND_PATH, "P1"}, {{"ORVA_SYSROOT", sb.root()}}, 65534);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ZqOrva: ERROR: 10302: Not a privileged user.\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(orva_test::exists(sb.common_dir() + "/log/orvaSchDelete.log"));
}

TEST(Sysroot, RelativeRootIsRefused) {
    orva_test::run_result r =
        orva_test::run({ORVA_COMMAND_PATH, "P1"}, {{"ORVA_SYSROOT", "relative/root"}});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("ORVA_SYSROOT"), std::string::npos);
}

}  // namespace
