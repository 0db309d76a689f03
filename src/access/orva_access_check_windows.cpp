// The access-control library of the Windows build: "r8trsapi.dll", found by
// the system's library search (the directory of the program first, where the
// installation keeps it). A load failure is told by the result alone: main
// reports it with message 10340 and status 11.
#include "access/orva_access_check.h"
#include "access/orva_access_check_os.h"
#include "platform/orva_library.h"

namespace {

constexpr const char* kLibrary = "r8trsapi.dll";

orva_library dlp = nullptr;

}  // namespace

int jobsch_acl_load() {
    // A second load must not leak the first handle.
    jobsch_acl_free();

    dlp = orva_library_open(kLibrary);
    if (dlp == nullptr) return -1;

    bool required_missing = false;
    bool extended_missing = false;
    for (std::size_t i = 0; i < acl_names.size(); ++i) {
        acl_bound[i] = orva_library_symbol(dlp, acl_names[i].name);
        if (acl_bound[i] != nullptr) continue;
        if (acl_names[i].required)
            required_missing = true;
        else
            extended_missing = true;
    }
    if (required_missing) {
        jobsch_acl_free();
        return -1;
    }
    if (extended_missing) acl_ex_use = 0;
    return 0;
}

void jobsch_acl_free() {
    acl_forget();
    if (dlp != nullptr) {
        orva_library_close(dlp);
        dlp = nullptr;
    }
}

// Files get no group in the Windows build (their owner and rights are set by
// the file security unit), so there is no group to look up.
int cmd_get_access_group_id(int* id) {
    *id = -1;
    return 0;
}
