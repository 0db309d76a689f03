// Windows build only: reading one value of the product's keys in the machine
// hive (HKEY_LOCAL_MACHINE), shared by the path lookups and the settings
// readers. The key is opened for reading first and the value read after, so
// that a missing key and a missing value are told apart (the one-call
// registry read of the system answers "not found" for both).
#pragma once
#include <cstddef>

// The product's top key and the subkeys the lookups build on.
inline constexpr const char ORVA_REG_TOP[] = "SOFTWARE\\Brenfold\\Corvex\\CurrentVersion";

// Every value is read into a zero-filled buffer of this size: at most 260
// characters and the terminator.
inline constexpr std::size_t ORVA_REG_VALUE_SIZE = 261;

// Results of the readers (the same codes as the path lookups).
inline constexpr int ORVA_REG_OK = 0;
inline constexpr int ORVA_REG_NO_KEY = 2;    // the key cannot be opened
inline constexpr int ORVA_REG_NO_VALUE = 3;  // the value cannot be read

// A text value (REG_SZ) into out, terminated. A value that is missing, of
// another type, or longer than 260 characters is ORVA_REG_NO_VALUE: a value
// is never cut, and out then holds nothing of it (it is zero-filled).
int orva_reg_text(const char* key, const char* value, char (&out)[ORVA_REG_VALUE_SIZE]);

// A 4-byte number (REG_DWORD) into *out; any other type or size is
// ORVA_REG_NO_VALUE.
int orva_reg_dword(const char* key, const char* value, unsigned long* out);
