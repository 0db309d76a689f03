// The numbered messages' conversion (iconv), system log (syslog) and the
// [NOTICE] switches of the settings file. The consoles take their texts
// from the catalog: there is no message resource.
#include "log/ORVA_errlog_os.h"

#if defined(_WIN32)
#error "the messages' conversion and system log have no Windows form yet"
#endif

#include <iconv.h>
#include <syslog.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/ORVA_ini_read.h"
#include "config/orva_env_paths.h"
#include "util/orva_strtype.h"

namespace {

// Owns one conversion descriptor. The product's names are tried first and
// glibc's names second (see kCodeSetNames).
class conversion {
public:
    conversion(const code_set_name& to, const code_set_name& from)
        : cd_(::iconv_open(to.name, from.name)) {
        if (!ok()) cd_ = ::iconv_open(to.host_name, from.host_name);
    }
    ~conversion() {
        if (ok()) ::iconv_close(cd_);
    }
    conversion(const conversion&) = delete;
    conversion& operator=(const conversion&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// The NOTICE keys in the order of their off_flg bits.
struct notice_key {
    const char* key;
    int bit;
};
constexpr std::array<notice_key, 4> kNoticeKeys = {{
    {"SCHSTART", 1},
    {"SCHEND", 2},
    {"SCHCHANGE", 4},
    {"CARRYOVER", 8},
}};

// Reads [NOTICE] of the subsystem's orvamanager.ini into off_flg. This is a
// reader of its own, not the profile reader: the section ends only at a line
// whose first word begins with "[", not at any "[" in a line, and a key's
// first occurrence with a value wins.
int read_notice(int sys_num) {
    int off_flg = 0;
    char dir[256] = {};
    if (orvaenv_getpath(1, dir, sys_num) != 0) return 0;
    char path[sizeof dir + 32];
    const int n = std::snprintf(path, sizeof path, "%s/etc/orvamanager.ini", dir);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof path) return 0;
    std::FILE* fp = ORVA_settings_open(path);
    if (fp == nullptr) return 0;
    struct closer {
        std::FILE* f;
        ~closer() { std::fclose(f); }
    } close_fp{fp};

    char line[255];  // 254 characters per read; a longer line reads as several
    char* save = nullptr;
    for (;;) {
        if (std::fgets(line, sizeof line, fp) == nullptr) return 0;
        if (ORVA_settings_chomp(line) == 0) continue;
        const char* word = ::strtok_r(line, " \t\n", &save);
        if (word != nullptr && orva_strcasecmp(word, "[NOTICE]") == 0) break;
    }
    int seen = 0;
    while (std::fgets(line, sizeof line, fp) != nullptr) {
        if (ORVA_settings_chomp(line) == 0) continue;
        const char* word = ::strtok_r(line, " \t\n=", &save);
        if (word == nullptr) continue;
        if (word[0] == '[') break;
        for (const notice_key& k : kNoticeKeys) {
            if (orva_strcasecmp(word, k.key) != 0) continue;
            const char* value = ::strtok_r(nullptr, " \t\n=", &save);
            if (value == nullptr || (seen & k.bit) != 0) break;
            seen |= k.bit;
            if (orva_strcasecmp(value, "OFF") == 0) off_flg |= k.bit;
            break;
        }
    }
    return off_flg;
}

}  // namespace

bool errlog_os_convert(const code_set_name& to, const code_set_name& from, const char* in,
                       std::span<char> out) {
    conversion cd(to, from);
    if (!cd.ok()) return false;
    char* src = const_cast<char*>(in);  // iconv's interface; the text is not written
    std::size_t src_left = std::strlen(in);
    char* dst = out.data();
    std::size_t dst_left = out.size() - 1;  // room for the terminating zero
    if (::iconv(cd.get(), &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1) &&
        errno != E2BIG && errno != EINVAL)
        return false;
    // Return a stateful encoding to its initial shift state; what does not fit
    // is dropped with the rest.
    ::iconv(cd.get(), nullptr, nullptr, &dst, &dst_left);
    *dst = '\0';
    return true;
}

void errlog_os_syslog(errlog_severity severity, const char* ident, const char* sev_word, int msgno,
                      const char* insert, const char* text) {
    const std::string line =
        std::string("UX:") + ident + ": " + sev_word + ": " + std::to_string(msgno) + ": " + text;
    const int priority = severity == errlog_severity::info      ? LOG_INFO
                         : severity == errlog_severity::warning ? LOG_WARNING
                                                                : LOG_ERR;
    // Opened and closed around every line, so that the identity is set for
    // exactly this line whatever else the process logs.
    ::openlog("Halvantix", LOG_PID | LOG_CONS, LOG_USER);
    ::syslog(priority, "%s", line.c_str());
    ::closelog();
}

bool errlog_os_console_text(int msgno, const char* insert, std::span<char> out) { return false; }

int errlog_os_read_notice(int sys_num) { return read_notice(sys_num); }
