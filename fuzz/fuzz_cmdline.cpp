// Command-line analysis on any argument vector: a line it accepts fills the
// arguments record consistently (one mode, a project name that fits its
// field and equals the argument, options within their ranges); any other
// line ends in the usage status 1 and nothing else.
//
// cmd_analysis ends the process on a usage error. The target is linked with
// --wrap=exit, so that the exit of an analysis comes back here (the
// analysis holds no resources by then) instead of ending the fuzzer.
//
// Input: byte 0 picks the code set of the name check; the rest is the
// arguments after the program name, separated by NUL bytes (at most 8).
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "command/cmd_analysis.h"
#include "config/orva_env.h"
#include "fuzz_support.h"
#include "util/orva_strtype.h"

namespace {
int g_codeset = LANG_CODE_NONE;
int codeset() { return g_codeset; }

std::jmp_buf g_back;
bool g_in_analysis = false;
int g_status = -1;
}  // namespace

extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __wrap_exit(int status) {
    if (g_in_analysis) {
        g_in_analysis = false;
        g_status = status;
        std::longjmp(g_back, 1);
    }
    __real_exit(status);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orva_fuzz::root();
    orva_fuzz::quiet_stdout();
    orva_strtype_set_codeset_source(codeset);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static constexpr int codesets[] = {LANG_CODE_NONE, LANG_CODE_EUC, LANG_CODE_SJIS,
                                       LANG_CODE_UTF8};
    g_codeset = codesets[data[0] % 4];
    std::vector<std::string> words{"/opt/QKTRorva/bin/orvaSchDelete"};
    const char* p = reinterpret_cast<const char*>(data + 1);
    const char* end = reinterpret_cast<const char*>(data + size);
    while (p < end && words.size() < 9) {
        const char* nul = static_cast<const char*>(std::memchr(p, '\0', end - p));
        const char* stop = nul != nullptr ? nul : end;
        words.emplace_back(p, stop);
        p = stop + 1;
    }
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    static cmd_args args;  // static: it must survive the jump back
    g_status = -1;
    if (setjmp(g_back) == 0) {
        g_in_analysis = true;
        cmd_analysis(argc, argv.data(), &args);
        g_in_analysis = false;
    }
    if (g_status != -1) {
        ORVA_FUZZ_CHECK(g_status == 1);
        return 0;
    }
    ORVA_FUZZ_CHECK(std::strcmp(args.program, "orvaSchDelete") == 0);
    ORVA_FUZZ_CHECK(args.mod == 0 || args.mod == 1);
    ORVA_FUZZ_CHECK(args.sys >= 0 && args.sys <= 9);
    ORVA_FUZZ_CHECK(args.ppid >= 0);
    if (words[1] == "-d") {
        ORVA_FUZZ_CHECK(args.project[0] == '\0');
        ORVA_FUZZ_CHECK(words[2] == args.date && is_mmdd_str(args.date));
        ORVA_FUZZ_CHECK(argc % 2 == 1);  // "-d MMDD", then option/value pairs
    } else {
        ORVA_FUZZ_CHECK(args.date[0] == '\0');
        ORVA_FUZZ_CHECK(argc % 2 == 0);  // the name, then option/value pairs
        ORVA_FUZZ_CHECK(strnlen(args.project, sizeof args.project) <= CMD_PROJECT_NAME_MAX);
        ORVA_FUZZ_CHECK(words[1] == args.project && isprojectnamestr(args.project));
    }
    return 0;
}
