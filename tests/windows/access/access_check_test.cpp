// The access-control binding of the Windows build against the r8trsapi.dll
// stand-ins, found by the system's library search (the folder given to
// SetDllDirectory stands for the installation's).
#include <windows.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "access/orva_access_check.h"
#include "access_test_support.h"

namespace {

using access_test::read_file;
using access_test::read_lines;

class WinAclTest : public ::testing::Test {
protected:
    void SetUp() override {
        record_ = access_test::temp_file("acl");
        ASSERT_FALSE(record_.empty());
        ASSERT_EQ(_putenv_s("ORVA_STANDIN_ACL_LOG", record_.c_str()), 0);
        ASSERT_EQ(_putenv_s("ORVA_STANDIN_ACL_FAIL", ""), 0);
        dump_ = access_test::common_log_dir() + "\\errdump.log";
        ASSERT_NE(dump_, "\\errdump.log");
        DeleteFileA(dump_.c_str());
        acl_ex_use = 1;
    }
    void TearDown() override {
        jobsch_acl_free();
        SetDllDirectoryA(nullptr);
        DeleteFileA(record_.c_str());
    }
    // The search finds the stand-in of `variant` ("" the complete one).
    void install(const std::string& variant) {
        std::string dir = access_test::windows_path(ORVA_WIN_STANDIN_DIR "/acl");
        if (!variant.empty()) dir += "\\" + variant;
        ASSERT_TRUE(SetDllDirectoryA(dir.c_str()));
    }
    static bool loaded() { return GetModuleHandleA("r8trsapi.dll") != nullptr; }
    std::string dump() const { return read_file(dump_); }

    std::string record_;
    std::string dump_;
};

TEST_F(WinAclTest, CompleteLibraryLoadsDeletesTargetAndFreesTwice) {
    install("");
    ASSERT_EQ(jobsch_acl_load(), 0);
    EXPECT_EQ(acl_ex_use, 1);
    EXPECT_TRUE(loaded());

    EXPECT_EQ(JobschDeleteTarget(0, "PRJ_0701", 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(read_lines(record_),
              std::vector<std::string>{"JmDeleteTarget\ttarget=PRJ_0701\tresult=0"});
    EXPECT_EQ(dump(), "");

    jobsch_acl_free();
    EXPECT_FALSE(loaded());
    jobsch_acl_free();
    // Nothing bound any more: the wrapper fails instead of calling through.
    EXPECT_EQ(JobschDeleteTarget(0, "PRJ_0702", 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(read_lines(record_).size(), 1u);
}

// A library without an extended name loads; one without a required name,
// or none at all, is -1 with nothing loaded and, in this build, no dump.
TEST_F(WinAclTest, LoadResultsByLibrary) {
    struct variant_case {
        const char* folder;
        int load;
        int ex_use;
    };
    const std::string empty = access_test::temp_dir("noacl");
    for (const variant_case& c :
         {variant_case{"noext", 0, 0}, variant_case{"noreq", -1, 1}, variant_case{"", -1, 1}}) {
        SCOPED_TRACE(c.folder[0] != '\0' ? c.folder : "no library");
        acl_ex_use = 1;
        if (c.folder[0] != '\0')
            install(c.folder);
        else
            ASSERT_TRUE(SetDllDirectoryA(empty.c_str()));
        EXPECT_EQ(jobsch_acl_load(), c.load);
        EXPECT_EQ(acl_ex_use, c.ex_use);
        EXPECT_EQ(loaded(), c.load == 0);
        EXPECT_EQ(JobschDeleteTarget(0, "P", 0, 0, 0, 0, 0), c.load == 0 ? 1 : 0);
        jobsch_acl_free();
        EXPECT_FALSE(loaded());
    }
    // Only the two calls of an unloaded wrapper were dumped, never a load.
    const std::string d = dump();
    EXPECT_EQ(d.find("jobsch_acl_load"), std::string::npos) << d;
    RemoveDirectoryA(empty.c_str());
}

TEST_F(WinAclTest, FailedDeletionReturnsZeroAndDumpsBothCodes) {
    install("");
    ASSERT_EQ(jobsch_acl_load(), 0);
    ASSERT_EQ(_putenv_s("ORVA_STANDIN_ACL_FAIL", "3,7"), 0);
    EXPECT_EQ(JobschDeleteTarget(0, "PRJ_X", 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(read_lines(record_),
              std::vector<std::string>{"JmDeleteTarget\ttarget=PRJ_X\tresult=1"});
    const std::string d = dump();
    EXPECT_NE(d.find("Failed to delete target.\r\n code = 3,7\r\n"), std::string::npos) << d;
    EXPECT_NE(d.find("JobschDeleteTarget(JmDeleteTarget)"), std::string::npos) << d;
    EXPECT_NE(d.find("orva_access_check("), std::string::npos) << d;
}

TEST(AccessGroupWindows, AlwaysMinusOneAndSuccess) {
    int id = 12345;
    EXPECT_EQ(cmd_get_access_group_id(&id), 0);
    EXPECT_EQ(id, -1);
}

}  // namespace
