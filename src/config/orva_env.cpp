#include "config/orva_env.h"

#include <limits.h>
#include <nl_types.h>
#include <strings.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "config/ORVA_ini_read.h"
#include "config/orva_sysroot.h"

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

// Replaces buf (size bytes) by the canonical form of its path when that form
// fits; otherwise, also when the path does not exist, buf keeps what it has.
// realpath() writes up to PATH_MAX bytes, so it gets a buffer of its own and
// the caller's buffer only ever receives a result that fits.
void resolve_into(char* buf, std::size_t size) {
    std::array<char, PATH_MAX + 1> resolved{};
    if (::realpath(buf, resolved.data()) == nullptr) return;
    const std::size_t len = std::strlen(resolved.data());
    if (len > 0 && len < size) std::memcpy(buf, resolved.data(), len + 1);
}

// Builds the place (a printf format of a fixed absolute path and at most one
// number) below the installation root into buf, resolved if asked.
// 0 success, 1 when the rooted path does not fit (buf is then untouched).
int rooted_path(char* buf, std::size_t size, bool resolve, const char* fixed) {
    std::array<char, ENV_PATH_SIZE> tmp{};
    if (orva_sysroot_path(fixed, tmp.data(), size) != 0) return 1;
    std::memcpy(buf, tmp.data(), std::strlen(tmp.data()) + 1);
    if (resolve) resolve_into(buf, size);
    return 0;
}

int rooted_path_num(char* buf, std::size_t size, bool resolve, const char* base,
                    const char* suffix_fmt, int num) {
    std::array<char, ENV_PATH_SIZE> fixed{};
    int n = std::snprintf(fixed.data(), fixed.size(), "%s", base);
    int m = std::snprintf(fixed.data() + n, fixed.size() - static_cast<std::size_t>(n), suffix_fmt,
                          num);
    if (m < 0 || static_cast<std::size_t>(n + m) >= fixed.size()) return 1;
    return rooted_path(buf, size, resolve, fixed.data());
}

constexpr const char* comp_install_dir = "/opt/QKTRorva";
constexpr const char* comp_var_dir = "/var/opt/QKTRorva";
constexpr const char* db_base_dir = "/var/opt/QKTRJOBSC";
constexpr const char* registry_file = "/opt/halvantix/etc/halvantix.reg";
constexpr const char* security_file = "DVKRev.txt";
constexpr const char* product_catalog = "QKTRorva";
constexpr int codeset_set = 1;
constexpr int codeset_msg = 159;

bool equal_nocase(const char* a, const char* b) { return ::strcasecmp(a, b) == 0; }

}  // namespace

int orvaenv_getpath(int kind, char* buf, int sys) {
    if (sys < 0 || sys > 9 || buf == nullptr) return 1;
    constexpr std::size_t size = ORVAENV_PATH_SIZE;
    const bool resolve = kind < 10;
    switch (kind) {
        case 0:
        case 10: return rooted_path(buf, size, resolve, comp_install_dir);
        case 1:
        case 11: return rooted_path_num(buf, size, resolve, comp_var_dir, "/orvaDB%d", sys);
        case 2:
        case 12: return rooted_path(buf, size, resolve, comp_var_dir);
        default: return 1;
    }
}

int ENV_getpath(int kind, char* buf, int sys) {
    if (buf == nullptr) return 1;
    constexpr std::size_t size = ENV_PATH_SIZE;
    switch (static_cast<unsigned>(kind)) {
        case 0: return rooted_path(buf, size, true, "/opt/QKTRJOBSC");
        case 1:
        case 11: {
            const bool resolve = kind == 1;
            if (sys >= 1 && sys <= 9)
                return rooted_path_num(buf, size, resolve, db_base_dir, "/JOBDB%d", sys);
            return rooted_path(buf, size, resolve, db_base_dir);
        }
        case 2: return rooted_path(buf, size, true, "/var/opt/QKTRJMCMN");
        case 3: return rooted_path(buf, size, true, "/opt/QKTRJMCMN");
        case 4: return rooted_path(buf, size, true, "/var/opt");
        case 5: return rooted_path(buf, size, true, "/var/opt/QKTRjmcal/caldb");
        case 6: return rooted_path(buf, size, true, "/opt/QKTRjmcal");
        case 8: return rooted_path(buf, size, true, comp_install_dir);
        case 9: return rooted_path_num(buf, size, true, comp_var_dir, "/orvaDB%d", sys);
        default: return 1;
    }
}

int DVKR_getparm(const char* dir, security_info* out) {
    if (out == nullptr) return 1;
    std::memset(out, 0, sizeof *out);

    std::array<char, ENV_PATH_SIZE + 8> defdir{};
    if (dir == nullptr) {
        if (ENV_getpath(2, defdir.data(), 0) != 0) return 1;
        const std::size_t len = std::strlen(defdir.data());
        std::memcpy(defdir.data() + len, "/etc", 5);  // room reserved above
        dir = defdir.data();
    }

    // A name that does not fit is treated like a missing file: opening a cut
    // path could read someone else's file.
    std::array<char, PATH_MAX> path{};
    int n = std::snprintf(path.data(), path.size(), "%s/%s", dir, security_file);
    FILE* fp = (n > 0 && static_cast<std::size_t>(n) < path.size())
                   ? ORVA_settings_open(path.data())
                   : nullptr;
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
    nl_catd cat = ::catopen(product_catalog, 0);
    if (cat != reinterpret_cast<nl_catd>(-1)) {
        const char* text = ::catgets(cat, codeset_set, codeset_msg, "C");
        if (text != nullptr) {
            std::strncpy(word, text, sizeof word - 1);
            word[sizeof word - 1] = '\0';
        }
        ::catclose(cat);
    }
    return ENV_codeset_word(word);
}

int jobsch_locale_current() {
    static std::string cached_env;
    static int cached_codeset = -1;
    std::string env;
    for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES", "NLSPATH"}) {
        const char* v = std::getenv(name);
        env += v != nullptr ? v : "\x01";  // unset differs from empty
        env += '\0';
    }
    if (cached_codeset < 0 || env != cached_env) {
        cached_codeset = jobsch_locale_get();
        cached_env = std::move(env);
    }
    return cached_codeset;
}

int ENV_codeset_word(const char* word) {
    if (word == nullptr) return LANG_CODE_NONE;
    // The word without its hyphens, in upper case; longer words name no code set.
    char bare[8] = {};
    std::size_t n = 0;
    for (const char* p = word; *p != '\0'; ++p) {
        if (*p == '-') continue;
        if (n + 1 >= sizeof bare) return LANG_CODE_NONE;
        const unsigned char c = static_cast<unsigned char>(*p);
        bare[n++] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    const std::string_view w(bare, n);
    if (w == "EUC") return LANG_CODE_EUC;
    if (w == "SJIS") return LANG_CODE_SJIS;
    if (w == "UTF8") return LANG_CODE_UTF8;
    return LANG_CODE_NONE;
}

int GetPrivateProfileString(const char* section, const char* key, char* value, FILE* fp) {
    return ORVA_profile_lookup(section, key, value, fp, false) == 0 ? 0 : 1;
}

int get_inifile_strings(const char* section, const char* key, char* value, FILE* fp) {
    return ORVA_profile_lookup(section, key, value, fp, false) == 0 ? 0 : 1;
}
