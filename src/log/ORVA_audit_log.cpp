#include "log/ORVA_audit_log.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "config/orva_env.h"
#include "config/orva_sysroot.h"
#include "log/ORVA_detail_errlog.h"
#include "log/ORVA_errlog.h"
#include "log/ORVA_log_readonly.h"
#include "log/ORVA_trace.h"
#include "platform/orva_catalog.h"
#include "platform/orva_identity.h"
#include "platform/orva_library.h"

namespace {

constexpr const char* kSource = "ORVA_audit_log";
constexpr const char* kLibrary = "/opt/halvantix/lib/libzqaudito_nt.so";
constexpr const char* kCatalog = "QKTRorva";
constexpr int kCatalogSet = 2;
constexpr const char* kComponent = "ZQORVA";
constexpr const char* kTraceProgram = "audit";
constexpr const char* kTraceFunction = "ORVA_WriteAudit";

// 0 closed, 1 open, -1 the library cannot be loaded or bound: audit is
// skipped for the rest of the process.
int audit_opened = 0;
orva_library dlp = nullptr;
Zq_OpenAuditLog_fn p_OpenAudit = nullptr;
Zq_WriteAuditLog_fn p_WriteAudit = nullptr;
Zq_CloseAuditLog_fn p_CloseAudit = nullptr;
std::uint32_t auditHnd = 0;
static_assert(sizeof(auditHnd) == 4);

char prc_host[1025];
char prc_user[256];

// English event texts, indexed by event number - 999; also the defaults of
// set 2 of the catalog.
constexpr std::array<const char*, 31> msglist = {
    "",
    "Executed the command.(COMMAND=%s)",
    "Removed the schedule server.",
    "Added/Modified the schedule server.",
    "Modified the mode.",
    "Specified the virtual time.",
    "Synchronized the virtual date/time.",
    "Released the virtual time setting.",
    "Started/stopped the daemon/service.",
    "Modified the Schedule Distribution environment.",
    "Started the schedule of the future operations.",
    "Rescheduled the processing.",
    "Started the schedule.",
    "Cancelled the schedule.",
    "Cancelled processing the carried-over job net.",
    "Started processing the carried-over job net.",
    "Restarted processing the carried-over job net.",
    "Paused processing the carried-over job net.",
    "Continued processing the carried-over job net.",
    "Disabled the carried-over job net.",
    "Enabled the carried-over job net.",
    "Confirmed the carried-over job net.",
    "Revoked the carried-over job net.",
    "Concurrently run the carried-over job net.",
    "Prioritized processing of the carried-over job net.",
    "Cut off processing of the carried-over job net.",
    "Applied policies.",
    "Logged in the Schedule Distribution Monitor window.",
    "Logged in the Schedule Distribution Environment Setup dialog box.",
    "Logged out the Schedule Distribution Monitor window.",
    "Logged out the Schedule Distribution Environment Setup dialog box.",
};
static_assert(msglist.size() == AUDIT_ID_MAX - 999 + 1);

// The environment keeps pointing at these after putenv, so they are static.
char new_lang[128];
char org_lang[128];
bool new_lang_ready = false;
bool lang_switched = false;

// Field sizes of one record. The command's details (the command line) and
// target are at most 4096 characters; longer texts are cut.
constexpr std::size_t kTextSize = 8192;
constexpr std::size_t kAdditionalSize = 4097 + 32;
constexpr std::size_t kTraceSize = 1025;

void loader_error(char* buf, std::size_t size, const char* fallback) {
    orva_library_error(buf, size, fallback);
}

// Formats an event text with `insert` in place of its first "%s" and "%%" as
// "%". The texts may come from a catalog file, so they are never handed to
// printf as a format: any other conversion is copied as it stands.
void format_event(char* out, std::size_t size, const char* fmt, const char* insert) {
    std::size_t n = 0;
    bool inserted = false;
    auto put = [&](char c) {
        if (n + 1 < size) out[n++] = c;
    };
    for (const char* p = fmt; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            put('%');
            ++p;
        } else if (p[0] == '%' && p[1] == 's' && !inserted) {
            for (const char* q = insert; *q != '\0'; ++q) put(*q);
            inserted = true;
            ++p;
        } else {
            put(*p);
        }
    }
    out[n] = '\0';
}

struct record_view {
    int id;
    const char* result;
    const char* kind;
    const char* target;
    const char* details;
    const char* from;
    const char* user;
    const char* exec;
    const char* additional;
};

// One trace line of this unit: `head` is the leading label ("SKIP", "ERROR:open(-1)",
// ...) and the fields follow in the order the lines have always used.
void trace_record(const char* head, const record_view& r) {
    char line[kTraceSize];
    std::snprintf(line, sizeof(line),
                  "%s: id=%d: result=%s: kind=%s: target=%s: details=%s: from=%s: user=%s: "
                  "exec=%s: additional= %s",
                  head, r.id, r.result, r.kind, r.target, r.details, r.from, r.user, r.exec,
                  r.additional);
    ORVA_trace_write(kTraceProgram, kTraceFunction, 1, line, nullptr);
}

const char* or_empty(const char* s) { return s != nullptr ? s : ""; }

}  // namespace

void get_process_user() {
    if (prc_user[0] != '\0') return;
    const int rc = orva_user_name(prc_user, sizeof(prc_user));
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

void get_hostname() {
    if (prc_host[0] != '\0') return;
    if (const int err = orva_host_name(prc_host, sizeof(prc_host)); err != 0) {
        detail_errlog(kSource, __LINE__, "get_hostname", "gethostname", 0, err,
                      "Failed to get the own hostname.");
        return;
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

int ORVA_CloseAudit(int flags) {
    int ret = 0;
    if (audit_opened == 1) {
        const int r = p_CloseAudit(&auditHnd, nullptr);
        const int err = errno;
        audit_opened = 0;
        if (r != 0) {
            char text[64];
            std::snprintf(text, sizeof(text), "Failed to close the audit log.\n code = %d", r);
            detail_errlog(kSource, __LINE__, "ORVA_CloseAudit", "Zq_CloseAuditLog", 0,
                          (r == 6 || r == 7) ? err : 0, text);
            ret = -20;
        }
    }
    if (dlp != nullptr) {
        p_OpenAudit = nullptr;
        p_WriteAudit = nullptr;
        p_CloseAudit = nullptr;
        orva_library_close(dlp);
        dlp = nullptr;
    }
    return ret;
}

int ORVA_OpenAudit(int flags) {
    if (audit_opened == 1) return 0;
    // A library found unusable once stays unusable for the process, so that
    // its warning is given only once.
    if (audit_opened == -1) return -1;
    ORVA_trace_init();
    const int dest =
        (flags & AUDIT_FLAG_SYSLOG_ONLY) ? ERRLOG_SYSLOG : ERRLOG_SYSLOG | ERRLOG_STDERR;

    if (dlp == nullptr) {
        char text[1025];
        char path[1025];
        if (orva_sysroot_path(kLibrary, path, sizeof(path)) != 0) {
            // An empty name would make dlopen hand back the program itself.
            std::snprintf(text, sizeof(text), "Cannot build the library path of %s", kLibrary);
        } else if ((dlp = orva_library_open(path)) == nullptr) {
            loader_error(text, sizeof(text), "dlopen failed");
        }
        if (dlp == nullptr) {
            detail_errlog(kSource, __LINE__, "ORVA_OpenAudit", "dlopen", 0, 0, text);
            errLog(10210, nullptr, dest);
            audit_opened = -1;
            return -1;
        }
        text[0] = '\0';
        orva_library_clear_error();
        p_OpenAudit = orva_library_function<Zq_OpenAuditLog_fn>(dlp, "Zq_OpenAuditLog");
        if (p_OpenAudit == nullptr) loader_error(text, sizeof(text), "Zq_OpenAuditLog");
        orva_library_clear_error();
        p_WriteAudit = orva_library_function<Zq_WriteAuditLog_fn>(dlp, "Zq_WriteAuditLog");
        if (p_WriteAudit == nullptr && text[0] == '\0')
            loader_error(text, sizeof(text), "Zq_WriteAuditLog");
        orva_library_clear_error();
        p_CloseAudit = orva_library_function<Zq_CloseAuditLog_fn>(dlp, "Zq_CloseAuditLog");
        if (p_CloseAudit == nullptr && text[0] == '\0')
            loader_error(text, sizeof(text), "Zq_CloseAuditLog");
        if (p_OpenAudit == nullptr || p_WriteAudit == nullptr || p_CloseAudit == nullptr) {
            detail_errlog(kSource, __LINE__, "ORVA_OpenAudit", "dlsym", 0, 0, text);
            ORVA_CloseAudit(flags);
            errLog(10210, nullptr, dest);
            audit_opened = -1;
            return -1;
        }
    }

    const int r = p_OpenAudit(4, 0, &auditHnd, nullptr);
    if (r != 0) {
        const int err = errno;
        char text[64];
        std::snprintf(text, sizeof(text), "Failed to open the audit log.\n code = %d", r);
        detail_errlog(kSource, __LINE__, "ORVA_OpenAudit", "Zq_OpenAuditLog", 0,
                      (r == 4 || r == 7) ? err : 0, text);
        errLog(10211, nullptr, dest);
        // The library stays loaded: the next record tries the open again.
        return -2;
    }
    audit_opened = 1;
    return 0;
}

int ORVA_WriteAudit(int id, int flags, const char* from, const char* exec, const char* user,
                    const char* kind, const char* target, const char* details, const char* result,
                    const char* additional) {
    if (ORVA_log_readonly()) return 1;  // skipped, as without the library
    if (from == nullptr || exec == nullptr) get_hostname();
    if (user == nullptr) get_process_user();
    const char* f_from = from != nullptr ? from : prc_host;
    const char* f_exec = exec != nullptr ? exec : prc_host;
    const char* f_user = user != nullptr ? user : prc_user;
    const char* f_details = or_empty(details);

    char f_additional[kAdditionalSize];
    const int pid = static_cast<int>(orva_process_id());
    if (additional != nullptr)
        std::snprintf(f_additional, sizeof(f_additional), "PID=%d;%s", pid, additional);
    else
        std::snprintf(f_additional, sizeof(f_additional), "PID=%d;", pid);

    const record_view rec{id,     or_empty(result), or_empty(kind), or_empty(target), f_details,
                          f_from, f_user,           f_exec,         f_additional};

    if (id < AUDIT_ID_MIN || id > AUDIT_ID_MAX) {
        trace_record("ERROR:Invalid ID", rec);
        return -11;
    }
    if (audit_opened == 0) {
        const int r = ORVA_OpenAudit(flags);
        if (r != 0) {
            char head[32];
            std::snprintf(head, sizeof(head), "ERROR:open(%d)", r);
            trace_record(head, rec);
            return r;
        }
    } else if (audit_opened == -1) {
        trace_record("SKIP", rec);
        return 1;
    }

    set_lang_env(flags, 1);
    char fmt[1025];
    const char* def = msglist[static_cast<std::size_t>(id - 999)];
    {
        const orva::catalog cat(kCatalog, false);
        std::snprintf(fmt, sizeof(fmt), "%s", cat.text(kCatalogSet, id - 999, def));
    }
    char text[kTextSize];
    format_event(text, sizeof(text), fmt, f_details);

    // kind, target and result go to the library as the caller gave them.
    const int r = p_WriteAudit(&auditHnd, f_from, f_exec, f_user, kind, target, text, result,
                               kComponent, f_additional, nullptr);
    if (r != 0) {
        int err = 0;
        if (r == 255) {
            // The library's handle is dead: close it here so that the next
            // record opens afresh.
            err = errno;
            p_CloseAudit(&auditHnd, nullptr);
            audit_opened = 0;
        } else if (r == 5) {
            err = errno;
        }
        char head[32];
        std::snprintf(head, sizeof(head), "ERROR write(%d)", r);
        trace_record(head, rec);
        char dump[64];
        std::snprintf(dump, sizeof(dump), "Failed to write the audit log.\n code = %d", r);
        detail_errlog(kSource, __LINE__, "ORVA_WriteAudit", "Zq_WriteAuditLog", 0, err, dump);
        set_lang_env(flags, 0);
        if (flags & AUDIT_FLAG_CLOSE) ORVA_CloseAudit(flags);
        return -10;
    }
    set_lang_env(flags, 0);
    if (flags & AUDIT_FLAG_CLOSE) return ORVA_CloseAudit(flags);
    return 0;
}
