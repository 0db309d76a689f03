// The project name becomes a path component ("<db>/<P>.grp",
// "net.spool/<P>"): under no code set may a name that the checker passes
// hold a "/", whatever multibyte lead byte stands before it.
//
// Input: byte 0 picks the code set; the rest (up to a NUL) is the name.
#include <cstring>
#include <string>

#include "config/orva_env.h"
#include "fuzz_support.h"
#include "util/orva_strtype.h"

namespace {
int g_codeset = LANG_CODE_NONE;
int codeset() { return g_codeset; }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orva_fuzz::root();
    orva_strtype_set_codeset_source(codeset);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static constexpr int codesets[] = {LANG_CODE_NONE, LANG_CODE_EUC, LANG_CODE_SJIS,
                                       LANG_CODE_UTF8};
    g_codeset = codesets[data[0] % 4];
    const std::string name(reinterpret_cast<const char*>(data + 1),
                           strnlen(reinterpret_cast<const char*>(data + 1), size - 1));
    if (isprojectnamestr(name.c_str())) {
        ORVA_FUZZ_CHECK(name.find('/') == std::string::npos);
        ORVA_FUZZ_CHECK(name != "." && name != "..");
    }
    return 0;
}
