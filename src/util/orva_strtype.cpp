#include "util/orva_strtype.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/orva_memory.h"
#include "util/cmd_status.h"
#include "util/orva_codeset.h"
#include "util/orva_names.h"

namespace {

using byte = unsigned char;

int (*codeset_source)() = nullptr;

int current_codeset() { return codeset_source != nullptr ? codeset_source() : LANG_CODE_NONE; }

constexpr bool is_multibyte_codeset(int cs) {
    return cs == LANG_CODE_EUC || cs == LANG_CODE_SJIS || cs == LANG_CODE_UTF8;
}

constexpr bool is_letter(byte c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool is_digit(byte c) { return c >= '0' && c <= '9'; }
constexpr bool is_alnum(byte c) { return is_letter(c) || is_digit(c); }

constexpr byte at(std::string_view s, std::size_t i) {
    return i < s.size() ? static_cast<byte>(s[i]) : 0;
}

// Length of a UTF-8 character by its lead byte, as the product counts it:
// C0-DF two, E0-EF three, anything else (F0-FF and stray continuation bytes)
// four.
constexpr std::size_t utf8_length(byte lead) {
    if (lead >= 0xC0 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    return 4;
}

// Length of a list character of the multibyte list (EUC and Shift-JIS lists
// hold two-byte characters only).
constexpr std::size_t list_char_length(int cs, byte lead) {
    return cs == LANG_CODE_UTF8 ? utf8_length(lead) : 2;
}

// Whether b can follow the lead byte of a multibyte character of the code
// set. A byte outside these ranges is never part of a character (no code set
// continues one with a "/"): a name whose lead byte is followed by such a
// byte is broken text, and the byte is scanned as a character of its own, so
// that a lead byte cannot hide a rejected character from the checkers, nor
// from the file system.
constexpr bool is_continuation(int cs, byte b) {
    switch (cs) {
        case LANG_CODE_EUC: return b >= 0xA1 && b <= 0xFE;
        case LANG_CODE_SJIS: return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
        default: return b >= 0x80 && b <= 0xBF;  // UTF-8
    }
}

// The bytes of the character of nominal length len at the start of rest: cut
// before the first byte that cannot continue it, or by the end of the string.
// broken tells that the character is not whole.
constexpr std::string_view char_bytes(int cs, std::string_view rest, std::size_t len,
                                      bool* broken) {
    for (std::size_t i = 1; i < len; ++i) {
        if (i >= rest.size() || !is_continuation(cs, at(rest, i))) {
            *broken = true;
            return rest.substr(0, i);
        }
    }
    return rest.substr(0, len);
}

// A multibyte character of the string: its bytes (cut at the end of the
// string or before a byte that cannot continue it) and the class it has
// before the mask is applied.
struct mb_char {
    std::string_view bytes;
    int cls;
    bool plain;   // an ordinary double-byte character: space and list tests apply
    bool broken;  // cut short: by the end of the string or by a foreign byte
};

// rest starts at a byte of 0x80 or above in a multibyte code set.
constexpr mb_char classify(int cs, std::string_view rest) {
    const byte c = at(rest, 0);
    std::size_t len = 2;
    int cls = STRTYPE_DOUBLE;
    bool plain = true;
    switch (cs) {
        case LANG_CODE_EUC:
            if (c == 0x8E) {
                cls = STRTYPE_HANKANA, plain = false;
            } else if (c == 0x8F) {
                len = 3, cls = STRTYPE_SUPPLEMENT, plain = false;
            }
            break;
        case LANG_CODE_SJIS:
            if (c >= 0xA1 && c <= 0xDF) len = 1, cls = STRTYPE_HANKANA, plain = false;
            break;
        default: {  // UTF-8
            const byte c1 = at(rest, 1), c2 = at(rest, 2);
            if (c == 0xEF && ((c1 == 0xBD && c2 >= 0xA1 && c2 <= 0xBF) ||
                              (c1 == 0xBE && c2 >= 0x80 && c2 <= 0x9F))) {
                len = 3, cls = STRTYPE_HANKANA, plain = false;
            } else {
                len = utf8_length(c);
            }
            break;
        }
    }
    // A character cut short keeps the class of its lead byte; the scan never
    // steps past the end, nor over a byte that is not part of the character.
    bool broken = false;
    const std::string_view bytes = char_bytes(cs, rest, len, &broken);
    return {bytes, cls, plain, broken};
}

constexpr bool is_fullwidth_space(int cs, std::string_view ch) {
    switch (cs) {
        case LANG_CODE_EUC: return ch == "\xA1\xA1";
        case LANG_CODE_SJIS: return ch == "\x81\x40";
        default: return ch == "\xE3\x80\x80";
    }
}

bool in_multi_list(int cs, std::string_view ch, const char* multi_list) {
    const std::string_view list(multi_list);
    std::size_t i = 0;
    while (i < list.size()) {
        std::size_t len = list_char_length(cs, at(list, i));
        if (len > list.size() - i) len = list.size() - i;
        if (list.substr(i, len) == ch) return true;
        i += len;
    }
    return false;
}

bool in_single_list(byte c, const char* single_list) {
    return single_list != nullptr && c != 0 && std::strchr(single_list, c) != nullptr;
}

// Rejected single characters of the checkers.
constexpr const char list_a[] = "/?*;\\\"<>|:,";
constexpr const char list_b[] = "/?*;,";
constexpr const char list_c[] = "/?*\\\"<>()|:,";
constexpr const char list_d[] = "\"";
constexpr const char list_e[] = ",:";
constexpr const char list_f[] = ",";
static_assert(sizeof(list_a) - 1 == 11 && sizeof(list_c) - 1 == 12);
// Group and job net names: list B, or list A where the build says so.
constexpr const char* group_net_list = ORVA_GROUP_NET_NAMES_AS_PROJECT ? list_a : list_b;

// Masks of the checkers.
constexpr int mask_28 = STRTYPE_SPACE | STRTYPE_HANKANA | STRTYPE_SUPPLEMENT;
constexpr int mask_24 = STRTYPE_HANKANA | STRTYPE_SUPPLEMENT;
constexpr int mask_14 = STRTYPE_DOUBLE | STRTYPE_SPACE | STRTYPE_HANKANA;
constexpr int mask_10 = STRTYPE_DOUBLE | STRTYPE_HANKANA;
constexpr int mask_4 = STRTYPE_SPACE;
static_assert(mask_28 == 28 && mask_24 == 24 && mask_14 == 14 && mask_10 == 10);

struct rule {
    std::size_t min_len;
    std::size_t max_len;
    int mask;              // 0: no class test
    const char* rejected;  // rejected single characters or nullptr
};

bool length_in(const char* name, std::size_t min_len, std::size_t max_len) {
    if (name == nullptr) return false;
    const std::size_t len = strnlen(name, max_len + 1);
    return len >= min_len && len <= max_len;
}

int scan(const char* str, int mask, const char* single_list, const char* multi_list, bool* broken);

// A name of the code set is whole characters only: a lead byte whose
// character is cut (by a foreign byte or by the end) is refused by every
// checker that looks at characters. The names become file names, and a
// daemon or a file system that reads "\xd5/P1" by bytes sees a "/".
int check(const char* name, const rule& r) {
    if (!length_in(name, r.min_len, r.max_len)) return 0;
    if (r.mask == 0) return 1;
    bool broken = false;
    if (scan(name, r.mask, r.rejected, nullptr, &broken) != 0 || broken) return 0;
    return 1;
}

bool no_dot_at_ends(const char* name) {
    const std::size_t len = std::strlen(name);
    return name[0] != '.' && name[len - 1] != '.';
}

bool all_bytes(const char* s, bool (*ok)(byte)) {
    for (; *s != '\0'; ++s)
        if (!ok(static_cast<byte>(*s))) return false;
    return true;
}

// The batch-job names: a letter first, then letters, digits, "-" and "_".
int bjob_name(const char* name, std::size_t max_len) {
    if (!length_in(name, 1, max_len)) return 0;
    if (!is_letter(static_cast<byte>(name[0]))) return 0;
    return all_bytes(name, [](byte c) { return is_alnum(c) || c == '-' || c == '_'; }) ? 1 : 0;
}

}  // namespace

void orva_strtype_set_codeset_source(int (*fn)()) { codeset_source = fn; }

namespace {

// strtype, also telling whether a multibyte character of the string is not
// whole (see classify).
int scan(const char* str, int mask, const char* single_list, const char* multi_list, bool* broken) {
    *broken = false;
    if (str == nullptr) return 0;
    const int cs = current_codeset();
    const bool multibyte = is_multibyte_codeset(cs);
    const std::string_view s(str);
    int found = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        const byte c = at(s, i);
        if (c < 0x80 || !multibyte) {
            found |= mask & STRTYPE_SINGLE;
            if (c == ' ') found |= mask & STRTYPE_SPACE;
            if (in_single_list(c, single_list)) found |= STRTYPE_IN_SINGLE_LIST;
            ++i;
            continue;
        }
        const mb_char ch = classify(cs, s.substr(i));
        found |= mask & ch.cls;
        if (ch.broken) *broken = true;
        if (ch.plain && !ch.broken) {
            if (is_fullwidth_space(cs, ch.bytes)) found |= mask & STRTYPE_SPACE;
            if (multi_list != nullptr && in_multi_list(cs, ch.bytes, multi_list))
                found |= STRTYPE_IN_MULTI_LIST;
        }
        i += ch.bytes.size();
    }
    return found;
}

}  // namespace

int strtype(const char* str, int mask, const char* single_list, const char* multi_list) {
    bool broken = false;
    return scan(str, mask, single_list, multi_list, &broken);
}

char* strncharcpy(char* dst, const char* src, int max) {
    if (dst == nullptr || src == nullptr || max < 0) {
        cmd_error_set(CEA_BADARG);
        return nullptr;
    }
    const int cs = current_codeset();
    const bool multibyte = is_multibyte_codeset(cs);
    const std::string_view str(src);
    const auto limit = static_cast<std::size_t>(max);
    std::size_t used = 0;
    while (used < str.size()) {
        const byte c = at(str, used);
        std::size_t len = 1;
        if (c >= 0x80 && multibyte) {
            if (cs == LANG_CODE_EUC)
                len = c == 0x8F ? 3 : 2;
            else if (cs == LANG_CODE_SJIS)
                len = c >= 0xA1 && c <= 0xDF ? 1 : 2;
            else
                len = utf8_length(c);
        }
        // Whole characters only: one cut by the limit or by the end of src
        // stays out.
        if (used + len > limit || used + len > str.size()) break;
        used += len;
    }
    std::memcpy(dst, src, used);
    dst[used] = '\0';
    return dst;
}

int strtype_workunit(const char* s) {
    if (s == nullptr) return 0;
    const int cs = current_codeset();
    const bool multibyte = is_multibyte_codeset(cs);
    const std::string_view str(s);
    std::size_t i = 0;
    while (i < str.size()) {
        const byte c = at(str, i);
        if (c < 0x80 || !multibyte) {
            if (!is_alnum(c) && c != '-' && c != '_') return 0;
            ++i;
            continue;
        }
        std::size_t len = 2;
        if (cs == LANG_CODE_EUC) {
            if (c == 0x8F) return 0;
        } else if (cs == LANG_CODE_SJIS) {
            if (c >= 0xA1 && c <= 0xDF) len = 1;
        } else {
            len = utf8_length(c);
        }
        // A character cut short by the end is taken as it is; one cut by a
        // byte that cannot continue it leaves that byte to the single-byte
        // rule, so a lead byte never carries a "/" or ":" past it.
        bool broken = false;
        i += char_bytes(cs, str.substr(i), len, &broken).size();
    }
    return 1;
}

int isintsworkunitstr(const char* name) {
    return length_in(name, 1, 36) && strtype_workunit(name) ? 1 : 0;
}

int isusernamestr(const char* name) { return length_in(name, 1, ORVA_USER_NAME_MAX) ? 1 : 0; }

int isprojectnamestr(const char* name) {
    if (!check(name, {1, ORVA_PROJECT_NAME_MAX, mask_28, list_a})) return 0;
    return no_dot_at_ends(name) ? 1 : 0;
}

int isjobnetnamestr(const char* name) {
    if (!check(name, {1, ORVA_JOBNET_NAME_MAX, mask_28, group_net_list})) return 0;
    return no_dot_at_ends(name) ? 1 : 0;
}

int isgroupnamestr(const char* name) {
    return check(name, {1, ORVA_GROUP_NAME_MAX, mask_28, group_net_list});
}
int isgroupcommentstr(const char* name) {
    return check(name, {1, ORVA_COMMENT_MAX, mask_28, nullptr});
}
int isjobnetcommentstr(const char* name) {
    return check(name, {1, ORVA_COMMENT_MAX, mask_28, list_d});
}
int isexecpatternstr(const char* name) { return check(name, {1, 24, mask_28, nullptr}); }
int isdefaulthoststr(const char* name) { return check(name, {1, 64, mask_28, nullptr}); }
int ismessagestr(const char* name) { return check(name, {1, 12, mask_28, list_e}); }
int isjobnamestr(const char* name) { return check(name, {1, ORVA_JOB_NAME_MAX, mask_24, nullptr}); }
int isjobparamstr(const char* name) { return check(name, {1, 1024, mask_24, nullptr}); }
int isexecuserstr(const char* name) { return check(name, {1, 64, mask_28, nullptr}); }
int isenvvaluestr(const char* name) { return check(name, {1, 256, mask_24, nullptr}); }
int isstdfilestr(const char* name) { return check(name, {1, 256, mask_28, nullptr}); }
int isjobname_jesstr(const char* name) { return check(name, {1, 64, mask_28, list_c}); }
int isjobcommentstr(const char* name) { return check(name, {1, 64, mask_24, nullptr}); }
int isdirectorystr(const char* name) { return check(name, {1, 64, mask_28, nullptr}); }
int isreq_hoststr(const char* name) { return check(name, {1, 64, mask_28, nullptr}); }
int isuser_definitionstr(const char* name) { return check(name, {1, 8, mask_14, nullptr}); }
int isfilenamestr(const char* name) { return check(name, {1, 64, mask_14, nullptr}); }
int isoptionstr(const char* name) { return check(name, {1, 64, mask_10, nullptr}); }
int isqueuenamestr(const char* name) { return check(name, {1, 15, mask_28, nullptr}); }
int isresourcestr(const char* name) { return check(name, {1, 64, mask_28, nullptr}); }
int issystemnamestr(const char* name) { return check(name, {1, 7, mask_28, nullptr}); }
int isworkunitnamestr(const char* name) { return check(name, {1, 36, mask_28, nullptr}); }
int isholipatternstr(const char* name) { return check(name, {1, 24, mask_28, list_a}); }
int isobjectnamestr(const char* name) { return check(name, {1, 64, mask_24, nullptr}); }
int isobjectparmstr(const char* name) { return check(name, {1, 64, mask_24, nullptr}); }
int isobjectfilestr(const char* name) { return check(name, {1, 64, mask_24, nullptr}); }
int isbjobprmvaluestr(const char* name) { return check(name, {1, 256, mask_24, nullptr}); }
int isbjoblogfilestr(const char* name) { return check(name, {1, 256, mask_28, nullptr}); }

int isexec_hoststr(const char* name) {
    if (!check(name, {1, 16, mask_4, list_f})) return 0;
    return isasciistr(name);
}

int isenvnamestr(const char* name) {
    if (!length_in(name, 1, 64)) return 0;
    return all_bytes(name, [](byte c) { return is_alnum(c) || c == '_'; }) ? 1 : 0;
}

int isretrystr(const char* name) {
    if (!length_in(name, 1, 2)) return 0;
    const int v = strnnum(name, 0);
    return v >= 5 && v <= 30 ? 1 : 0;
}

int issystemnamestr2(const char* name) {
    if (!length_in(name, 1, 8)) return 0;
    if (!is_letter(static_cast<byte>(name[0]))) return 0;
    return isalnumstr(name);
}

int isbjobnamestr(const char* name) { return bjob_name(name, 64); }
int isbjobqueuenamestr(const char* name) { return bjob_name(name, 15); }
int isbjobprmnamestr(const char* name) { return bjob_name(name, 64); }
int isbjobstepnamestr(const char* name) { return bjob_name(name, 64); }

int havespacestr(const char* s) { return strtype(s, STRTYPE_SPACE, nullptr, nullptr) != 0 ? 1 : 0; }

int havehankanastr(const char* s) {
    return strtype(s, STRTYPE_HANKANA, nullptr, nullptr) != 0 ? 1 : 0;
}

int isalnumstr(const char* s) {
    if (s == nullptr) return 0;
    return all_bytes(s, [](byte c) { return is_alnum(c); }) ? 1 : 0;
}

int ishexadecimalstr(const char* s) {
    if (s == nullptr) return 0;
    return all_bytes(
               s,
               [](byte c) { return c != 0 && std::strchr("ABCDEFabcdef0123456789", c) != nullptr; })
               ? 1
               : 0;
}

int isasciistr(const char* s) {
    if (s == nullptr) return 0;
    return all_bytes(s, [](byte c) { return c < 0x80; }) ? 1 : 0;
}

int orva_escape_byte(unsigned char c, bool keep_lines, bool line_start, char* out) {
    if (keep_lines && (c == '\n' || c == '\t')) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    const char* named = nullptr;
    switch (c) {
        case '\n': named = "\\n"; break;
        case '\r': named = "\\r"; break;
        case '\t': named = "\\t"; break;
        default: break;
    }
    if (named != nullptr) {
        out[0] = named[0];
        out[1] = named[1];
        return 2;
    }
    if (c < 0x20 || c == 0x7F || (keep_lines && line_start && c == '*')) {
        constexpr char hex[] = "0123456789abcdef";
        out[0] = '\\';
        out[1] = 'x';
        out[2] = hex[c >> 4];
        out[3] = hex[c & 0x0F];
        return 4;
    }
    out[0] = static_cast<char>(c);
    return 1;
}

char* strchkcpy(char* dst, const char* src, int max) {
    if (dst == nullptr || src == nullptr || max < 0) {
        cmd_error_set(CEA_BADARG);
        return nullptr;
    }
    const std::size_t len =
        max > 0 ? strnlen(src, static_cast<std::size_t>(max) + 1) : std::strlen(src);
    if (max > 0 && len > static_cast<std::size_t>(max)) return nullptr;
    std::memmove(dst, src, len + 1);
    return dst;
}

char* strnalloc(const char* src, int max) {
    if (src == nullptr) {
        cmd_error_set(CEA_BADARG);
        return nullptr;
    }
    auto* copy = static_cast<char*>(orva_malloc(std::strlen(src) + 1));
    if (copy == nullptr) {
        cmd_error_set(CES_MALLOC);
        cmd_exit_set(MALLOC_EXIT);
        return nullptr;
    }
    if (strchkcpy(copy, src, max) == nullptr) {
        std::free(copy);
        return nullptr;
    }
    return copy;
}

int strnnum(const char* str, int n) {
    if (str == nullptr || n < 0) {
        cmd_error_set(CEA_BADARG);
        return -1;
    }
    std::size_t len = std::strlen(str);
    if (n > 0) {
        if (strnlen(str, static_cast<std::size_t>(n)) < static_cast<std::size_t>(n)) return -1;
        len = static_cast<std::size_t>(n);
    }
    long long value = 0;
    for (std::size_t i = 0; i < len; ++i) {
        const auto c = static_cast<byte>(str[i]);
        if (!is_digit(c)) return -1;
        value = value * 10 + (c - '0');
        // A digit string too long for an int is no number of this system.
        if (value > INT_MAX) return -1;
    }
    return static_cast<int>(value);
}

namespace {
constexpr unsigned char fold(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}
}  // namespace

int orva_strncasecmp(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char ca = fold(static_cast<unsigned char>(a[i]));
        const unsigned char cb = fold(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == '\0') return 0;
    }
    return 0;
}

int orva_strcasecmp(const char* a, const char* b) {
    return orva_strncasecmp(a, b, static_cast<std::size_t>(-1));
}
