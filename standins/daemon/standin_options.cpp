// The switches of the daemon stand-in.
#include "standin_options.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace standin {
namespace {

// Accepts only a string that is a decimal number to its last character and lies within lo and hi,
// both included. "12x" fails because strtol stops at the x. On failure *out keeps its old value,
// so a default survives.
bool parse_long(const char* s, long lo, long hi, long* out) {
    if (s == nullptr || *s == '\0') return false;
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old error would otherwise reject a
    // good number.
    errno = 0;
    long v = std::strtol(s, &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    *out = v;
    return true;
}

}  // namespace

// Returns 0 to go on, -1 after --help, which main turns into exit status 0, and 2 for a bad
// command line. Switches take effect from left to right, so o may be partly filled when 2 comes
// back.
int parse_options(int argc, char** argv, options& o, void (*usage)(FILE*), bool windows_switches) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Advancing i keeps the loop from reading the value as a switch. The next argument is
        // taken whatever it looks like: "--log --ignore" logs to a file named "--ignore".
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        auto number = [&](long lo, long hi, long* out) {
            const char* v = value();
            if (parse_long(v, lo, hi, out)) return true;
            std::fprintf(stderr, "%s: bad value for %s\n", kProgram, a.c_str());
            return false;
        };
        long n = 0;
        if (a == "--help") {
            usage(stdout);
            return -1;
        } else if (a == "--sys") {
            if (!number(0, 9, &n)) return 2;
            o.sys = static_cast<int>(n);
        } else if (a == "--starting") {
            o.starting2 = true;
        } else if (a == "--starting1") {
            o.starting1 = true;
        } else if (a == "--lang-code") {
            if (!number(INT32_MIN, INT32_MAX, &n)) return 2;
            // Any 32-bit number is a valid code, so a separate flag tells main whether to use its
            // default.
            o.lang_code_set = true;
            o.lang_code = static_cast<int>(n);
        } else if (a == "--carry-group") {
            o.carry_group = true;
        } else if (a == "--carry-net") {
            o.carry_net = true;
        } else if (a == "--carry-canceled") {
            o.carry_canceled = true;
        } else if (a == "--time-offset") {
            if (!number(INT32_MIN, INT32_MAX, &n)) return 2;
            o.time_offset = static_cast<int>(n);
        } else if (a == "--delay-ms") {
            if (!number(0, 3600000, &o.delay_ms)) return 2;
        } else if (a == "--ignore") {
            o.ignore = true;
        } else if (a == "--keep-project") {
            const char* v = value();
            if (v == nullptr) return 2;
            o.keep.insert(v);
        } else if (a == "--hold-lock") {
            const char* v = value();
            // The last colon splits the value, so "a:b:500" holds project "a:b" for 500 ms.
            const char* colon = v ? std::strrchr(v, ':') : nullptr;
            hold_lock h;
            if (colon == nullptr || colon == v || !parse_long(colon + 1, 0, 3600000, &h.ms)) {
                std::fprintf(stderr, "%s: --hold-lock wants PROJECT:MS\n", kProgram);
                return 2;
            }
            h.project.assign(v, colon);
            o.holds.push_back(h);
        } else if (a == "--die-after") {
            // 0 is a real limit, ending the daemon at its first request; daemon_main takes a
            // negative value as no limit.
            if (!number(0, INT32_MAX, &o.die_after)) return 2;
        } else if (a == "--rescan") {
            o.rescan = true;
        } else if (a == "--ready-file") {
            const char* v = value();
            if (v == nullptr) return 2;
            o.ready_file = v;
        } else if (a == "--log") {
            const char* v = value();
            if (v == nullptr) return 2;
            o.log_file = v;
        } else if (a == "--cleanup") {
            o.cleanup = true;
        } else if (windows_switches && a == "--answer-short") {
            // Without windows_switches this name falls through to the unknown-argument branch, as
            // do the three below.
            if (!number(0, 1027, &o.answer_short)) return 2;
        } else if (windows_switches && a == "--not-listening") {
            o.not_listening = true;
        } else if (windows_switches && a == "--term-flag") {
            o.term_flag = true;
        } else if (windows_switches && a == "--prj-max") {
            if (!number(0, 100000, &o.prj_max)) return 2;
        } else {
            std::fprintf(stderr, "%s: unknown argument %s\n", kProgram, a.c_str());
            usage(stderr);
            return 2;
        }
    }
    return 0;
}

}  // namespace standin
