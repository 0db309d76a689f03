// Reader of section/key profile files (orvamanager.ini, the product registry
// file, the security parameter file). The caller owns the open FILE; the
// reader only rewinds and reads it.
//
// The format is deliberately small: a section starts at a line whose first
// word is "[section]" (case ignored), and ends at the next line holding a "["
// anywhere; a key line is "KEY VALUE", "KEY=VALUE", "KEY = VALUE" and the
// like, the value being the second word. There is no comment syntax and no
// quoting. Lines are read 254 characters at a time, so a longer line is seen
// as several lines. Only the first block of a section is searched; within it
// the first key line that has a value wins.
//
// A carriage return that ends a line (a file written with CRLF line ends)
// is not part of the line's last word.
//
// Results: 0 found, 1 not found (also for fp == nullptr), -1 rewind failed.
// value: room for 255 bytes; written only when the result is 0.
#pragma once
#include <cstdio>

// Opening a settings file (orvamanager.ini, the registry file, the security
// parameter file, the daemon's temp file). Only a regular file is read: the
// open never waits (O_NONBLOCK, so a FIFO in its place cannot hang the
// command before any time-out), and a file that turns out not to be regular
// (a FIFO, a device such as /dev/zero behind a link, a directory) is closed
// again and treated as missing, with an error dump that names it.
//
// ORVA_settings_open_fd: a read-only descriptor (blocking mode restored), or
// -1 when the open failed (errno says why; nothing dumped: a missing file is
// normal), or -2 when the file is not a regular file (dumped here).
// Windows build: a C runtime descriptor of a disk file (a directory, a
// device or a named pipe is -2), read in binary mode.
int ORVA_settings_open_fd(const char* path);
// The same as a stream for the profile readers; nullptr for both failures.
// The caller closes the stream. POSIX build: the file is read whole at the
// open (two reads: its content and the end) and the stream serves that
// content, so that the readers' rewinds, one per key, read the file no more;
// a file larger than 1 MiB, or one whose read fails, is read through an
// ordinary stream on the descriptor instead. The stream has no descriptor
// (fileno is -1).
FILE* ORVA_settings_open(const char* path);

// Drops the line end of one read of a settings file in place: a trailing
// newline and a carriage return before it (or ending the read). Returns the
// remaining length. Every reader of the settings formats uses it, so that a
// file with CRLF line ends reads like one with LF.
std::size_t ORVA_settings_chomp(char* line);

// The rewind is checked: a failure is dumped to the error dump log and gives -1.
int ORVA_GetPrivateProfileString(const char* section, const char* key, char* value, FILE* fp);
// Reads the value as above and, on 0, stores its decimal value (leading
// digits with an optional sign; text that is not a number gives 0) in *value.
// Otherwise *value is left unchanged and the code is passed on.
int ORVA_GetPrivateProfileInt(const char* section, const char* key, int* value, FILE* fp);

// The one implementation behind every reader of the profile format (also the
// environment unit's GetPrivateProfileString and get_inifile_strings, which
// do not check the rewind). check_rewind selects the behaviour of
// ORVA_GetPrivateProfileString.
int ORVA_profile_lookup(const char* section, const char* key, char* value, FILE* fp,
                        bool check_rewind);

// Decimal value of a profile text the way the readers' callers take it:
// optional blanks, optional sign, leading digits; anything else gives 0.
// Values beyond the range of long are clamped rather than left undefined.
long ORVA_profile_number(const char* text);
