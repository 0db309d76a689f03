// The privilege check against the caller's real token under wine and the
// security library stand-in beside the program. This source is built twice:
// beside the stand-in that names the administrators' group
// (ORVA_ADMIN_EXPECTED 0: a member) and beside the variant that names the
// guests' group (ORVA_ADMIN_EXPECTED 1: not a member).
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "access_test_support.h"
#include "command/cmd_privilege.h"
#include "wine_test_support.h"

namespace {

constexpr int kExpected = ORVA_ADMIN_EXPECTED;

using access_test::read_lines;

class AdminMemberTest : public ::testing::Test {
protected:
    void SetUp() override {
        log_ = access_test::temp_file("sec");
        ASSERT_FALSE(log_.empty());
        ASSERT_EQ(_putenv_s("ORVA_STANDIN_SEC_LOG", log_.c_str()), 0);
        ASSERT_EQ(_putenv_s("ORVA_STANDIN_SEC_FAIL", ""), 0);
        HANDLE t = nullptr;
        ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &t));
        token_.reset(t);
    }
    void TearDown() override { DeleteFileA(log_.c_str()); }

    DWORD groups_size() const {
        DWORD needed = 0;
        GetTokenInformation(token_.get(), TokenGroups, nullptr, 0, &needed);
        return needed;
    }

    std::string log_;
    wine_test::Handle token_;
};

// The library is asked twice, first without a buffer for the size, then
// with a buffer of that size; the result follows the name it gives.
TEST_F(AdminMemberTest, ProcessTokenAgainstTheNamedGroup) {
    EXPECT_EQ(is_admin_member(), kExpected);
    EXPECT_EQ(cmd_caller_privileged(), kExpected == 0);

    const std::vector<std::string> calls = read_lines(log_);
    ASSERT_EQ(calls.size(), 4u);  // two calls per check
    const std::string needed = calls[0].substr(calls[0].rfind("needed=") + 7);
    EXPECT_EQ(calls[0], "ZQACLMGR_GetAdminName\tbuffer=null\tsize=0\tret=0\tneeded=" + needed);
    EXPECT_EQ(calls[1],
              "ZQACLMGR_GetAdminName\tbuffer=given\tsize=" + needed + "\tret=1\tneeded=" + needed);
    EXPECT_EQ(calls[2], calls[0]);
    EXPECT_EQ(calls[3], calls[1]);
    EXPECT_GT(std::stoi(needed), 1);
}

// The groups are read into a buffer of the given size first and into one
// of the size the system asks for when they do not fit: the result is the
// same whether the first buffer is far too small, one byte short, exact, or
// the 255 bytes of is_admin_member.
TEST_F(AdminMemberTest, FirstBufferTooSmallIsGrown) {
    const DWORD needed = groups_size();
    // Wine's token needs 264 bytes: the 255 bytes of is_admin_member are
    // grown too.
    ASSERT_GT(needed, 255u);
    std::printf("token groups need %lu bytes\n", static_cast<unsigned long>(needed));
    for (DWORD first : {DWORD{1}, DWORD{16}, needed - 1, needed, DWORD{255}, needed + 300}) {
        SCOPED_TRACE("first buffer " + std::to_string(first));
        EXPECT_EQ(is_admin_member_of(token_.get(), first), kExpected);
    }
}

// Any failure of the token or of the library's protocol is "not a member".
TEST_F(AdminMemberTest, FailuresAreNotMembers) {
    // A token opened without query access: the group read fails.
    HANDLE t = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE, &t));
    wine_test::Handle no_query(t);
    DWORD needed = 0;
    char probe[1024];
    ASSERT_FALSE(GetTokenInformation(t, TokenGroups, probe, sizeof(probe), &needed));
    EXPECT_EQ(is_admin_member_of(t, 255), 1);

    // The first call fails with another error than "buffer too small", or
    // the second call fails.
    for (const char* fail : {"first", "second"}) {
        SCOPED_TRACE(fail);
        ASSERT_EQ(_putenv_s("ORVA_STANDIN_SEC_FAIL", fail), 0);
        EXPECT_EQ(is_admin_member(), 1);
        EXPECT_EQ(is_admin_member_of(token_.get(), 255), 1);
    }
}

// What the caller's token holds under wine, for the record of the run.
TEST_F(AdminMemberTest, ListsTheGroupsOfTheCallersToken) {
    std::vector<BYTE> buf(groups_size());
    DWORD needed = 0;
    ASSERT_TRUE(GetTokenInformation(token_.get(), TokenGroups, buf.data(),
                                    static_cast<DWORD>(buf.size()), &needed));
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buf.data());
    ASSERT_GT(groups->GroupCount, 0u);
    bool admins = false;
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
        char name[256] = "", domain[256] = "";
        DWORD nl = sizeof(name), dl = sizeof(domain);
        SID_NAME_USE use;
        const BOOL ok =
            LookupAccountSidA(nullptr, groups->Groups[i].Sid, name, &nl, domain, &dl, &use);
        char* text = nullptr;
        ConvertSidToStringSidA(groups->Groups[i].Sid, &text);
        std::printf("group %s attributes 0x%lx %s%s%s\n", text != nullptr ? text : "?",
                    static_cast<unsigned long>(groups->Groups[i].Attributes), ok ? domain : "",
                    ok ? "\\" : "(no name)", ok ? name : "");
        if (text != nullptr && std::string(text) == "S-1-5-32-544") admins = true;
        LocalFree(text);
    }
    // Wine runs every program as a member of the administrators' group.
    EXPECT_TRUE(admins);
}

}  // namespace
