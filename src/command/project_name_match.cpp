#include "command/project_name_match.h"

#include <cstring>

#include "util/orva_codeset.h"

namespace {

unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Bytes of the character that begins with lead: only Shift-JIS has a second
// byte that a fold could change (EUC and UTF-8 keep every byte of a
// multibyte character at 0x80 and above, which the fold leaves alone).
int char_len(unsigned char lead, int code_set) {
    if (code_set != LANG_CODE_SJIS) return 1;
    const bool double_byte = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
    return double_byte ? 2 : 1;
}

}  // namespace

bool project_names_equal(const char* a, const char* b, bool fold, int code_set) {
    if (a == nullptr || b == nullptr) return false;
    if (!fold) return std::strcmp(a, b) == 0;
    const auto* p = reinterpret_cast<const unsigned char*>(a);
    const auto* q = reinterpret_cast<const unsigned char*>(b);
    while (*p != '\0' && *q != '\0') {
        if (lower(*p) != lower(*q)) return false;
        // Equal after the fold and a lead byte is never a letter, so both
        // begin a character of the same length.
        if (char_len(*p, code_set) == 2) {
            ++p;
            ++q;
            if (*p != *q) return false;   // the trail byte exactly
            if (*p == '\0') return true;  // a lead byte cut off at the end of both
        }
        ++p;
        ++q;
    }
    return *p == *q;
}
