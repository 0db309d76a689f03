// The settings readers of the Windows build: the security parameter file
// through the system's path search and profile calls, the product's values
// from the machine hive, and the language code from the system's default
// language (the Windows build has no message catalogs to ask).
//
// config/orva_env.h comes before <windows.h>: its profile reader copies
// share a name with the system's GetPrivateProfileString macro.
#include "config/orva_env.h"

#include <windows.h>

#include <cstring>

#include "config/orva_env_registry.h"
#include "util/orva_strtype.h"

namespace {

constexpr const char security_dir[] = "\\zqjmsrv\\etc";
constexpr const char security_file[] = "DVKRev.txt";
constexpr const char security_section[] = "SECURITY";
// What the profile call gives for a key that is not there.
constexpr const char no_key[] = "NO_KEY";
constexpr DWORD profile_value_size = 260;

// The primary language of the system's default language is Japanese.
bool japanese_system() { return PRIMARYLANGID(::GetSystemDefaultLangID()) == LANG_JAPANESE; }

bool equal_nocase(const char* a, const char* b) { return orva_strcasecmp(a, b) == 0; }

}  // namespace

int DVKR_getparm(const char* dir, security_info* out) {
    if (out == nullptr) return 1;
    std::memset(out, 0, sizeof *out);

    char defdir[ENV_PATH_SIZE + sizeof security_dir] = {};
    if (dir == nullptr) {
        char common[ENV_PATH_SIZE] = {};
        if (ENV_getpath(2, common, 0) != 0) return 1;
        std::strcat(std::strcpy(defdir, common), security_dir);  // room reserved above
        dir = defdir;
    }

    // The file as the system's path search finds it in that directory. A
    // name longer than the buffer is taken as not found: a cut name could
    // be another file.
    char path[MAX_PATH + 1] = {};
    const DWORD n = ::SearchPathA(dir, security_file, nullptr, sizeof path, path, nullptr);
    if (n == 0 || n >= sizeof path) return 0;

    static_assert(profile_value_size <= sizeof out->group_name);
    char value[profile_value_size] = {};
    ::GetPrivateProfileStringA(security_section, "SECURITY_MODE", no_key, value, sizeof value,
                               path);
    if (std::strcmp(value, "ON") == 0) out->security_mode = 1;
    std::memset(value, 0, sizeof value);
    ::GetPrivateProfileStringA(security_section, "GROUP_NAME", no_key, value, sizeof value, path);
    if (std::strcmp(value, no_key) != 0) std::memcpy(out->group_name, value, sizeof value);
    return 0;
}

void get_inifile(reg_info* out) {
    if (out == nullptr) return;
    *out = reg_info{};
    // The product's language here is the system's, whatever the key holds.
    out->sys_code = japanese_system() ? LANG_CODE_SJIS : LANG_CODE_NONE;

    unsigned long type = 0;
    if (orva_reg_dword(ORVA_REG_TOP, "JM Type", &type) == ORVA_REG_OK) {
        if (type == 4)
            out->jm_type = 1;
        else if (type == 8)
            out->jm_type = 2;
    }
    char text[ORVA_REG_VALUE_SIZE] = {};
    if (orva_reg_text(ORVA_REG_TOP, "JM Language", text) == ORVA_REG_OK &&
        equal_nocase(text, "JAPANESE"))
        out->jm_language = 1;
    if (orva_reg_text(ORVA_REG_TOP, "CODE", text) == ORVA_REG_OK) {
        if (equal_nocase(text, "EUC"))
            out->code = LANG_CODE_EUC;
        else if (equal_nocase(text, "SJIS"))
            out->code = LANG_CODE_SJIS;
        else if (equal_nocase(text, "UTF-8"))
            out->code = LANG_CODE_UTF8;
    }
}

int jobsch_locale_get() { return japanese_system() ? LANG_CODE_SJIS : LANG_CODE_NONE; }
