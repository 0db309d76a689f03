// The C library's error numbers for the system's last-error codes, so that
// the platform primitives of the Windows build fail with the same errno as
// their POSIX forms and the callers' dumps and tests read the same.
#pragma once

// errno for a GetLastError() code: ENOENT for a missing file, path or
// drive, EACCES for refused access and sharing conflicts, ENOTDIR for "not a
// directory", and so on; EINVAL for a code without a counterpart.
int orva_errno_from_win32(unsigned long code);
