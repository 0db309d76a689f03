/*
 * Wraps catopen, catgets and catclose, keeping the descriptor as an untyped pointer.
 */
#include "platform/orva_catalog.h"

#if defined(_WIN32)
#error "the message catalogs have no Windows form yet"
#endif

#include <nl_types.h>

namespace orva {

namespace {
const nl_catd failed = reinterpret_cast<nl_catd>(-1);
}  // namespace

catalog::catalog(const char* name, bool by_locale) {
    const nl_catd cd = ::catopen(name, by_locale ? NL_CAT_LOCALE : 0);
    // catopen reports failure as -1, not null; handle_ then stays null, which makes text() return
    // the fallback and the destructor skip catclose.
    if (cd != failed) handle_ = cd;
}

catalog::~catalog() {
    if (handle_ != nullptr) ::catclose(static_cast<nl_catd>(handle_));
}

const char* catalog::text(int set, int msg, const char* fallback) const {
    if (handle_ == nullptr) return fallback;
    return ::catgets(static_cast<nl_catd>(handle_), set, msg, fallback);
}

}  // namespace orva
