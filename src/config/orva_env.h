// Installation and database paths, the security parameter file, the product
// registry file and the command's language code.
//
// The lookups return codes only; they print and log nothing. Every fixed
// place is taken below ORVA_SYSROOT (config/orva_sysroot.h) first and then
// canonicalised (symbolic links, "." and ".." removed), so that paths written
// to logs and compared between processes are the same for everyone. A path
// that cannot be resolved (it does not exist, or its canonical form is too
// long for the buffer) is returned as built, with success. A rooted path that
// does not fit the caller's buffer at all is a failed lookup (result 1): the
// buffer is never written past its size and never holds a cut path.
#pragma once
#include <cstdio>

#include "util/orva_codeset.h"

// Buffer sizes the lookups write into (at most this many bytes, terminator
// included).
constexpr int ORVAENV_PATH_SIZE = 256;
constexpr int ENV_PATH_SIZE = 1025;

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

// Kinds 0 installation, 1 database directory of sys, 2 variable directory;
// 10 to 12 the same unresolved. sys must be 0 to 9 for every kind.
// 0 success, 1 bad sys, undefined kind, or a rooted path that does not fit.
int orvaenv_getpath(int kind, char* buf, int sys);  // buf: at least 256 bytes
// Kinds 0 to 6, 8, 9 and 11 (11: kind 1 unresolved); 0 success, 1 otherwise.
int ENV_getpath(int kind, char* buf, int sys);  // buf: at least 1025 bytes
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
