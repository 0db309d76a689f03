// The numbered messages' conversion (iconv) and system log (syslog).
#include "log/ORVA_errlog_os.h"

#if defined(_WIN32)
#error "the messages' conversion and system log have no Windows form yet"
#endif

#include <iconv.h>
#include <syslog.h>

#include <cerrno>
#include <cstring>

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

void errlog_os_syslog(errlog_severity severity, const char* line) {
    const int priority = severity == errlog_severity::info      ? LOG_INFO
                         : severity == errlog_severity::warning ? LOG_WARNING
                                                                : LOG_ERR;
    // Opened and closed around every line, so that the identity is set for
    // exactly this line whatever else the process logs.
    ::openlog("Halvantix", LOG_PID | LOG_CONS, LOG_USER);
    ::syslog(priority, "%s", line);
    ::closelog();
}
