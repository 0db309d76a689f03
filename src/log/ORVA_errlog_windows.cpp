// The numbered messages' event log, the console texts of the message
// resource library and the [NOTICE] switches through the profile calls.
// There is no insert conversion: the message resource and the console use
// the system's code page.
#include "log/ORVA_errlog_os.h"

#include <windows.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "config/orva_env_paths.h"

namespace {

// The product's message resource library, found by the system's library
// search; it numbers its texts by the message number, with one insert.
constexpr const char* kResourceLibrary = "r8tssmyerrlist.dll";

// The remote procedure call errors of a registration while the event log
// service is (re)starting: "server unavailable" and "server too busy".
constexpr DWORD kRpcUnavailable = 1722;
constexpr DWORD kRpcBusy = 1723;
constexpr int kRegisterRetries = 10;

WORD event_type(errlog_severity severity) {
    switch (severity) {
        case errlog_severity::info: return EVENTLOG_INFORMATION_TYPE;
        case errlog_severity::warning: return EVENTLOG_WARNING_TYPE;
        default: return EVENTLOG_ERROR_TYPE;
    }
}

// A library loaded as a data file for one message.
struct data_library {
    HMODULE h = LoadLibraryExA(kResourceLibrary, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ~data_library() {
        if (h != nullptr) FreeLibrary(h);
    }
};

}  // namespace

bool errlog_os_convert(const code_set_name& to, const code_set_name& from, const char* in,
                       std::span<char> out) {
    return false;
}

void errlog_os_syslog(errlog_severity severity, const char* ident, const char* sev_word, int msgno,
                      const char* insert, const char* text) {
    // The text of the event comes from the message file registered for the
    // source in the system; the event carries the number and the insert.
    HANDLE source = nullptr;
    for (int retries = 0;; ++retries) {
        source = RegisterEventSourceA(nullptr, ident);
        if (source != nullptr) break;
        const DWORD err = GetLastError();
        if ((err != kRpcUnavailable && err != kRpcBusy) || retries >= kRegisterRetries) return;
        Sleep(1000);
    }
    const char* strings[1] = {insert};
    ReportEventA(source, event_type(severity), 1, static_cast<DWORD>(msgno), nullptr, 1, 0, strings,
                 nullptr);
    DeregisterEventSource(source);
}

bool errlog_os_console_text(int msgno, const char* insert, std::span<char> out) {
    data_library lib;
    if (lib.h == nullptr) return false;
    // The library lies outside this command: a text that names more inserts
    // than the one it is given reads the others from this array (empty
    // texts), never from beyond it.
    static const char empty[8] = {};
    std::array<DWORD_PTR, 99> args;
    args.fill(reinterpret_cast<DWORD_PTR>(empty));
    args[0] = reinterpret_cast<DWORD_PTR>(insert);
    const DWORD n =
        FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, lib.h,
                       static_cast<DWORD>(msgno), LANG_USER_DEFAULT, out.data(),
                       static_cast<DWORD>(out.size()), reinterpret_cast<va_list*>(args.data()));
    if (n == 0) return false;
    out[n < out.size() ? n : out.size() - 1] = '\0';
    return true;
}

int errlog_os_read_notice(int sys_num) {
    std::array<char, ORVAENV_PATH_SIZE> dir{};
    if (orvaenv_getpath(1, dir.data(), sys_num) != 0) return 0;
    std::array<char, ORVAENV_PATH_SIZE + 32> path{};
    const int n = std::snprintf(path.data(), path.size(), "%s\\etc\\orvamanager.ini", dir.data());
    if (n < 0 || static_cast<std::size_t>(n) >= path.size()) return 0;
    struct notice_key {
        const char* key;
        int bit;
    };
    constexpr notice_key keys[] = {
        {"SCHSTART", 1}, {"SCHEND", 2}, {"SCHCHANGE", 4}, {"CARRYOVER", 8}};
    int off = 0;
    for (const notice_key& k : keys) {
        std::array<char, 260> value{};
        GetPrivateProfileStringA("NOTICE", k.key, "ON", value.data(),
                                 static_cast<DWORD>(value.size()), path.data());
        if (_stricmp(value.data(), "OFF") == 0) off |= k.bit;
    }
    return off;
}
