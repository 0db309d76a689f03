// The Windows build has no message catalogs: its message texts come from the
// message resource library through the event log. A catalog is never open
// here, so every text is the caller's fallback (the English default texts and
// the code-set word "C"), exactly as for a POSIX catalog that is missing.
#include "platform/orva_catalog.h"

namespace orva {

catalog::catalog(const char*, bool) {}

catalog::~catalog() = default;

const char* catalog::text(int, int, const char* fallback) const { return fallback; }

}  // namespace orva
