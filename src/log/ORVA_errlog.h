// Numbered messages: the system log, standard output and standard error.
//
// None of these calls fails or reports anything about itself: an undefined
// message number is dropped, a missing catalog, registry file or settings
// file leaves the built-in defaults, and failures of the system log or of the
// console writes are ignored. Single-threaded.
#pragma once

// Destination bits of errLog.
constexpr int ERRLOG_SYSLOG = 1;
constexpr int ERRLOG_STDOUT = 2;
constexpr int ERRLOG_STDERR = 4;

// Emits message msgno (a defined five-digit number) with the optional insert
// (nullptr for none; at most 128 characters are used, 1024 in the
// Windows build) to the destinations in
// dest, in the order system log, standard output, standard error. The first
// defined message of the process reads the product registry record and the
// [NOTICE] section of the subsystem set by ORVA_syslog_setsys.
void errLog(int msgno, const char* insert, int dest);

// Sets (on != 0) or clears the bits of the catalog switch: 1 system-log texts
// from the catalog, 2 console texts from the catalog.
void setErrLang(int bits, int on);

// For sys 0 to 9: the identifier of later lines becomes "ZqOrva" (0) or
// "ZqOrva<sys>", and sys names the settings read by the first message. Other
// values change nothing.
void ORVA_syslog_setsys(int sys);
