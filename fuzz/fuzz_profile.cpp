// Profile reader (orvamanager.ini and the other section/key files): any
// file content, any section and key. A value found is one word that fits the
// caller's 255 bytes; the number reader agrees with the text reader.
//
// Input: the first line names the section and the key ("SECTION KEY"); the
// whole input is the file. The fixed keys the command reads are asked too.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/ORVA_ini_read.h"
#include "config/orva_env.h"
#include "fuzz_support.h"

namespace {

void lookup(const char* section, const char* key, FILE* fp) {
    // Exactly the 255 bytes the readers may write, on the heap so that one
    // byte more is caught.
    char* value = static_cast<char*>(std::malloc(255));
    if (value == nullptr) orva_fuzz::fail("malloc");
    const int rc = ORVA_GetPrivateProfileString(section, key, value, fp);
    ORVA_FUZZ_CHECK(rc == 0 || rc == 1);
    if (rc == 0) {
        const std::size_t n = strnlen(value, 255);
        ORVA_FUZZ_CHECK(n > 0 && n < 255);
        ORVA_FUZZ_CHECK(std::strpbrk(value, " \t\n=") == nullptr);
        int number = INT_MIN + 7;
        ORVA_FUZZ_CHECK(ORVA_GetPrivateProfileInt(section, key, &number, fp) == 0);
        long want = ORVA_profile_number(value);
        want = want > INT_MAX ? INT_MAX : want < INT_MIN ? INT_MIN : want;
        ORVA_FUZZ_CHECK(number == want);
    } else {
        int number = 12345;
        ORVA_FUZZ_CHECK(ORVA_GetPrivateProfileInt(section, key, &number, fp) == rc);
        ORVA_FUZZ_CHECK(number == 12345);
    }
    // The environment unit's copies find the same.
    char* other = static_cast<char*>(std::malloc(255));
    if (other == nullptr) orva_fuzz::fail("malloc");
    ORVA_FUZZ_CHECK(GetPrivateProfileString(section, key, other, fp) == rc);
    ORVA_FUZZ_CHECK(get_inifile_strings(section, key, other, fp) == rc);
    if (rc == 0) ORVA_FUZZ_CHECK(std::strcmp(value, other) == 0);
    std::free(other);
    std::free(value);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orva_fuzz::root();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = orva_fuzz::root() + "/profile.ini";
    orva_fuzz::write_file(path, data, size);
    FILE* fp = std::fopen(path.c_str(), "r");
    if (fp == nullptr) orva_fuzz::fail("fopen");

    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string first = text.substr(0, text.find('\n'));
    const std::size_t blank = first.find(' ');
    std::string section = first.substr(0, blank);
    std::string key = blank == std::string::npos ? "" : first.substr(blank + 1);
    section = section.c_str();  // up to an embedded NUL, as a caller's string
    key = key.c_str();
    lookup(section.c_str(), key.c_str(), fp);
    lookup("SCHEDULE", "DELTIME", fp);
    lookup("TRACE", "SIZE", fp);
    lookup("SECURITY", "GROUP_NAME", fp);
    std::fclose(fp);
    return 0;
}
