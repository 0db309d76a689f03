// Loading a DLL. The system keeps no loader text of its own: a failure's
// last-error code is kept here (per thread, like the loader's text on POSIX)
// until orva_library_error reads it as the system's message text.
#include "platform/orva_library.h"

#include <windows.h>

#include <cstdio>

namespace {

thread_local DWORD pending = 0;

void keep_failure() {
    const DWORD code = GetLastError();
    pending = code != 0 ? code : ERROR_GEN_FAILURE;
}

}  // namespace

orva_library orva_library_open(const char* path) {
    if (path == nullptr || path[0] == '\0') return nullptr;
    // A DLL that cannot be loaded must fail the call, never stop an
    // unattended command at an error box.
    DWORD old_mode = 0;
    const BOOL mode_set = SetThreadErrorMode(SEM_FAILCRITICALERRORS, &old_mode);
    HMODULE lib = LoadLibraryA(path);
    if (lib == nullptr) keep_failure();
    if (mode_set) SetThreadErrorMode(old_mode, nullptr);
    return reinterpret_cast<orva_library>(lib);
}

void* orva_library_symbol(orva_library lib, const char* name) {
    if (lib == nullptr) return nullptr;
    FARPROC proc = GetProcAddress(static_cast<HMODULE>(lib), name);
    if (proc == nullptr) {
        keep_failure();
        return nullptr;
    }
    void* sym = nullptr;
    static_assert(sizeof(sym) == sizeof(proc));
    std::memcpy(&sym, &proc, sizeof(sym));
    return sym;
}

void orva_library_close(orva_library lib) {
    if (lib != nullptr && !FreeLibrary(static_cast<HMODULE>(lib))) keep_failure();
}

void orva_library_error(char* out, std::size_t size, const char* fallback) {
    if (size == 0) return;
    const DWORD code = pending;
    pending = 0;
    char text[512] = "";
    if (code != 0) {
        const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                       nullptr, code, 0, text, sizeof text, nullptr);
        std::size_t len = n;
        // The system's texts end in CR LF; one line is wanted.
        while (len > 0 && (text[len - 1] == '\r' || text[len - 1] == '\n' || text[len - 1] == ' '))
            --len;
        text[len] = '\0';
        if (len == 0)
            std::snprintf(text, sizeof text, "error %lu", static_cast<unsigned long>(code));
    }
    std::snprintf(out, size, "%s", code != 0 ? text : (fallback != nullptr ? fallback : ""));
}

void orva_library_clear_error() { pending = 0; }
