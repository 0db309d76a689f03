// The start-up's connection of the floors: the units below the log cannot
// call up into it, so they report through hooks that this installs, once,
// first thing in main (and before every test program's cases):
//   the error dump       (util/orva_dump.h)  for the file utilities and the
//                                             settings readers;
//   the name checker's code set (util/orva_strtype.h): the language-code
//                                             reader of the current environment.
// Calling it again is harmless.
#pragma once

void orva_install_hooks();
