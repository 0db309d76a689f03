// Name checkers and the character-class scanner under every code set: any
// bytes (multibyte characters cut short, stray continuation and lead bytes,
// lists of any shape) are scanned within the string, and the names that end
// up in fixed record fields never pass longer than those fields hold.
//
// Input: byte 0 picks the code set, byte 1 the strtype mask; the rest is
// "name\0single_list\0multi_list" (missing lists are nullptr).
#include <cstdlib>
#include <cstring>
#include <string>

#include "command/cmd_args.h"
#include "config/orva_env.h"
#include "db/orva_build_layout.h"
#include "fuzz_support.h"
#include "util/orva_strtype.h"

namespace {

int g_codeset = LANG_CODE_NONE;
int codeset() { return g_codeset; }

// Each checker once, with the most bytes a name it passes may have where the
// name is stored in a fixed field (0: not bounded here).
struct checker {
    int (*fn)(const char*);
    std::size_t max;
};
constexpr checker checkers[] = {
    {isusernamestr, 0},
    {isprojectnamestr, CMD_PROJECT_NAME_MAX},
    {isgroupnamestr, GRP_NAME_SIZE - 1},
    {isgroupcommentstr, 0},
    {isjobnetnamestr, 11},
    {isjobnetcommentstr, 0},
    {isexecpatternstr, 0},
    {isdefaulthoststr, 0},
    {ismessagestr, 0},
    {isjobnamestr, 0},
    {isjobparamstr, 0},
    {isexecuserstr, 0},
    {isenvnamestr, 0},
    {isenvvaluestr, 0},
    {isstdfilestr, 0},
    {isjobname_jesstr, 0},
    {isjobcommentstr, 0},
    {isdirectorystr, 0},
    {isreq_hoststr, 0},
    {isexec_hoststr, 0},
    {isuser_definitionstr, 0},
    {isfilenamestr, 0},
    {isoptionstr, 0},
    {isretrystr, 0},
    {isqueuenamestr, 0},
    {isresourcestr, 0},
    {issystemnamestr, 0},
    {issystemnamestr2, 0},
    {isworkunitnamestr, 0},
    {isholipatternstr, 0},
    {isintsworkunitstr, 0},
    {isobjectnamestr, 0},
    {isobjectparmstr, 0},
    {isobjectfilestr, 0},
    {isbjobnamestr, 0},
    {isbjobqueuenamestr, 0},
    {isbjobprmnamestr, 0},
    {isbjobprmvaluestr, 0},
    {isbjoblogfilestr, 0},
    {isbjobstepnamestr, 0},
    {strtype_workunit, 0},
    {havespacestr, 0},
    {havehankanastr, 0},
    {isalnumstr, 0},
    {ishexadecimalstr, 0},
    {isasciistr, 0},
};

// Heap copy of exactly the string and its terminator, so that a read past
// the terminator is caught.
char* exact_copy(const char* s, std::size_t n) {
    char* p = static_cast<char*>(std::malloc(n + 1));
    if (p == nullptr) orva_fuzz::fail("malloc");
    std::memcpy(p, s, n);
    p[n] = '\0';
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orva_fuzz::root();
    orva_strtype_set_codeset_source(codeset);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static constexpr int codesets[] = {LANG_CODE_NONE, LANG_CODE_EUC, LANG_CODE_SJIS,
                                       LANG_CODE_UTF8, 9};
    g_codeset = codesets[data[0] % 5];
    const int mask = data[1];
    const char* rest = reinterpret_cast<const char*>(data + 2);
    const std::size_t rest_size = size - 2;

    char* parts[3] = {};
    std::size_t at = 0;
    for (int k = 0; k < 3 && (k == 0 || at < rest_size); ++k) {
        const void* nul = std::memchr(rest + at, '\0', rest_size - at);
        const std::size_t end = nul ? static_cast<const char*>(nul) - rest : rest_size;
        parts[k] = exact_copy(rest + at, end - at);
        at = end + 1;
    }
    const char* name = parts[0];
    const std::size_t len = std::strlen(name);

    for (const checker& c : checkers) {
        const int ok = c.fn(name);
        ORVA_FUZZ_CHECK(ok == 0 || ok == 1);
        if (ok && c.max != 0) ORVA_FUZZ_CHECK(len <= c.max);
    }
    const int classes = strtype(name, mask, parts[1], parts[2]);
    ORVA_FUZZ_CHECK((classes & ~(mask | STRTYPE_IN_SINGLE_LIST | STRTYPE_IN_MULTI_LIST)) == 0);
    if (len == 0) ORVA_FUZZ_CHECK(classes == 0);

    const int max = static_cast<int>(mask % 32);
    char* copy = static_cast<char*>(std::malloc(len + 1));
    if (copy == nullptr) orva_fuzz::fail("malloc");
    char* r = strchkcpy(copy, name, max);
    ORVA_FUZZ_CHECK((r != nullptr) == (max == 0 || len <= static_cast<std::size_t>(max)));
    if (r != nullptr) ORVA_FUZZ_CHECK(std::strcmp(copy, name) == 0);
    std::free(copy);
    char* dup = strnalloc(name, max);
    ORVA_FUZZ_CHECK((dup != nullptr) == (r != nullptr));
    if (dup != nullptr) ORVA_FUZZ_CHECK(std::strcmp(dup, name) == 0);
    std::free(dup);

    const int num = strnnum(name, max % 12);
    ORVA_FUZZ_CHECK(num >= -1);
    for (char* p : parts) std::free(p);
    return 0;
}
