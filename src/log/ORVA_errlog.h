// Numbered messages: the system log, standard output and standard error.
#pragma once

// Destination bits of errLog.
constexpr int ERRLOG_SYSLOG = 1;
constexpr int ERRLOG_STDOUT = 2;
constexpr int ERRLOG_STDERR = 4;

void errLog(int msgno, const char* insert, int dest);
void setErrLang(int bits, int on);
void ORVA_syslog_setsys(int sys);
