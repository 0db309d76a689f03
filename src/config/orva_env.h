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

// The group name field holds the longest value its reader can return: 255
// characters from the POSIX profile reader, 259 from the 260-byte buffer of
// the Windows build's profile call (whose record is therefore 268 bytes).
#if defined(_WIN32)
constexpr int SECURITY_GROUP_NAME_SIZE = 264;
#else
constexpr int SECURITY_GROUP_NAME_SIZE = 256;
#endif

struct security_info {
    int security_mode;                          // 1 when SECURITY_MODE is ON
    char group_name[SECURITY_GROUP_NAME_SIZE];  // administrators' group, empty when not set
};
static_assert(sizeof(security_info) == 4 + SECURITY_GROUP_NAME_SIZE);

// Reads dir/DVKRev.txt (dir nullptr: the common directory's etc; Windows:
// ENV_getpath(2) with "\zqjmsrv\etc", the file found there by the system's
// path search and read with its profile calls). A missing file leaves the
// record zero and gives 0; 1 only when the default directory cannot be
// determined.
int DVKR_getparm(const char* dir, security_info* out);
// Reads the product registry file; a missing file leaves the record zero.
// Windows: the values "JM Type", "JM Language" and "CODE" of the machine
// hive's product key, and sys_code from the system's default language
// (2 when it is Japanese, else 0) whether or not the key can be opened.
void get_inifile(reg_info* out);
// The command's language code (LANG_CODE_*): 1 for a Japanese product without
// a code set, else the code set named by message 159 of set 1 of the
// "QKTRorva" catalog of the current LANG ("C" when there is no catalog).
// Windows: 2 (Shift-JIS) when the system's default language is Japanese,
// else 0; neither the registry nor a catalog is read.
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
// not checked. 0 found, 1 not found. (The Windows build reads its settings
// with the system's profile calls instead; include this header before
// <windows.h>, whose GetPrivateProfileString macro would rename the first.)
int GetPrivateProfileString(const char* section, const char* key, char* value, FILE* fp);
int get_inifile_strings(const char* section, const char* key, char* value, FILE* fp);
