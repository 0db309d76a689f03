// Stand-in of the product's security library "r8trssec.dll": names the
// administrators' group by the two-call protocol of ZQACLMGR_GetAdminName,
// and records every call so that tests can see the protocol.
//
// The name is the account name of the system's built-in administrators'
// group (S-1-5-32-544), as this system spells it; built with
// ORVA_STANDIN_SEC_OTHER_GROUP it is the built-in guests' group
// (S-1-5-32-546) instead, a group the caller's token does not hold.
//
//   ORVA_STANDIN_SEC_LOG   file to which each call appends one line:
//                          "ZQACLMGR_GetAdminName\tbuffer=<null|given>\tsize=<in>\tret=<0|1>\tneeded=<n>"
//   ORVA_STANDIN_SEC_FAIL  "first": the call without a buffer fails with
//                          ERROR_ACCESS_DENIED instead of asking for a size;
//                          "second": the call with a buffer fails.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "access/orva_admin_name.h"

namespace {

void record(const char* line) {
    const char* path = std::getenv("ORVA_STANDIN_SEC_LOG");
    if (path == nullptr || *path == '\0') return;
    const int fd =
        ::_open(path, _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return;
    ::_write(fd, line, static_cast<unsigned>(std::strlen(line)));
    ::_close(fd);
}

bool failing(const char* which) {
    const char* v = std::getenv("ORVA_STANDIN_SEC_FAIL");
    return v != nullptr && std::strcmp(v, which) == 0;
}

// The group's name as this system spells it, or false.
bool group_name(char* out, DWORD size) {
#if defined(ORVA_STANDIN_SEC_OTHER_GROUP)
    const WELL_KNOWN_SID_TYPE type = WinBuiltinGuestsSid;
#else
    const WELL_KNOWN_SID_TYPE type = WinBuiltinAdministratorsSid;
#endif
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sid_size = sizeof(sid);
    if (!::CreateWellKnownSid(type, nullptr, sid, &sid_size)) return false;
    char domain[256];
    DWORD domain_size = sizeof(domain);
    SID_NAME_USE use;
    return ::LookupAccountSidA(nullptr, sid, out, &size, domain, &domain_size, &use) != FALSE;
}

}  // namespace

extern "C" BOOL WINAPI ZQACLMGR_GetAdminName(LPSTR name, LPDWORD size) {
    char group[256];
    const bool known = group_name(group, sizeof(group));
    const DWORD needed = known ? static_cast<DWORD>(std::strlen(group) + 1) : 0;
    const DWORD given = size != nullptr ? *size : 0;
    BOOL ret = FALSE;
    DWORD error = ERROR_SUCCESS;
    if (!known || size == nullptr) {
        error = ERROR_INVALID_PARAMETER;
    } else if (name == nullptr || given < needed) {
        if (failing("first")) {
            error = ERROR_ACCESS_DENIED;
        } else {
            *size = needed;
            error = ERROR_INSUFFICIENT_BUFFER;
        }
    } else if (failing("second")) {
        error = ERROR_ACCESS_DENIED;
    } else {
        std::memcpy(name, group, needed);
        *size = needed;
        ret = TRUE;
    }
    char line[512];
    std::snprintf(line, sizeof(line),
                  "ZQACLMGR_GetAdminName\tbuffer=%s\tsize=%lu\tret=%d\tneeded=%lu\n",
                  name != nullptr ? "given" : "null", static_cast<unsigned long>(given),
                  ret ? 1 : 0, static_cast<unsigned long>(needed));
    record(line);
    ::SetLastError(error);
    return ret;
}
// The command imports this signature; a drift breaks the build here.
static_assert(std::is_same_v<decltype(&ZQACLMGR_GetAdminName), BOOL(WINAPI*)(LPSTR, LPDWORD)>);
