// The audit unit's system part in the Windows build: "zqaudito.dll" through
// the system's library search, the event texts of the message resource
// library "r8tssmyerrlist.dll", no language switch (the resource library
// picks the user's language itself), the user as "domain\name" from the
// process token and the host name from the socket layer. The system error
// numbers of the dumps are the system's last error codes.
// winsock2.h first: windows.h would otherwise bring the old socket header.
#include <winsock2.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "log/ORVA_audit_log_os.h"
#include "log/ORVA_detail_errlog.h"
#include "platform/orva_library.h"

namespace {

constexpr const char* kSource = "ORVA_audit_log";
constexpr const char* kLibrary = "zqaudito.dll";
constexpr const char* kMessageLibrary = "r8tssmyerrlist.dll";
constexpr DWORD kMessageSize = 4097;

// The platform's binding leaves the system's last error of a missing name as
// it was, which the dump below reports.
template <typename Fn>
Fn function(HMODULE lib, const char* name) {
    return orva_library_function<Fn>(reinterpret_cast<orva_library>(lib), name);
}

int last_error() { return static_cast<int>(::GetLastError()); }

}  // namespace

bool audit_os_load(audit_library* lib) {
    HMODULE h = ::LoadLibraryA(kLibrary);
    if (h == nullptr) {
        detail_errlog(kSource, __LINE__, "ORVA_OpenAudit", "LoadLibrary", 0, last_error(),
                      "Failed to load library.");
        return false;
    }
    lib->handle = h;
    lib->open = function<Zq_OpenAuditLog_fn>(h, "Zq_OpenAuditLog");
    int err = lib->open == nullptr ? last_error() : 0;
    lib->write = function<Zq_WriteAuditLog_fn>(h, "Zq_WriteAuditLog");
    if (lib->write == nullptr && err == 0) err = last_error();
    lib->close = function<Zq_CloseAuditLog_fn>(h, "Zq_CloseAuditLog");
    if (lib->close == nullptr && err == 0) err = last_error();
    if (lib->open == nullptr || lib->write == nullptr || lib->close == nullptr) {
        detail_errlog(kSource, __LINE__, "ORVA_OpenAudit", "GetProcAddress", 0, err,
                      "Failed to get function address.\nThe library has broken.\nPlease "
                      "re-install.");
        audit_os_unload(lib);
        return false;
    }
    return true;
}

void audit_os_unload(audit_library* lib) {
    if (lib->handle != nullptr) ::FreeLibrary(static_cast<HMODULE>(lib->handle));
    *lib = audit_library{};
}

int audit_os_error() { return last_error(); }

void audit_os_event_text(int id, const char* def, const char* details, char* out,
                         std::size_t size) {
    HMODULE res = ::LoadLibraryExA(kMessageLibrary, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (res != nullptr) {
        // The details are the one insert (%1). Every further insert a text
        // might name reads an empty text instead of memory past the array.
        static const char kEmpty[] = "";
        DWORD_PTR args[99];
        args[0] = reinterpret_cast<DWORD_PTR>(details);
        for (std::size_t i = 1; i < sizeof(args) / sizeof(args[0]); ++i)
            args[i] = reinterpret_cast<DWORD_PTR>(kEmpty);
        char text[kMessageSize];
        const DWORD n =
            ::FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, res,
                             static_cast<DWORD>(id), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                             text, kMessageSize, reinterpret_cast<va_list*>(args));
        ::FreeLibrary(res);
        if (n > 0) {
            // A message resource ends each text with a line break; the
            // record's text is one line.
            std::size_t len = n < kMessageSize ? n : kMessageSize - 1;
            text[len] = '\0';
            while (len > 0 && (text[len - 1] == '\n' || text[len - 1] == '\r')) text[--len] = '\0';
            std::snprintf(out, size, "%s", text);
            return;
        }
    }
    audit_format_event(out, size, def, details);
}

void audit_os_user(char* out, std::size_t size) {
    out[0] = '\0';
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        detail_errlog(kSource, __LINE__, "get_process_user", "OpenProcessToken", 0, last_error(),
                      "Failed to open the access token associated with a process.");
        return;
    }
    DWORD needed = 0;
    if (!::GetTokenInformation(token, TokenUser, nullptr, 0, &needed) &&
        ::GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        detail_errlog(kSource, __LINE__, "get_process_user", "GetTokenInformation", 0, last_error(),
                      "Failed to get the user access token information.");
        ::CloseHandle(token);
        return;
    }
    auto* user = static_cast<TOKEN_USER*>(std::malloc(needed > 0 ? needed : 1));
    if (user == nullptr) {
        detail_errlog(kSource, __LINE__, "get_process_user", "malloc", 0, 0,
                      "Failed to allocate a memory.");
        ::CloseHandle(token);
        return;
    }
    if (!::GetTokenInformation(token, TokenUser, user, needed, &needed)) {
        detail_errlog(kSource, __LINE__, "get_process_user", "GetTokenInformation", 0, last_error(),
                      "Failed to get the user access token information.");
        std::free(user);
        ::CloseHandle(token);
        return;
    }
    char name[256];
    char domain[256];
    DWORD name_len = sizeof(name);
    DWORD domain_len = sizeof(domain);
    SID_NAME_USE use;
    const BOOL found =
        ::LookupAccountSidA(nullptr, user->User.Sid, name, &name_len, domain, &domain_len, &use);
    const int err = last_error();
    std::free(user);
    ::CloseHandle(token);
    if (!found) {
        detail_errlog(kSource, __LINE__, "get_process_user", "LookupAccountSid", 0, err,
                      "Failed to look up a security identifier as specified user access token.");
        return;
    }
    if (use != SidTypeUser) {
        detail_errlog(kSource, __LINE__, "get_process_user", "LookupAccountSid", 0, 0,
                      "This process account is not a user.");
        return;
    }
    if (std::strlen(domain) + 1 + std::strlen(name) >= size) {
        // The record carries the name alone rather than a cut one.
        std::snprintf(out, size, "%s", name);
        detail_errlog(kSource, __LINE__, "get_process_user", "", 0, 0,
                      "User name or Domain name is too long.\n");
        return;
    }
    std::snprintf(out, size, "%s\\%s", domain, name);
}

void audit_os_host(char* out, std::size_t size) {
    const int len = static_cast<int>(size);
    if (::gethostname(out, len) == 0) return;
    int err = ::WSAGetLastError();
    if (err == WSANOTINITIALISED) {
        // The socket layer is started only for the question and stopped
        // again, so that nothing of it stays behind for the caller.
        WSADATA data;
        const int rc = ::WSAStartup(MAKEWORD(2, 0), &data);
        if (rc != 0) {
            char text[64];
            std::snprintf(text, sizeof(text), "Cannot find a usable WinSock DLL.\nerr_code=%d", rc);
            detail_errlog(kSource, __LINE__, "get_hostname", "WSAStartup", 0, rc, text);
            out[0] = '\0';
            return;
        }
        const int r = ::gethostname(out, len);
        err = r == 0 ? 0 : ::WSAGetLastError();
        ::WSACleanup();
        if (r == 0) return;
    }
    out[0] = '\0';
    char text[64];
    std::snprintf(text, sizeof(text), "Failed to get the own hostname.\nerr_code=%d", err);
    detail_errlog(kSource, __LINE__, "get_hostname", "gethostname", 0, err, text);
}

// The Windows build has no language switch.
int set_lang_env(int flags, int on) { return 0; }
