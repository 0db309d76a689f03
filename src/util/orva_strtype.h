// Name validation: the character-class scanner for the product's code sets,
// the name checkers and a few string utilities.
//
// Error contract: the checkers and the scanner never fail; they answer 1/0 or
// a class set. strchkcpy, strnalloc and strnnum leave CEA_BADARG in the last
// error code for a missing or negative argument; strnalloc leaves CES_MALLOC
// and the exit status MALLOC_EXIT when memory runs out.
//
// The code set (1 EUC, 2 Shift-JIS, 3 UTF-8, anything else single-byte) is
// asked of the installed code-set source on every call, so a scan always
// follows the command's current language code. The start-up installs the
// language-code reader (orva_install_hooks, log/orva_hooks.h); without a
// source every name is judged single-byte.
#pragma once
#include <cstddef>

// Character classes of strtype.
constexpr int STRTYPE_SINGLE = 0x01;
constexpr int STRTYPE_DOUBLE = 0x02;
constexpr int STRTYPE_SPACE = 0x04;
constexpr int STRTYPE_HANKANA = 0x08;
constexpr int STRTYPE_SUPPLEMENT = 0x10;
constexpr int STRTYPE_IN_SINGLE_LIST = 0x20;
constexpr int STRTYPE_IN_MULTI_LIST = 0x40;

// Class set of str: classes 0x01 to 0x10 only where they are in mask; 0x20
// and 0x40 whenever a character is in single_list / multi_list (each may be
// nullptr). A multibyte character cut short by the end of the string is taken
// as it is; no byte past the terminator is ever read. A byte that cannot
// continue a multibyte character (EUC A1-FE, Shift-JIS 40-7E and 80-FC, UTF-8
// 80-BF) ends it and is scanned as a character of its own.
int strtype(const char* str, int mask, const char* single_list, const char* multi_list);

// The scanner (strtype, strtype_workunit and every checker) asks fn for the
// code set (a LANG_CODE_* of util/orva_codeset.h); nullptr: no source.
void orva_strtype_set_codeset_source(int (*fn)());

// Checkers: 1 when name is acceptable, 0 otherwise (nullptr and "" never are).
// Every checker with a character test also refuses a name holding a
// multibyte character that is not whole (cut by the end or by a foreign byte).
int isusernamestr(const char* name);
int isprojectnamestr(const char* name);
int isgroupnamestr(const char* name);
int isgroupcommentstr(const char* name);
int isjobnetnamestr(const char* name);
int isjobnetcommentstr(const char* name);
int isexecpatternstr(const char* name);
int isdefaulthoststr(const char* name);
int ismessagestr(const char* name);
int isjobnamestr(const char* name);
int isjobparamstr(const char* name);
int isexecuserstr(const char* name);
int isenvnamestr(const char* name);
int isenvvaluestr(const char* name);
int isstdfilestr(const char* name);
int isjobname_jesstr(const char* name);
int isjobcommentstr(const char* name);
int isdirectorystr(const char* name);
int isreq_hoststr(const char* name);
int isexec_hoststr(const char* name);
int isuser_definitionstr(const char* name);
int isfilenamestr(const char* name);
int isoptionstr(const char* name);
int isretrystr(const char* name);
int isqueuenamestr(const char* name);
int isresourcestr(const char* name);
int issystemnamestr(const char* name);
int issystemnamestr2(const char* name);
int isworkunitnamestr(const char* name);
int isholipatternstr(const char* name);
int isintsworkunitstr(const char* name);
int isobjectnamestr(const char* name);
int isobjectparmstr(const char* name);
int isobjectfilestr(const char* name);
int isbjobnamestr(const char* name);
int isbjobqueuenamestr(const char* name);
int isbjobprmnamestr(const char* name);
int isbjobprmvaluestr(const char* name);
int isbjoblogfilestr(const char* name);
int isbjobstepnamestr(const char* name);

// Work unit rule: multibyte characters of the code set are accepted, every
// single-byte character must be a letter, a digit, "-" or "_"; an EUC
// supplementary character (lead 8F) is refused. 1 for an acceptable or empty
// string, 0 otherwise and for nullptr.
int strtype_workunit(const char* s);

int havespacestr(const char* s);      // 1 when s holds a space of either width
int havehankanastr(const char* s);    // 1 when s holds half-width katakana
int isalnumstr(const char* s);        // only A-Z a-z 0-9 ("" yes, nullptr no)
int ishexadecimalstr(const char* s);  // only A-F a-f 0-9 ("" yes, nullptr no)
int isasciistr(const char* s);        // only bytes below 0x80 ("" yes, nullptr no)

// The escaped form of one byte of a text written to a log, so that a text
// can never end its line or forge one: newline, carriage return and tab as
// \n, \r and \t, the other bytes below 0x20 and 0x7F as \xHH (two lower-case
// hex digits). Every other byte stays as it is: 0x80 and above (multibyte
// text), and the backslash too, which is the second byte of many Shift-JIS
// characters; no code set uses a byte below 0x20 or 0x7F inside a character.
// With keep_lines the text is a block of lines of its own (the error dump):
// newline and tab stay, and an asterisk that starts a line is written as
// \x2a, so that no line of the text reads as the header of a block.
// line_start: c is the first byte of the text or follows a newline.
// Writes up to ORVA_ESCAPE_MAX bytes to out (no terminator); returns how many.
constexpr int ORVA_ESCAPE_MAX = 4;
int orva_escape_byte(unsigned char c, bool keep_lines, bool line_start, char* out);

// strcasecmp / strncasecmp of the C locale: only A-Z and a-z compare
// without regard to case; < 0, 0 or > 0.
int orva_strcasecmp(const char* a, const char* b);
int orva_strncasecmp(const char* a, const char* b, std::size_t n);

// Copies the longest leading part of src made of whole characters of the
// code set that fits in max bytes into dst (which holds max + 1 bytes),
// terminates it and returns dst; "" gives "". CEA_BADARG and nullptr when
// dst or src is nullptr or max is negative.
char* strncharcpy(char* dst, const char* src, int max);
// Copies src into dst (which must hold the copy) and returns dst; nullptr
// when max > 0 and src is longer than max bytes (dst untouched), or with
// CEA_BADARG when dst or src is nullptr or max is negative.
char* strchkcpy(char* dst, const char* src, int max);
// A copy of src in memory of its own length (the caller frees it), made with
// strchkcpy(., src, max); nullptr when src is nullptr, the copy is refused or
// memory runs out (CES_MALLOC, MALLOC_EXIT). Nothing stays allocated on
// failure.
char* strnalloc(const char* src, int max);
// Decimal value of the first n characters of str (the whole string for n 0;
// "" then gives 0); -1 when str is shorter than n, a character is not a digit
// or the value does not fit in an int; CEA_BADARG and -1 for a nullptr str or
// a negative n.
int strnnum(const char* str, int n);
