/*
 * Calls the access-control library through addresses kept in acl_bound, where a slot's index is
 * that of its name in acl_names. JobschDeleteTarget fetches its slot at each call, so it fails
 * with a logged message once acl_forget has cleared the table. Failure texts pass through the
 * shared acl_err_buf, each overwriting the last.
 */
#include "access/orva_access_check.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "access/orva_access_check_os.h"
#include "log/ORVA_detail_errlog.h"

int acl_ex_use = 1;

// The extern declaration in the header gives this constexpr table external linkage; without it the
// table would be local to this file.
constexpr std::array<acl_name, 13> acl_names = {{
    {"JmCreateTarget", true},
    {"JmDeleteTarget", true},
    {"JmSetAccess", true},
    {"JmCheckAccess", true},
    {"JmChangeOwner", true},
    {"JmListAccessTarget", true},
    {"JmListAccessUser", true},
    {"JmListAccessFree", true},
    {"JmCheckAccessEx2", false},
    {"JmListAccessTargetEx2", false},
    {"JmGetOSUser", false},
    {"JmGetUserMode", false},
    {"JmCheckAdmins", false},
}};

std::array<void*, 13> acl_bound{};
char acl_err_buf[1024];

void acl_forget() { acl_bound.fill(nullptr); }

namespace {

constexpr const char* kSource = "orva_access_check";

// The JmDeleteTarget slot is the only one the command calls.
constexpr std::size_t kDeleteTargetSlot = 1;
// Stops the build if the table is reordered without adapting the slot, which would otherwise call
// another entry point with the wrong arguments.
static_assert(std::string_view(acl_names[kDeleteTargetSlot].name) == "JmDeleteTarget");

JmDeleteTarget_fn p_DeleteTarget() {
    void* sym = acl_bound[kDeleteTargetSlot];
    JmDeleteTarget_fn fn = nullptr;
    static_assert(sizeof(fn) == sizeof(sym));
    // Copying the bytes avoids a cast from object pointer to function pointer, which C++ supports
    // only conditionally.
    std::memcpy(&fn, &sym, sizeof(fn));
    return fn;
}

}  // namespace

int JobschDeleteTarget(std::intptr_t a1, const char* target, std::intptr_t a3, std::intptr_t a4,
                       std::intptr_t a5, std::intptr_t a6, std::intptr_t a7) {
    JmDeleteTarget_fn fn = p_DeleteTarget();
    if (fn == nullptr) {
        // Called without a loaded library: fail like the library would
        // instead of jumping through a null pointer.
        std::snprintf(acl_err_buf, sizeof(acl_err_buf),
                      "Failed to delete target.\n the library is not loaded");
        detail_errlog(kSource, __LINE__, "JobschDeleteTarget", "JmDeleteTarget", 0, 0, acl_err_buf);
        return 0;
    }
    // Zeroed first, so the message prints 0,0 if the library fails without filling them.
    std::int32_t codes[2] = {0, 0};
    // The result is inverted: the library's 0 becomes 1 here, and any other value becomes 0.
    if (fn(a1, target, a3, a4, a5, a6, a7, codes) == 0) return 1;
    std::snprintf(acl_err_buf, sizeof(acl_err_buf), "Failed to delete target.\n code = %d,%d",
                  static_cast<int>(codes[0]), static_cast<int>(codes[1]));
    detail_errlog(kSource, __LINE__, "JobschDeleteTarget", "JmDeleteTarget", 0, 0, acl_err_buf);
    return 0;
}
