// The privilege check of the Windows build: the caller is an administrator
// when a group of its process token carries the name of the administrators'
// group, which the product's security library gives (it may be localized or
// configured, so it is not compared with a well-known identifier).
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "access/orva_admin_name.h"
#include "command/cmd_privilege.h"

namespace {

constexpr DWORD kNameSize = 255;

// The name of the administrators' group by the library's two-call protocol,
// in a zero-filled buffer the caller frees; nullptr on any other outcome.
char* admin_group_name() {
    DWORD size = 0;
    if (ZQACLMGR_GetAdminName(nullptr, &size) || ::GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
        size == 0)
        return nullptr;
    // One byte more than asked for, so that the name ends in a NUL even if
    // the library fills the whole buffer.
    char* name = static_cast<char*>(std::calloc(static_cast<std::size_t>(size) + 1, 1));
    if (name == nullptr) return nullptr;
    if (!ZQACLMGR_GetAdminName(name, &size)) {
        std::free(name);
        return nullptr;
    }
    return name;
}

// The token's groups in a buffer the caller frees; nullptr on failure.
TOKEN_GROUPS* token_groups(HANDLE token, DWORD first_size) {
    DWORD size = first_size > 0 ? first_size : 1;
    void* buf = std::malloc(size);
    if (buf == nullptr) return nullptr;
    DWORD needed = 0;
    if (::GetTokenInformation(token, TokenGroups, buf, size, &needed))
        return static_cast<TOKEN_GROUPS*>(buf);
    std::free(buf);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= size) return nullptr;
    size = needed + 1;
    buf = std::malloc(size);
    if (buf == nullptr) return nullptr;
    if (!::GetTokenInformation(token, TokenGroups, buf, size, &needed)) {
        std::free(buf);
        return nullptr;
    }
    return static_cast<TOKEN_GROUPS*>(buf);
}

}  // namespace

int is_admin_member_of(void* token, unsigned long first_size) {
    TOKEN_GROUPS* groups = token_groups(static_cast<HANDLE>(token), first_size);
    if (groups == nullptr) return 1;
    char* admin = admin_group_name();
    if (admin == nullptr) {
        std::free(groups);
        return 1;
    }
    int result = 1;
    for (DWORD i = 0; i < groups->GroupCount && result != 0; ++i) {
        // A group kept only to deny access grants nothing: an administrator
        // whose token was filtered (not elevated) is not privileged.
        if (groups->Groups[i].Attributes & SE_GROUP_USE_FOR_DENY_ONLY) continue;
        char name[kNameSize];
        char domain[kNameSize];
        DWORD name_len = kNameSize;
        DWORD domain_len = kNameSize;
        SID_NAME_USE use;
        if (!::LookupAccountSidA(nullptr, groups->Groups[i].Sid, name, &name_len, domain,
                                 &domain_len, &use))
            continue;  // a group without a name (a logon session) cannot match
        if (std::strcmp(name, admin) == 0) result = 0;
    }
    std::free(admin);
    std::free(groups);
    return result;
}

int is_admin_member() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return 1;
    const int result = is_admin_member_of(token, kNameSize);
    ::CloseHandle(token);
    return result;
}

bool cmd_caller_privileged() { return is_admin_member() == 0; }
