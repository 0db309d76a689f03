#include "command/cmd_analysis.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "log/ORVA_errlog.h"
#include "log/ORVA_trace.h"
#include "platform/orva_path.h"
#include "util/orva_strtype.h"

namespace {

constexpr const char* FUNC = "cmd_analysis";

void trace(const char* text) { ORVA_trace_write(CMD_PROGRAM, FUNC, 1, text, nullptr); }

[[noreturn]] void usage_error() {
    trace("USAGE ERROR");
    errLog(10300, CMD_USAGE_TEXT, ERRLOG_STDOUT);
    std::exit(1);
}

// Largest day of each month, January first; the year is not considered.
constexpr int max_day[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

struct option_row {
    const char* word;
    bool range_checked;
    int smallest;
    int largest;
};
// Searched in this order.
constexpr option_row option_table[] = {
    {"-mod", true, 0, 1},
    {"-sys", true, 0, 9},
    {"-ppid", false, 0, 0},
};

// Decimal value of a digit string. Values beyond int saturate at INT_MAX, so
// an over-long number never wraps round to an in-range or zero value (a huge
// -ppid still counts as nonzero, a huge -sys is still out of range).
int digits_value(const char* text) {
    long long v = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(v);
}

}  // namespace

bool is_digit_str(const char* text) {
    if (text == nullptr) return false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
    }
    return true;
}

bool is_mmdd_str(const char* text) {
    if (text == nullptr || std::strlen(text) != 4 || !is_digit_str(text)) return false;
    int month = (text[0] - '0') * 10 + (text[1] - '0');
    int day = (text[2] - '0') * 10 + (text[3] - '0');
    if (month < 1 || month > 12) return false;
    return day >= 1 && day <= max_day[month - 1];
}

void cmd_analysis(int argc, char** argv, cmd_args* args) {
    trace("START");
    std::memset(args, 0, sizeof *args);
    const char* prog = (argc > 0 && argv[0] != nullptr) ? argv[0] : "";
    const char* slash = std::strrchr(prog, ORVA_PATH_SEP);
    args->program = slash != nullptr ? slash + 1 : prog;

    if (argc < 2) usage_error();

    int next;
    if (std::strcmp(argv[1], "-d") == 0) {
        if (argc < 3 || !is_mmdd_str(argv[2])) usage_error();
        std::memcpy(args->date, argv[2], CMD_DATE_LEN + 1);
        next = 3;
    } else {
        if (!isprojectnamestr(argv[1])) {
            trace("The project name is not correct. ");
            usage_error();
        }
        // isprojectnamestr admits 1 to CMD_PROJECT_NAME_MAX bytes, which the
        // field holds.
        std::memcpy(args->project, argv[1], std::strlen(argv[1]) + 1);
        next = 2;
    }

    bool given[std::size(option_table)] = {};
    while (next < argc) {
        std::size_t row = 0;
        while (row < std::size(option_table) &&
               std::strcmp(argv[next], option_table[row].word) != 0)
            ++row;
        if (row == std::size(option_table) || given[row]) usage_error();
        if (next + 1 >= argc || !is_digit_str(argv[next + 1])) usage_error();
        const option_row& opt = option_table[row];
        int value = digits_value(argv[next + 1]);
        if (opt.range_checked && (value < opt.smallest || value > opt.largest)) usage_error();
        switch (row) {
            case 0: args->mod = value; break;
            case 1: args->sys = value; break;
            default: args->ppid = value; break;
        }
        given[row] = true;
        next += 2;
    }
    trace("END");
}
