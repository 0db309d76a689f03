// End-to-end set-up: a sandbox installation with the stand-in libraries, the
// projects of a test written through the project's own record layer, the
// daemon stand-in, and orvaSchDelete run as a child process against them.
// Readers for what a run leaves: the database tree, the subsystem's trace,
// the access-control and audit calls the stand-in libraries recorded.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../daemon/daemon_fixture.h"
#include "orva_project_builder.h"
#include "orva_test_support.h"

namespace orva_e2e {

inline const std::string kDeleted =
    "ZqOrva: INFO: 10011: The project has been deleted successfully.\n";
inline const std::string kTimedOut = "ZqOrva: ERROR: 10334: Failed to delete the project.\n";
inline std::string refused(const std::string& name) {
    return "ZqOrva: ERROR: Failed to delete the project. (" + name + ")\n";
}

// Sandbox settings of an ordinary installation: both stand-in libraries in
// place. The time-out is generous for runs that must succeed (the driver
// counts whole seconds, so a run of two one-second pauses can already read as
// three); runs meant to time out ask for 1 second.
inline orva_sandbox::options installation(int sys = 0, int deltime = 20) {
    orva_sandbox::options o;
    o.sys = sys;
    o.deltime = deltime;
    o.acl_lib = ORVA_STANDIN_DIR "/acl/libzqfwsecjm.so";
    o.audit_lib = ORVA_STANDIN_DIR "/audit/libzqaudito_nt.so";
    return o;
}

// What a directory tree holds: relative path -> file bytes, or "<dir>".
using tree = std::map<std::string, std::string>;

class Install {
public:
    explicit Install(const orva_sandbox::options& o = installation()) : sys_(o.sys), sb_(o) {
        // The record layer of the project builder and the in-process look
        // at the control table resolve their paths in the sandbox.
        sb_.use();
    }

    int sys() const { return sys_; }
    const orva_test::Sandbox& sandbox() const { return sb_; }
    std::string db() const { return sb_.db_dir(sys_); }
    std::string db_file(const std::string& rel) const { return db() + "/" + rel; }
    std::string acl_log() const { return sb_.path("acl.log"); }
    std::string audit_log() const { return sb_.path("audit.log"); }
    std::string trace_file() const { return sb_.comp_dir(sys_) + "/log/orvaSchDelete.log"; }
    std::string audit_trace_file() const { return sb_.comp_dir(sys_) + "/log/audit.log"; }

    // Projects in the text form of orva-project.
    void write(const std::string& text) {
        std::vector<orva_project::project_desc> ps;
        std::string err = orva_project::parse_projects(text, &ps);
        if (!err.empty()) throw std::runtime_error("projects: " + err);
        for (const auto& p : ps) {
            err = orva_project::write_project(db(), p);
            if (!err.empty()) throw std::runtime_error("write_project: " + err);
        }
    }

    orva_test::DaemonStandin& start_daemon(const std::vector<std::string>& switches = {}) {
        daemon_ = std::make_unique<orva_test::DaemonStandin>(sb_, switches, sys_);
        return *daemon_;
    }
    orva_test::DaemonStandin* daemon() { return daemon_.get(); }

    // orvaSchDelete with the given arguments (argv[0] is the built command).
    orva_test::run_result run(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {ORVA_COMMAND_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return orva_test::run(argv, {{"ORVA_SYSROOT", sb_.root()},
                                     {"ORVA_STANDIN_ACL_LOG", acl_log()},
                                     {"ORVA_STANDIN_AUDIT_LOG", audit_log()}});
    }

    std::vector<std::string> trace() const { return orva_test::trace_texts(trace_file()); }
    // The trace with its numbered backups, oldest first, for runs long
    // enough to rotate it.
    std::vector<std::string> trace_with_backups() const {
        std::vector<std::string> all;
        const std::string dir = sb_.comp_dir(sys_) + "/log/";
        for (int i = 9; i >= 1; --i) {
            char name[40];
            std::snprintf(name, sizeof name, "orvaSchDelete_%02d.log", i);
            if (!orva_test::exists(dir + name)) continue;
            for (std::string& l : orva_test::trace_texts(dir + name)) all.push_back(std::move(l));
        }
        for (std::string& l : trace()) all.push_back(std::move(l));
        return all;
    }

    // The database directory, without the daemon's own temp and rescan flag.
    tree snapshot() const {
        tree t;
        namespace fs = std::filesystem;
        const fs::path base = db();
        for (auto it = fs::recursive_directory_iterator(base);
             it != fs::recursive_directory_iterator(); ++it) {
            // By name only: the daemon's temp directory may be going away
            // with a daemon that is stopping, and is neither looked at nor
            // entered.
            std::string rel = it->path().lexically_relative(base).string();
            if (rel == "temp") it.disable_recursion_pending();
            if (rel == "temp" || rel == "orva-standin.rescan") continue;
            if (it->is_directory())
                t[rel] = "<dir>";
            else
                t[rel] = orva_test::read_file(it->path().string());
        }
        return t;
    }

    // The JmDeleteTarget calls, each "target=<name>\tresult=<r>".
    std::vector<std::string> acl_calls() const {
        std::vector<std::string> calls;
        if (!orva_test::exists(acl_log())) return calls;
        for (const std::string& l : orva_test::read_lines(acl_log())) {
            const std::string head = "JmDeleteTarget\t";
            if (l.rfind(head, 0) == 0) calls.push_back(l.substr(head.size()));
        }
        return calls;
    }

    // The audit records written through the library, field -> value.
    std::vector<std::map<std::string, std::string>> audit_records() const {
        std::vector<std::map<std::string, std::string>> recs;
        if (!orva_test::exists(audit_log())) return recs;
        for (const std::string& l : orva_test::read_lines(audit_log())) {
            if (l.rfind("write\t", 0) != 0) continue;
            std::map<std::string, std::string> rec;
            std::size_t pos = 6;
            while (pos <= l.size()) {
                std::size_t tab = l.find('\t', pos);
                std::string field =
                    l.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos);
                std::size_t eq = field.find('=');
                if (eq != std::string::npos) rec[field.substr(0, eq)] = field.substr(eq + 1);
                if (tab == std::string::npos) break;
                pos = tab + 1;
            }
            recs.push_back(std::move(rec));
        }
        return recs;
    }

private:
    int sys_;
    orva_test::Sandbox sb_;
    std::unique_ptr<orva_test::DaemonStandin> daemon_;  // stopped before the sandbox goes
};

// True when rel (relative to the database directory) is one of the files of
// project p: its project, group and job net files and their backups, its job
// nets' parameter and log files, its spool and parameter directories.
inline bool belongs(const std::string& rel, const std::string& p) {
    const std::size_t slash = rel.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : rel.substr(0, slash);
    const std::string base = slash == std::string::npos ? rel : rel.substr(slash + 1);
    if ((dir.empty() || dir == "jobschbackup") &&
        (base == p + ".jsp" || base == p + ".grp" || base == p + ".dbx"))
        return true;
    if ((dir.empty() || dir == "jobschprop" || dir == "jobschbackup") &&
        base.rfind(p + "_", 0) == 0)
        return true;
    for (const std::string d : {"net.spool/", "jobschprm/"}) {
        if (rel == d + p || rel.rfind(d + p + "/", 0) == 0) return true;
    }
    return false;
}

// The tree without the files of the given projects.
inline tree without(const tree& t, const std::set<std::string>& projects) {
    tree out;
    for (const auto& [rel, bytes] : t) {
        bool gone = false;
        for (const std::string& p : projects) gone = gone || belongs(rel, p);
        if (!gone) out[rel] = bytes;
    }
    return out;
}

// Paths of the tree that belong to project p.
inline std::set<std::string> files_of(const tree& t, const std::string& p) {
    std::set<std::string> out;
    for (const auto& [rel, bytes] : t)
        if (belongs(rel, p)) out.insert(rel);
    return out;
}

inline bool has_line(const std::vector<std::string>& lines, const std::string& want) {
    for (const std::string& l : lines)
        if (l == want) return true;
    return false;
}
inline int count_lines(const std::vector<std::string>& lines, const std::string& want) {
    int n = 0;
    for (const std::string& l : lines) n += l == want;
    return n;
}
// The last trace line of a function ("function|text"), or "".
inline std::string last_of(const std::vector<std::string>& lines, const std::string& function) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->rfind(function + "|", 0) == 0) return *it;
    return "";
}

// Big-endian word and byte of a record image.
inline std::uint32_t be32_at(const std::string& b, std::size_t off) {
    auto u = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(b.at(off + i)));
    };
    return u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3);
}
inline void put_be32(std::string& b, std::size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(off + i) = static_cast<char>(v >> (24 - 8 * i));
}

// Every test runs against a sandbox: the machine's real installation places
// must not appear because of it.
class E2E : public ::testing::Test {
protected:
    void SetUp() override {
        // Every case runs orvaSchDelete, which refuses any other user.
        ORVA_SKIP_UNLESS_ROOT("orvaSchDelete runs only as root");
        // The command and the daemon stand-in must agree on the language
        // code; with no catalog path both take it from the same LANG.
        ::unsetenv("NLSPATH");
        for (const char* p : kReal) real_before_.push_back(orva_test::exists(p));
    }
    void TearDown() override {
        // A skipped SetUp recorded nothing to compare.
        for (std::size_t i = 0; i < real_before_.size(); ++i) {
            if (!real_before_[i]) {
                EXPECT_FALSE(orva_test::exists(kReal[i])) << kReal[i] << " was created";
            }
        }
    }

private:
    static constexpr const char* kReal[] = {"/var/opt/QKTRJOBSC", "/var/opt/QKTRorva"};
    std::vector<bool> real_before_;
};

}  // namespace orva_e2e
