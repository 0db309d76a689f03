// The project's file handle: a descriptor in the POSIX build, a system handle
// in the Windows build. Code above the platform layer keeps handles in this
// type and compares them with ORVA_INVALID_HANDLE, never with -1 or 0.
#pragma once

#if defined(_WIN32)
using orva_handle = void*;  // HANDLE, without pulling <windows.h> into every unit
// INVALID_HANDLE_VALUE is (HANDLE)-1; a reinterpret_cast is not a constant
// expression, so it is an inline variable rather than a constexpr one.
inline orva_handle const ORVA_INVALID_HANDLE =
    reinterpret_cast<orva_handle>(static_cast<long long>(-1));
#else
using orva_handle = int;
inline constexpr orva_handle ORVA_INVALID_HANDLE = -1;
#endif
