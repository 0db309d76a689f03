// The driver's own helpers: date-project names, the deletion time-out, the
// project list, the removal of what a project leaves and the check of the
// installation's directories.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "command/cmd_run_context.h"
#include "command/jobsch_delete.h"
#include "command/project_files.h"
#include "deletion_fixture.h"
#include "orva_test_support.h"
#include "platform/posix/orva_sys.h"
#include "util/orva_safe_path.h"

namespace {

TEST(CheckDateProject, Table) {
    struct row {
        const char* file;
        const char* mmdd;
        int result;
    };
    const row rows[] = {
        {"ab+0101.jsp", "0101", 11},  {"a+0101.jsp", "0101", 10},     {"+0101.jsp", "0101", 0},
        {"ab+0101.JSP", "0101", 0},   {"ab+0102.jsp", "0101", 0},     {"ab-0101.jsp", "0101", 0},
        {"ab+0101.grp", "0101", 0},   {"ab+0101.jsp.bak", "0101", 0}, {"abc0101.jsp", "0101", 0},
        {"x.y+0101.jsp", "0101", 12}, {"ab+0101jsp", "0101", 0},
    };
    for (const row& r : rows) EXPECT_EQ(check_date_project(r.file, r.mmdd), r.result) << r.file;
}

cmd_args args_for(int sys, const char* project, const char* date) {
    cmd_args a{};
    a.program = "orvaSchDelete";
    a.sys = sys;
    std::snprintf(a.project, sizeof a.project, "%s", project);
    std::snprintf(a.date, sizeof a.date, "%s", date);
    return a;
}

TEST(GetDeltime, SettingsAndDefaults) {
    struct row {
        const char* ini;  // nullptr: no settings file
        int expected;
    };
    const row rows[] = {
        {"[SCHEDULE]\nDELTIME=7\n", 7},   {"[schedule]\nDelTime = 0\n", 0},
        {"[SCHEDULE]\nOTHER=1\n", 180},   {"[TRACE]\nDELTIME=5\n", 180},
        {"[SCHEDULE]\nDELTIME=abc\n", 0}, {nullptr, 180},
    };
    for (const row& r : rows) {
        orva_sandbox::options opt;
        opt.sys = 2;
        orva_test::Sandbox sb(opt);
        sb.use();
        std::string ini = sb.comp_dir(2) + "/etc/orvamanager.ini";
        if (r.ini)
            orva_test::write_file(ini, r.ini);
        else
            std::remove(ini.c_str());
        cmd_args a = args_for(2, "P1", "");
        EXPECT_EQ(get_deltime(&a), r.expected) << (r.ini ? r.ini : "(none)");
    }
}

// Once main has set the run context, the time-out comes from the settings
// file it names for that subsystem; another subsystem is looked up afresh.
TEST(GetDeltime, ReadsTheRunContextOfItsSubsystem) {
    orva_sandbox::options opt;
    opt.sys = 2;
    orva_test::Sandbox sb(opt);
    sb.use();
    orva_test::write_file(sb.comp_dir(2) + "/etc/orvamanager.ini", "[SCHEDULE]\nDELTIME=7\n");
    orva_run_context context;
    cmd_run_context_make(2, &context);
    EXPECT_EQ(context.db_path_ret, 0);
    EXPECT_EQ(std::string(context.db_path), sb.db_dir(2));
    ASSERT_EQ(context.comp_dir_ret, 0);
    EXPECT_EQ(std::string(context.settings_file), sb.comp_dir(2) + "/etc/orvamanager.ini");

    const std::string other = sb.root() + "/other.ini";
    orva_test::write_file(other, "[SCHEDULE]\nDELTIME=9\n");
    std::snprintf(context.settings_file, sizeof context.settings_file, "%s", other.c_str());
    orva_run_context_set(&context);
    cmd_args a = args_for(2, "P1", "");
    EXPECT_EQ(get_deltime(&a), 9);
    a.sys = 0;  // no settings file of subsystem 0: the default
    EXPECT_EQ(get_deltime(&a), 180);
    orva_run_context_set(nullptr);
    a.sys = 2;
    EXPECT_EQ(get_deltime(&a), 7);
}

TEST(GetProjectList, NameAndDateModes) {
    orva_test::Sandbox sb;
    sb.use();
    const std::string db = sb.db_dir(0);
    for (const char* f : {"P1.jsp", "a+1218.jsp", "b+1218.jsp", "c+1217.jsp", "+1218.jsp"})
        orva_test::write_file(db + "/" + f, "x");

    project_entry list[PROJECT_LIST_MAX];
    cmd_args a = args_for(0, "P1", "");
    ASSERT_EQ(get_project_list(db.c_str(), &a, list), 1);
    EXPECT_STREQ(list[0].name, "P1");
    EXPECT_EQ(list[0].state, PRJ_NOT_STARTED);

    a = args_for(0, "P2", "");
    EXPECT_EQ(get_project_list(db.c_str(), &a, list), -1);

    a = args_for(0, "", "1218");
    int n = get_project_list(db.c_str(), &a, list);
    ASSERT_EQ(n, 2);
    std::vector<std::string> names = {list[0].name, list[1].name};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a+1218", "b+1218"}));
}

TEST(GetProjectList, ProjectsTheListCannotHoldAreCountedNotCut) {
    orva_test::Sandbox sb;
    sb.use();
    const std::string db = sb.db_dir(0);
    for (int i = 0; i < PROJECT_LIST_MAX + 3; ++i)
        orva_test::write_file(db + "/p" + std::to_string(i) + "+0303.jsp", "x");
    // 21 characters before ".jsp": longer than a project name can be.
    orva_test::write_file(db + "/ABCDEFGHIJKLMNOP+0303.jsp", "x");

    static project_entry list[PROJECT_LIST_MAX];
    cmd_args a = args_for(0, "", "0303");
    int not_listed = 0;
    EXPECT_EQ(get_project_list(db.c_str(), &a, list, &not_listed), PROJECT_LIST_MAX);
    EXPECT_EQ(not_listed, 4);
    for (int i = 0; i < PROJECT_LIST_MAX; ++i) EXPECT_LE(std::strlen(list[i].name), 20u);

    // A list sized by the daemon's table (the Windows prj_max) is filled as
    // far as it goes and never beyond.
    project_entry small[3];
    small[2].state = 99;
    EXPECT_EQ(get_project_list(db.c_str(), &a, small, &not_listed, 2), 2);
    EXPECT_EQ(not_listed, PROJECT_LIST_MAX + 2);
    EXPECT_EQ(small[2].state, 99);
}

}  // namespace

// ---- The removals and the safety of the installation's directories ----

namespace {

namespace fs = std::filesystem;

void mkdirs(const std::string& p) { fs::create_directories(p); }

// A canary tree outside the sandbox, named like a project's entries.
class Canary {
public:
    Canary() {
        char tmpl[] = "/tmp/orva-canary-XXXXXX";
        if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp");
        dir_ = tmpl;
        ::chmod(dir_.c_str(), 0755);
        for (const char* d : {"P1", "P1/sub", "net.spool/P1", "jobschprm/P1"})
            mkdirs(dir_ + "/" + d);
        for (const char* f : {"P1.jsp", "P1.grp", "P1.dbx", "P1_N1_02.prm", "P1/a", "P1/sub/b",
                              "net.spool/P1/x", "jobschprm/P1/y", "precious"})
            orva_test::write_file(dir_ + "/" + f, std::string("canary ") + f);
        before_ = orva_test::tree_of(dir_);
    }
    ~Canary() { orva_test::remove_tree(dir_); }
    const std::string& dir() const { return dir_; }
    bool intact() const { return orva_test::tree_of(dir_) == before_; }

private:
    std::string dir_;
    std::map<std::string, std::string> before_;
};

// The files a project can have left when its job nets are gone.
void leftovers(const std::string& db) {
    for (const char* d : {"jobschbackup", "net.spool/P1/deep/er", "jobschprm/P1"})
        mkdirs(db + "/" + d);
    for (const char* f : {"P1.jsp", "P1.grp", "jobschbackup/P1.grp", "jobschbackup/P1.dbx",
                          "jobschbackup/P1.jsp", "net.spool/P1/o1", "net.spool/P1/deep/er/o2",
                          "jobschprm/P1/p1", "P2.jsp", "jobschbackup/P2.grp"})
        orva_test::write_file(db + "/" + f, f);
}

std::string g_fail_name;  // entry whose removal the hook fails
int g_fail_errno = 0;
std::vector<std::string> g_removed;  // names removed, in order

int recording_unlinkat(int dirfd, const char* name, int flags) {
    if (g_fail_name == name) {
        errno = g_fail_errno;
        return -1;
    }
    const int rc = ::unlinkat(dirfd, name, flags);
    if (rc == 0) g_removed.emplace_back(name);
    return rc;
}

class Removal : public ::testing::Test {
protected:
    void SetUp() override {
        g_fail_name.clear();
        g_removed.clear();
        orva_sys.unlinkat = recording_unlinkat;
    }
    void TearDown() override { orva_sys_reset(); }
    std::string db() const { return fx_.db(); }
    bool there(const std::string& rel) const {
        struct stat st {};
        return ::lstat((db() + "/" + rel).c_str(), &st) == 0;
    }
    orva_test::DeletionFixture fx_;
};

TEST_F(Removal, EveryLeftoverGoesAndTheProjectFileLast) {
    leftovers(db());
    // Spool entries far beyond 255 bytes of path.
    std::string deep = db() + "/net.spool/P1";
    for (int i = 0; i < 6; ++i) deep += "/" + std::string(60, 'd');
    mkdirs(deep);
    orva_test::write_file(deep + "/f", "x");
    EXPECT_EQ(delete_project_files(fx_.table(), db().c_str(), "P1"), 0);
    for (const char* rel : {"P1.jsp", "P1.grp", "jobschbackup/P1.grp", "jobschbackup/P1.dbx",
                            "jobschbackup/P1.jsp", "net.spool/P1", "jobschprm/P1"})
        EXPECT_FALSE(there(rel)) << rel;
    EXPECT_TRUE(there("P2.jsp"));
    EXPECT_TRUE(there("jobschbackup/P2.grp"));
    ASSERT_FALSE(g_removed.empty());
    EXPECT_EQ(g_removed.back(), "P1.jsp");
}

TEST_F(Removal, LinksAsTheProjectsEntriesGoAsLinks) {
    Canary canary;
    mkdirs(db() + "/net.spool");
    mkdirs(db() + "/jobschprm");
    mkdirs(db() + "/jobschbackup");
    orva_test::write_file(db() + "/P1.jsp", "P1");
    ASSERT_EQ(::symlink((canary.dir() + "/P1").c_str(), (db() + "/net.spool/P1").c_str()), 0);
    ASSERT_EQ(::symlink((canary.dir() + "/jobschprm/P1").c_str(), (db() + "/jobschprm/P1").c_str()),
              0);
    ASSERT_EQ(
        ::symlink((canary.dir() + "/P1.grp").c_str(), (db() + "/jobschbackup/P1.grp").c_str()), 0);
    ASSERT_EQ(::symlink((canary.dir() + "/P1.dbx").c_str(), (db() + "/P1.dbx").c_str()), 0);
    EXPECT_EQ(delete_project_files(fx_.table(), db().c_str(), "P1"), 0);
    for (const char* rel :
         {"net.spool/P1", "jobschprm/P1", "jobschbackup/P1.grp", "P1.dbx", "P1.jsp"})
        EXPECT_FALSE(there(rel)) << rel;
    EXPECT_TRUE(canary.intact());
}

// The run holds the database directory open: a directory put in its place
// under the same path afterwards is never where the removals go. Without a
// held directory the removals go by the path.
TEST_F(Removal, HeldDatabaseDirectoryIsWhereTheRemovalsGo) {
    const std::string moved = db() + ".held";
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held" : "by path");
        leftovers(db());
        const int fd = held ? orva_safe_open_dir(db().c_str()) : ORVA_INVALID_HANDLE;
        ASSERT_TRUE(!held || fd >= 0);
        // The directory moves away; another one with a project of the same
        // name takes its path.
        ASSERT_EQ(::rename(db().c_str(), moved.c_str()), 0);
        mkdirs(db() + "/jobschbackup");
        orva_test::write_file(db() + "/P1.jsp", "decoy");
        orva_test::write_file(db() + "/jobschbackup/P1.dbx", "decoy");
        EXPECT_EQ(delete_project_files(fx_.table(), db().c_str(), "P1", fd), 0);
        if (fd >= 0) ::close(fd);
        for (const char* rel : {"P1.jsp", "jobschbackup/P1.dbx"})
            EXPECT_EQ(fs::exists(db() + "/" + rel), held) << rel;
        for (const char* rel : {"P1.jsp", "P1.grp", "jobschbackup/P1.dbx", "net.spool/P1"})
            EXPECT_EQ(fs::exists(moved + "/" + rel), !held) << rel;
        EXPECT_TRUE(fs::exists(moved + "/P2.jsp"));
        // Back as it was for the next case (and the fixture's clean-up).
        fs::remove_all(db());
        ASSERT_EQ(::rename(moved.c_str(), db().c_str()), 0);
    }
}

// A removal that fails with anything but "does not exist" is reported and
// keeps the project file; a rerun then finishes the project.
TEST_F(Removal, FailedRemovalIsReportedAndTheRerunFinishes) {
    const struct {
        const char* name;  // entry (or directory) whose removal fails
        int err;
        const char* shown;  // path the message names, relative to db
    } cases[] = {
        {"P1.grp", EACCES, "jobschbackup/P1.grp"},  // the first P1.grp met is the backup
        {"o2", EIO, "net.spool/P1/deep/er/o2"},
        {"P1", EACCES, "net.spool/P1"},  // the rmdir of the spool (and parameter) directory
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        leftovers(db());
        g_fail_name = c.name;
        g_fail_errno = c.err;
        ::testing::internal::CaptureStderr();
        const int rc = delete_project_files(fx_.table(), db().c_str(), "P1");
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, 5);
        EXPECT_NE(err.find("(" + db() + "/" + c.shown + ": " + std::strerror(c.err) + ")"),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("ZqOrva: ERROR: Failed to delete the project. (P1)"), std::string::npos)
            << err;
        EXPECT_TRUE(there("P1.jsp"));  // a rerun still finds the project
        g_fail_name.clear();
        EXPECT_EQ(delete_project_files(fx_.table(), db().c_str(), "P1"), 0);
        EXPECT_FALSE(there("P1.jsp"));
        EXPECT_FALSE(there("net.spool/P1"));
        EXPECT_FALSE(there("jobschprm/P1"));
    }
}

// The existence tests of the driver: only "does not exist" means missing.
int g_stat_errno = 0;
std::string g_stat_suffix;
int failing_lstat(const char* path, struct stat* st) {
    const std::string p(path);
    if (p.size() >= g_stat_suffix.size() &&
        p.compare(p.size() - g_stat_suffix.size(), g_stat_suffix.size(), g_stat_suffix) == 0) {
        errno = g_stat_errno;
        return -1;
    }
    return ::lstat(path, st);
}

TEST_F(Removal, ExistenceTestsThatFailAreNotMissing) {
    orva_test::write_file(db() + "/P1.jsp", "P1");
    orva_test::write_file(db() + "/P1.grp", "G");
    orva_sys.lstat = failing_lstat;
    for (int e : {EIO, ELOOP, EACCES}) {
        SCOPED_TRACE(e);
        g_stat_errno = e;
        g_stat_suffix = "/P1.jsp";
        project_entry list[1];
        cmd_args a = args_for(0, "P1", "");
        EXPECT_EQ(get_project_list(db().c_str(), &a, list), -2);
        g_stat_suffix = "/P1.grp";
        EXPECT_EQ(wait_file_removed((db() + "/P1.grp").c_str()), -1);
    }
    g_stat_suffix = "/none";
    EXPECT_EQ(wait_file_removed((db() + "/P2.grp").c_str()), 0);
    // A link counts as there, even when it leads nowhere.
    ASSERT_EQ(::symlink("nowhere", (db() + "/P3.jsp").c_str()), 0);
    project_entry list[1];
    cmd_args a = args_for(0, "P3", "");
    EXPECT_EQ(get_project_list(db().c_str(), &a, list), 1);
}

int failing_access(const char* path, int mode) {
    struct stat st {};
    if (failing_lstat(path, &st) != 0 && errno == g_stat_errno) return -1;
    return ::access(path, mode);
}

// A group file whose existence test fails is a file error of the project:
// nothing is marked, no daemon is asked, the job nets are left alone.
TEST_F(Removal, GroupFileWhoseTestFailsIsNeverSkipped) {
    std::vector<orva_project::project_desc> ps;
    ASSERT_EQ(
        orva_project::parse_projects("project P1\ngroup G1 nets=N1\nnet N1 group=G1 jobs=1\n", &ps),
        "");
    fx_.write(ps.at(0));
    const std::string grp = orva_test::read_file(db() + "/P1.grp");
    const std::string dbx = orva_test::read_file(db() + "/P1.dbx");
    orva_sys.lstat = failing_lstat;
    orva_sys.access = failing_access;
    g_stat_suffix = "/P1.grp";
    for (int e : {EIO, ELOOP}) {
        SCOPED_TRACE(e);
        g_stat_errno = e;
        cmd_args a = args_for(0, "P1", "");
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(jobsch_delete(fx_.table(), db().c_str(), &a), 5);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("10318"), std::string::npos) << err;
        EXPECT_EQ(orva_test::read_file(db() + "/P1.grp"), grp);
        EXPECT_EQ(orva_test::read_file(db() + "/P1.dbx"), dbx);
        EXPECT_EQ(fx_.take(true).size, -1);
        EXPECT_EQ(fx_.take(false).size, -1);
        EXPECT_TRUE(there("P1.jsp"));
    }
}

// The installation's directories as links: followed only when the link and
// its target have the same owner and the link sits in a directory only root
// can write; otherwise the run is refused (5) before the project is looked
// up. With no project the lookup answers 7, so 7 means "not refused".
TEST_F(Removal, InstallationDirectoriesBehindUnsafeLinksAreRefused) {
    Canary canary;
    const struct {
        const char* dir;
        uid_t link_owner;
        mode_t db_mode;
        int want;
    } cases[] = {
        {"jobschbackup", 0, 0755, 7},  {"jobschbackup", 65534, 0755, 5}, {"jobschprop", 0, 0777, 5},
        {"net.spool", 65534, 0755, 5}, {"jobschprm", 0, 01777, 5},       {"jobschprm", 0, 0755, 7},
        {"net.spool", 0, 0775, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dir) + " owner " + std::to_string(c.link_owner));
        const std::string link = db() + "/" + c.dir;
        orva_test::remove_tree(link);
        ASSERT_EQ(::symlink(canary.dir().c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), c.link_owner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(::chmod(db().c_str(), c.db_mode), 0);
        cmd_args a = args_for(0, "P1", "");
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(jobsch_delete(fx_.table(), db().c_str(), &a), c.want);
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (c.want == 5) {
            EXPECT_NE(err.find("(" + link + ": unsafe symbolic link)"), std::string::npos) << err;
        }
        ::chmod(db().c_str(), 0755);
        ::unlink(link.c_str());
    }
    EXPECT_TRUE(canary.intact());
}

// net.spool swapped for a link (owned by another user, so never to be
// followed) at every system call of a removal in turn: whatever the moment,
// nothing outside is removed, and the project's spool is either removed or
// the failure reported.
int g_calls = 0;
int g_swap_at = 0;
bool g_swapped = false;
std::string g_spool, g_to;
void maybe_swap() {
    if (g_swapped || ++g_calls != g_swap_at) return;
    g_swapped = true;
    if (::rename(g_spool.c_str(), (g_spool + ".old").c_str()) != 0) std::abort();
    if (::symlink(g_to.c_str(), g_spool.c_str()) != 0) std::abort();
    if (::lchown(g_spool.c_str(), 65534, 65534) != 0) std::abort();
}
int swap_openat(int d, const char* p, int f, mode_t m) {
    maybe_swap();
    return ::openat(d, p, f, m);
}
int swap_open(const char* p, int f, mode_t m) {
    maybe_swap();
    return ::open(p, f, m);
}
int swap_fstatat(int d, const char* p, struct stat* st, int f) {
    maybe_swap();
    return ::fstatat(d, p, st, f);
}
int swap_unlinkat(int d, const char* p, int f) {
    maybe_swap();
    return ::unlinkat(d, p, f);
}
struct dirent* swap_readdir(DIR* dir) {
    maybe_swap();
    return ::readdir(dir);
}

TEST_F(Removal, SpoolSwappedForALinkAtAnyCallRemovesNothingOutside) {
    Canary canary;
    g_spool = db() + "/net.spool";
    g_to = canary.dir() + "/net.spool";
    int rounds = 0;
    for (g_swap_at = 1;; ++g_swap_at) {
        orva_sys_reset();
        orva_test::remove_tree(g_spool);
        orva_test::remove_tree(g_spool + ".old");
        mkdirs(g_spool + "/P1/sub");
        orva_test::write_file(g_spool + "/P1/x", "ours");
        orva_test::write_file(g_spool + "/P1/sub/y", "ours");
        orva_test::write_file(db() + "/P1.jsp", "P1");
        g_calls = 0;
        g_swapped = false;
        orva_sys.openat = swap_openat;
        orva_sys.open = swap_open;
        orva_sys.fstatat = swap_fstatat;
        orva_sys.unlinkat = swap_unlinkat;
        orva_sys.readdir = swap_readdir;
        ::testing::internal::CaptureStderr();
        const int rc = delete_project_files(fx_.table(), db().c_str(), "P1");
        const std::string err = ::testing::internal::GetCapturedStderr();
        orva_sys_reset();
        ASSERT_TRUE(canary.intact()) << "swap at call " << g_swap_at;
        if (!g_swapped) break;  // the removal made fewer calls: every point was tried
        ++rounds;
        struct stat st {};
        const bool spool_left = ::lstat((g_spool + ".old/P1").c_str(), &st) == 0;
        // Either the spool went before or after the swap, or the run says so.
        EXPECT_TRUE(rc == 0 ? !spool_left : err.find("unsafe symbolic link") != std::string::npos)
            << "swap at call " << g_swap_at << " rc " << rc << " " << err;
        ::unlink(g_spool.c_str());
    }
    EXPECT_GT(rounds, 20);
}

}  // namespace
