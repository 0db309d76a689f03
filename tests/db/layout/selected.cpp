// Compiled by the layout selection checks (tests/db/CMakeLists.txt): the
// layout of the build, whatever the platform macros say.
#include "db/orva_build_layout.h"
