/*
 * Fills, writes and reports audit records through a library that is bound at run time.
 * ORVA_WriteAudit replaces missing fields by defaults, checks the event number, opens the log on
 * demand, obtains the event text and passes the record on; a bad number, a failed open or write
 * and a skip for an unusable library also leave a trace line. Open, write and close share
 * audit_opened, dlp and auditHnd, so a log once opened serves later records until a close or a
 * dead handle resets the state. No explicit open is needed before the first record.
 */
#include "log/ORVA_audit_log.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "log/ORVA_audit_log_os.h"
#include "log/ORVA_detail_errlog.h"
#include "log/ORVA_errlog.h"
#include "log/ORVA_log_readonly.h"
#include "log/ORVA_trace.h"
#include "platform/orva_identity.h"

namespace {

constexpr const char* kSource = "ORVA_audit_log";
constexpr const char* kComponent = "ZQORVA";
constexpr const char* kTraceProgram = "audit";
constexpr const char* kTraceFunction = "ORVA_WriteAudit";

// 0 closed, 1 open, -1 the library cannot be loaded or bound: audit is
// skipped for the rest of the process.
int audit_opened = 0;
// dlp and the bound p_OpenAudit, p_WriteAudit, p_CloseAudit.
audit_library dlp;
// Filled by the library's open and meaningful only while audit_opened is 1.
std::uint32_t auditHnd = 0;
static_assert(sizeof(auditHnd) == 4);

// An empty first byte means that no name has been found yet, so a lookup that leaves it empty is
// repeated when a later record needs the default.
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
// 1029 - 999 + 1 = 31, with entry 0 as filler for 999. Only the declared length is checked: with
// an initializer missing, the last entry would be a null pointer.
static_assert(msglist.size() == AUDIT_ID_MAX - 999 + 1);

// Field sizes of one record. The command's details (the command line) and
// target are at most 4096 characters; longer texts are cut.
constexpr std::size_t kTextSize = 8192;
// 4096 characters and the terminator, plus room for the "PID=<pid>;" prefix, which takes at most
// 16 characters with a 32-bit pid.
constexpr std::size_t kAdditionalSize = 4097 + 32;
constexpr std::size_t kTraceSize = 1025;

}  // namespace

// Expands the first %s by hand instead of through printf, so percent signs inside insert are
// copied as plain text: "(COMMAND=%s)" with "a%sb" gives "(COMMAND=a%sb)". fmt and insert must not
// be null, and size must be at least 1, because the terminator is written in every case.
void audit_format_event(char* out, std::size_t size, const char* fmt, const char* insert) {
    std::size_t n = 0;
    bool inserted = false;
    auto put = [&](char c) {
        // Keeps the last byte for the terminator; characters beyond that are dropped, so size 10
        // holds 9 characters.
        if (n + 1 < size) out[n++] = c;
    };
    for (const char* p = fmt; *p != '\0'; ++p) {
        // Tested before %s, so "%%s" yields the literal "%s" and does not use up the insert.
        if (p[0] == '%' && p[1] == '%') {
            put('%');
            ++p;
        } else if (p[0] == '%' && p[1] == 's' && !inserted) {
            for (const char* q = insert; *q != '\0'; ++q) put(*q);
            inserted = true;
            ++p;
        } else {
            // A second %s or a lone percent sign also ends up here and is copied unchanged.
            put(*p);
        }
    }
    out[n] = '\0';
}

namespace {

// Borrowed pointers, good only during the call that built them. None may be null, since
// trace_record prints them with %s.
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
    // A longer line is cut at 1024 characters; as details comes before from, user, exec and
    // additional, a long command line can push those out.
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
    if (prc_user[0] == '\0') audit_os_user(prc_user, sizeof(prc_user));
}

void get_hostname() {
    if (prc_host[0] == '\0') audit_os_host(prc_host, sizeof(prc_host));
}

int ORVA_CloseAudit(int flags) {
    int ret = 0;
    if (audit_opened == 1) {
        const int r = dlp.close(&auditHnd, nullptr);
        // Read directly after the library call, before another call can change it; it is reported
        // only for codes 6 and 7.
        const int err = audit_os_error();
        // Cleared even when the close failed, so the same handle is not closed twice.
        audit_opened = 0;
        if (r != 0) {
            char text[64];
            std::snprintf(text, sizeof(text), "Failed to close the audit log.\n code = %d", r);
            detail_errlog(kSource, __LINE__, "ORVA_CloseAudit", "Zq_CloseAuditLog", 0,
                          (r == 6 || r == 7) ? err : 0, text);
            ret = -20;
        }
    }
    // Outside the check above because a library whose open failed is still loaded while
    // audit_opened is 0.
    if (dlp.handle != nullptr) audit_os_unload(&dlp);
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

    if (dlp.handle == nullptr && !audit_os_load(&dlp)) {
        errLog(10210, nullptr, dest);
        audit_opened = -1;
        return -1;
    }

    const int r = dlp.open(4, 0, &auditHnd, nullptr);
    if (r != 0) {
        const int err = audit_os_error();
        char text[64];
        std::snprintf(text, sizeof(text), "Failed to open the audit log.\n code = %d", r);
        detail_errlog(kSource, __LINE__, "ORVA_OpenAudit", "Zq_OpenAuditLog", 0,
                      (r == 4 || r == 7) ? err : 0, text);
        // Given again at each failed open, because audit_opened stays 0, unlike 10210.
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

    // Built before the checks below so that their trace lines show the record with its defaults
    // filled in.
    const record_view rec{id,     or_empty(result), or_empty(kind), or_empty(target), f_details,
                          f_from, f_user,           f_exec,         f_additional};

    // Also guards the index into msglist: 1000 to 1029 become 1 to 30.
    if (id < AUDIT_ID_MIN || id > AUDIT_ID_MAX) {
        trace_record("ERROR:Invalid ID", rec);
        return -11;
    }
    if (audit_opened == 0) {
        const int r = ORVA_OpenAudit(flags);
        // With an unloadable library the first record returns -1 and later ones take the skip
        // branch and return 1; a failed open returns -2 each time.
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

    // Must precede the text lookup, and each return below has to undo it with on = 0.
    set_lang_env(flags, 1);
    char text[kTextSize];
    audit_os_event_text(id, msglist[static_cast<std::size_t>(id - 999)], f_details, text,
                        sizeof(text));

    // kind, target and result go to the library as the caller gave them.
    const int r = dlp.write(&auditHnd, f_from, f_exec, f_user, kind, target, text, result,
                            kComponent, f_additional, nullptr);
    if (r != 0) {
        int err = 0;
        if (r == 255) {
            // The library's handle is dead: close it here so that the next
            // record opens afresh.
            err = audit_os_error();
            dlp.close(&auditHnd, nullptr);
            // With 0 here, the ORVA_CloseAudit call further down only unloads the library and does
            // not close the dead handle again.
            audit_opened = 0;
        } else if (r == 5) {
            err = audit_os_error();
        }
        char head[32];
        std::snprintf(head, sizeof(head), "ERROR write(%d)", r);
        trace_record(head, rec);
        char dump[64];
        std::snprintf(dump, sizeof(dump), "Failed to write the audit log.\n code = %d", r);
        detail_errlog(kSource, __LINE__, "ORVA_WriteAudit", "Zq_WriteAuditLog", 0, err, dump);
        set_lang_env(flags, 0);
        // The result of the close is dropped, so the caller still learns of the failed write.
        if (flags & AUDIT_FLAG_CLOSE) ORVA_CloseAudit(flags);
        return -10;
    }
    set_lang_env(flags, 0);
    // A record that was written can therefore still return -20 when the close fails.
    if (flags & AUDIT_FLAG_CLOSE) return ORVA_CloseAudit(flags);
    return 0;
}
