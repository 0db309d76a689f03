// The system part of the numbered messages (ORVA_errlog_posix.cpp,
// ORVA_errlog_windows.cpp): the code-set conversion of an insert, the system
// log, the console texts of a message resource, the [NOTICE] switches; and,
// selected by the build, the table of defined message numbers.
#pragma once
#include <array>
#include <cstddef>
#include <span>

enum errlog_sev : int { SEV_INFO, SEV_WARNING, SEV_ERROR };

// Numbers first to last without the excluded ones are defined, with index
// number - offset into the built-in table.
struct msg_range {
    int first;
    int last;
    std::array<int, 6> excluded;  // 0 = unused slot
    errlog_sev sev;
    int offset;
};

#if defined(_WIN32)
// The index follows the hundreds blocks: 10000 + i gives i; 10100 + i gives
// 16 + i + 1; 10200 + i gives 53 + 16 + i + 1; 10300 + i gives 15 + 53 + 16
// + i + 1. The offsets below are those sums folded.
inline constexpr std::array<msg_range, 4> errlog_ranges = {{
    {10001, 10016, {10009}, SEV_INFO, 10000},
    {10100, 10152, {10115, 10116, 10117, 10118, 10122, 10129}, SEV_ERROR, 10100 - 17},
    {10201, 10214, {}, SEV_WARNING, 10200 - 70},
    {10300, 10376, {10301, 10303, 10304, 10314, 10322}, SEV_ERROR, 10300 - 85},
}};
// Entries of the built-in table, the last one the code-set word "C".
inline constexpr int errlog_table_size = 163;
inline constexpr int errlog_defined_count = 148;
// Characters of the insert that are kept.
inline constexpr std::size_t errlog_insert_max = 1024;
// The console insert after the code-set conversion: there is none in this
// build, so it holds the whole insert.
inline constexpr std::size_t errlog_converted_size = errlog_insert_max + 1;
#else
// The index follows the hundreds blocks: 10000 + i gives i; 10100 + i gives
// 16 + i + 1; 10200 + i gives 51 + 16 + i + 1; 10300 + i gives 14 + 51 + 16
// + i + 1. The offsets below are those sums folded.
inline constexpr std::array<msg_range, 5> errlog_ranges = {{
    {10001, 10016, {10009}, SEV_INFO, 10000},
    {10100, 10128, {10115, 10116, 10117, 10118, 10122}, SEV_ERROR, 10100 - 17},
    {10130, 10150, {}, SEV_ERROR, 10100 - 17},
    {10201, 10213, {}, SEV_WARNING, 10200 - 68},
    {10300, 10376, {10301, 10303, 10304, 10314, 10322, 10328}, SEV_ERROR, 10300 - 82},
}};
inline constexpr int errlog_table_size = 160;
inline constexpr int errlog_defined_count = 144;
inline constexpr std::size_t errlog_insert_max = 128;
inline constexpr std::size_t errlog_converted_size = 257;
#endif

// A code set by the product's name and the C library's.
struct code_set_name {
    int code;
    const char* name;
    const char* host_name;
};

// Converts the zero-terminated `in` from code set `from` to `to` into out
// (terminated). false when the conversion cannot be opened or `in` holds a
// sequence that is not valid in `from`: the caller then copies it unchanged.
// When the result does not fit, or `in` ends in a cut multibyte character,
// the characters converted so far are kept.
bool errlog_os_convert(const code_set_name& to, const code_set_name& from, const char* in,
                       std::span<char> out);

enum class errlog_severity { info, warning, error };

// Sends message msgno to the system's log: ident is the message identifier
// ("ZqOrva", "ZqOrva<sys>"), sev_word its severity word, insert the insert
// (empty for none) and text the formatted text.
void errlog_os_syslog(errlog_severity severity, const char* ident, const char* sev_word, int msgno,
                      const char* insert, const char* text);

// The console text of msgno with the insert from the system's message
// resource into out; false when the build has none, or it lacks the message
// (the caller then takes the catalog or the built-in text).
bool errlog_os_console_text(int msgno, const char* insert, std::span<char> out);

// The off_flg bits of the [NOTICE] section of subsystem sys_num's settings:
// 1 SCHSTART, 2 SCHEND, 4 SCHCHANGE, 8 CARRYOVER switched "OFF".
int errlog_os_read_notice(int sys_num);
