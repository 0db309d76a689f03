/*
 * Caches the catalog's code set under a snapshot of the environment that selects it, turns
 * code-set words into language codes, and wraps the profile lookup for the settings readers.
 */
#include "config/orva_env.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "config/ORVA_ini_read.h"

int jobsch_locale_current() {
    static std::string cached_env;
    static int cached_codeset = -1;
    std::string env;
    for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES", "NLSPATH"}) {
        const char* v = std::getenv(name);
        env += v != nullptr ? v : "\x01";  // unset differs from empty
        // The NUL keeps neighbouring values apart: without it "ab" then "c" would compare equal to
        // "a" then "bc".
        env += '\0';
    }
    // The initial -1 is no language code, so it forces the first lookup.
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
        // Seven characters fit beside the terminator; hyphens take no room, so "U-T-F-8" still
        // gives "UTF8".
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
    // Every nonzero lookup result is folded into 1.
    return ORVA_profile_lookup(section, key, value, fp, false) == 0 ? 0 : 1;
}

int get_inifile_strings(const char* section, const char* key, char* value, FILE* fp) {
    return ORVA_profile_lookup(section, key, value, fp, false) == 0 ? 0 : 1;
}
