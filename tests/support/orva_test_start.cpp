// Part of every test program (orva_add_gtest adds it to each): the test
// programs have no main of their own, so the floors are connected here, as
// the command's main connects them, before the first case runs.
#include "log/orva_hooks.h"

namespace {
const bool hooks_installed = (orva_install_hooks(), true);
}  // namespace
