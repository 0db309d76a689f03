// The project's file names: what the command, the record layers and the
// companion remove or open must be exactly the names the daemons write.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "util/orva_names.h"

namespace {

struct name_case {
    const char* what;
    std::string got;
    const char* want;
};

TEST(Names, BuildEveryFileOfAProject) {
    char b[256];
    auto take = [&](bool ok) { return ok ? std::string(b) : std::string("<refused>"); };
    const name_case cases[] = {
        {"project file", take(orva_name_file(b, sizeof b, "P1", orva_db_file::project)), "P1.jsp"},
        {"group file", take(orva_name_file(b, sizeof b, "P1", orva_db_file::group)), "P1.grp"},
        {"job net file", take(orva_name_file(b, sizeof b, "P1", orva_db_file::net)), "P1.dbx"},
        {"group file in the database",
         take(orva_name_db_file(b, sizeof b, "/db", orva_db_place::top, "P1", orva_db_file::group)),
         "/db/P1.grp"},
        {"job net backup",
         take(
             orva_name_db_file(b, sizeof b, "/db", orva_db_place::backup, "P1", orva_db_file::net)),
         "/db/jobschbackup/P1.dbx"},
        {"spool directory", take(orva_name_in_db(b, sizeof b, "/db", orva_db_place::spool, "P1")),
         "/db/net.spool/P1"},
        {"parameter directory", take(orva_name_rel(b, sizeof b, orva_db_place::param, "P1")),
         "jobschprm/P1"},
        {"entry of the top", take(orva_name_rel(b, sizeof b, orva_db_place::top, "P1.jsp")),
         "P1.jsp"},
        {"parameter file, 2 characters", take(orva_name_net_param(b, sizeof b, "P1", "NET01")),
         "P1_NET01_02.prm"},
        {"parameter file, 7 characters", take(orva_name_net_param(b, sizeof b, "PROJ007", "N")),
         "PROJ007_N_07.prm"},
        {"parameter file, 10 characters", take(orva_name_net_param(b, sizeof b, "PROJECT010", "N")),
         "PROJECT010_N_10.prm"},
        {"log file", take(orva_name_net_log(b, sizeof b, "P1", "NET01")), "P1_NET01.log"},
        {"target of subsystem 0", take(orva_name_acl_target(b, sizeof b, 0, "P1")),
         "vozaduro/schedule/P1"},
        {"target of subsystem 3", take(orva_name_acl_target(b, sizeof b, 3, "P1")),
         "vozaduro/schedule3/P1"},
    };
    for (const name_case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// A name that does not fit is refused whole and leaves nothing a caller
// could open by mistake; the exact fit (with its terminator) is accepted.
TEST(Names, RefuseANameThatDoesNotFit) {
    char b[12];
    std::memset(b, 'x', sizeof b);
    EXPECT_TRUE(orva_name_in_db(b, 11, "/db", orva_db_place::top, "P1.jsp"));  // 10 + NUL
    EXPECT_STREQ(b, "/db/P1.jsp");
    std::memset(b, 'x', sizeof b);
    EXPECT_FALSE(orva_name_in_db(b, 10, "/db", orva_db_place::top, "P1.jsp"));
    EXPECT_STREQ(b, "");
    std::memset(b, 'x', sizeof b);
    EXPECT_FALSE(orva_name_net_param(b, sizeof b, "P1", "NET01"));  // needs 16
    EXPECT_STREQ(b, "");
    EXPECT_FALSE(orva_name_file(b, sizeof b, nullptr, orva_db_file::project));
    EXPECT_FALSE(orva_name_acl_target(b, sizeof b, 1, "P1"));  // needs 22
    EXPECT_STREQ(b, "");
}

// Where the file system folds case, the names keep the job net name's
// upper-case letters as a bit map (the Windows build's names).
TEST(Names, CaseFoldingNamesCarryTheMapOfUpperCaseLetters) {
    char b[256];
    auto param = [&](const char* p, const std::string& n) {
        return orva_name_net_param_cased(b, sizeof b, p, n.c_str()) ? std::string(b) : "<refused>";
    };
    auto log = [&](const char* p, const std::string& n) {
        return orva_name_net_log_cased(b, sizeof b, p, n.c_str()) ? std::string(b) : "<refused>";
    };
    EXPECT_EQ(param("P1", "Net1"), "P1_Net1_02128.prm");
    EXPECT_EQ(log("P1", "Net1"), "P1_Net1_0280000000000000.log");
    // A job net name of 9 characters or more, or a project name of 21 or
    // more, takes all seven map bytes in hexadecimal.
    EXPECT_EQ(param("P1", "NetWork01"), "P1_NetWork01_0290000000000000.prm");
    EXPECT_EQ(param("ABCDEFGHIJKLMNOPQRSTU", "n"), "ABCDEFGHIJKLMNOPQRSTU_n_2100000000000000.prm");
    // The seventh byte holds characters 48 and 49 only.
    const std::string fifty = std::string(48, 'a') + "AB";
    EXPECT_EQ(log("P", fifty), "P_" + fifty + "_01000000000000c0.log");
    EXPECT_EQ(param("P", fifty + "C"), "<refused>");
}

TEST(Names, ExtensionsOfThisBuild) {
    EXPECT_TRUE(orva_db_file_ext_is("jsp", orva_db_file::project));
    EXPECT_FALSE(orva_db_file_ext_is("JSP", orva_db_file::project));  // the file system tells case
    EXPECT_FALSE(orva_db_file_ext_is("jspx", orva_db_file::project));
    EXPECT_FALSE(orva_db_file_ext_is("js", orva_db_file::project));
    EXPECT_FALSE(orva_db_file_ext_is("grp", orva_db_file::net));
    EXPECT_TRUE(orva_db_file_ext_is("dbx", orva_db_file::net));
}

}  // namespace
