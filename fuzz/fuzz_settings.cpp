// The installation's settings readers on any file content: the security
// parameter file (DVKRev.txt), the product registry file (halvantix.reg),
// the language code built from it, and the subsystem's trace settings
// (orvamanager.ini). The records they fill stay well formed: a terminated
// group name, codes within their ranges.
//
// Input: the content given to all three files.
#include <cstring>
#include <filesystem>
#include <string>

#include "config/orva_env.h"
#include "fuzz_support.h"
#include "log/ORVA_trace.h"

namespace {
std::string security_file, registry_file, manager_file;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string& r = orva_fuzz::root();
    namespace fs = std::filesystem;
    fs::create_directories(r + "/var/opt/QKTRJMCMN/etc");
    fs::create_directories(r + "/opt/halvantix/etc");
    fs::create_directories(r + "/var/opt/QKTRorva/orvaDB0/etc");
    fs::create_directories(r + "/var/opt/QKTRorva/orvaDB0/log");
    security_file = r + "/var/opt/QKTRJMCMN/etc/DVKRev.txt";
    registry_file = r + "/opt/halvantix/etc/halvantix.reg";
    manager_file = r + "/var/opt/QKTRorva/orvaDB0/etc/orvamanager.ini";
    ORVA_trace_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const std::string* f : {&security_file, &registry_file, &manager_file})
        orva_fuzz::write_file(*f, data, size);

    security_info sec;
    std::memset(&sec, 0x5A, sizeof sec);
    ORVA_FUZZ_CHECK(DVKR_getparm(nullptr, &sec) == 0);
    ORVA_FUZZ_CHECK(sec.security_mode == 0 || sec.security_mode == 1);
    ORVA_FUZZ_CHECK(strnlen(sec.group_name, sizeof sec.group_name) < sizeof sec.group_name);

    reg_info reg;
    std::memset(&reg, 0x5A, sizeof reg);
    get_inifile(&reg);
    ORVA_FUZZ_CHECK(reg.jm_type >= 0 && reg.jm_type <= 2);
    ORVA_FUZZ_CHECK(reg.jm_language == 0 || reg.jm_language == 1);
    ORVA_FUZZ_CHECK(reg.code >= LANG_CODE_NONE && reg.code <= LANG_CODE_UTF8);
    ORVA_FUZZ_CHECK(reg.sys_code ==
                    (reg.jm_language == 1 ? (reg.code ? reg.code : LANG_CODE_EUC) : 0));

    const int lang = jobsch_locale_get();
    ORVA_FUZZ_CHECK(lang >= LANG_CODE_NONE && lang <= LANG_CODE_UTF8);

    ORVA_trace_setpath(0);
    return 0;
}
