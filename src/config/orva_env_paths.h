// Installation and database paths. These lookups read no file, so that the
// error dump (which asks them where to write) can use them.
//
// The lookups return codes only; they print and log nothing. Every fixed
// place is taken below ORVA_SYSROOT (config/orva_sysroot.h) first and then
// canonicalised (symbolic links, "." and ".." removed), so that paths written
// to logs and compared between processes are the same for everyone. A path
// that cannot be resolved (it does not exist, or its canonical form is too
// long for the buffer) is returned as built, with success. A rooted path that
// does not fit the caller's buffer at all is a failed lookup (result 1): the
// buffer is never written past its size and never holds a cut path.
//
// Windows build: every place is a value of the machine hive of the registry
// (HKEY_LOCAL_MACHINE), read into a zero-filled 261-byte buffer; nothing is
// resolved. Results there: 0 success, 1 bad sys or undefined kind, 2 the
// key cannot be opened, 3 the value cannot be read (missing, not a text, or
// too long for the value buffer or, with what is appended, for buf; never
// cut). buf is written only on success.
#pragma once

// Buffer sizes the lookups write into (at most this many bytes, terminator
// included).
constexpr int ORVAENV_PATH_SIZE = 256;
constexpr int ENV_PATH_SIZE = 1025;

// Kinds 0 installation, 1 database directory of sys, 2 variable directory;
// 10 to 12 the same unresolved. sys must be 0 to 9 for every kind.
// 0 success, 1 bad sys, undefined kind, or a rooted path that does not fit.
int orvaenv_getpath(int kind, char* buf, int sys);  // buf: at least 256 bytes
// Kinds 0 to 6, 8, 9 and 11 (11: kind 1 unresolved); 0 success, 1 otherwise.
// Windows: kinds 0 to 7 and 9.
int ENV_getpath(int kind, char* buf, int sys);  // buf: at least 1025 bytes
