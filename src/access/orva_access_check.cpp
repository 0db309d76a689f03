#include "access/orva_access_check.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "config/orva_env.h"
#include "config/orva_sysroot.h"
#include "log/ORVA_detail_errlog.h"
#include "platform/orva_identity.h"
#include "platform/orva_library.h"

int acl_ex_use = 1;

namespace {

constexpr const char* kSource = "orva_access_check";
constexpr const char* kLibrary = "/opt/halvantix/lib/libzqfwsecjm.so";

// Binding state of the process. One slot per name, in look-up order; the
// JmDeleteTarget slot is the only one the command calls.
orva_library dlp = nullptr;

struct acl_name {
    const char* name;
    bool required;
};

constexpr std::array<acl_name, 13> kNames = {{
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
constexpr std::size_t kDeleteTargetSlot = 1;
static_assert(std::string_view(kNames[kDeleteTargetSlot].name) == "JmDeleteTarget");

// p_CreateTarget, p_DeleteTarget, p_SetAccess, p_CheckAccess, p_ChangeOwner,
// p_ListAccessTarget, p_ListAccessUser, p_ListAccessFree, p_CheckAccessEx,
// p_ListAccessTargetEx, p_GetOSUser, p_GetUserMode, p_CheckAdmins.
std::array<void*, kNames.size()> bound{};

// Error texts of the wrappers are formatted here.
char err_buf[1024];

JmDeleteTarget_fn p_DeleteTarget() {
    void* sym = bound[kDeleteTargetSlot];
    JmDeleteTarget_fn fn = nullptr;
    static_assert(sizeof(fn) == sizeof(sym));
    std::memcpy(&fn, &sym, sizeof(fn));
    return fn;
}

void copy_loader_error(const char* fallback) {
    orva_library_error(err_buf, sizeof(err_buf), fallback);
}

}  // namespace

int jobsch_acl_load() {
    // A second load must not leak the first handle.
    jobsch_acl_free();

    char path[1025];
    if (orva_sysroot_path(kLibrary, path, sizeof(path)) != 0) {
        // An empty name would make dlopen hand back the program itself.
        std::snprintf(err_buf, sizeof(err_buf), "Cannot build the library path of %s", kLibrary);
        detail_errlog(kSource, __LINE__, "jobsch_acl_load", "dlopen", 0, 0, err_buf);
        return -1;
    }
    dlp = orva_library_open(path);
    if (dlp == nullptr) {
        copy_loader_error("dlopen failed");
        detail_errlog(kSource, __LINE__, "jobsch_acl_load", "dlopen", 0, 0, err_buf);
        return -1;
    }

    bool required_missing = false;
    bool extended_missing = false;
    err_buf[0] = '\0';
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        orva_library_clear_error();  // clear, so that the text read below belongs to this name
        bound[i] = orva_library_symbol(dlp, kNames[i].name);
        if (bound[i] != nullptr) continue;
        if (kNames[i].required) {
            // Keep the loader's text of the first missing required name; later
            // look-ups overwrite the loader's own error state.
            if (!required_missing) copy_loader_error(kNames[i].name);
            required_missing = true;
        } else {
            extended_missing = true;
        }
    }
    if (required_missing) {
        detail_errlog(kSource, __LINE__, "jobsch_acl_load", "dlsym", 0, 0, err_buf);
        jobsch_acl_free();
        return -1;
    }
    if (extended_missing) acl_ex_use = 0;
    return 0;
}

void jobsch_acl_free() {
    bound.fill(nullptr);
    if (dlp != nullptr) {
        orva_library_close(dlp);
        dlp = nullptr;
    }
}

int JobschDeleteTarget(std::intptr_t a1, const char* target, std::intptr_t a3, std::intptr_t a4,
                       std::intptr_t a5, std::intptr_t a6, std::intptr_t a7) {
    JmDeleteTarget_fn fn = p_DeleteTarget();
    if (fn == nullptr) {
        // Called without a loaded library: fail like the library would
        // instead of jumping through a null pointer.
        std::snprintf(err_buf, sizeof(err_buf),
                      "Failed to delete target.\n the library is not loaded");
        detail_errlog(kSource, __LINE__, "JobschDeleteTarget", "JmDeleteTarget", 0, 0, err_buf);
        return 0;
    }
    std::int32_t codes[2] = {0, 0};
    if (fn(a1, target, a3, a4, a5, a6, a7, codes) == 0) return 1;
    std::snprintf(err_buf, sizeof(err_buf), "Failed to delete target.\n code = %d,%d",
                  static_cast<int>(codes[0]), static_cast<int>(codes[1]));
    detail_errlog(kSource, __LINE__, "JobschDeleteTarget", "JmDeleteTarget", 0, 0, err_buf);
    return 0;
}

// ---------------------------------------------------------------------------
// Access group (POSIX build). The Windows build gives files no group: there
// this function sets -1 and succeeds.

int cmd_get_access_group_id(int* id) {
    char group_name[256] = "kzadmin";

    security_info sec{};
    if (DVKR_getparm(nullptr, &sec) != 0) return -1;
    if (sec.security_mode == 0) {
        *id = -1;
        return 0;
    }
    if (sec.group_name[0] != '\0') {
        std::snprintf(group_name, sizeof(group_name), "%.*s",
                      static_cast<int>(sizeof(sec.group_name) - 1), sec.group_name);
    }
    long gid = -1;
    if (orva_group_id(group_name, &gid) != 0) return -1;
    *id = static_cast<int>(gid);
    return 0;
}
