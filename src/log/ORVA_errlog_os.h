// The system part of the numbered messages (ORVA_errlog_posix.cpp): the
// code-set conversion of an insert and the system log.
#pragma once
#include <cstddef>
#include <span>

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

// Writes one line to the system log under the product's identity.
void errlog_os_syslog(errlog_severity severity, const char* line);
