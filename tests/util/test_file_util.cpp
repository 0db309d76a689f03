// File utilities: the recursive removal (links, races, failed entries, long
// paths), the file copy and the removal of a project's files by name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "orva_test_support.h"
#include "platform/posix/orva_sys.h"
#include "util/ORVA_file_util.h"
#include "util/cmd_status.h"

namespace {

using orva_test::exists;
using orva_test::read_file;
using orva_test::write_file;

// ASSERT_EQ leaves this helper and not the calling test, so a failed mkdir is reported while the
// test runs on. The parent must exist, and a directory that is already there counts as a failure.
void make_dir(const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0755), 0) << p; }
void make_link(const std::string& target, const std::string& p) {
    ASSERT_EQ(::symlink(target.c_str(), p.c_str()), 0) << p;
}
// lstat examines the entry itself, so a link whose target is missing still counts.
bool is_link(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The hooks below see only what the test told them through these.
std::string g_name;    // entry name the hook acts on
std::string g_dir;     // directory that holds it
std::string g_target;  // what the entry is replaced by
// Counts the calls a hook cares about, so it can act on the first or a later one, and lets a test
// check that the hook ran. The hooks sit in plain function pointers and cannot capture, so their
// state has to be global.
int g_hits = 0;

class FileUtil : public ::testing::Test {
protected:
    void SetUp() override {
        sb_.use();  // dumps go to the sandbox's log folder
        base_ = sb_.path("work");
        make_dir(base_);
        tree_ = base_ + "/tree";
        outside_ = base_ + "/outside";
        // Clears the error code, so that a code read later in a test was set by that test.
        cmd_error_init();
        g_name.clear();
        g_dir.clear();
        g_target.clear();
        g_hits = 0;
    }
    // Puts the real calls back, or a hook set by one test would still be in force in the next.
    void TearDown() override { orva_sys_reset(); }

    // Gives an empty string both for a log that does not exist and for an empty one, so comparing
    // with "" means that nothing was dumped.
    std::string dumps() const {
        const std::string p = sb_.common_dir() + "/log/errdump.log";
        return exists(p) ? read_file(p) : std::string();
    }
    // A small tree: files, a nested directory, an empty directory, a fifo,
    // a dangling link.
    void fill_tree() {
        // The tree must not exist yet, as mkdir fails on an existing directory; a test that fills
        // it twice has to remove its top in between.
        make_dir(tree_);
        write_file(tree_ + "/f1", "one");
        make_dir(tree_ + "/a");
        write_file(tree_ + "/a/f2", "two");
        make_dir(tree_ + "/a/b");
        write_file(tree_ + "/a/b/f3", "three");
        make_dir(tree_ + "/empty");
        ASSERT_EQ(::mkfifo((tree_ + "/fifo").c_str(), 0600), 0);
        // Nothing creates the target, so a call that follows links finds no file here; the entry
        // can be removed only as a link.
        make_link(base_ + "/nowhere", tree_ + "/dangling");
    }
    void fill_outside() {
        make_dir(outside_);
        write_file(outside_ + "/precious", "keep me");
    }

    orva_test::Sandbox sb_;
    // SetUp creates base_ alone; the other two are just names below it until the fill functions
    // make them. Being siblings, neither is removed along with the other.
    std::string base_, tree_, outside_;
};

TEST_F(FileUtil, RemovesTheTreeAndItsTopByEveryPathForm) {
    // Trailing slashes must not change which directory is meant. With keep_top set, the contents
    // go and the directory itself stays.
    const struct {
        const char* suffix;
        int keep_top;
        bool top_stays;
    } forms[] = {{"", 0, false}, {"/", 0, false}, {"//", 0, false}, {"", 1, true}, {"/", 1, true}};
    for (const auto& f : forms) {
        fill_tree();
        EXPECT_EQ(del_directory((tree_ + f.suffix).c_str(), f.keep_top), 0) << f.suffix;
        EXPECT_EQ(exists(tree_), f.top_stays) << f.suffix;
        if (f.top_stays) {
            EXPECT_FALSE(exists(tree_ + "/f1"));
            EXPECT_FALSE(exists(tree_ + "/a"));
            EXPECT_FALSE(is_link(tree_ + "/dangling"));
            // rmdir succeeds only on an empty directory, which proves that nothing was left
            // behind. It also clears the way for fill_tree in the next round.
            ASSERT_EQ(::rmdir(tree_.c_str()), 0);  // nothing else left in it
        }
    }
    EXPECT_EQ(dumps(), "");
}

TEST_F(FileUtil, DotDirectoriesAndMissingPathsRemoveNothing) {
    fill_tree();
    // Each form ends in a dot component. The "/.." form names base_ itself, so acting on it would
    // remove far more than the tree.
    for (const std::string& p :
         {tree_ + "/.", tree_ + "/..", tree_ + "/./", tree_ + "/a/..", std::string(".")}) {
        EXPECT_EQ(del_directory(p.c_str(), 0), 0) << p;
        EXPECT_TRUE(exists(tree_ + "/a/b/f3")) << p;
    }
    // A path that is not there counts as already removed: the result is 0 and nothing is dumped,
    // even when its parent is missing too.
    EXPECT_EQ(del_directory((base_ + "/missing").c_str(), 0), 0);
    EXPECT_EQ(del_directory((base_ + "/missing/deeper").c_str(), 1), 0);
    EXPECT_EQ(dumps(), "");
    // A null path is a caller's error rather than a missing directory, so it gives EINVAL and also
    // sets the error code of this layer.
    EXPECT_EQ(del_directory(nullptr, 0), EINVAL);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
}

TEST_F(FileUtil, RootIsNeverOpened) {
    // Refused before any system call: the hook would make the attempt visible
    // without letting it do anything.
    orva_sys.open = [](const char*, int, mode_t) -> int {
        ++g_hits;
        errno = EACCES;
        return -1;
    };
    for (const char* p : {"/", "//", "///"}) EXPECT_EQ(del_directory(p, 0), 0) << p;
    EXPECT_EQ(g_hits, 0);
}

TEST_F(FileUtil, LinkInsideTheTreeIsRemovedNotFollowed) {
    fill_tree();
    fill_outside();
    // One link leads to a directory and one to a file, at different depths, since a walk that
    // followed either would reach the file outside.
    make_link(outside_, tree_ + "/a/to_outside");
    make_link(outside_ + "/precious", tree_ + "/to_file");
    EXPECT_EQ(del_directory(tree_.c_str(), 0), 0);
    EXPECT_FALSE(exists(tree_));
    EXPECT_EQ(read_file(outside_ + "/precious"), "keep me");
}

TEST_F(FileUtil, LinkGivenAsPathEmptiesItsTargetThenGoes) {
    fill_tree();
    fill_outside();
    make_link(outside_, tree_ + "/deep_link");  // inside the target: never followed
    make_link(tree_, base_ + "/top_link");
    // The given path is the one place where a link is followed: the contents of its target go,
    // then the link, but not the target directory. Links met below it are removed as entries.
    EXPECT_EQ(del_directory((base_ + "/top_link").c_str(), 0), 0);
    EXPECT_FALSE(is_link(base_ + "/top_link"));
    EXPECT_TRUE(exists(tree_));  // the target directory itself stays, empty
    EXPECT_FALSE(exists(tree_ + "/a"));
    EXPECT_EQ(::rmdir(tree_.c_str()), 0);
    EXPECT_EQ(read_file(outside_ + "/precious"), "keep me");
}

// Examines the entry for real, then, for g_name, moves the directory away
// and puts g_target in its place: what a concurrent process could do between
// the walk's status check and its descent.
int swap_after_stat(int dirfd, const char* path, struct stat* st, int flags) {
    // The real call comes first, so the walk is handed the status of the old directory and acts on
    // it after the swap.
    const int rc = ::fstatat(dirfd, path, st, flags);
    // The count goes up only when the named entry was examined with success, and only the first
    // such call swaps. A second look at the same name would see the replacement and raise the
    // count to 2.
    if (rc == 0 && g_name == path && g_hits++ == 0) {
        const std::string entry = g_dir + "/" + g_name;
        // With g_dir set to the tree, the directory lands beside it in base_, out of the walk's
        // reach. The hook aborts on failure because gtest's fatal assertions work only in
        // functions that return void.
        if (::rename(entry.c_str(), (g_dir + "/../moved_away").c_str()) != 0) std::abort();
        // The word "mkdir" selects a fresh directory as the replacement; any other text is taken
        // as the target of a link.
        if (g_target == "mkdir") {
            if (::mkdir(entry.c_str(), 0755) != 0) std::abort();
            orva_test::write_file(entry + "/intruder", "not ours");
        } else if (::symlink(g_target.c_str(), entry.c_str()) != 0) {
            std::abort();
        }
    }
    return rc;
}

TEST_F(FileUtil, DirectorySwappedForALinkDuringTheWalkIsNotFollowed) {
    fill_tree();
    fill_outside();
    g_dir = tree_;
    g_name = "a";
    g_target = outside_;
    orva_sys.fstatat = swap_after_stat;
    EXPECT_EQ(del_directory(tree_.c_str(), 0), 0);
    // One hit means that the swap took place and that the entry's status was not asked for again
    // through this call.
    EXPECT_EQ(g_hits, 1);
    EXPECT_FALSE(exists(tree_));  // the swapped-in link went as an entry
    EXPECT_EQ(read_file(outside_ + "/precious"), "keep me");
    // The directory was moved before the descent, so its contents survive, which shows that the
    // walk did not enter it under the new name either.
    EXPECT_EQ(read_file(base_ + "/moved_away/b/f3"), "three");
}

TEST_F(FileUtil, DirectorySwappedForAnotherDirectoryIsNotEntered) {
    fill_tree();
    g_dir = tree_;
    g_name = "a";
    g_target = "mkdir";
    orva_sys.fstatat = swap_after_stat;
    // The replacement is a real directory, so refusing links would not catch it; ESTALE reports
    // that it is not the directory whose status was checked. It stays with its file, and therefore
    // the top stays too.
    EXPECT_EQ(del_directory(tree_.c_str(), 0), ESTALE);
    EXPECT_EQ(read_file(tree_ + "/a/intruder"), "not ours");
    EXPECT_FALSE(exists(tree_ + "/f1"));  // the rest of the walk went on
    EXPECT_FALSE(exists(tree_ + "/empty"));
    const std::string d = dumps();
    EXPECT_NE(d.find("Failed to open directory.\nfile = " + tree_ + "/a\n"), std::string::npos)
        << d;
    EXPECT_NE(d.find("del_directory(opendir)"), std::string::npos) << d;
}

// Swaps g_dir for a link to g_target at the first directory closed: when
// the walk of the top is done and only the top's own removal is left.
int swap_at_closedir(DIR* dir) {
    // The directory is closed for real before the swap, so the walk's own descriptor is finished
    // with by then.
    const int rc = ::closedir(dir);
    if (g_hits++ == 0) {
        if (::rename(g_dir.c_str(), (g_dir + ".old").c_str()) != 0) std::abort();
        if (::symlink(g_target.c_str(), g_dir.c_str()) != 0) std::abort();
    }
    return rc;
}

TEST_F(FileUtil, TopIsRemovedFromTheParentThatWasOpened) {
    fill_outside();
    // Being empty, it could be removed by a plain rmdir. If the top were removed by its path, the
    // swapped link would lead here and this directory would vanish.
    make_dir(outside_ + "/P1");  // empty, named like the top
    const std::string spool = base_ + "/spool";
    make_dir(spool);
    make_dir(spool + "/P1");
    // A file and no subdirectory, so that the first directory closed is the top itself. With a
    // nested directory the swap would come too early.
    write_file(spool + "/P1/f", "ours");
    g_dir = spool;
    g_target = outside_;
    orva_sys.closedir = swap_at_closedir;
    EXPECT_EQ(del_directory((spool + "/P1").c_str(), 0), 0);
    EXPECT_EQ(g_hits, 1);
    EXPECT_TRUE(exists(outside_ + "/P1"));
    EXPECT_EQ(read_file(outside_ + "/precious"), "keep me");
    // An open descriptor stays with the directory when that is renamed, so the removal took effect
    // in the old spool under its new name.
    EXPECT_FALSE(exists(spool + ".old/P1"));
}

TEST_F(FileUtil, EntryRemovalRelativeToADirectoryNeverFollowsIt) {
    fill_tree();
    fill_outside();
    make_link(outside_, tree_ + "/to_dir");
    make_link(outside_ + "/precious", tree_ + "/to_file");
    const int fd = ::open(tree_.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    // The names cover links to a directory and to a file, a directory with contents, a plain file
    // and a missing entry, which counts as success.
    for (const char* name : {"to_dir", "to_file", "a", "f1", "missing"})
        EXPECT_EQ(del_entry_at(fd, name, name), 0) << name;
    // The name must be a single component. An empty name, a dot name or one with a slash could
    // reach something other than an entry of the open directory.
    for (const char* name : {"", ".", "..", "a/b"}) {
        EXPECT_EQ(del_entry_at(fd, name, name), EINVAL) << name;
        EXPECT_EQ(cmd_error_get(), CEA_BADARG);
    }
    ::close(fd);
    for (const char* gone : {"/to_dir", "/to_file", "/a", "/f1"})
        EXPECT_FALSE(is_link(tree_ + gone) || exists(tree_ + gone)) << gone;
    EXPECT_TRUE(exists(tree_ + "/empty"));
    EXPECT_EQ(read_file(outside_ + "/precious"), "keep me");
    // A failure names the entry that stayed.
    make_dir(tree_ + "/d");
    write_file(tree_ + "/d/stuck", "s");
    // The hook matches the bare name because entries are removed relative to their open directory,
    // not by full path.
    orva_sys.unlinkat = [](int dirfd, const char* name, int flags) -> int {
        if (std::strcmp(name, "stuck") == 0) {
            errno = EIO;
            return -1;
        }
        return ::unlinkat(dirfd, name, flags);
    };
    const int fd2 = ::open(tree_.c_str(), O_RDONLY | O_DIRECTORY);
    std::string failed;
    EXPECT_EQ(del_entry_at(fd2, "d", "T/d", &failed), EIO);
    ::close(fd2);
    // The reported path grows from the label "T/d" given by the caller, not from the real
    // location: label, slash, then the name of the entry that failed.
    EXPECT_EQ(failed, "T/d/stuck");
}

TEST_F(FileUtil, OneUndeletableEntryKeepsItsDirectoriesOnly) {
    fill_tree();
    make_dir(tree_ + "/c");
    write_file(tree_ + "/c/f4", "four");
    write_file(tree_ + "/a/b/bad", "stuck");
    write_file(tree_ + "/a/b/zz", "sibling");
    orva_sys.unlinkat = [](int dirfd, const char* name, int flags) -> int {
        // A flags value of 0 is the removal of a file; directories are removed with AT_REMOVEDIR
        // and pass through to the real call.
        if (std::strcmp(name, "bad") == 0 && flags == 0) {
            errno = EACCES;
            return -1;
        }
        return ::unlinkat(dirfd, name, flags);
    };
    // The directories a, a/b and the top cannot go while "bad" is in them, yet the result is still
    // EACCES: the first cause is not replaced by a "not empty" error from the levels above.
    EXPECT_EQ(del_directory((tree_ + "/").c_str(), 0), EACCES);
    EXPECT_EQ(read_file(tree_ + "/a/b/bad"), "stuck");
    // Two of these, f3 and zz, share the directory of the failed entry, so the walk carried on at
    // that level as well as in the rest of the tree.
    for (const char* gone : {"/f1", "/a/f2", "/a/b/f3", "/a/b/zz", "/c", "/empty", "/fifo"})
        EXPECT_FALSE(exists(tree_ + gone)) << gone;
    EXPECT_FALSE(is_link(tree_ + "/dangling"));
    const std::string d = dumps();
    // Entry paths are the given path, "/" and the names, as they were built.
    EXPECT_NE(d.find("Failed to delete file.\nfile = " + tree_ + "//a/b/bad\n"), std::string::npos)
        << d;
    EXPECT_NE(d.find("ORVA_file_util("), std::string::npos) << d;
    EXPECT_NE(d.find("del_directory(unlink)"), std::string::npos) << d;
    // 13 is EACCES on Linux, the errno that the hook set.
    EXPECT_NE(d.find("Code = 13"), std::string::npos) << d;
}

TEST_F(FileUtil, FailedStatusAndRemovalOfADirectoryAreReported) {
    fill_tree();
    // Status of one entry fails; removal of one directory fails.
    orva_sys.fstatat = [](int dirfd, const char* name, struct stat* st, int flags) -> int {
        // Without a status the walk cannot tell a file from a directory, so the entry is left
        // alone and its directory "a" stays as well.
        if (std::strcmp(name, "f2") == 0) {
            errno = EIO;
            return -1;
        }
        return ::fstatat(dirfd, name, st, flags);
    };
    orva_sys.unlinkat = [](int dirfd, const char* name, int flags) -> int {
        if (std::strcmp(name, "empty") == 0 && flags == AT_REMOVEDIR) {
            errno = EBUSY;
            return -1;
        }
        return ::unlinkat(dirfd, name, flags);
    };
    const int rc = del_directory(tree_.c_str(), 0);
    EXPECT_TRUE(rc == EIO || rc == EBUSY) << rc;  // the last one met, in directory order
    EXPECT_TRUE(exists(tree_ + "/a/f2"));
    EXPECT_TRUE(exists(tree_ + "/empty"));
    // This one lies beside f2, below a directory that has to stay, and is still removed.
    EXPECT_FALSE(exists(tree_ + "/a/b"));
    EXPECT_FALSE(exists(tree_ + "/f1"));
    const std::string d = dumps();
    EXPECT_NE(d.find("Failed to check file status.\nfile = " + tree_ + "/a/f2\n"),
              std::string::npos);
    EXPECT_NE(d.find("del_directory(lstat)"), std::string::npos);
    EXPECT_NE(d.find("Failed to delete directory.\ndirectory = " + tree_ + "/empty\n"),
              std::string::npos);
    EXPECT_NE(d.find("del_directory(rmdir)"), std::string::npos);
}

TEST_F(FileUtil, UnopenableTopIsDumpedAndReturned) {
    write_file(base_ + "/plain", "x");
    // A plain file is not removed as if it were an empty directory; the refusal leaves it in
    // place.
    EXPECT_EQ(del_directory((base_ + "/plain").c_str(), 0), ENOTDIR);
    EXPECT_TRUE(exists(base_ + "/plain"));
    const std::string d = dumps();
    EXPECT_NE(d.find("Failed to open directory.\nfile = " + base_ + "/plain\n"), std::string::npos);
}

// A directory whose path is exactly len bytes, made of nested components.
std::string dir_of_length(const std::string& base, std::size_t len) {
    std::string p = base;
    while (p.size() < len) {
        // Bytes left for the component itself. The path grows by this much plus one slash, which
        // makes the last round end exactly on len.
        const std::size_t room = len - p.size() - 1;  // after the slash
        // Components of 60 bytes, never leaving a remainder too short for
        // a slash and a name.
        const std::size_t part = room <= 60 ? room : (room - 60 < 2 ? 50 : 60);
        p += "/" + std::string(part, 'd');
        ::mkdir(p.c_str(), 0755);
    }
    return p;
}

TEST_F(FileUtil, LongAndDeepPathsAreRemoved) {
    // dir_of_length can only lengthen its base. With "/l" added, the start is at most 201 bytes,
    // which leaves space to build up to 250.
    ASSERT_LT(base_.size(), 200u);
    // Entries whose paths pass 255 bytes, and a tree nested far beyond
    // PATH_MAX (4096), which no call by path name could reach.
    make_dir(base_ + "/l");
    const std::string dir = dir_of_length(base_ + "/l", 250);
    // The directory's 250 bytes, a slash and these 10 characters make a path of 261 bytes.
    write_file(dir + "/long_entry", "too long for a 255-byte buffer");
    std::string deep = base_ + "/l";
    {
        // Each level is made and opened relative to the one above, because the full path soon
        // becomes too long for a single call.
        const int top = ::open(deep.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(top, 0);
        int fd = top;
        const std::string comp(200, 'n');
        for (int i = 0; i < 40; ++i) {  // 40 x 201 bytes: over 8 KB of path
            ASSERT_EQ(::mkdirat(fd, comp.c_str(), 0755), 0);
            const int next = ::openat(fd, comp.c_str(), O_RDONLY | O_DIRECTORY);
            ASSERT_GE(next, 0);
            // The previous level can be closed once the next is open, so few descriptors are held
            // at a time. The first is kept and closed after the loop.
            if (fd != top) ::close(fd);
            fd = next;
        }
        // A file at the very end makes the deepest directory non-empty, so the removal has to get
        // all the way down before any level can go.
        const int f = ::openat(fd, "bottom", O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(f, 0);
        ::close(f);
        ::close(fd);
        ::close(top);
    }
    EXPECT_EQ(del_directory((base_ + "/l").c_str(), 0), 0);
    EXPECT_FALSE(exists(base_ + "/l"));
    EXPECT_EQ(dumps(), "");
}

// ---- copy_file ----

std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    // 131 * 8192 is a multiple of 256, so without the second term every 8192-byte block would be
    // the same. Adding i / 8192 shifts each block by one: byte 0 is 0 and byte 8192 is 1. A
    // repeated or misplaced block therefore shows.
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 8192) & 0xFF);
    return s;
}

// True when fd is open on g_target (write hooks must leave the dump log alone).
bool is_target(int fd) {
    // Linux lists each open descriptor under /proc/self/fd as a link to its file. The link holds
    // the resolved path, so g_target has to be spelled that way to match.
    char link[64], buf[512];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, buf, sizeof buf - 1);
    // readlink writes no terminator, so the string is built from the returned length; a failed
    // call gives -1 and counts as no match.
    return n > 0 && std::string(buf, static_cast<std::size_t>(n)) == g_target;
}

TEST_F(FileUtil, CopyKeepsContentAndOptionallyAttributes) {
    ORVA_SKIP_UNLESS_ROOT("gives the source file to another user");
    ::umask(022);
    const std::string src = base_ + "/src", dst = base_ + "/dst", dst2 = base_ + "/dst2";
    // 24593 bytes, an odd size, so the copy has to handle a last block that is only partly filled.
    const std::string data = pattern(3 * 8192 + 17);
    write_file(src, data);
    ASSERT_EQ(::chmod(src.c_str(), 0640), 0);
    ASSERT_EQ(::chown(src.c_str(), 65534, 65534), 0);
    // Longer than the source, so leftover bytes after the first 24593 would show in the
    // comparison.
    write_file(dst, std::string(100000, 'x'), 0600);  // truncated, not appended to

    EXPECT_EQ(copy_file(src.c_str(), dst.c_str(), 0), 0);
    EXPECT_EQ(read_file(dst), data);
    EXPECT_EQ(copy_file(src.c_str(), dst2.c_str(), 0), 0);
    struct stat st {};
    ASSERT_EQ(::stat(dst2.c_str(), &st), 0);
    // The new file gets default permissions under the umask set above, not the 0640 of the source,
    // and it belongs to the running user.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_uid, 0u);

    // Set just before: every read of src may move its access time.
    const struct timespec times[2] = {{1000000000, 0}, {1100000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, src.c_str(), times, 0), 0);
    // The target already exists here with mode 0644 and owner 0, so attributes must be applied to
    // an existing file and not only when one is created.
    EXPECT_EQ(copy_file(src.c_str(), dst2.c_str(), 1), 0);
    ASSERT_EQ(::stat(dst2.c_str(), &st), 0);
    // The status was taken before this read, which may move the access time of the copy.
    EXPECT_EQ(read_file(dst2), data);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_mtim.tv_sec, 1100000000);

    write_file(base_ + "/empty", "");
    // An empty source still has to truncate the target, which holds data from the first copy.
    EXPECT_EQ(copy_file((base_ + "/empty").c_str(), dst.c_str(), 0), 0);
    EXPECT_EQ(read_file(dst), "");
    EXPECT_EQ(dumps(), "");
}

TEST_F(FileUtil, CopyRefusalsCreateNothing) {
    make_dir(base_ + "/dir");
    const std::string dst = base_ + "/dst";
    // POSIX lets a directory be opened for reading, so it has to be recognised before the target
    // is created, not when the first read fails.
    EXPECT_EQ(copy_file((base_ + "/dir").c_str(), dst.c_str(), 0), EISDIR);
    EXPECT_FALSE(exists(dst));
    EXPECT_EQ(copy_file((base_ + "/missing").c_str(), dst.c_str(), 0), ENOENT);
    EXPECT_FALSE(exists(dst));
    write_file(base_ + "/src", "x");
    EXPECT_EQ(copy_file((base_ + "/src").c_str(), (base_ + "/no/dst").c_str(), 0), ENOENT);
    // 255 bytes is the usual limit for one name on Linux, so the name alone would pass. It is the
    // whole path, directory included, that is too long.
    const std::string long_dst = base_ + "/" + std::string(255, 'n');
    EXPECT_EQ(copy_file((base_ + "/src").c_str(), long_dst.c_str(), 0), ENAMETOOLONG);
    EXPECT_EQ(copy_file(nullptr, dst.c_str(), 0), EINVAL);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);

    const std::string d = dumps();
    EXPECT_NE(d.find("Failed to open file.\nfile = " + base_ + "/dir\n"), std::string::npos);
    EXPECT_NE(d.find("Is a directory"), std::string::npos);
    EXPECT_NE(d.find("Code = 21"), std::string::npos);
    EXPECT_NE(d.find("Failed to create file.\nfile = " + base_ + "/no/dst\n"), std::string::npos);
    EXPECT_NE(d.find("copy_file(open)"), std::string::npos);
}

TEST_F(FileUtil, FailedWriteOrReadRemovesTheCopy) {
    const std::string src = base_ + "/src", dst = base_ + "/dst";
    write_file(src, pattern(4 * 8192));
    g_target = dst;
    // The second block hits a full disk.
    orva_sys.write = [](int fd, const void* buf, size_t n) -> ssize_t {
        // The order matters: g_hits counts only writes to the copy. The first write finds 0 and
        // passes, the second finds 1 and fails, so a partly written file exists by then.
        if (is_target(fd) && g_hits++ >= 1) {
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, buf, n);
    };
    EXPECT_EQ(copy_file(src.c_str(), dst.c_str(), 1), ENOSPC);
    // The block already written must not remain, as a shortened copy could be taken for a whole
    // one.
    EXPECT_FALSE(exists(dst));
    std::string d = dumps();
    EXPECT_NE(d.find("Failed to write file.\nfile = " + dst + "\n"), std::string::npos) << d;
    EXPECT_NE(d.find("copy_file(write)"), std::string::npos);
    // Removes the write hook before g_target changes its meaning, so that only the read fails in
    // the second half.
    orva_sys_reset();

    g_target = src;
    g_hits = 0;
    orva_sys.read = [](int fd, void* buf, size_t n) -> ssize_t {
        // The first two reads of the source pass and the third fails, after data has already been
        // copied.
        if (is_target(fd) && g_hits++ >= 2) {
            errno = EIO;
            return -1;
        }
        return ::read(fd, buf, n);
    };
    EXPECT_EQ(copy_file(src.c_str(), dst.c_str(), 0), EIO);
    EXPECT_FALSE(exists(dst));
    // The log still holds the dump of the failed write, so the check looks for the text of the
    // read failure.
    d = dumps();
    EXPECT_NE(d.find("Failed to read file.\nfile = " + src + "\n"), std::string::npos) << d;
}

TEST_F(FileUtil, ShortWritesStillGiveAWholeCopy) {
    const std::string src = base_ + "/src", dst = base_ + "/dst";
    const std::string data = pattern(2 * 8192 + 5);
    write_file(src, data);
    g_target = dst;
    orva_sys.write = [](int fd, const void* buf, size_t n) -> ssize_t {
        // A write of more than 1000 bytes is cut to 1000 and returns that count. The 16389 bytes
        // need at least 17 writes, each continuing where the last one stopped.
        return ::write(fd, buf, is_target(fd) && n > 1000 ? 1000 : n);
    };
    EXPECT_EQ(copy_file(src.c_str(), dst.c_str(), 0), 0);
    EXPECT_EQ(read_file(dst), data);
}

// ---- grp_unlink, net_unlink, log_unlink ----

TEST_F(FileUtil, ProjectFilesAreRemovedByName) {
    const std::string db = base_;
    write_file(db + "/P1.grp", "g");
    write_file(db + "/P1.dbx", "n");
    write_file(db + "/P1_NET1.log", "l");
    write_file(db + "/P1.jsp", "p");
    // The result is the number 1 for a file removed, not an errno value as in the functions above.
    EXPECT_EQ(grp_unlink(db.c_str(), "P1"), 1);
    EXPECT_EQ(net_unlink(db.c_str(), "P1"), 1);
    EXPECT_EQ(log_unlink(db.c_str(), "P1", "NET1"), 1);
    EXPECT_FALSE(exists(db + "/P1.grp"));
    EXPECT_FALSE(exists(db + "/P1.dbx"));
    EXPECT_FALSE(exists(db + "/P1_NET1.log"));
    // The file with the project's own name and another extension is left alone, so each function
    // removes just its own kind.
    EXPECT_TRUE(exists(db + "/P1.jsp"));
    // Already gone: 0, and no error code of this layer.
    EXPECT_EQ(grp_unlink(db.c_str(), "P1"), 0);
    EXPECT_EQ(net_unlink(db.c_str(), "P1"), 0);
    EXPECT_EQ(log_unlink(db.c_str(), "P1", "NET1"), 0);
    EXPECT_EQ(cmd_error_get(), CE_NOERROR);
}

TEST_F(FileUtil, ProjectFileNamesNeverLeaveTheDatabaseDirectory) {
    const std::string db = base_ + "/db";
    make_dir(db);
    // These lie in the parent of the database directory, where a project name of "../x" would lead
    // if it were joined to the path unchecked.
    write_file(base_ + "/x.grp", "outside");
    write_file(base_ + "/x.dbx", "outside");
    write_file(db + "/P_x.log", "x");
    write_file(base_ + "/_x.log", "outside");
    const struct {
        // One signature for the three functions: lambdas without captures convert to it, and those
        // for the two-argument functions ignore the net name.
        int (*fn)(const char*, const char*, const char*);
        const char* db;
        const char* project;
        const char* net;
    } bad[] = {
        {[](const char* d, const char* p, const char*) { return grp_unlink(d, p); }, db.c_str(),
         "../x", ""},
        {[](const char* d, const char* p, const char*) { return net_unlink(d, p); }, db.c_str(),
         "../x", ""},
        {[](const char* d, const char* p, const char* n) { return log_unlink(d, p, n); },
         db.c_str(), "P", "../../x"},
        {[](const char* d, const char* p, const char*) { return grp_unlink(d, p); }, nullptr, "x",
         ""},
        {[](const char* d, const char* p, const char*) { return grp_unlink(d, p); }, "", "x", ""},
        {[](const char* d, const char* p, const char*) { return net_unlink(d, p); }, db.c_str(),
         nullptr, ""},
        {[](const char* d, const char* p, const char*) { return grp_unlink(d, p); }, db.c_str(), "",
         ""},
        {[](const char* d, const char* p, const char* n) { return log_unlink(d, p, n); },
         db.c_str(), "P", nullptr},
    };
    for (const auto& b : bad) {
        // Cleared for each row, or the code left by the row before would satisfy the check.
        cmd_error_init();
        // 0 is also the answer for a file that is already gone, so only the error code below tells
        // a refusal apart. The null test is for the message, as a null pointer must not be
        // streamed as text.
        EXPECT_EQ(b.fn(b.db, b.project, b.net), 0) << (b.project ? b.project : "(null)");
        EXPECT_EQ(cmd_error_get(), CEA_BADARG) << (b.project ? b.project : "(null)");
    }
    EXPECT_TRUE(exists(base_ + "/x.grp"));
    EXPECT_TRUE(exists(base_ + "/x.dbx"));
    EXPECT_TRUE(exists(base_ + "/_x.log"));
    EXPECT_TRUE(exists(db + "/P_x.log"));

    // A path beyond the limit is refused rather than cut.
    const std::string long_project(250, 'p');
    cmd_error_init();
    // 250 characters and ".grp" make 254, a name the file system would accept; with the directory
    // in front the path passes the limit. Had it been cut instead, the call could have hit a
    // different file.
    EXPECT_EQ(grp_unlink(db.c_str(), long_project.c_str()), 0);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
}

}  // namespace
