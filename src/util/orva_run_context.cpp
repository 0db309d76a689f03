/*
 * Keeps one static copy of the run context, so a later set changes what earlier returned pointers
 * show.
 */
#include "util/orva_run_context.h"

namespace {

orva_run_context current;
bool is_set = false;

}  // namespace

void orva_run_context_set(const orva_run_context* context) {
    is_set = context != nullptr;
    if (is_set) current = *context;
}

const orva_run_context* orva_run_context_current() { return is_set ? &current : nullptr; }
