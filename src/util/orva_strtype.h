// Name validation: the character-class scanner for the product's code sets,
// the name checkers and a few string utilities.
#pragma once

// Character classes of strtype.
constexpr int STRTYPE_SINGLE = 0x01;
constexpr int STRTYPE_DOUBLE = 0x02;
constexpr int STRTYPE_SPACE = 0x04;
constexpr int STRTYPE_HANKANA = 0x08;
constexpr int STRTYPE_SUPPLEMENT = 0x10;
constexpr int STRTYPE_IN_SINGLE_LIST = 0x20;
constexpr int STRTYPE_IN_MULTI_LIST = 0x40;

int strtype(const char* str, int mask, const char* single_list, const char* multi_list);

int isprojectnamestr(const char* name);
int isgroupnamestr(const char* name);
int isjobnetnamestr(const char* name);
// ... the other checkers of the name table are declared by their unit.

int havespacestr(const char* s);
int havehankanastr(const char* s);
int isalnumstr(const char* s);
int ishexadecimalstr(const char* s);
int isasciistr(const char* s);
char* strchkcpy(char* dst, const char* src, int max);
char* strnalloc(const char* src, int max);
int strnnum(const char* str, int n);
