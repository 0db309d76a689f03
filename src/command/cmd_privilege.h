// Whether the caller may delete projects.
#pragma once

// The POSIX build: the effective user is the superuser. The Windows build:
// the process belongs to the administrators' group (is_admin_member).
bool cmd_caller_privileged();

#if defined(_WIN32)
// 0 when one of the groups of the process token has the name of the
// administrators' group that the security library r8trssec.dll gives; 1
// otherwise, and on every failure of the token, the look-ups or the library.
int is_admin_member();
// The same for `token` (opened with TOKEN_QUERY), whose groups are read into
// a buffer of first_size bytes first and again into a larger one when the
// system asks for it (is_admin_member: the process token and 255 bytes).
int is_admin_member_of(void* token, unsigned long first_size);
#endif
