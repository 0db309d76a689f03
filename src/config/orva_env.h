// Installation and database paths, the security parameter file, the product
// registry file and the command's language code.
#pragma once
#include <cstdio>

// Language codes (jobsch_locale_get and the code-set values).
constexpr int LANG_CODE_NONE = 0;
constexpr int LANG_CODE_EUC = 1;
constexpr int LANG_CODE_SJIS = 2;
constexpr int LANG_CODE_UTF8 = 3;

struct reg_info {
    int jm_type;
    int jm_language;
    int code;
    int sys_code;
};

struct security_info {
    int security_mode;
    char group_name[256];
};
static_assert(sizeof(security_info) == 260);

int orvaenv_getpath(int kind, char* buf, int sys);  // buf: at least 256 bytes
int ENV_getpath(int kind, char* buf, int sys);      // buf: at least 1025 bytes
int DVKR_getparm(const char* dir, security_info* out);
void get_inifile(reg_info* out);
int jobsch_locale_get();

// Copies of the profile reader used by the environment unit; the rewind is
// not checked. 0 found, 1 not found.
int GetPrivateProfileString(const char* section, const char* key, char* value, FILE* fp);
int get_inifile_strings(const char* section, const char* key, char* value, FILE* fp);
