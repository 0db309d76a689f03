// The product's security library of the Windows build, "r8trssec.dll",
// which names the administrators' group. The command imports it (it is
// bound when the program is loaded, from the program's directory first);
// the import library is made from r8trssec.def.
#pragma once
#if defined(_WIN32)
#include <windows.h>

#if defined(ORVA_SECURITY_LIBRARY_BUILD)
#define ORVA_SECURITY_API __declspec(dllexport)
#else
#define ORVA_SECURITY_API __declspec(dllimport)
#endif

// ZQACLMGR_GetAdminName(name, size): the name of the administrators' group,
// NUL-terminated, into name (*size bytes). When name is null or *size is too
// small it fails with the system error ERROR_INSUFFICIENT_BUFFER (122) and
// sets *size to the bytes needed, the NUL included; so a caller asks first
// without a buffer and then again with one of that size.
extern "C" ORVA_SECURITY_API BOOL WINAPI ZQACLMGR_GetAdminName(LPSTR name, LPDWORD size);
#endif
