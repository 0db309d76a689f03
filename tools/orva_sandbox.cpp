/*
 * Builds the directory tree, settings files and libraries of a sandbox under a given root. The
 * path functions fix where things go, and create() uses them to make directories first, then the
 * settings files, then the libraries, since the later steps write into directories made by the
 * first. Each helper returns an empty string or an error text, and create() passes on the first
 * error, leaving what was already made in place.
 */
#include "orva_sandbox.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace orva_sandbox {
namespace {

// Creates path and its missing parents, from the top down. For "/a/b" the search starts at index
// 1, past the leading slash, and finds the one at 2, so "/a" is made; the next search finds none,
// so the full "/a/b" is made and the loop ends.
std::string make_dirs(const std::string& path) {
    std::string cur;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        cur = path.substr(0, pos);
        if (cur.empty()) continue;
        if (::mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST)
            return "mkdir " + cur + ": " + std::strerror(errno);
    }
    return {};
}

std::string write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot write " + path;
    out << text;
    return out ? std::string{} : "cannot write " + path;
}

// Installs src as dst through a temporary file and a rename, so that a
// library already mapped by a running process keeps its old file intact.
std::string copy_into(const std::string& src, const std::string& dst) {
    std::ifstream in(src, std::ios::binary);
    if (!in) return "cannot read " + src;
    // The temporary file sits beside dst because rename cannot move a file across file systems.
    const std::string tmp = dst + ".tmp";
    {
        // The inner block destroys the stream, which closes the file before its mode is set and it
        // takes the final name.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
        if (!out) {
            ::unlink(tmp.c_str());
            return "cannot write " + tmp;
        }
    }
    ::chmod(tmp.c_str(), 0755);
    if (::rename(tmp.c_str(), dst.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return "rename " + dst + ": " + std::strerror(errno);
    }
    return {};
}

// Installs the library named by `src` as `dst`: empty leaves dst as it is,
// the text "none" removes it (for the tests of a missing library).
std::string install_lib(const std::string& src, const std::string& dst) {
    if (src.empty()) return {};
    // Removing a library that is already absent counts as success, so the same run can be
    // repeated.
    if (src == "none") {
        if (::unlink(dst.c_str()) != 0 && errno != ENOENT)
            return "unlink " + dst + ": " + std::strerror(errno);
        return {};
    }
    return copy_into(src, dst);
}

}  // namespace

// Subsystem 0 uses the base directory itself and 1 to 9 a folder below it: 3 gives
// root/var/opt/QKTRJOBSC/JOBDB3. comp_dir differs in that it appends the number for 0 as well.
std::string db_dir(const std::string& root, int sys) {
    std::string base = root + "/var/opt/QKTRJOBSC";
    return (sys >= 1 && sys <= 9) ? base + "/JOBDB" + std::to_string(sys) : base;
}
std::string comp_dir(const std::string& root, int sys) {
    return root + "/var/opt/QKTRorva/orvaDB" + std::to_string(sys);
}
std::string common_dir(const std::string& root) { return root + "/var/opt/QKTRorva"; }
std::string lib_dir(const std::string& root) { return root + "/opt/halvantix/lib"; }

std::string create(const std::string& root, const options& opt) {
    // Both checks come before the first directory is made, so a rejected call changes nothing on
    // disk.
    if (root.empty() || root[0] != '/') return "the root must be an absolute path";
    if (opt.sys < 0 || opt.sys > 9) return "the subsystem must be 0 to 9";
    const std::string db = db_dir(root, opt.sys);
    const std::string comp = comp_dir(root, opt.sys);
    // Only the deepest directories are listed, because make_dirs adds their parents.
    for (const std::string& d :
         {root + "/opt/QKTRorva", root + "/opt/QKTRJOBSC", common_dir(root) + "/log",
          common_dir(root) + "/etc", comp + "/log", comp + "/etc", db + "/jobschbackup",
          db + "/jobschprop", db + "/jobschprm", db + "/net.spool", root + "/var/opt/QKTRJMCMN/etc",
          root + "/opt/halvantix/etc", lib_dir(root)}) {
        if (std::string e = make_dirs(d); !e.empty()) return e;
    }

    std::string ini = "[SCHEDULE]\n";
    // Zero is a real setting and gives "DELTIME=0"; a negative value omits the key but keeps the
    // section header.
    if (opt.deltime >= 0) ini += "DELTIME=" + std::to_string(opt.deltime) + "\n";
    ini += "[TRACE]\nDEBUG=" + opt.trace_debug + "\nSIZE=" + opt.trace_size +
           "\nFILES=" + opt.trace_files + "\nMAXLEVEL=1\n[NOTICE]\nSCHSTART=ON\n";
    if (std::string e = write_text(comp + "/etc/orvamanager.ini", ini); !e.empty()) return e;

    // Turning this off leaves an existing registry file as it is. This file, the security file and
    // the libraries have no subsystem number in their paths, so a later run for another subsystem
    // under the same root replaces the shared settings.
    if (opt.write_registry) {
        std::string reg = "[Corvex_CurrentVersion]\nJM_Type=" + opt.jm_type +
                          "\nJM_Language=" + opt.jm_language + "\n";
        if (!opt.code.empty()) reg += "Code=" + opt.code + "\n";
        if (std::string e = write_text(root + "/opt/halvantix/etc/halvantix.reg", reg); !e.empty())
            return e;
    }

    std::string sec =
        "[SECURITY]\nSECURITY_MODE=" + std::string(opt.security_mode ? "ON" : "OFF") + "\n";
    if (!opt.security_group.empty()) sec += "GROUP_NAME=" + opt.security_group + "\n";
    if (std::string e = write_text(root + "/var/opt/QKTRJMCMN/etc/DVKRev.txt", sec); !e.empty())
        return e;

    if (std::string e = install_lib(opt.acl_lib, lib_dir(root) + "/libzqfwsecjm.so"); !e.empty())
        return e;
    if (std::string e = install_lib(opt.audit_lib, lib_dir(root) + "/libzqaudito_nt.so");
        !e.empty())
        return e;
    return {};
}

}  // namespace orva_sandbox
