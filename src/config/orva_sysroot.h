// The installation root. Every fixed absolute place of the installation
// (/opt/..., /var/opt/..., the product registry file, the access-control and
// audit libraries) is used as ORVA_SYSROOT followed by that place when the
// environment variable ORVA_SYSROOT holds an absolute path; unset or empty, the
// places are used as they are. A value that is set but not absolute never
// falls back to the real installation: orva_sysroot_valid() reports it and the
// command refuses to run.
#pragma once
#include <cstddef>

// 1 when ORVA_SYSROOT is unset, empty or an absolute path; 0 otherwise.
int orva_sysroot_valid();

// Writes the place `fixed` (an absolute path) under the root into buf.
// Returns 0, or -1 when the result does not fit in size bytes (buf then holds
// an empty string) or the root is not valid.
int orva_sysroot_path(const char* fixed, char* buf, std::size_t size);
