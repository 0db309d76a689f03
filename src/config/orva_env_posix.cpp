// The settings readers of the POSIX build: the security parameter file and
// the product registry file through the profile reader, the language code
// from the product's message catalog.
#if defined(_WIN32)
#error "the settings readers have no Windows form yet"
#endif

#include <array>
#include <cstdio>
#include <cstring>

#include "config/ORVA_ini_read.h"
#include "config/orva_env.h"
#include "config/orva_sysroot.h"
#include "platform/orva_catalog.h"
#include "platform/orva_path.h"
#include "util/orva_strtype.h"

namespace {

// Closes a stream when the reader is done with it.
struct file_guard {
    FILE* fp;
    explicit file_guard(FILE* f) : fp(f) {}
    ~file_guard() {
        if (fp != nullptr) std::fclose(fp);
    }
    file_guard(const file_guard&) = delete;
    file_guard& operator=(const file_guard&) = delete;
};

constexpr const char* registry_file = "/opt/halvantix/etc/halvantix.reg";
constexpr const char* security_file = "DVKRev.txt";
constexpr const char* product_catalog = "QKTRorva";
constexpr int codeset_set = 1;
constexpr int codeset_msg = 159;

bool equal_nocase(const char* a, const char* b) { return orva_strcasecmp(a, b) == 0; }

}  // namespace

int DVKR_getparm(const char* dir, security_info* out) {
    if (out == nullptr) return 1;
    std::memset(out, 0, sizeof *out);

    std::array<char, ENV_PATH_SIZE + 8> defdir{};
    if (dir == nullptr) {
        std::array<char, ENV_PATH_SIZE> common{};
        if (ENV_getpath(2, common.data(), 0) != 0) return 1;
        orva_path_join(defdir.data(), defdir.size(), common.data(), "etc");  // room reserved above
        dir = defdir.data();
    }

    // A name that does not fit is treated like a missing file: opening a cut
    // path could read someone else's file.
    std::array<char, ORVA_PATH_MAX> path{};
    const std::size_t n = orva_path_join(path.data(), path.size(), dir, security_file);
    FILE* fp = n < path.size() ? ORVA_settings_open(path.data()) : nullptr;
    file_guard guard(fp);

    char value[255] = {};
    if (GetPrivateProfileString("SECURITY", "SECURITY_MODE", value, fp) == 0 &&
        std::strcmp(value, "ON") == 0)
        out->security_mode = 1;
    std::memset(value, 0, sizeof value);
    if (GetPrivateProfileString("SECURITY", "GROUP_NAME", value, fp) == 0) {
        static_assert(sizeof value <= sizeof out->group_name);
        std::memcpy(out->group_name, value, sizeof value);
    }
    return 0;
}

void get_inifile(reg_info* out) {
    if (out == nullptr) return;
    *out = reg_info{};

    std::array<char, ENV_PATH_SIZE> path{};
    if (orva_sysroot_path(registry_file, path.data(), path.size()) != 0) return;
    FILE* fp = ORVA_settings_open(path.data());
    if (fp == nullptr) return;
    {
        file_guard guard(fp);
        constexpr const char* section = "Corvex_CurrentVersion";
        char value[255] = {};
        if (get_inifile_strings(section, "JM_Type", value, fp) == 0) {
            if (std::strcmp(value, "4") == 0)
                out->jm_type = 1;
            else if (std::strcmp(value, "8") == 0)
                out->jm_type = 2;
        }
        std::memset(value, 0, sizeof value);
        if (get_inifile_strings(section, "JM_Language", value, fp) == 0 &&
            equal_nocase(value, "JAPANESE"))
            out->jm_language = 1;
        std::memset(value, 0, sizeof value);
        if (get_inifile_strings(section, "Code", value, fp) == 0) {
            if (equal_nocase(value, "EUC"))
                out->code = LANG_CODE_EUC;
            else if (equal_nocase(value, "SJIS"))
                out->code = LANG_CODE_SJIS;
            else if (equal_nocase(value, "UTF-8"))
                out->code = LANG_CODE_UTF8;
        }
    }
    if (out->jm_language == 1) out->sys_code = out->code == 0 ? LANG_CODE_EUC : out->code;
}

int jobsch_locale_get() {
    reg_info reg;
    get_inifile(&reg);
    // A Japanese product without a code set has always been EUC.
    if (reg.jm_language == 1 && reg.code == 0) return LANG_CODE_EUC;

    // Flag 0: the catalog is chosen by LANG, as the daemons choose theirs,
    // so that both name the code set of the same environment.
    char word[32] = "C";
    const orva::catalog cat(product_catalog, false);
    if (cat.is_open()) {
        const char* text = cat.text(codeset_set, codeset_msg, "C");
        if (text != nullptr) {
            std::strncpy(word, text, sizeof word - 1);
            word[sizeof word - 1] = '\0';
        }
    }
    return ENV_codeset_word(word);
}
