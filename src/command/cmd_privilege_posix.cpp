/*
 * Only the effective user id counts, not the real one.
 */
#if defined(_WIN32)
#error "cmd_privilege_posix.cpp: the privilege check has no Windows form yet"
#endif

#include <unistd.h>

#include "command/cmd_privilege.h"

bool cmd_caller_privileged() { return ::geteuid() == 0; }
