// Compiled by the layout selection checks (tests/db/CMakeLists.txt): a unit
// that names one build's layout itself must not compile.
#include "db/orva_tasn_layout_posix.h"
