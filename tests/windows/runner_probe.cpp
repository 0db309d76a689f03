// The program that tests/windows/test_wine_run.sh runs through
// tools/wine-run.sh: each child body does one thing the runner must cope with.
#include "wine_test_support.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string self_path() {
    char buf[MAX_PATH * 4] = {};
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    return std::string(buf, n);
}

}  // namespace

// Ends with the status given.
WINE_TEST_CHILD(exit) { return argc == 1 ? std::atoi(argv[0]) : 2; }

// Leaves a detached process of the prefix behind that never ends by itself.
WINE_TEST_CHILD(linger) {
    std::string cmd = "\"" + self_path() + "\" --child sleep";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                        nullptr, &si, &pi))
        return 3;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 0;
}

// Dies of an access violation.
WINE_TEST_CHILD(crash) {
    volatile int* nowhere = nullptr;
    *nowhere = argc;
    return 0;
}

WINE_TEST_CHILD(sleep) {
    Sleep(INFINITE);
    return 0;
}

// Changes the sandbox: a registry value and a file of the installation.
WINE_TEST_CHILD(change) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brenfold\\Corvex\\CurrentVersion", 0,
                      KEY_SET_VALUE, &h) != ERROR_SUCCESS)
        return 3;
    const char v[] = "C:\\changed";
    LONG rc =
        RegSetValueExA(h, "JM FullPathName", 0, REG_SZ, reinterpret_cast<const BYTE*>(v), sizeof v);
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS) return 4;
    HANDLE f =
        CreateFileA("C:\\windows\\win.ini", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 5;
    DWORD n = 0;
    BOOL ok = WriteFile(f, "changed", 7, &n, nullptr);
    CloseHandle(f);
    return ok && n == 7 ? 0 : 6;
}
