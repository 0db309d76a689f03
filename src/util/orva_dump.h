// The error dump as the floors below the log see it: a hook that the log
// floor installs at start-up (orva_install_hooks, log/orva_hooks.h). Until
// then, and in a program that never installs it, a dump goes nowhere, which
// is also what the error dump itself does with a block it cannot write.
//
// The arguments are those of detail_errlog (log/ORVA_detail_errlog.h).
#pragma once

using orva_dump_fn = void (*)(const char* source, int line, const char* function, const char* call,
                              int msgno, int err, const char* text);

// Installs fn as the dump; nullptr removes it.
void orva_dump_install(orva_dump_fn fn);

// Hands one block to the installed dump, or drops it. errno is kept.
void orva_dump(const char* source, int line, const char* function, const char* call, int msgno,
               int err, const char* text);
