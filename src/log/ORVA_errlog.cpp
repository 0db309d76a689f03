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
#include <string>
#include <string_view>

#include "config/ORVA_ini_read.h"
#include "config/orva_env.h"
#include "log/ORVA_errlog_os.h"
#include "platform/orva_catalog.h"
#include "util/orva_strtype.h"

namespace {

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
constexpr int kCodeSetMsg = 159;         // message of set 1 naming the catalog's code set
constexpr std::size_t kInsertMax = 128;  // characters of the insert that are kept
constexpr std::size_t kConvertedSize = 257;
constexpr std::size_t kFormatSize = 1024;
constexpr std::size_t kTextSize = 1280;

// English texts, indexed by the message index; entry 159 is the code-set word
// used when no catalog is found. The "dummy" slots belong to numbers that are
// not defined and are never used.
constexpr std::array<const char*, 160> errlist = {
    /*   0       */ "",
    /*   1 10001 */ "Creating schedule information. %s",
    /*   2 10002 */ "Created the schedule information. %s",
    /*   3 10003 */ "Schedule information already exists. Could not create it. %s",
    /*   4 10004 */ "Deleting the schedule information. %s",
    /*   5 10005 */ "Deleted the schedule information. %s",
    /*   6 10006 */ "Operation Change has been completed successfully.",
    /*   7 10007 */ "%s exited normally.",
    /*   8 10008 */ "Operation Change has been canceled successfully.",
    /*   9       */ "dummy",
    /*  10 10010 */ "A job net on the previous day is not completed.",
    /*  11 10011 */ "The project has been deleted successfully.",
    /*  12 10012 */ "The project has been registered successfully.",
    /*  13 10013 */ "The project has been deselected as master.",
    /*  14 10014 */ "Schedule information does not exist.",
    /*  15 10015 */
    "The number of projects reached the maximum. Created a backup of obsolete schedules.",
    /*  16 10016 */ "IP address has been assigned successfully.",
    /*  17 10100 */ "Schedule information already exists. Cannot create it. %s",
    /*  18 10101 */ "Schedule information is currently being created. Cannot create it. %s",
    /*  19 10102 */
    "Schedule information is currently being created by another process. Cannot create it. %s",
    /*  20 10103 */ "Failed to create schedule information. %s",
    /*  21 10104 */ "Failed to extract the schedule information.",
    /*  22 10105 */ "Failed to write the schedule management file.",
    /*  23 10106 */ "Failed to distribute the schedule information. %s",
    /*  24 10107 */ "Failed to register the schedule information. %s",
    /*  25 10108 */ "Schedule server does not exist. %s",
    /*  26 10109 */ "Invalid data. Failed to register the project information. %s",
    /*  27 10110 */ "Invalid data. Failed to register the schedule information. %s",
    /*  28 10111 */ "Failed to register projects in the schedule information. %s",
    /*  29 10112 */ "Failed to communicate with Schedule Server. %s",
    /*  30 10113 */
    "Same host name is defined more than once in the definition on Schedule Server. %s",
    /*  31 10114 */
    "Same IP address is defined more than once in the definition on Schedule Server. %s",
    /*  32       */ "dummy",
    /*  33       */ "dummy",
    /*  34       */ "dummy",
    /*  35       */ "dummy",
    /*  36 10119 */ "Environment is not configured correctly. %s",
    /*  37 10120 */ "Failed to delete the schedule information. %s",
    /*  38 10121 */ "Could not delete the schedule information. %s",
    /*  39       */ "dummy",
    /*  40 10123 */ "Cannot create schedule information for the past date. %s",
    /*  41 10124 */ "Deletion of the schedule information failed previously. Cannot create it. %s",
    /*  42 10125 */ "Cannot reschedule for the current or the past date. %s",
    /*  43 10126 */ "Schedule information is not created. Cannot reschedule. %s",
    /*  44 10127 */ "Cannot delete the schedule information for the current or the past date. %s",
    /*  45 10128 */ "Schedule information does not exist. %s",
    /*  46       */ "dummy",
    /*  47 10130 */ "Failed to apply the schedule information. %s",
    /*  48 10131 */ "Subsystem environment is not created.",
    /*  49 10132 */ "Invalid value is specified in the schedule configuration file.",
    /*  50 10133 */ "Can only schedule 30 days into the future. %s",
    /*  51 10134 */ "Cannot schedule for a date in the previous year. %s",
    /*  52 10135 */
    "Cannot schedule operations for the specified subsystem to manage operations by dates.",
    /*  53 10136 */ "Operation Change has failed.",
    /*  54 10137 */ "Failed to check the schedule for Operation Change.",
    /*  55 10138 */
    "Cannot run the schedule because the Operation Change process has failed previously.",
    /*  56 10139 */ "No operation is scheduled by dates. Cannot schedule using Schedule Server.",
    /*  57 10140 */ "Failed to create schedule information.",
    /*  58 10141 */ "Schedule information has already been applied. Cannot delete it. %s",
    /*  59 10142 */ "Failed to cancel the operation change.",
    /*  60 10143 */ "Virtual time is not in sync between servers. %s",
    /*  61 10144 */ "Cannot read the master setting of the project. %s",
    /*  62 10145 */ "Could not check if the schedule information is registered. %s",
    /*  63 10146 */ "Failed to notify the management server.",
    /*  64 10147 */ "An error occurred while applying the schedule.",
    /*  65 10148 */ "A schedule server has been added. Cannot start the schedule for error status.",
    /*  66 10149 */ "The string exceeded the maximum size (bytes) after encoding. %s",
    /*  67 10150 */ "Cannot distribute schedules to an earlier version of the schedule server. %s",
    /*  68       */ "dummy",
    /*  69 10201 */ "There is no information to create a schedule.",
    /*  70 10202 */ "Invalid value is specified in the schedule configuration file.",
    /*  71 10203 */ "Registering the schedule information... %s",
    /*  72 10204 */ "Failed to delete the registered information.",
    /*  73 10205 */ "Registered information to release on the specified date already exists.",
    /*  74 10206 */ "There is no subsystem to configure.",
    /*  75 10207 */ "Job net information not found.",
    /*  76 10208 */ "History information of job net is not found.",
    /*  77 10209 */ "There is a project that is not set as master. %s",
    /*  78 10210 */ "Failed to load the audit log library.",
    /*  79 10211 */ "Failed to read the audit log file.",
    /*  80 10212 */ "%s Failed to set up policy information.",
    /*  81 10213 */ "Failed to set up policy information.",
    /*  82 10300 */ "%s: Invalid option is specified.",
    /*  83       */ "dummy",
    /*  84 10302 */ "Not a privileged user.",
    /*  85       */ "dummy",
    /*  86       */ "dummy",
    /*  87 10305 */
    "Cannot preset Operation Change because the Operation Change process has failed previously. %s",
    /*  88 10306 */ "Failed to preset the operation change.",
    /*  89 10307 */ "There is no registered information to release on the specified date.",
    /*  90 10308 */ "Registered information to release on the specified date already exists.",
    /*  91 10309 */ "Failed to change the release date.",
    /*  92 10310 */
    "Cannot cancel the Operation Change because the Operation Change process has failed "
    "previously. %s",
    /*  93 10311 */ "No change of operation has been made for the specified release date.",
    /*  94 10312 */ "Failed to cancel the operation change.",
    /*  95 10313 */ "The specified project is not set as master or does not exist.",
    /*  96       */ "dummy",
    /*  97 10315 */ "Failed to read the project information.",
    /*  98 10316 */ "Failed to read the job net information. %s",
    /*  99 10317 */ "Failed to write the job net information.",
    /* 100 10318 */ "Failed to read the group information.",
    /* 101 10319 */ "Failed to write the group information.",
    /* 102 10320 */ "Failed to read the parameter information file.",
    /* 103 10321 */ "Failed to write the parameter information file.",
    /* 104       */ "dummy",
    /* 105 10323 */ "Failed to check the Operation Change status.",
    /* 106 10324 */ "The LANG value is different. Reset LANG environment variable. Rerun command.",
    /* 107 10325 */ "The LANG value is incorrect.",
    /* 108 10326 */ "Dedadavaziru daemon is not running.",
    /* 109 10327 */ "Starting Dedadavaziru daemon.",
    /* 110       */ "dummy",
    /* 111 10329 */ "Failed to occur a message event.",
    /* 112 10330 */ "Failed to obtain privilege information for the user.",
    /* 113 10331 */ "Project information does not exist.",
    /* 114 10332 */ "Dedadavaziru already has the project information.",
    /* 115 10333 */ "Failed to initialize the command.",
    /* 116 10334 */ "Failed to delete the project.",
    /* 117 10335 */ "Failed to register and update the projects.",
    /* 118 10336 */ "Cannot set the specified project as master.",
    /* 119 10337 */ "Failed to suppress the project.",
    /* 120 10338 */ "Failed to deselect the project as master.",
    /* 121 10339 */ "A logical error occurred.",
    /* 122 10340 */ "Failed to load the ACL library.",
    /* 123 10341 */ "The group status is 'controlled' or 'being saved'.",
    /* 124 10342 */ "The group status is 'executing' or 'warning'.",
    /* 125 10343 */ "The job net status is 'controlled' or 'being saved'.",
    /* 126 10344 */ "The job net status is 'executing' or 'warning'.",
    /* 127 10345 */
    "The project has a job net to carry over across the day change time. Cannot delete the "
    "project.",
    /* 128 10346 */ "Cannot find the installation path.",
    /* 129 10347 */ "Cannot find the DB path for Schedule Distribution.",
    /* 130 10348 */ "Cannot find the DB path.",
    /* 131 10349 */ "An error occurred while accessing the directory on the subsystem.",
    /* 132 10350 */ "Failed to obtain the schedule information.",
    /* 133 10351 */ "User does not belong to permitting group.",
    /* 134 10352 */ "Schedule Distribution environment is not constructed.",
    /* 135 10353 */ "Environment is not configured correctly.",
    /* 136 10354 */ "Cannot assign the IP address due to invalid settings.",
    /* 137 10355 */ "The subsystem must have the schedule by dates.",
    /* 138 10356 */ "The specified schedule server does not exist.",
    /* 139 10357 */
    "The IP address defined for the schedule server is already in use for another host.",
    /* 140 10358 */ "It is already assigned to a management server.",
    /* 141 10359 */ "Failed to assign the IP address.",
    /* 142 10360 */ "The server must be a management server.",
    /* 143 10361 */ "Cannot deselect the specified project as master.",
    /* 144 10362 */
    "Cannot change the release date, because Operation Change has failed for the specified release "
    "date.",
    /* 145 10363 */ "Log information is not found.",
    /* 146 10364 */ "Failure in access acquisition.",
    /* 147 10365 */ "The project does not exist or access is denied. %s",
    /* 148 10366 */ "The history information specified for a day cannot be read.",
    /* 149 10367 */ "The specified job net is a child job net.",
    /* 150 10368 */ "The specified job net belongs to a group.",
    /* 151 10369 */ "The specified job net does not exist.",
    /* 152 10370 */ "The specified job net is already registered in a project scheduled by dates.",
    /* 153 10371 */
    "Unable to process the request because of an error in creating schedule information.",
    /* 154 10372 */ "The specified process date is not among the startup days.",
    /* 155 10373 */ "The specified process date does not have schedule information.",
    /* 156 10374 */ "The Add Job Net Schedule command is already running.",
    /* 157 10375 */ "Failed to add the job net schedule to the project.",
    /* 158 10376 */ "The option is not supported on the specified host. %s",
    /* 159       */ "C",
};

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
// Message numbers.

enum severity : int { SEV_INFO, SEV_WARNING, SEV_ERROR };

struct severity_info {
    const char* word;
    errlog_severity priority;
};
constexpr std::array<severity_info, 3> kSeverities = {{
    {"INFO", errlog_severity::info},
    {"WARNING", errlog_severity::warning},
    {"ERROR", errlog_severity::error},
}};

struct msg_range {
    int first;
    int last;
    std::array<int, 6> excluded;  // 0 = unused slot
    severity sev;
    int offset;  // index = number - offset
};

// The index follows the hundreds blocks: 10000 + i gives i; 10100 + i gives
// 16 + i + 1; 10200 + i gives 51 + 16 + i + 1; 10300 + i gives 14 + 51 + 16
// + i + 1. The offsets below are those sums folded.
constexpr std::array<msg_range, 5> kRanges = {{
    {10001, 10016, {10009}, SEV_INFO, 10000},
    {10100, 10128, {10115, 10116, 10117, 10118, 10122}, SEV_ERROR, 10100 - 17},
    {10130, 10150, {}, SEV_ERROR, 10100 - 17},
    {10201, 10213, {}, SEV_WARNING, 10200 - 68},
    {10300, 10376, {10301, 10303, 10304, 10314, 10322, 10328}, SEV_ERROR, 10300 - 82},
}};

// Index of a defined message number with its severity, or 0.
constexpr int msg_index(int msgno, severity* sev) {
    for (const msg_range& r : kRanges) {
        if (msgno < r.first || msgno > r.last) continue;
        for (int x : r.excluded)
            if (x == msgno) return 0;
        const int index = msgno - r.offset;
        if (index < 1 || index > 159) return 0;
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
static_assert(count_defined() == 144, "144 message numbers are defined");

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
void read_notice() {
    off_flg = 0;
    char dir[256] = {};
    if (orvaenv_getpath(1, dir, sys_num) != 0) return;
    char path[sizeof dir + 32];
    const int n = std::snprintf(path, sizeof path, "%s/etc/orvamanager.ini", dir);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof path) return;
    std::FILE* fp = ORVA_settings_open(path);
    if (fp == nullptr) return;
    struct closer {
        std::FILE* f;
        ~closer() { std::fclose(f); }
    } close_fp{fp};

    char line[255];  // 254 characters per read; a longer line reads as several
    char* save = nullptr;
    for (;;) {
        if (std::fgets(line, sizeof line, fp) == nullptr) return;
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
}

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
    read_notice();
    msg_fast = 1;
}

// ---------------------------------------------------------------------------
// Destinations.

void to_syslog(const severity_info& sev, int msgno, const char* text) {
    const std::string line =
        std::string("UX:") + str_cmp + ": " + sev.word + ": " + std::to_string(msgno) + ": " + text;
    errlog_os_syslog(sev.priority, line.c_str());
}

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

    std::array<char, kInsertMax + 1> ins{};
    if (insert != nullptr) std::strncpy(ins.data(), insert, kInsertMax);

    constexpr std::array<int, 3> kDestinations = {ERRLOG_SYSLOG, ERRLOG_STDOUT, ERRLOG_STDERR};
    for (int bit : kDestinations) {
        if ((dest & bit) == 0) continue;
        const bool is_syslog = bit == ERRLOG_SYSLOG;
        if (is_syslog && (off_flg & notice_bit(msgno)) != 0) continue;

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

        std::array<char, kTextSize> text{};
        std::snprintf(text.data(), text.size(), format.data(), arg);
        if (is_syslog)
            to_syslog(sev, msgno, text.data());
        else
            to_console(bit == ERRLOG_STDOUT ? stdout : stderr, sev, msgno, text.data());
    }
}
