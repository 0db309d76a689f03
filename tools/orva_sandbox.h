// Lays out a sandbox installation under a root directory: the places the
// command and the daemons use (component and database directories with their
// log and etc folders, orvamanager.ini, the product registry file, the
// security parameter file, the library folder), so that a run with
// ORVA_SYSROOT=<root> never touches the machine's real /opt and /var/opt.
#pragma once
#include <string>

namespace orva_sandbox {

struct options {
    int sys = 0;                    // subsystem to lay out (0 to 9)
    int deltime = -1;               // [SCHEDULE] DELTIME; -1 leaves the key out
    std::string trace_size = "1";   // [TRACE] SIZE
    std::string trace_files = "2";  // [TRACE] FILES
    std::string trace_debug = "0";  // [TRACE] DEBUG
    bool write_registry = true;     // write /opt/halvantix/etc/halvantix.reg
    std::string jm_type = "4";
    std::string jm_language = "ENGLISH";
    std::string code = "UTF-8";  // registry "Code"; empty leaves the key out
    bool security_mode = false;  // DVKRev.txt SECURITY_MODE=ON
    std::string security_group;  // DVKRev.txt GROUP_NAME; empty leaves it out
    // Files to install as the access-control library and the audit library
    // (e.g. ORVA_STANDIN_DIR "/acl/libzqfwsecjm.so"); empty leaves the
    // installed one (or none) as it is, "none" removes it.
    std::string acl_lib;
    std::string audit_lib;
};

// Database directory of subsystem sys below root (ENV_getpath kind 1).
std::string db_dir(const std::string& root, int sys);
// Component database directory of subsystem sys (orvaenv_getpath kind 1).
std::string comp_dir(const std::string& root, int sys);
// Common variable directory of the component (orvaenv_getpath kind 2).
std::string common_dir(const std::string& root);
// Library folder of the product (/opt/halvantix/lib).
std::string lib_dir(const std::string& root);

// Creates (or completes) the layout for opt.sys. Existing settings files are
// rewritten. Returns an empty string on success, else what failed.
std::string create(const std::string& root, const options& opt);

}  // namespace orva_sandbox
