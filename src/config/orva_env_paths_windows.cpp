// The path lookups of the Windows build: every place is a value of the
// installation's keys in the machine hive. Nothing is resolved (the values
// are the installation's own names), and nothing of a value is ever cut: a
// path that lost its end would name another directory.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "config/orva_env_paths.h"
#include "config/orva_env_registry.h"

namespace {

constexpr const char orvasv_key[] = "SOFTWARE\\Brenfold\\Corvex\\CurrentVersion\\zqorvasv";
constexpr const char jobssv_key[] = "SOFTWARE\\Brenfold\\Corvex\\CurrentVersion\\zqjobssv";
constexpr const char ummgr_key[] =
    "SOFTWARE\\Brenfold\\Corvex\\CurrentVersion\\zqummgr\\Service\\Parameters";
// The calendar product of the same maker keeps its own key beside ours.
constexpr const char jmcal_key[] = "SOFTWARE\\Brenfold\\QKTRjmcal\\CurrentVersion";

// NT-family systems: the high bit of the platform version is clear.
bool nt_family() { return (::GetVersion() & 0x80000000UL) == 0; }

// key (a printf format with at most one %d of num) and value, the text read
// with suffix appended into buf of size bytes. buf is written only on
// success; a result that does not fit is refused like a value too long.
int place(char* buf, std::size_t size, const char* key, const char* value, const char* suffix) {
    char text[ORVA_REG_VALUE_SIZE] = {};
    const int rc = orva_reg_text(key, value, text);
    if (rc != ORVA_REG_OK) return rc;
    char joined[ORVA_REG_VALUE_SIZE + 32];
    const int n = std::snprintf(joined, sizeof joined, "%s%s", text, suffix);
    if (n < 0 || static_cast<std::size_t>(n) >= size) return ORVA_REG_NO_VALUE;
    std::memcpy(buf, joined, static_cast<std::size_t>(n) + 1);
    return ORVA_REG_OK;
}

int numbered_place(char* buf, std::size_t size, const char* base, int num, const char* value) {
    char key[sizeof orvasv_key + 16];
    std::snprintf(key, sizeof key, "%s%d", base, num);
    return place(buf, size, key, value, "");
}

}  // namespace

int orvaenv_getpath(int kind, char* buf, int sys) {
    if (sys < 0 || sys > 9 || buf == nullptr) return 1;
    constexpr std::size_t size = ORVAENV_PATH_SIZE;
    switch (kind) {
        case 0:
        case 10: return place(buf, size, ORVA_REG_TOP, "JM FullPathName", "");
        case 1:
        case 11: return numbered_place(buf, size, orvasv_key, sys, "orvaDBPATH");
        case 2:
        case 12: return place(buf, size, ORVA_REG_TOP, "JM FullPathName", "\\zqorvasv");
        default: return 1;
    }
}

int ENV_getpath(int kind, char* buf, int sys) {
    if (buf == nullptr) return 1;
    constexpr std::size_t size = ENV_PATH_SIZE;
    switch (static_cast<unsigned>(kind)) {
        case 0:
        case 2:
            return place(buf, size, ORVA_REG_TOP, "JM PathName", nt_family() ? "\\Corvex.JM" : "");
        case 1:
            if (sys == 0) return place(buf, size, jobssv_key, "DBPATH", "");
            return numbered_place(buf, size, jobssv_key, sys, "DBPATH");
        case 3: return place(buf, size, ORVA_REG_TOP, "Common PathName", "");
        case 4: return place(buf, size, ummgr_key, "UtyOutPath", "");
        case 5: return place(buf, size, jobssv_key, "CALDBPATH", "");
        case 6: return place(buf, size, jmcal_key, "SYSTEMDIR", "");
        case 7:
            return place(buf, size, ORVA_REG_TOP, "DM PathName", nt_family() ? "\\Corvex.DM" : "");
        case 9: return numbered_place(buf, size, orvasv_key, sys, "orvaDBPATH");
        default: return 1;
    }
}

// ---- The registry readers (config/orva_env_registry.h) ----

namespace {

// The key opened for reading and closed again when the reader is done.
struct open_key {
    HKEY h = nullptr;
    LONG rc;
    explicit open_key(const char* key)
        : rc(::RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h)) {}
    ~open_key() {
        if (rc == ERROR_SUCCESS) ::RegCloseKey(h);
    }
    open_key(const open_key&) = delete;
    open_key& operator=(const open_key&) = delete;
};

}  // namespace

int orva_reg_text(const char* key, const char* value, char (&out)[ORVA_REG_VALUE_SIZE]) {
    std::memset(out, 0, sizeof out);
    const open_key k(key);
    if (k.rc != ERROR_SUCCESS) return ORVA_REG_NO_KEY;
    DWORD type = 0;
    DWORD got = sizeof out;
    const LONG rc =
        ::RegQueryValueExA(k.h, value, nullptr, &type, reinterpret_cast<BYTE*>(out), &got);
    // A text stored without its terminator may fill the buffer exactly: then
    // it has 261 characters, one too many.
    const bool fits =
        rc == ERROR_SUCCESS && type == REG_SZ && (got < sizeof out || out[sizeof out - 1] == '\0');
    if (!fits) {
        std::memset(out, 0, sizeof out);
        return ORVA_REG_NO_VALUE;
    }
    return ORVA_REG_OK;
}

int orva_reg_dword(const char* key, const char* value, unsigned long* out) {
    const open_key k(key);
    if (k.rc != ERROR_SUCCESS) return ORVA_REG_NO_KEY;
    DWORD type = 0;
    DWORD number = 0;
    DWORD got = sizeof number;
    const LONG rc =
        ::RegQueryValueExA(k.h, value, nullptr, &type, reinterpret_cast<BYTE*>(&number), &got);
    if (rc != ERROR_SUCCESS || type != REG_DWORD || got != sizeof number) return ORVA_REG_NO_VALUE;
    if (out != nullptr) *out = number;
    return ORVA_REG_OK;
}
