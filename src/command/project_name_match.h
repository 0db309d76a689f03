// Whether two texts name the same project. Where the file system does not
// tell case apart (the Windows build), the daemon's project table and the
// command's list may spell one project in different cases, so names are
// compared without regard to the case of single-byte letters. In Shift-JIS
// the second byte of a double-byte character may fall on an ASCII letter
// (0x40 to 0x7E); it belongs to the character and is compared exactly, so
// two different ideographs never count as one name.
#pragma once

// True when a and b are the same name: byte for byte, or with fold also when
// they differ only in the case of the letters A to Z outside double-byte
// characters of code_set (a language code, util/orva_codeset.h).
bool project_names_equal(const char* a, const char* b, bool fold, int code_set);
