#include "log/ORVA_log_readonly.h"

#include <cstdio>

namespace {

bool readonly = false;
char held[1024];

}  // namespace

void ORVA_log_set_readonly() { readonly = true; }

bool ORVA_log_readonly() { return readonly; }

const char* ORVA_log_held_dump() { return held; }

void ORVA_log_forget_held_dump() { held[0] = '\0'; }

void ORVA_log_hold_dump(const char* function, const char* call, const char* text) {
    std::snprintf(held, sizeof held, "%s(%s): %s", function != nullptr ? function : "",
                  call != nullptr ? call : "", text != nullptr ? text : "");
}
