// Who and where this process is, in the Windows build: the user of the
// process token, the computer's host name. Windows has no numeric user or
// group ids: the user id is the relative id of the token user's SID (the
// number texts show), and no group name has an id.
#include "platform/orva_identity.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/windows/orva_win_errno.h"

long orva_process_id() { return static_cast<long>(GetCurrentProcessId()); }

long orva_user_id() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return -1;
    // TOKEN_USER and the SID it points to, in one buffer.
    alignas(TOKEN_USER) unsigned char buf[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD len = 0;
    long id = -1;
    if (GetTokenInformation(token, TokenUser, buf, sizeof buf, &len)) {
        const PSID sid = reinterpret_cast<TOKEN_USER*>(buf)->User.Sid;
        const UCHAR count = *GetSidSubAuthorityCount(sid);
        if (count > 0) id = static_cast<long>(*GetSidSubAuthority(sid, count - 1u));
    }
    CloseHandle(token);
    return id;
}

int orva_user_name(char* out, std::size_t size) {
    if (size > 0) out[0] = '\0';
    char name[257];  // UNLEN + 1
    DWORD len = sizeof name;
    if (!GetUserNameA(name, &len)) {
        errno = orva_errno_from_win32(GetLastError());
        return 1;
    }
    const std::size_t n = std::strlen(name);
    if (n == 0) {
        errno = 0;
        return 1;
    }
    if (n >= size) return 2;
    std::memcpy(out, name, n + 1);
    return 0;
}

int orva_host_name(char* out, std::size_t size) {
    if (size == 0) return EINVAL;
    // The DNS host name is what gethostname gives; asking the system for it
    // needs no socket library started first.
    char name[256];
    DWORD len = sizeof name;
    if (!GetComputerNameExA(ComputerNameDnsHostname, name, &len)) {
        out[0] = '\0';
        return orva_errno_from_win32(GetLastError());
    }
    if (len >= size) {
        out[0] = '\0';
        return ENAMETOOLONG;
    }
    std::memcpy(out, name, static_cast<std::size_t>(len) + 1);
    return 0;
}

int orva_group_id(const char*, long*) { return -1; }
