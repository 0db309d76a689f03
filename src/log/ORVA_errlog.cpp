// Numbered messages: one line per message to the system log, standard output
// and standard error.
//
// A message is a five-digit number, a severity word and a one-line text with
// at most one inserted string. Operators and monitoring tools key on the
// numbers, so the set of defined numbers and their texts never change; an
// undefined number is dropped without a word.
//
// The text comes from the product catalog "QKTRorva" when the installation
// names a code set, else from the English table below. The catalog's set 1
// numbers its texts by the message index (see msg_index); message 159 of set
// 1 names the code set the catalog is written in. The system log and the
// consoles locate the catalog differently: the system log by LANG (catopen
// flag 0), the consoles by the locale's message category (NL_CAT_LOCALE), so
// that a console text follows setlocale() and the system log follows the
// environment the product was started in.
//
// The Windows build (ORVA_errlog_windows.cpp) has no catalogs: the system
// log is the event log, which carries the number and the insert only, and
// the consoles take their texts from the message resource library, by
// message number, falling back to the table. Its table of defined numbers
// (ORVA_errlog_os.h) has four more numbers and so other indexes.
//
// errLog never fails its caller: a missing catalog, registry file or settings
// file falls back to the defaults, and failures of the system log or of the
// console writes are ignored. Single-threaded; the static state is not
// protected.
#include "log/ORVA_errlog.h"
#include "log/ORVA_log_readonly.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

#include "config/orva_env.h"
#include "log/ORVA_errlog_os.h"
#include "platform/orva_catalog.h"
#include "util/orva_strtype.h"

namespace {

using severity = errlog_sev;

// ---------------------------------------------------------------------------
// Static state.

int msg_fast = 0;              // 1 once the one-time initialization has run
int sys_code = -1;             // code set of the installation (registry record), for inserts
int off_flg = 0;               // system-log messages switched off by [NOTICE]: 1 10001,
                               // 2 10002/10003, 4 10006, 8 10010
int use_cat = 3;               // 1 system-log texts from the catalog, 2 console texts
char str_cmp[255] = "ZqOrva";  // identifier printed in every line
int sys_num = 0;               // subsystem whose orvamanager.ini holds [NOTICE]

constexpr const char* kCatalogName = "QKTRorva";
constexpr int kTextSet = 1;
constexpr int kCodeSetMsg = 159;  // message of set 1 naming the catalog's code set
constexpr std::size_t kConvertedSize = errlog_converted_size;
constexpr std::size_t kFormatSize = 1024;
constexpr std::size_t kTextSize = 1280;

// ---------------------------------------------------------------------------
// Message numbers.

struct severity_info {
    const char* word;
    errlog_severity priority;
};
constexpr std::array<severity_info, 3> kSeverities = {{
    {"INFO", errlog_severity::info},
    {"WARNING", errlog_severity::warning},
    {"ERROR", errlog_severity::error},
}};

// Index of a defined message number with its severity, or 0.
constexpr int msg_index(int msgno, severity* sev) {
    for (const msg_range& r : errlog_ranges) {
        if (msgno < r.first || msgno > r.last) continue;
        for (int x : r.excluded)
            if (x == msgno) return 0;
        const int index = msgno - r.offset;
        if (index < 1 || index >= errlog_table_size - 1) return 0;
        *sev = r.sev;
        return index;
    }
    return 0;
}

constexpr int count_defined() {
    int n = 0;
    severity s{};
    for (int m = 10000; m < 10400; ++m)
        if (msg_index(m, &s) != 0) ++n;
    return n;
}
static_assert(count_defined() == errlog_defined_count, "the defined message numbers");

struct msg_text {
    int number;
    const char* text;
};

// English texts by message number. The table of the build (errlist, below)
// places each defined number at its message index. 10151, 10152, 10214 and
// 10328 are defined only in the Windows build.
constexpr msg_text kMessages[] = {
    {10001, "Creating schedule information. %s"},
    {10002, "Created the schedule information. %s"},
    {10003, "Schedule information already exists. Could not create it. %s"},
    {10004, "Deleting the schedule information. %s"},
    {10005, "Deleted the schedule information. %s"},
    {10006, "Operation Change has been completed successfully."},
    {10007, "%s exited normally."},
    {10008, "Operation Change has been canceled successfully."},
    {10010, "A job net on the previous day is not completed."},
    {10011, "The project has been deleted successfully."},
    {10012, "The project has been registered successfully."},
    {10013, "The project has been deselected as master."},
    {10014, "Schedule information does not exist."},
    {10015, "The number of projects reached the maximum. Created a backup of obsolete schedules."},
    {10016, "IP address has been assigned successfully."},
    {10100, "Schedule information already exists. Cannot create it. %s"},
    {10101, "Schedule information is currently being created. Cannot create it. %s"},
    {10102,
     "Schedule information is currently being created by another process. Cannot create it. %s"},
    {10103, "Failed to create schedule information. %s"},
    {10104, "Failed to extract the schedule information."},
    {10105, "Failed to write the schedule management file."},
    {10106, "Failed to distribute the schedule information. %s"},
    {10107, "Failed to register the schedule information. %s"},
    {10108, "Schedule server does not exist. %s"},
    {10109, "Invalid data. Failed to register the project information. %s"},
    {10110, "Invalid data. Failed to register the schedule information. %s"},
    {10111, "Failed to register projects in the schedule information. %s"},
    {10112, "Failed to communicate with Schedule Server. %s"},
    {10113, "Same host name is defined more than once in the definition on Schedule Server. %s"},
    {10114, "Same IP address is defined more than once in the definition on Schedule Server. %s"},
    {10119, "Environment is not configured correctly. %s"},
    {10120, "Failed to delete the schedule information. %s"},
    {10121, "Could not delete the schedule information. %s"},
    {10123, "Cannot create schedule information for the past date. %s"},
    {10124, "Deletion of the schedule information failed previously. Cannot create it. %s"},
    {10125, "Cannot reschedule for the current or the past date. %s"},
    {10126, "Schedule information is not created. Cannot reschedule. %s"},
    {10127, "Cannot delete the schedule information for the current or the past date. %s"},
    {10128, "Schedule information does not exist. %s"},
    {10130, "Failed to apply the schedule information. %s"},
    {10131, "Subsystem environment is not created."},
    {10132, "Invalid value is specified in the schedule configuration file."},
    {10133, "Can only schedule 30 days into the future. %s"},
    {10134, "Cannot schedule for a date in the previous year. %s"},
    {10135,
     "Cannot schedule operations for the specified subsystem to manage operations by dates."},
    {10136, "Operation Change has failed."},
    {10137, "Failed to check the schedule for Operation Change."},
    {10138, "Cannot run the schedule because the Operation Change process has failed previously."},
    {10139, "No operation is scheduled by dates. Cannot schedule using Schedule Server."},
    {10140, "Failed to create schedule information."},
    {10141, "Schedule information has already been applied. Cannot delete it. %s"},
    {10142, "Failed to cancel the operation change."},
    {10143, "Virtual time is not in sync between servers. %s"},
    {10144, "Cannot read the master setting of the project. %s"},
    {10145, "Could not check if the schedule information is registered. %s"},
    {10146, "Failed to notify the management server."},
    {10147, "An error occurred while applying the schedule."},
    {10148, "A schedule server has been added. Cannot start the schedule for error status."},
    {10149, "The string exceeded the maximum size (bytes) after encoding. %s"},
    {10150, "Cannot distribute schedules to an earlier version of the schedule server. %s"},
    {10151, "One or more functions in the definitions are not supported. %s"},
    {10152, "Cannot schedule for a date in the previous year. %s"},
    {10201, "There is no information to create a schedule."},
    {10202, "Invalid value is specified in the schedule configuration file."},
    {10203, "Registering the schedule information... %s"},
    {10204, "Failed to delete the registered information."},
    {10205, "Registered information to release on the specified date already exists."},
    {10206, "There is no subsystem to configure."},
    {10207, "Job net information not found."},
    {10208, "History information of job net is not found."},
    {10209, "There is a project that is not set as master. %s"},
    {10210, "Failed to load the audit log library."},
    {10211, "Failed to read the audit log file."},
    {10212, "%s Failed to set up policy information."},
    {10213, "Failed to set up policy information."},
    {10214, "Cannot create schedule information for the past date. %s"},
    {10300, "%s: Invalid option is specified."},
    {10302, "Not a privileged user."},
    {10305,
     "Cannot preset Operation Change because the Operation Change process has failed previously. "
     "%s"},
    {10306, "Failed to preset the operation change."},
    {10307, "There is no registered information to release on the specified date."},
    {10308, "Registered information to release on the specified date already exists."},
    {10309, "Failed to change the release date."},
    {10310,
     "Cannot cancel the Operation Change because the Operation Change process has failed "
     "previously. %s"},
    {10311, "No change of operation has been made for the specified release date."},
    {10312, "Failed to cancel the operation change."},
    {10313, "The specified project is not set as master or does not exist."},
    {10315, "Failed to read the project information."},
    {10316, "Failed to read the job net information. %s"},
    {10317, "Failed to write the job net information."},
    {10318, "Failed to read the group information."},
    {10319, "Failed to write the group information."},
    {10320, "Failed to read the parameter information file."},
    {10321, "Failed to write the parameter information file."},
    {10323, "Failed to check the Operation Change status."},
    {10324, "The LANG value is different. Reset LANG environment variable. Rerun command."},
    {10325, "The LANG value is incorrect."},
    {10326, "Dedadavaziru daemon is not running."},
    {10327, "Starting Dedadavaziru daemon."},
    {10328, "Halvantix VoZaduro stopped and cannot be controlled."},
    {10329, "Failed to occur a message event."},
    {10330, "Failed to obtain privilege information for the user."},
    {10331, "Project information does not exist."},
    {10332, "Dedadavaziru already has the project information."},
    {10333, "Failed to initialize the command."},
    {10334, "Failed to delete the project."},
    {10335, "Failed to register and update the projects."},
    {10336, "Cannot set the specified project as master."},
    {10337, "Failed to suppress the project."},
    {10338, "Failed to deselect the project as master."},
    {10339, "A logical error occurred."},
    {10340, "Failed to load the ACL library."},
    {10341, "The group status is 'controlled' or 'being saved'."},
    {10342, "The group status is 'executing' or 'warning'."},
    {10343, "The job net status is 'controlled' or 'being saved'."},
    {10344, "The job net status is 'executing' or 'warning'."},
    {10345,
     "The project has a job net to carry over across the day change time. Cannot delete the "
     "project."},
    {10346, "Cannot find the installation path."},
    {10347, "Cannot find the DB path for Schedule Distribution."},
    {10348, "Cannot find the DB path."},
    {10349, "An error occurred while accessing the directory on the subsystem."},
    {10350, "Failed to obtain the schedule information."},
    {10351, "User does not belong to permitting group."},
    {10352, "Schedule Distribution environment is not constructed."},
    {10353, "Environment is not configured correctly."},
    {10354, "Cannot assign the IP address due to invalid settings."},
    {10355, "The subsystem must have the schedule by dates."},
    {10356, "The specified schedule server does not exist."},
    {10357, "The IP address defined for the schedule server is already in use for another host."},
    {10358, "It is already assigned to a management server."},
    {10359, "Failed to assign the IP address."},
    {10360, "The server must be a management server."},
    {10361, "Cannot deselect the specified project as master."},
    {10362,
     "Cannot change the release date, because Operation Change has failed for the specified "
     "release "
     "date."},
    {10363, "Log information is not found."},
    {10364, "Failure in access acquisition."},
    {10365, "The project does not exist or access is denied. %s"},
    {10366, "The history information specified for a day cannot be read."},
    {10367, "The specified job net is a child job net."},
    {10368, "The specified job net belongs to a group."},
    {10369, "The specified job net does not exist."},
    {10370, "The specified job net is already registered in a project scheduled by dates."},
    {10371, "Unable to process the request because of an error in creating schedule information."},
    {10372, "The specified process date is not among the startup days."},
    {10373, "The specified process date does not have schedule information."},
    {10374, "The Add Job Net Schedule command is already running."},
    {10375, "Failed to add the job net schedule to the project."},
    {10376, "The option is not supported on the specified host. %s"},
};

// The built-in table of the build, indexed by the message index; its last
// entry is the code-set word used when no catalog is found. The "dummy"
// slots belong to numbers that are not defined and are never used.
constexpr auto errlist = [] {
    std::array<const char*, errlog_table_size> t{};
    for (const char*& e : t) e = "dummy";
    t[0] = "";
    t[errlog_table_size - 1] = "C";
    for (const msg_text& m : kMessages) {
        severity sev{};
        if (const int index = msg_index(m.number, &sev); index != 0) t[index] = m.text;
    }
    return t;
}();

// A text is used as a printf format with the insert as its only argument; it
// is safe only when its one conversion (if any) is "%s" and every other "%"
// is "%%". Catalog texts that are not are replaced by the built-in text.
constexpr bool safe_format(std::string_view fmt) {
    int conversions = 0;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') continue;
        if (i + 1 >= fmt.size()) return false;
        if (fmt[i + 1] == 's') {
            if (++conversions > 1) return false;
        } else if (fmt[i + 1] != '%') {
            return false;
        }
        ++i;
    }
    return true;
}

constexpr bool all_safe() {
    for (const char* t : errlist)
        if (!safe_format(t)) return false;
    return true;
}
static_assert(all_safe(), "every built-in text takes at most one %s");

// ---------------------------------------------------------------------------
// Code sets of inserts.

// Code-set names for the character-set conversion. The product's own names
// come first; glibc does not know every one of them ("PCK"), so each code set
// also carries glibc's name for the same code set, tried when the first pair
// cannot be opened.
constexpr std::array<code_set_name, 3> kCodeSetNames = {{
    {LANG_CODE_EUC, "eucJP", "EUC-JP"},
    {LANG_CODE_SJIS, "PCK", "SHIFT_JIS"},
    {LANG_CODE_UTF8, "UTF-8", "UTF-8"},
}};

const code_set_name* code_set(int code) {
    for (const code_set_name& c : kCodeSetNames)
        if (c.code == code) return &c;
    return nullptr;
}

// The console rule of the catalog's code-set word: the same judgement as the
// language code lookup, so that the code set the command announces to the
// daemon is the one its inserts are converted to.
int catalog_code(const char* word) { return ENV_codeset_word(word); }

// Copies the zero-terminated `in` into out, cut to fit.
void copy_text(std::span<char> out, const char* in) {
    std::size_t n = std::strlen(in);
    if (n >= out.size()) n = out.size() - 1;
    std::memcpy(out.data(), in, n);
    out[n] = '\0';
}

// Converts the insert from code set `from` to code set `to` into out. The
// insert is copied unchanged when a code is 0, the codes are equal, the
// conversion cannot be opened, or the insert holds a sequence that is not
// valid in `from`. When the result does not fit, or the insert ends in a
// multibyte character cut by the 128-byte limit, the characters converted so
// far are kept: a console line is never printed in two code sets at once.
void convert_insert(int from, int to, const char* in, std::span<char, kConvertedSize> out) {
    const code_set_name* f = code_set(from);
    const code_set_name* t = code_set(to);
    if (f == nullptr || t == nullptr || from == to) {
        copy_text(out, in);
        return;
    }
    if (!errlog_os_convert(*t, *f, in, out)) copy_text(out, in);
}

// ---------------------------------------------------------------------------
// The catalog.

// Text of one message of the catalog (located by LANG, or by the locale's
// message category when by_locale), cut to fit out. Falls back to
// def when the catalog or the message is missing. With code_word not null,
// message 159 (the catalog's code set, default "C") is also read into it.
void catalog_text(bool by_locale, int index, const char* def, std::span<char> out,
                  std::span<char> code_word = {}) {
    const orva::catalog cat(kCatalogName, by_locale);
    if (!code_word.empty()) copy_text(code_word, cat.text(kTextSet, kCodeSetMsg, "C"));
    const char* text = cat.text(kTextSet, index, def);
    copy_text(out, text);
    // A catalog text is outside input used as a format: only one that takes
    // the insert as its single "%s" (after the cut to the buffer) is used.
    if (!safe_format(out.data())) copy_text(out, def);
}

// ---------------------------------------------------------------------------
// [NOTICE] settings.

// The off_flg bit that switches msgno off in the system log, or 0.
int notice_bit(int msgno) {
    switch (msgno) {
        case 10001: return 1;
        case 10002:
        case 10003: return 2;
        case 10006: return 4;
        case 10010: return 8;
        default: return 0;
    }
}

// First defined message of the process: the code set of the installation,
// whether the catalog is used at all, and the [NOTICE] switches.
void init_once() {
    reg_info reg{};
    get_inifile(&reg);
    sys_code = reg.sys_code;
    if (reg.code == 0) setErrLang(3, 0);  // no code set configured: built-in texts only
    off_flg = errlog_os_read_notice(sys_num);
    msg_fast = 1;
}

// ---------------------------------------------------------------------------
// Destinations.

void to_console(std::FILE* f, const severity_info& sev, int msgno, const char* text) {
    std::fprintf(f, "%s: %s: %d: %s\n", str_cmp, sev.word, msgno, text);
    // Flushed at once, so that a line on standard output comes before a later
    // line on standard error when both go to the same place.
    std::fflush(f);
}

}  // namespace

void setErrLang(int bits, int on) {
    if (on != 0)
        use_cat |= bits;
    else
        use_cat &= ~bits;
}

void ORVA_syslog_setsys(int sys) {
    if (sys < 0 || sys > 9) return;
    if (sys == 0)
        std::snprintf(str_cmp, sizeof str_cmp, "ZqOrva");
    else
        std::snprintf(str_cmp, sizeof str_cmp, "ZqOrva%d", sys);
    sys_num = sys;
}

void errLog(int msgno, const char* insert, int dest) {
    if (ORVA_log_readonly()) return;
    severity sev_id = SEV_INFO;
    const int index = msg_index(msgno, &sev_id);
    if (index == 0) return;
    if (msg_fast == 0) init_once();
    const severity_info& sev = kSeverities[sev_id];

    std::array<char, errlog_insert_max + 1> ins{};
    if (insert != nullptr) std::strncpy(ins.data(), insert, errlog_insert_max);

    constexpr std::array<int, 3> kDestinations = {ERRLOG_SYSLOG, ERRLOG_STDOUT, ERRLOG_STDERR};
    for (int bit : kDestinations) {
        if ((dest & bit) == 0) continue;
        const bool is_syslog = bit == ERRLOG_SYSLOG;
        if (is_syslog && (off_flg & notice_bit(msgno)) != 0) continue;

        std::array<char, kTextSize> text{};
        // A message resource of the system comes before the catalog.
        if (!is_syslog && (use_cat & 2) != 0 && errlog_os_console_text(msgno, ins.data(), text)) {
            to_console(bit == ERRLOG_STDOUT ? stdout : stderr, sev, msgno, text.data());
            continue;
        }

        std::array<char, kFormatSize> format{};
        std::array<char, kConvertedSize> converted{};
        const char* arg = ins.data();
        const int cat_bit = is_syslog ? 1 : 2;
        if ((use_cat & cat_bit) == 0) {
            copy_text(format, errlist[index]);
        } else if (is_syslog) {
            catalog_text(false, index, errlist[index], format);
        } else if (insert == nullptr) {
            catalog_text(true, index, errlist[index], format);
        } else {
            std::array<char, 64> word{};
            catalog_text(true, index, errlist[index], format, word);
            // Converted from the original insert for each console, so that
            // standard output and standard error print the same bytes.
            convert_insert(sys_code, catalog_code(word.data()), ins.data(), converted);
            arg = converted.data();
        }

        std::snprintf(text.data(), text.size(), format.data(), arg);
        if (is_syslog)
            errlog_os_syslog(sev.priority, str_cmp, sev.word, msgno, ins.data(), text.data());
        else
            to_console(bit == ERRLOG_STDOUT ? stdout : stderr, sev, msgno, text.data());
    }
}
