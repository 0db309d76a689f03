/*
 * Keeps one process-wide flag and one fixed buffer, which each held dump overwrites after being
 * flattened to a single line.
 */
#include "log/ORVA_log_readonly.h"

#include <cstdio>
#include <cstring>

namespace {

bool readonly = false;
char held[1024];

}  // namespace

void ORVA_log_set_readonly() { readonly = true; }

bool ORVA_log_readonly() { return readonly; }

const char* ORVA_log_held_dump() { return held; }

void ORVA_log_forget_held_dump() { held[0] = '\0'; }

void ORVA_log_hold_dump(const char* function, const char* call, int err, const char* text) {
    // Same size as held: the loop below never stores more characters than it reads, so the result
    // and its terminator fit.
    char raw[sizeof held];
    std::snprintf(raw, sizeof raw, "%s(%s): %s%s%s%s", function != nullptr ? function : "",
                  call != nullptr ? call : "", text != nullptr ? text : "", err != 0 ? " (" : "",
                  err != 0 ? std::strerror(err) : "", err != 0 ? ")" : "");
    // One line: the dump texts carry line breaks of their own.
    std::size_t o = 0;
    for (const char* p = raw; *p != '\0'; ++p) {
        const char c = *p == '\n' ? ' ' : *p;
        // Drops leading and repeated blanks: "a:", two newlines and "b" become "a: b".
        if (c == ' ' && (o == 0 || held[o - 1] == ' ')) continue;
        held[o++] = c;
    }
    while (o > 0 && held[o - 1] == ' ') --o;
    held[o] = '\0';
}
