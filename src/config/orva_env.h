// The settings readers of the installation: the security parameter file, the
// product registry file and the command's language code; the path lookups
// they build on are in config/orva_env_paths.h (included here).
//
// The readers return codes only; a settings file that is not a regular file
// is dumped (through util/orva_dump.h) and treated as missing.
#pragma once
#include <cstdio>

#include "config/orva_env_paths.h"
#include "util/orva_codeset.h"

struct reg_info {
    int jm_type;      // 1 for "4", 2 for "8", else 0
    int jm_language;  // 1 for "JAPANESE" (case ignored), else 0
    int code;         // 1 EUC, 2 SJIS, 3 UTF-8 (case ignored), else 0
    int sys_code;     // derived language code of the product, 0 without a language
};

struct security_info {
    int security_mode;     // 1 when SECURITY_MODE is ON
    char group_name[256];  // administrators' group, empty when not set
};
static_assert(sizeof(security_info) == 260);

// Reads dir/DVKRev.txt (dir nullptr: the common directory's etc). A missing
// file leaves the record zero and gives 0; 1 only when the default directory
// cannot be determined.
int DVKR_getparm(const char* dir, security_info* out);
// Reads the product registry file; a missing file leaves the record zero.
void get_inifile(reg_info* out);
// The command's language code (LANG_CODE_*): 1 for a Japanese product without
// a code set, else the code set named by message 159 of set 1 of the
// "QKTRorva" catalog of the current LANG ("C" when there is no catalog).
int jobsch_locale_get();
// jobsch_locale_get, asked again only when the environment that locates the
// catalog (LANG, LC_ALL, LC_MESSAGES, NLSPATH) differs from the last call's.
// The name checker's code set at run time (orva_install_hooks): every record
// operation checks its project name, and the language code can change within
// a run (the audit log switches LANG for a moment), so a name is always
// judged by the code set of the environment in force at that time.
int jobsch_locale_current();

// The language code of a catalog's code-set word (message 159 of set 1):
// "EUC", "SJIS" and "UTF8", compared without regard to case and to hyphens,
// so that "UTF-8" is UTF8 too; LANG_CODE_NONE for anything else. The
// language code lookup and the console rule of the message layer both judge
// the word with it, so that one catalog means one code set everywhere.
int ENV_codeset_word(const char* word);

// Copies of the profile reader used by the environment unit; the rewind is
// not checked. 0 found, 1 not found.
int GetPrivateProfileString(const char* section, const char* key, char* value, FILE* fp);
int get_inifile_strings(const char* section, const char* key, char* value, FILE* fp);
