/*
 * Turns the argument words into a check_cli in two passes. The first takes out the companion's own
 * options wherever they stand and collects the other words in order; the second reads those as a
 * project name or -d MMDD, then pairs of option and number. The first error ends the parse, so
 * *out then holds only what was read before it.
 */
#include "companion/check_cli.h"

#include <climits>
#include <cstring>

#include "command/cmd_analysis.h"
#include "util/orva_strtype.h"

namespace {

// Decimal value of a digit string, saturating as the command's does.
long digits_value(const std::string& s) {
    // v is at most INT_MAX before each step, so v * 10 + 9 fits in long long however many digits
    // follow.
    long long v = 0;
    for (char c : s) {
        v = v * 10 + (c - '0');
        if (v > INT_MAX) return INT_MAX;
    }
    return static_cast<long>(v);
}

}  // namespace

bool parse_check_cli(const std::vector<std::string>& argv, check_cli* out, std::string* error) {
    *out = check_cli{};
    out->args.program = "orvaSchDelCheck";
    // The companion's own options may stand anywhere; the rest follows the
    // command's grammar.
    std::vector<std::string> rest;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (a == "--json") {
            out->json = true;
        } else if (a == "--help" || a == "-h") {
            out->help = true;
        } else if (a == "--version") {
            out->version = true;
        } else if (a == "--last-run") {
            out->last_run = true;
            // The process id is optional: in "--last-run --json" the next word is no number and is
            // left for the next turn. A typed 0 is refused because run_pid 0 stands for the latest
            // run.
            if (i + 1 < argv.size() && !argv[i + 1].empty() && is_digit_str(argv[i + 1].c_str())) {
                out->run_pid = digits_value(argv[++i]);
                if (out->run_pid == 0) {
                    *error = "--last-run: a process id is a positive number";
                    return false;
                }
            }
        } else {
            rest.push_back(a);
        }
    }
    // Returns before rest is looked at, so --help succeeds even beside a wrong project name.
    if (out->help || out->version) return true;

    std::size_t next = 0;
    if (!out->last_run) {
        if (rest.empty()) {
            *error = "a project name or -d MMDD is needed";
            return false;
        }
        if (rest[0] == "-d") {
            if (rest.size() < 2 || !is_mmdd_str(rest[1].c_str())) {
                *error = "-d needs a month and day MMDD";
                return false;
            }
            std::memcpy(out->args.date, rest[1].c_str(), CMD_DATE_LEN + 1);
            next = 2;
        } else {
            if (!isprojectnamestr(rest[0].c_str())) {
                *error = "the project name is not correct: " + rest[0];
                return false;
            }
            std::memcpy(out->args.project, rest[0].c_str(), rest[0].size() + 1);
            next = 1;
        }
    }
    // The code below picks rows by position (rows[1] is the one option --last-run accepts), so
    // their order matters. given turns a repeated option into an unexpected argument.
    struct row {
        const char* word;
        bool ranged;
        int lo, hi;
        bool given;
    } rows[] = {
        {"-mod", true, 0, 1, false}, {"-sys", true, 0, 9, false}, {"-ppid", false, 0, 0, false}};
    while (next < rest.size()) {
        row* r = nullptr;
        for (row& candidate : rows)
            if (rest[next] == candidate.word) r = &candidate;
        if (r == nullptr || r->given || (out->last_run && r != &rows[1])) {
            *error = "unexpected argument: " + rest[next];
            return false;
        }
        if (next + 1 >= rest.size() || !is_digit_str(rest[next + 1].c_str())) {
            *error = std::string(r->word) + " needs a number";
            return false;
        }
        // "-sys 12" gives 12, above hi 9, and is refused. -ppid has no range; the saturation at
        // INT_MAX keeps its cast to int in range.
        const long v = digits_value(rest[next + 1]);
        if (r->ranged && (v < r->lo || v > r->hi)) {
            *error = std::string(r->word) + " takes " + std::to_string(r->lo) + " to " +
                     std::to_string(r->hi);
            return false;
        }
        if (r == &rows[0])
            out->args.mod = static_cast<int>(v);
        else if (r == &rows[1])
            out->args.sys = static_cast<int>(v);
        else
            out->args.ppid = static_cast<int>(v);
        r->given = true;
        next += 2;
    }
    return true;
}
