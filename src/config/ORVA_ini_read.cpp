#include "config/ORVA_ini_read.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "util/orva_dump.h"
#include "util/orva_strtype.h"

namespace {

// One read of the file: at most 254 characters and the terminator.
constexpr int line_size = 255;
// The value word never exceeds one read, so it always fits the caller's 255 bytes.
constexpr std::size_t value_size = 255;

// The line end is dropped before a line is split (ORVA_settings_chomp), so
// the newline in these lists only matters for the cut lines of overlong ones.
constexpr std::string_view header_separators = " \t\n";
constexpr std::string_view key_separators = " \t\n=";

// The word that starts at or after *pos, with the given separators; *pos moves
// past it. Empty when the line has no further word.
std::string_view next_word(std::string_view line, std::size_t* pos, std::string_view seps) {
    std::size_t begin = line.find_first_not_of(seps, *pos);
    if (begin == std::string_view::npos) {
        *pos = line.size();
        return {};
    }
    std::size_t end = line.find_first_of(seps, begin);
    if (end == std::string_view::npos) end = line.size();
    *pos = end;
    return line.substr(begin, end - begin);
}

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    return a.empty() || orva_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

int ORVA_profile_lookup(const char* section, const char* key, char* value, FILE* fp,
                        bool check_rewind) {
    if (fp == nullptr || section == nullptr || key == nullptr || value == nullptr) return 1;

    char header[line_size + 8];
    int n = std::snprintf(header, sizeof header, "[%s]", section);
    // A header longer than one read can never be the first word of a line.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof header) return 1;
    const std::string_view header_word(header, static_cast<std::size_t>(n));
    const std::string_view key_word(key);

    errno = 0;
    int rc = std::fseek(fp, 0L, SEEK_SET);
    if (check_rewind && rc != 0) {
        orva_dump("ORVA_ini_read", __LINE__, "GetPrivateProfileString", "fseek", 0, errno,
                  "Failed in the operation of the file. \n seek error.");
        return -1;
    }
    std::clearerr(fp);

    char line[line_size];
    bool in_section = false;
    while (std::fgets(line, sizeof line, fp) != nullptr) {
        const std::string_view text(line, ORVA_settings_chomp(line));
        if (text.empty()) continue;
        std::size_t pos = 0;
        if (!in_section) {
            if (equal_nocase(next_word(text, &pos, header_separators), header_word))
                in_section = true;
            continue;
        }
        // Any bracket ends the block, even inside a key line such as KEY=1[0].
        if (text.find('[') != std::string_view::npos) return 1;
        if (!equal_nocase(next_word(text, &pos, key_separators), key_word)) continue;
        const std::string_view found = next_word(text, &pos, key_separators);
        if (found.empty()) continue;  // KEY= without a value: a later line may have one
        const std::size_t len = found.size() < value_size ? found.size() : value_size - 1;
        std::memcpy(value, found.data(), len);
        value[len] = '\0';
        return 0;
    }
    return 1;
}

std::size_t ORVA_settings_chomp(char* line) {
    std::size_t len = std::strlen(line);
    if (len > 0 && line[len - 1] == '\n') line[--len] = '\0';
    // Also a carriage return at the end of a read without its newline: the
    // newline is then the next read of an overlong line, or the file ends.
    if (len > 0 && line[len - 1] == '\r') line[--len] = '\0';
    return len;
}

long ORVA_profile_number(const char* text) {
    if (text == nullptr) return 0;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text) return 0;
    return v;  // strtol already clamps to LONG_MIN/LONG_MAX on overflow
}

int ORVA_GetPrivateProfileString(const char* section, const char* key, char* value, FILE* fp) {
    return ORVA_profile_lookup(section, key, value, fp, true);
}

int ORVA_GetPrivateProfileInt(const char* section, const char* key, int* value, FILE* fp) {
    char text[value_size] = {};
    int rc = ORVA_GetPrivateProfileString(section, key, text, fp);
    if (rc != 0) return rc;
    if (value != nullptr) {
        long v = ORVA_profile_number(text);
        if (v > INT_MAX) v = INT_MAX;
        if (v < INT_MIN) v = INT_MIN;
        *value = static_cast<int>(v);
    }
    return 0;
}
