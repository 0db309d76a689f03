// The driver's own helpers: date-project names, the deletion time-out and
// the project list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "command/jobsch_delete.h"
#include "orva_test_support.h"

namespace {

TEST(CheckDateProject, Table) {
    struct row {
        const char* file;
        const char* mmdd;
        int result;
    };
    const row rows[] = {
        {"ab+0101.jsp", "0101", 11},  {"a+0101.jsp", "0101", 10},     {"+0101.jsp", "0101", 0},
        {"ab+0101.JSP", "0101", 0},   {"ab+0102.jsp", "0101", 0},     {"ab-0101.jsp", "0101", 0},
        {"ab+0101.grp", "0101", 0},   {"ab+0101.jsp.bak", "0101", 0}, {"abc0101.jsp", "0101", 0},
        {"x.y+0101.jsp", "0101", 12}, {"ab+0101jsp", "0101", 0},
    };
    for (const row& r : rows) EXPECT_EQ(check_date_project(r.file, r.mmdd), r.result) << r.file;
}

cmd_args args_for(int sys, const char* project, const char* date) {
    cmd_args a{};
    a.program = "orvaSchDelete";
    a.sys = sys;
    std::snprintf(a.project, sizeof a.project, "%s", project);
    std::snprintf(a.date, sizeof a.date, "%s", date);
    return a;
}

TEST(GetDeltime, SettingsAndDefaults) {
    struct row {
        const char* ini;  // nullptr: no settings file
        int expected;
    };
    const row rows[] = {
        {"[SCHEDULE]\nDELTIME=7\n", 7},   {"[schedule]\nDelTime = 0\n", 0},
        {"[SCHEDULE]\nOTHER=1\n", 180},   {"[TRACE]\nDELTIME=5\n", 180},
        {"[SCHEDULE]\nDELTIME=abc\n", 0}, {nullptr, 180},
    };
    for (const row& r : rows) {
        orva_sandbox::options opt;
        opt.sys = 2;
        orva_test::Sandbox sb(opt);
        sb.use();
        std::string ini = sb.comp_dir(2) + "/etc/orvamanager.ini";
        if (r.ini)
            orva_test::write_file(ini, r.ini);
        else
            std::remove(ini.c_str());
        cmd_args a = args_for(2, "P1", "");
        EXPECT_EQ(get_deltime(&a), r.expected) << (r.ini ? r.ini : "(none)");
    }
}

TEST(GetProjectList, NameAndDateModes) {
    orva_test::Sandbox sb;
    sb.use();
    const std::string db = sb.db_dir(0);
    for (const char* f : {"P1.jsp", "a+1218.jsp", "b+1218.jsp", "c+1217.jsp", "+1218.jsp"})
        orva_test::write_file(db + "/" + f, "x");

    project_entry list[PROJECT_LIST_MAX];
    cmd_args a = args_for(0, "P1", "");
    ASSERT_EQ(get_project_list(db.c_str(), &a, list), 1);
    EXPECT_STREQ(list[0].name, "P1");
    EXPECT_EQ(list[0].state, PRJ_NOT_STARTED);

    a = args_for(0, "P2", "");
    EXPECT_EQ(get_project_list(db.c_str(), &a, list), -1);

    a = args_for(0, "", "1218");
    int n = get_project_list(db.c_str(), &a, list);
    ASSERT_EQ(n, 2);
    std::vector<std::string> names = {list[0].name, list[1].name};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a+1218", "b+1218"}));
}

TEST(GetProjectList, ProjectsTheListCannotHoldAreCountedNotCut) {
    orva_test::Sandbox sb;
    sb.use();
    const std::string db = sb.db_dir(0);
    for (int i = 0; i < PROJECT_LIST_MAX + 3; ++i)
        orva_test::write_file(db + "/p" + std::to_string(i) + "+0303.jsp", "x");
    // 21 characters before ".jsp": longer than a project name can be.
    orva_test::write_file(db + "/ABCDEFGHIJKLMNOP+0303.jsp", "x");

    static project_entry list[PROJECT_LIST_MAX];
    cmd_args a = args_for(0, "", "0303");
    int not_listed = 0;
    EXPECT_EQ(get_project_list(db.c_str(), &a, list, &not_listed), PROJECT_LIST_MAX);
    EXPECT_EQ(not_listed, 4);
    for (int i = 0; i < PROJECT_LIST_MAX; ++i) EXPECT_LE(std::strlen(list[i].name), 20u);
}

}  // namespace
