// The audit unit's system part on POSIX: the library at its fixed place of
// the installation (lazy binding, the loader's texts in the dumps), the
// event texts of set 2 of the product catalog, the LANG switch, and the
// user and host names of the system databases.
#if defined(_WIN32)
#error \
    "ORVA_audit_log_posix.cpp is the POSIX form; the Windows build uses ORVA_audit_log_windows.cpp"
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/orva_env.h"
#include "config/orva_sysroot.h"
#include "log/ORVA_audit_log_os.h"
#include "log/ORVA_detail_errlog.h"
#include "platform/orva_catalog.h"
#include "platform/orva_identity.h"
#include "platform/orva_library.h"

namespace {

constexpr const char* kSource = "ORVA_audit_log";
constexpr const char* kLibrary = "/opt/halvantix/lib/libzqaudito_nt.so";
constexpr const char* kCatalog = "QKTRorva";
constexpr int kCatalogSet = 2;

// The environment keeps pointing at these after putenv, so they are static.
char new_lang[128];
char org_lang[128];
bool new_lang_ready = false;
bool lang_switched = false;

void loader_error(char* buf, std::size_t size, const char* fallback) {
    orva_library_error(buf, size, fallback);
}

}  // namespace

bool audit_os_load(audit_library* lib) {
    char text[1025];
    char path[1025];
    orva_library dlp = nullptr;
    if (orva_sysroot_path(kLibrary, path, sizeof(path)) != 0) {
        // An empty name would make dlopen hand back the program itself.
        std::snprintf(text, sizeof(text), "Cannot build the library path of %s", kLibrary);
    } else if ((dlp = orva_library_open(path)) == nullptr) {
        loader_error(text, sizeof(text), "dlopen failed");
    }
    if (dlp == nullptr) {
        detail_errlog(kSource, __LINE__, "ORVA_OpenAudit", "dlopen", 0, 0, text);
        return false;
    }
    lib->handle = dlp;
    text[0] = '\0';
    orva_library_clear_error();
    lib->open = orva_library_function<Zq_OpenAuditLog_fn>(dlp, "Zq_OpenAuditLog");
    if (lib->open == nullptr) loader_error(text, sizeof(text), "Zq_OpenAuditLog");
    orva_library_clear_error();
    lib->write = orva_library_function<Zq_WriteAuditLog_fn>(dlp, "Zq_WriteAuditLog");
    if (lib->write == nullptr && text[0] == '\0')
        loader_error(text, sizeof(text), "Zq_WriteAuditLog");
    orva_library_clear_error();
    lib->close = orva_library_function<Zq_CloseAuditLog_fn>(dlp, "Zq_CloseAuditLog");
    if (lib->close == nullptr && text[0] == '\0')
        loader_error(text, sizeof(text), "Zq_CloseAuditLog");
    if (lib->open == nullptr || lib->write == nullptr || lib->close == nullptr) {
        detail_errlog(kSource, __LINE__, "ORVA_OpenAudit", "dlsym", 0, 0, text);
        audit_os_unload(lib);
        return false;
    }
    return true;
}

void audit_os_unload(audit_library* lib) {
    orva_library_close(lib->handle);
    *lib = audit_library{};
}

int audit_os_error() { return errno; }

void audit_os_event_text(int id, const char* def, const char* details, char* out,
                         std::size_t size) {
    char fmt[1025];
    {
        const orva::catalog cat(kCatalog, false);
        std::snprintf(fmt, sizeof(fmt), "%s", cat.text(kCatalogSet, id - 999, def));
    }
    audit_format_event(out, size, fmt, details);
}

void audit_os_user(char* out, std::size_t size) {
    const int rc = orva_user_name(out, size);
    if (rc == 1) {
        detail_errlog(kSource, __LINE__, "get_process_user", "getpwuid", 0, errno,
                      "Failed to get user name\n");
        return;
    }
    if (rc == 2) {
        char text[64];
        std::snprintf(text, sizeof(text), "User name is too long.\n uid = %d",
                      static_cast<int>(orva_user_id()));
        detail_errlog(kSource, __LINE__, "get_process_user", "", 0, 0, text);
        return;
    }
}

void audit_os_host(char* out, std::size_t size) {
    if (const int err = orva_host_name(out, size); err != 0) {
        detail_errlog(kSource, __LINE__, "get_hostname", "gethostname", 0, err,
                      "Failed to get the own hostname.");
    }
}

int set_lang_env(int flags, int on) {
    if ((flags & AUDIT_FLAG_LANG) == 0) return 0;
    if (on == 1) {
        if (!new_lang_ready) {
            reg_info reg{};
            get_inifile(&reg);
            const char* locale = "C";
            switch (reg.code) {
                case LANG_CODE_EUC: locale = "ja"; break;
                case LANG_CODE_SJIS: locale = "ja_JP.PCK"; break;
                case LANG_CODE_UTF8: locale = "ja_JP.UTF-8"; break;
                default: break;
            }
            std::snprintf(new_lang, sizeof(new_lang), "LANG=%s", locale);
            new_lang_ready = true;
        }
        // The current value may live in org_lang itself (put back by the
        // previous record), so it is formatted into a copy first.
        const char* cur = std::getenv("LANG");
        char saved[sizeof(org_lang)];
        const int n = std::snprintf(saved, sizeof(saved), "LANG=%s", cur != nullptr ? cur : "");
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof(saved)) {
            // A value that does not fit could not be put back whole: leave
            // LANG alone rather than lose the caller's setting.
            lang_switched = false;
            return 0;
        }
        std::memcpy(org_lang, saved, static_cast<std::size_t>(n) + 1);
        lang_switched = std::strcmp(org_lang, new_lang) != 0;
        if (lang_switched) ::putenv(new_lang);
    } else if (lang_switched) {
        ::putenv(org_lang);
        lang_switched = false;
    }
    return 0;
}
