// The privilege check of the Windows build against a filtered token, beside
// the security library stand-in that names the administrators' group.
#include <windows.h>

#include <vector>

#include <gtest/gtest.h>

#include "command/cmd_privilege.h"
#include "wine_test_support.h"

namespace {

// A token whose administrators' group is kept for denying only (an
// administrator who is not elevated) is not privileged, though the group is
// in its list under the same name.
TEST(AdminMemberDenyOnly, DenyOnlyAdministratorsGroupIsNotAMember) {
    HANDLE t = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &t));
    wine_test::Handle token(t);
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sid_size = sizeof(sid);
    ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &sid_size));
    SID_AND_ATTRIBUTES disable{sid, 0};
    HANDLE restricted = nullptr;
    ASSERT_TRUE(CreateRestrictedToken(t, 0, 1, &disable, 0, nullptr, 0, nullptr, &restricted))
        << wine_test::error_text(GetLastError());
    wine_test::Handle owned(restricted);

    // The group is still listed, now for denying only.
    DWORD needed = 0;
    GetTokenInformation(restricted, TokenGroups, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(GetTokenInformation(restricted, TokenGroups, buf.data(), needed, &needed));
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buf.data());
    bool deny_only = false;
    for (DWORD i = 0; i < groups->GroupCount; ++i)
        if (EqualSid(groups->Groups[i].Sid, sid))
            deny_only = (groups->Groups[i].Attributes & SE_GROUP_USE_FOR_DENY_ONLY) != 0;
    ASSERT_TRUE(deny_only);

    EXPECT_EQ(is_admin_member_of(restricted, 255), 1);
    EXPECT_EQ(is_admin_member_of(t, 255), 0);
}

}  // namespace
