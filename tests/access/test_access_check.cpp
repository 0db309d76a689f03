// Access-control binding against the real stand-in libraries, loaded with
// dlopen from a sandbox installation; the access group against the real
// security parameter file and group database.
#include <dlfcn.h>
#include <grp.h>
#include <stdlib.h>

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "access/orva_access_check.h"
#include "orva_test_support.h"

namespace {

std::string standin(const std::string& name) {
    return std::string(ORVA_STANDIN_DIR) + "/acl/" + name;
}

class AclTest : public ::testing::Test {
protected:
    void install(const std::string& lib) {
        orva_sandbox::options opt;
        opt.acl_lib = lib;
        sb_.add(opt);
        sb_.use();
        ::setenv("ORVA_STANDIN_ACL_LOG", record_path().c_str(), 1);
        ::unsetenv("ORVA_STANDIN_ACL_FAIL");
    }
    std::string lib_path() const { return sb_.path("opt/halvantix/lib/libzqfwsecjm.so"); }
    std::string record_path() const { return sb_.path("acl_calls.log"); }
    // Before the subsystem is set, dumps go to the common variable directory.
    std::string dump() const { return orva_test::read_file(sb_.common_dir() + "/log/errdump.log"); }
    // Whether the process still has the installed library mapped.
    bool loaded() const {
        void* h = ::dlopen(lib_path().c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (h == nullptr) return false;
        ::dlclose(h);
        return true;
    }

    orva_test::Sandbox sb_;
};

TEST_F(AclTest, CompleteLibraryLoadsDeletesTargetAndFreesTwice) {
    install(standin("libzqfwsecjm.so"));
    ASSERT_EQ(jobsch_acl_load(), 0);
    EXPECT_EQ(acl_ex_use, 1);
    EXPECT_TRUE(loaded());

    EXPECT_EQ(JobschDeleteTarget(0, "PRJ_0701", 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(orva_test::read_lines(record_path()),
              std::vector<std::string>{"JmDeleteTarget\ttarget=PRJ_0701\tresult=0"});
    EXPECT_EQ(dump(), "");

    jobsch_acl_free();
    EXPECT_FALSE(loaded());
    jobsch_acl_free();
    EXPECT_FALSE(loaded());
    // Nothing bound any more: the wrapper fails instead of calling through.
    EXPECT_EQ(JobschDeleteTarget(0, "PRJ_0702", 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(orva_test::read_lines(record_path()).size(), 1u);
}

TEST_F(AclTest, MissingExtendedNameLoadsWithoutExtensions) {
    install(standin("libzqfwsecjm_noext.so"));
    ASSERT_EQ(jobsch_acl_load(), 0);
    EXPECT_EQ(acl_ex_use, 0);
    EXPECT_TRUE(loaded());
    EXPECT_EQ(JobschDeleteTarget(0, "P", 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(dump(), "");
    jobsch_acl_free();
}

TEST_F(AclTest, MissingRequiredNameFailsAndUnloads) {
    install(standin("libzqfwsecjm_noreq.so"));
    EXPECT_EQ(jobsch_acl_load(), -1);
    EXPECT_FALSE(loaded());
    const std::string d = dump();
    EXPECT_NE(d.find("jobsch_acl_load(dlsym)"), std::string::npos) << d;
    EXPECT_NE(d.find("orva_access_check("), std::string::npos) << d;
    // The loader's text names the missing entry point.
    EXPECT_NE(d.find("JmListAccessFree"), std::string::npos) << d;
    EXPECT_EQ(d.find("Error code = ["), std::string::npos) << d;
    EXPECT_EQ(JobschDeleteTarget(0, "P", 0, 0, 0, 0, 0), 0);
}

TEST_F(AclTest, MissingLibraryFailsWithLoaderText) {
    install("none");
    EXPECT_EQ(jobsch_acl_load(), -1);
    const std::string d = dump();
    EXPECT_NE(d.find("jobsch_acl_load(dlopen)"), std::string::npos) << d;
    EXPECT_NE(d.find(lib_path()), std::string::npos) << d;
    jobsch_acl_free();
}

TEST_F(AclTest, FailedDeletionReturnsZeroAndDumpsBothCodes) {
    install(standin("libzqfwsecjm.so"));
    ASSERT_EQ(jobsch_acl_load(), 0);
    ::setenv("ORVA_STANDIN_ACL_FAIL", "3,7", 1);
    EXPECT_EQ(JobschDeleteTarget(0, "PRJ_X", 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(orva_test::read_lines(record_path()),
              std::vector<std::string>{"JmDeleteTarget\ttarget=PRJ_X\tresult=1"});
    const std::string d = dump();
    EXPECT_NE(d.find("[Error information]\nFailed to delete target.\n code = 3,7\n\nPID:"),
              std::string::npos)
        << d;
    EXPECT_NE(d.find("JobschDeleteTarget(JmDeleteTarget)"), std::string::npos) << d;
    EXPECT_EQ(d.find("Code = "), std::string::npos) << d;
    jobsch_acl_free();
}

// --- access group -----------------------------------------------------------

struct group_case {
    const char* label;
    bool security_on;
    const char* group;  // GROUP_NAME, "" for none
    int want_ret;
    bool want_group_id;  // the id is that of `group`
};
void PrintTo(const group_case& c, std::ostream* os) { *os << c.label; }

class AccessGroupTest : public ::testing::TestWithParam<group_case> {};

TEST_P(AccessGroupTest, FollowsSecurityModeAndGroupDatabase) {
    const group_case& c = GetParam();
    if (::getgrnam("kzadmin") != nullptr) GTEST_SKIP() << "this machine has a kzadmin group";
    orva_sandbox::options opt;
    opt.security_mode = c.security_on;
    opt.security_group = c.group;
    orva_test::Sandbox sb(opt);
    sb.use();

    int id = 12345;
    EXPECT_EQ(cmd_get_access_group_id(&id), c.want_ret);
    if (c.want_ret != 0) {
        EXPECT_EQ(id, 12345);  // untouched on failure
    } else if (c.want_group_id) {
        const group* gr = ::getgrnam(c.group);
        ASSERT_NE(gr, nullptr);
        EXPECT_EQ(id, static_cast<int>(gr->gr_gid));
    } else {
        EXPECT_EQ(id, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AccessGroupTest,
    ::testing::Values(group_case{"OffWithoutKzadmin", false, "", 0, false},
                      group_case{"OffIgnoresGroupName", false, "daemon", 0, false},
                      group_case{"OnDefaultKzadminMissing", true, "", -1, false},
                      group_case{"OnExistingGroup", true, "nogroup", 0, true},
                      group_case{"OnUnknownGroup", true, "orva_no_such_group", -1, false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
