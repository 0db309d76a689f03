// Deletions in a hostile tree, end to end: links planted as the project's
// entries and as the installation's directories, a canary tree outside the
// sandbox that must stay byte for byte, reruns after the group daemon or a
// kill left the project half removed.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "e2e_install.h"

namespace {

using namespace orva_e2e;
namespace fs = std::filesystem;

constexpr const char* kProjects =
    "project P1\n"
    "group G1 status=0 nets=N1,N2\n"
    "net N1 status=0 group=G1 jobs=2\n"
    "net N2 status=3 group=G1 jobs=1\n"
    "net N3 status=3 jobs=1\n"
    "project P2\n"
    "net N1 jobs=1\n";

constexpr uid_t kNobody = 65534;

// The database directory without the daemon's own files; links as links.
tree db_tree(const Install& in) {
    tree t = orva_test::tree_of(in.db());
    t.erase("temp");
    t.erase("orva-standin.rescan");
    return t;
}

// The paths where two trees differ, for a short failure message.
std::string differences(const tree& a, const tree& b) {
    std::string d;
    for (const auto& [rel, bytes] : a) {
        auto it = b.find(rel);
        if (it == b.end())
            d += " -" + rel;
        else if (it->second != bytes)
            d += " ~" + rel;
    }
    for (const auto& [rel, bytes] : b)
        if (a.find(rel) == a.end()) d += " +" + rel;
    return d;
}

class Outside {
public:
    Outside() {
        char tmpl[] = "/tmp/orva-outside-XXXXXX";
        if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp");
        dir_ = tmpl;
        ::chmod(dir_.c_str(), 0755);
    }
    ~Outside() { orva_test::remove_tree(dir_); }
    const std::string& dir() const { return dir_; }
    std::string path(const std::string& rel) const { return dir_ + "/" + rel; }
    // Files and directories named like the project's, below rel.
    void plant(const std::string& rel) {
        const std::string d = path(rel);
        fs::create_directories(d + "/P1/sub");
        for (const char* f : {"P1.jsp", "P1.grp", "P1.dbx", "P1_N1_02.prm", "P1_N3.log", "P1/a",
                              "P1/sub/b", "precious"})
            orva_test::write_file(d + "/" + f, std::string("outside ") + f);
    }

private:
    std::string dir_;
};

void link_as(const std::string& target, const std::string& link, uid_t owner) {
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
    ASSERT_EQ(::lchown(link.c_str(), owner, static_cast<gid_t>(-1)), 0) << link;
}

// Links in place of the project's spool and parameter directories and of
// its backups go as links; what they point to stays.
TEST_F(E2E, LinksAsTheProjectsEntriesAreRemovedNotFollowed) {
    Install in;
    in.write(kProjects);
    Outside out;
    out.plant("c");
    for (const char* d : {"net.spool/P1", "jobschprm/P1"}) {
        orva_test::remove_tree(in.db_file(d));
        link_as(out.path("c/P1"), in.db_file(d), 0);
    }
    ::unlink(in.db_file("jobschbackup/P1.jsp").c_str());
    link_as(out.path("c/P1.jsp"), in.db_file("jobschbackup/P1.jsp"), 0);
    const tree canary = orva_test::tree_of(out.dir());
    in.start_daemon();
    const tree before = db_tree(in);

    const orva_test::run_result r = in.run({"P1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(differences(without(before, {"P1"}), db_tree(in)), "");
    EXPECT_EQ(differences(canary, orva_test::tree_of(out.dir())), "");
}

// A link in place of an installation directory that someone other than
// root could have planted (owned by another user, or in a directory others
// can write) is refused before anything is marked: status 5, the database
// and the outside tree as they were.
TEST_F(E2E, UnsafeLinksAsInstallationDirectoriesAreRefused) {
    const struct {
        const char* dir;  // relative to the database directory; "" the directory itself
        uid_t owner;
        mode_t db_mode;  // of the directory that holds the link
    } cases[] = {
        {"jobschbackup", kNobody, 0755}, {"jobschprop", kNobody, 0755}, {"net.spool", 0, 0777},
        {"jobschprm", kNobody, 0755},    {"", kNobody, 0755},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("dir '") + c.dir + "'");
        Install in;
        in.write(kProjects);
        Outside out;
        const std::string real = c.dir[0] != '\0' ? in.db_file(c.dir) : in.db();
        // The real directory moves outside (with the project's files in it)
        // and a link takes its place.
        ASSERT_EQ(std::system(("mv '" + real + "' '" + out.path("moved") + "'").c_str()), 0);
        out.plant("moved");
        link_as(out.path("moved"), real, c.owner);
        const std::string holder = fs::path(real).parent_path().string();
        ASSERT_EQ(::chmod(holder.c_str(), c.db_mode), 0);
        in.start_daemon();  // writes its temp where the database directory now is
        const tree canary = orva_test::tree_of(out.dir());
        const tree before = db_tree(in);

        const orva_test::run_result r = in.run({"P1"});
        EXPECT_EQ(r.status, 5);
        EXPECT_NE(r.err.find("ZqOrva: ERROR: 10349: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("(" + real + ": unsafe symbolic link)"), std::string::npos) << r.err;
        EXPECT_EQ(differences(before, db_tree(in)), "");
        EXPECT_EQ(differences(canary, orva_test::tree_of(out.dir())), "");
        ::chmod(holder.c_str(), 0755);
    }
}

// Root's own link to root's own directory, in a directory only root can
// write, is followed: the project's backups there go, the rest stays.
TEST_F(E2E, SafeLinkAsAnInstallationDirectoryIsFollowed) {
    Install in;
    in.write(kProjects);
    Outside out;
    ASSERT_EQ(std::system(
                  ("mv '" + in.db_file("jobschbackup") + "' '" + out.path("backup") + "'").c_str()),
              0);
    link_as(out.path("backup"), in.db_file("jobschbackup"), 0);
    const tree backups = orva_test::tree_of(out.path("backup"));
    in.start_daemon();

    const orva_test::run_result r = in.run({"P1"});
    EXPECT_EQ(r.status, 0) << r.err;
    tree want;
    for (const auto& [rel, bytes] : backups)
        if (!belongs("jobschbackup/" + rel, "P1")) want[rel] = bytes;
    EXPECT_EQ(differences(want, orva_test::tree_of(out.path("backup"))), "");
    EXPECT_NE(want.size(), backups.size());
}

// The group or job net file as a link to a file elsewhere: the deletion
// refuses it as a file error and never marks or cuts what it points to.
TEST_F(E2E, GroupOrJobNetFileAsALinkIsAFileError) {
    for (const auto& [file, msgno] : {std::pair{"P1.grp", "10318"}, std::pair{"P1.dbx", "10316"}}) {
        SCOPED_TRACE(file);
        Install in;
        in.write(kProjects);
        Outside out;
        // A real group or job net file, so that a deletion through the link
        // would find records to mark.
        ASSERT_EQ(std::system(("mv '" + in.db_file(file) + "' '" + out.path(file) + "'").c_str()),
                  0);
        link_as(out.path(file), in.db_file(file), 0);
        const tree canary = orva_test::tree_of(out.dir());
        in.start_daemon();

        const orva_test::run_result r = in.run({"P1"});
        EXPECT_EQ(r.status, 5);
        EXPECT_NE(r.err.find(std::string("ZqOrva: ERROR: ") + msgno + ": "), std::string::npos)
            << r.err;
        EXPECT_EQ(differences(canary, orva_test::tree_of(out.dir())), "");
    }
}

// A rerun after the group daemon removed the group file (the command was
// killed before it removed the backup) finishes everything, backup included.
TEST_F(E2E, RerunAfterTheGroupFileWentLeavesNoBackup) {
    Install in;
    in.write(kProjects);
    ASSERT_EQ(::unlink(in.db_file("P1.grp").c_str()), 0);
    ASSERT_TRUE(orva_test::exists(in.db_file("jobschbackup/P1.grp")));
    in.start_daemon();
    const tree before = db_tree(in);

    const orva_test::run_result r = in.run({"P1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(differences(without(before, {"P1"}), db_tree(in)), "");
}

// A sandbox with P1 for the kill cases: its project files and a spool tree
// with paths over 255 bytes, so that the final removals are many.
void write_killable(Install& in) {
    in.write(kProjects);
    std::string deep = in.db_file("net.spool/P1");
    for (int i = 0; i < 4; ++i) deep += "/" + std::string(60, 'd');
    fs::create_directories(deep);
    orva_test::write_file(deep + "/f", "x");
}

orva_test::run_result run_traced(const Install& in, const std::vector<std::string>& strace_args) {
    std::vector<std::string> argv = {"/usr/bin/strace", "-qq"};
    argv.insert(argv.end(), strace_args.begin(), strace_args.end());
    argv.push_back(ORVA_COMMAND_PATH);
    argv.push_back("P1");
    // The leak checker of a sanitizer build cannot run under a tracer.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asan_options = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
    return orva_test::run(argv, {{"ORVA_SYSROOT", in.sandbox().root()},
                                 {"ORVA_STANDIN_ACL_LOG", in.acl_log()},
                                 {"ORVA_STANDIN_AUDIT_LOG", in.audit_log()},
                                 {"ASAN_OPTIONS", asan_options}});
}

// Removals (unlinkat calls) of one whole deletion: before the final stage
// (delete_project_files) began, and in all.
std::pair<int, int> count_removals() {
    Install in;
    write_killable(in);
    in.start_daemon();
    const std::string log = in.sandbox().path("strace.log");
    const orva_test::run_result r =
        run_traced(in, {"-o", log, "-s", "200", "-e", "trace=unlinkat,write"});
    if (r.status != 0) throw std::runtime_error("the counting run failed: " + r.err);
    int before = -1, all = 0;
    for (const std::string& l : orva_test::read_lines(log)) {
        if (before < 0 && l.find("delete_project_files") != std::string::npos &&
            l.find("START") != std::string::npos)
            before = all;
        if (l.rfind("unlinkat(", 0) == 0) ++all;
    }
    if (before < 0) throw std::runtime_error("no final stage seen");
    return {before, all};
}

// A final removal that fails (EACCES, EIO) is reported: status 5, the entry
// named on standard error, the project file kept; the rerun finishes.
TEST_F(E2E, FailedFinalRemovalIsAFileErrorAndTheRerunFinishes) {
    const int before_final = count_removals().first;
    for (const auto& [err, text] :
         {std::pair{"EACCES", "Permission denied"}, std::pair{"EIO", "Input/output error"}}) {
        SCOPED_TRACE(err);
        Install in;
        write_killable(in);
        in.start_daemon();
        // The third removal of the final stage fails once.
        const orva_test::run_result r =
            run_traced(in, {"-o", "/dev/null", "-e", "trace=unlinkat", "-e",
                            "inject=unlinkat:error=" + std::string(err) +
                                ":when=" + std::to_string(before_final + 3)});
        EXPECT_EQ(r.status, 5);
        // The message names the entry, and the entry named is the one left.
        const std::string head = "ZqOrva: ERROR: Failed to delete the file. (" + in.db() + "/";
        const std::size_t at = r.err.find(head);
        ASSERT_NE(at, std::string::npos) << r.err;
        const std::size_t colon = r.err.find(": ", at + head.size());
        ASSERT_NE(colon, std::string::npos) << r.err;
        const std::string entry =
            in.db() + "/" + r.err.substr(at + head.size(), colon - at - head.size());
        EXPECT_TRUE(orva_test::exists(entry)) << entry;
        EXPECT_EQ(r.err.compare(colon + 2, std::strlen(text), text), 0) << r.err;
        EXPECT_NE(r.err.find(refused("P1")), std::string::npos) << r.err;
        EXPECT_TRUE(orva_test::exists(in.db_file("P1.jsp")));

        const orva_test::run_result rerun = in.run({"P1"});
        EXPECT_EQ(rerun.status, 0) << rerun.err;
        EXPECT_EQ(files_of(db_tree(in), "P1"), std::set<std::string>{});
    }
}

// The command killed at one removal of a deletion, then run again with the
// daemon still healthy. Parameter k > 0: the k-th removal of the final stage
// (every one is a case of its own); k < 0: the -k-th removal of the whole
// run, before the final stage. A kill during the final removals leaves the
// project file, and the rerun finishes the project; an earlier kill never
// gives a rerun that reports success, or "no such project", with files left.
class E2EKilled : public E2E, public ::testing::WithParamInterface<int> {};

TEST_P(E2EKilled, RerunNeverEndsWithFilesLeft) {
    const int k = GetParam();
    const auto [before_final, all] = count_removals();
    const int n = k > 0 ? before_final + k : -k;
    if (k > 0 && n > all)
        GTEST_SKIP() << "the final stage makes " << all - before_final << " removals";
    if (k < 0 && n > before_final)
        GTEST_SKIP() << before_final << " removals before the final stage";

    Install in;
    write_killable(in);
    in.start_daemon();
    const orva_test::run_result killed =
        run_traced(in, {"-o", "/dev/null", "-e", "trace=unlinkat", "-e",
                        "inject=unlinkat:signal=KILL:when=" + std::to_string(n)});
    const auto trace = in.trace();
    EXPECT_FALSE(has_line(trace, "main|END<ret = 0>")) << "not killed at removal " << n;
    EXPECT_EQ(has_line(trace, "delete_project_files|START : projectname = P1"), k > 0);

    const orva_test::run_result rerun = in.run({"P1"});
    const std::set<std::string> left = files_of(db_tree(in), "P1");
    if (k > 0) {
        EXPECT_EQ(rerun.status, 0) << rerun.err;
        EXPECT_EQ(left, std::set<std::string>{});
    } else {
        EXPECT_FALSE((rerun.status == 0 || rerun.status == 7) && !left.empty())
            << "status " << rerun.status << ", " << left.size() << " files left";
    }
}

// The final stage of this project makes 16 removals; a few more cases cover
// a larger count (they skip when there is no such removal).
INSTANTIATE_TEST_SUITE_P(FinalRemovals, E2EKilled, ::testing::Range(1, 19));
INSTANTIATE_TEST_SUITE_P(EarlierRemovals, E2EKilled, ::testing::Values(-1, -3));

}  // namespace
