// The project builder: a description comes back out of the record layer
// field for field, and the side files land where the command looks for them.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/orva_grp_rec.h"
#include "db/orva_tasn_rec.h"
#include "orva_project_builder.h"
#include "orva_test_support.h"

namespace {

using orva_project::parse_projects;
using orva_project::project_desc;
using orva_project::write_project;

// SetUp selects the sandbox before each test body. Paths given to has() are relative to the
// database directory of subsystem 0, where the tests have the projects written.
class ProjectBuilderTest : public ::testing::Test {
protected:
    void SetUp() override { sandbox_.use(); }
    std::string db() const { return sandbox_.db_dir(0); }
    bool has(const std::string& rel) const { return orva_test::exists(db() + "/" + rel); }
    orva_test::Sandbox sandbox_;
};

// PROJ10CHAR mixes named flags, hexadecimal values and quoted plans; G2 and NET02 leave fields out
// so that their defaults show; P7 turns backups and directories off. The leading # line must be
// skipped.
constexpr const char* kDescription = R"(# two projects
project PROJ10CHAR
group G1 status=5 id=7 plan="2024/01/02 03:04:05" scheduling=1 oper=operation save=operation,delete end=0x02 busy=0x80 nets=NET01,NET02
group G2
net NET01 status=4 kind=2 plan="2024/01/02 03:04" group=G1 op=net_control save=net_control,net_delete execute=1 carry_attr=1 jobs=3
net NET02 status=13 kind=3 grp_define=1 exempt=1 carry_mark=1 carry_mark_off=1 save=0x10000000 files=0
project P7 grp=1 backups=0 dirs=0
)";

TEST_F(ProjectBuilderTest, TextFormComesBackFromTheRecordLayer) {
    std::vector<project_desc> projects;
    // Parsing and writing both report success as an empty string and failure as a message.
    ASSERT_EQ(parse_projects(kDescription, &projects), "");
    ASSERT_EQ(projects.size(), 2u);
    for (const auto& p : projects) ASSERT_EQ(write_project(db(), p), "") << p.name;

    // -1 stands where a caller that already has the file open passes its descriptor.
    grp_rec* groups = get_grp_info(db().c_str(), "PROJ10CHAR", -1);
    ASSERT_NE(groups, nullptr);
    // g1 and g2 refer into the list, so they must not be used after grp_rec_dispose.
    const grp_record& g1 = groups->rec;
    EXPECT_STREQ(g1.grp_name, "G1");
    EXPECT_EQ(g1.grp_id, 7);
    EXPECT_EQ(g1.grp_status, 5);
    EXPECT_STREQ(g1.grp_plan_time, "2024/01/02 03:04:05");
    EXPECT_EQ(g1.attrib_flag, GRP_ATTRIB_SCHEDULING);
    EXPECT_EQ(g1.oper_flag, GRP_OPER_OPERATION);
    // Names in a comma list are combined: operation and delete together give 0x81.
    EXPECT_EQ(g1.save_mode, 0x81);
    EXPECT_EQ(g1.end_flag, 0x02);
    EXPECT_EQ(g1.busy_flag, 0x80);
    EXPECT_EQ(g1.grp_net_count, 2);
    ASSERT_NE(groups->netinfo, nullptr);
    ASSERT_NE(groups->netinfo->next, nullptr);
    EXPECT_STREQ(groups->netinfo->next->rec.net_name, "NET02");
    ASSERT_NE(groups->next, nullptr);
    const grp_record& g2 = groups->next->rec;
    // A missing group plan reads back as 19 blanks, the length of "2024/01/02 03:04:05"; a missing
    // net plan, checked further down, is an empty string.
    EXPECT_EQ(std::string(g2.grp_plan_time), std::string(19, ' '));  // nothing planned
    // G2 gives no status in the text, so 3 is the default.
    EXPECT_EQ(g2.grp_status, 3);
    EXPECT_EQ(g2.grp_net_count, 0);
    grp_rec_dispose(groups);

    tasn_rec* nets = get_net_info(db().c_str(), "PROJ10CHAR", -1);
    ASSERT_NE(nets, nullptr);
    const tasn_rec& n1 = *nets;
    EXPECT_STREQ(n1.tasknet_name, "NET01");
    EXPECT_EQ(n1.tasknet_status, 4u);
    EXPECT_EQ(n1.start_kind, 2u);
    EXPECT_STREQ(n1.tasknet_start_plan, "2024/01/02 03:04");
    EXPECT_STREQ(n1.grp_name, "G1");
    // The text has only group=G1 here: naming a group also sets grp_define. NET02 gets the same
    // bit from grp_define=1 without naming a group.
    EXPECT_TRUE(n1.grp_flag.test(grp_flag_bits::grp_define));
    EXPECT_EQ(n1.tasknet_op.get(), tasknet_op_bits::net_control);
    EXPECT_EQ(n1.save_flag.get(), save_flag_bits::net_control | save_flag_bits::net_delete);
    EXPECT_EQ(n1.attrib_flag.get(), attrib_flag_bits::execute | attrib_flag_bits::carry_attr);
    EXPECT_FALSE(n1.exempt_word.test(exempt_word_bits::exempt_flag));
    EXPECT_EQ(n1.task_num, 3);
    int jobs = 0;
    // Counting along the list checks the order as well: the jobs must be numbered 1, 2, 3.
    for (tast_rec* j = n1.task; j != nullptr; j = j->next) EXPECT_EQ(j->task_number, ++jobs);
    EXPECT_EQ(jobs, 3);
    ASSERT_NE(n1.next, nullptr);
    const tasn_rec& n2 = *n1.next;
    EXPECT_EQ(n2.tasknet_status, 13u);
    EXPECT_EQ(n2.start_kind, 3u);
    EXPECT_STREQ(n2.tasknet_start_plan, "");
    EXPECT_TRUE(n2.grp_flag.test(grp_flag_bits::grp_define));
    EXPECT_TRUE(n2.exempt_word.test(exempt_word_bits::exempt_flag));
    EXPECT_TRUE(n2.carry_word.test(carry_word_bits::carry_mark_off));
    EXPECT_EQ(n2.carry_mark, 1);
    // The text gives this flag as a number: 0x10000000 is net_delete.
    EXPECT_EQ(n2.save_flag.get(), save_flag_bits::net_delete);
    EXPECT_EQ(n2.attrib_flag.get(), 0u);
    tasn_rec_dispose(nets);

    // The flag words in the file, byte for byte: save_flag of NET01 at 720
    // and attrib_flag at 724, first listed flag in the top bit, big-endian.
    std::string dbx = orva_test::read_file(db() + "/PROJ10CHAR.dbx");
    // Each job net takes 4000 bytes and each job 1000: NET01 with 3 jobs is 7000, NET02 without
    // jobs is 4000, together 11000.
    ASSERT_EQ(dbx.size(), 4000u + 3 * 1000 + 4000);
    // net_control 0x80000000 and net_delete 0x10000000 make 0x90000000. The explicit length 4 is
    // needed because the literal contains zero bytes, at which a plain C string would end.
    EXPECT_EQ(dbx.substr(720, 4), std::string("\x90\x00\x00\x00", 4));
    EXPECT_EQ(dbx.substr(724, 4), std::string("\x80\x00\x80\x00", 4));

    // Side files of PROJ10CHAR (name of 10 characters: "_10.prm").
    for (const char* rel :
         {"PROJ10CHAR.jsp", "jobschbackup/PROJ10CHAR.jsp", "jobschbackup/PROJ10CHAR.grp",
          "jobschbackup/PROJ10CHAR.dbx", "jobschprop/PROJ10CHAR_NET01_10.prm",
          "jobschbackup/PROJ10CHAR_NET01_10.prm", "PROJ10CHAR_NET01.log",
          "net.spool/PROJ10CHAR/sub/data.txt", "jobschprm/PROJ10CHAR/data.txt"})
        EXPECT_TRUE(has(rel)) << rel;
    EXPECT_FALSE(has("jobschprop/PROJ10CHAR_NET02_10.prm"));  // files=0
    EXPECT_FALSE(has("PROJ10CHAR_NET02.log"));

    // P7: grp=1 without groups is an empty group file; no job nets, no
    // job net file; backups=0 and dirs=0.
    EXPECT_TRUE(has("P7.jsp"));
    EXPECT_TRUE(has("P7.grp"));
    EXPECT_EQ(orva_test::read_file(db() + "/P7.grp"), "");
    EXPECT_FALSE(has("P7.dbx"));
    EXPECT_FALSE(has("jobschbackup/P7.jsp"));
    EXPECT_FALSE(has("net.spool/P7"));
}

// Lines count from 1, and for a bad field the message repeats the field as written.
TEST(ProjectBuilderParseTest, ErrorsNameTheLine) {
    struct case_t {
        const char* text;
        const char* error_start;
    } cases[] = {
        {"group G1\n", "line 1: "},
        {"project P\nnet N status=x\n", "line 2: bad net field: status=x"},
        {"project P\ngroup G save=bogus\n", "line 2: bad group field: save=bogus"},
        {"project P\nnet N plan=\"open\n", "line 2: unbalanced quote"},
        {"project P\nthing X\n", "line 2: unknown record"},
        {"project P grp=2\n", "line 1: bad project field: grp=2"},
        {"project\n", "line 1: a record needs a name"},
    };
    for (const auto& c : cases) {
        std::vector<project_desc> out;
        std::string err = parse_projects(c.text, &out);
        // rfind at position 0 can match only at the start, so this is a prefix test and any
        // further text in the message is ignored.
        EXPECT_EQ(err.rfind(c.error_start, 0), 0u) << c.text << " -> " << err;
    }
}

TEST_F(ProjectBuilderTest, CommandLineToolWritesIntoTheSandbox) {
    std::string desc = sandbox_.root() + "/desc.txt";
    orva_test::write_file(desc, "project CLI1\nnet NET01 jobs=1\n");
    // The tool is a separate process and is given the sandbox through ORVA_SYSROOT.
    auto r = orva_test::run({ORVA_BINARY_DIR "/tools/orva-project", desc},
                            {{"ORVA_SYSROOT", sandbox_.root()}});
    EXPECT_EQ(r.status, 0) << r.err;
    // One job net and one job: 4000 + 1000 bytes.
    EXPECT_EQ(orva_test::read_file(db() + "/CLI1.dbx").size(), 5000u);
    // A description file that does not exist must give a non-zero status.
    auto bad = orva_test::run({ORVA_BINARY_DIR "/tools/orva-project", desc + ".missing"},
                              {{"ORVA_SYSROOT", sandbox_.root()}});
    EXPECT_NE(bad.status, 0);
}

}  // namespace
