// The access-control library of the POSIX build: a shared object at a fixed
// place of the installation, loaded with lazy binding; every load failure is
// reported in the error dump log with the loader's text.
#if defined(_WIN32)
#error \
    "orva_access_check_posix.cpp is the POSIX form; the Windows build uses orva_access_check_windows.cpp"
#endif

#include <cstdio>

#include "access/orva_access_check.h"
#include "access/orva_access_check_os.h"
#include "config/orva_env.h"
#include "config/orva_sysroot.h"
#include "log/ORVA_detail_errlog.h"
#include "platform/orva_identity.h"
#include "platform/orva_library.h"

namespace {

constexpr const char* kSource = "orva_access_check";
constexpr const char* kLibrary = "/opt/halvantix/lib/libzqfwsecjm.so";

orva_library dlp = nullptr;

void copy_loader_error(const char* fallback) {
    orva_library_error(acl_err_buf, sizeof(acl_err_buf), fallback);
}

}  // namespace

int jobsch_acl_load() {
    // A second load must not leak the first handle.
    jobsch_acl_free();

    char path[1025];
    if (orva_sysroot_path(kLibrary, path, sizeof(path)) != 0) {
        // An empty name would make dlopen hand back the program itself.
        std::snprintf(acl_err_buf, sizeof(acl_err_buf), "Cannot build the library path of %s",
                      kLibrary);
        detail_errlog(kSource, __LINE__, "jobsch_acl_load", "dlopen", 0, 0, acl_err_buf);
        return -1;
    }
    dlp = orva_library_open(path);
    if (dlp == nullptr) {
        copy_loader_error("dlopen failed");
        detail_errlog(kSource, __LINE__, "jobsch_acl_load", "dlopen", 0, 0, acl_err_buf);
        return -1;
    }

    bool required_missing = false;
    bool extended_missing = false;
    acl_err_buf[0] = '\0';
    for (std::size_t i = 0; i < acl_names.size(); ++i) {
        orva_library_clear_error();  // clear, so that the text read below belongs to this name
        acl_bound[i] = orva_library_symbol(dlp, acl_names[i].name);
        if (acl_bound[i] != nullptr) continue;
        if (acl_names[i].required) {
            // Keep the loader's text of the first missing required name; later
            // look-ups overwrite the loader's own error state.
            if (!required_missing) copy_loader_error(acl_names[i].name);
            required_missing = true;
        } else {
            extended_missing = true;
        }
    }
    if (required_missing) {
        detail_errlog(kSource, __LINE__, "jobsch_acl_load", "dlsym", 0, 0, acl_err_buf);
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

// The group of the files the command creates: the configured
// administrators' group when the security mode is on.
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
