// Opening directories through links: which transitions are followed, which
// are refused, and what the errors are.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "orva_test_support.h"
#include "util/orva_safe_path.h"

namespace {

constexpr uid_t nobody = 65534;

class SafePath : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = sb_.path("sp");
        mkdir_as(base_, 0755, 0);
        mkdir_as(base_ + "/real", 0755, 0);
        mkdir_as(base_ + "/real/sub", 0755, 0);
        mkdir_as(base_ + "/theirs", 0755, nobody);
        mkdir_as(base_ + "/open", 0777, 0);
        mkdir_as(base_ + "/sticky", 01777, 0);
        orva_test::write_file(base_ + "/file", "x");
    }
    static void mkdir_as(const std::string& p, mode_t mode, uid_t owner) {
        ASSERT_EQ(::mkdir(p.c_str(), 0700), 0) << p;
        ASSERT_EQ(::chmod(p.c_str(), mode), 0);
        ASSERT_EQ(::chown(p.c_str(), owner, owner), 0);
    }
    void link_as(const std::string& target, const std::string& rel, uid_t owner) {
        const std::string l = base_ + "/" + rel;
        ASSERT_EQ(::symlink(target.c_str(), l.c_str()), 0) << l;
        ASSERT_EQ(::lchown(l.c_str(), owner, owner), 0);
    }
    // 0 when path opens as the directory `want`, else the errno.
    int opens_as(const std::string& path, const std::string& want) {
        const int fd = orva_safe_open_dir(path.c_str());
        if (fd < 0) return errno;
        struct stat a {
        }, b{};
        ::fstat(fd, &a);
        ::close(fd);
        EXPECT_EQ(::stat(want.c_str(), &b), 0);
        EXPECT_TRUE(a.st_dev == b.st_dev && a.st_ino == b.st_ino) << path;
        return 0;
    }

    orva_test::Sandbox sb_;
    std::string base_;
};

TEST_F(SafePath, TransitionsFollowedAndRefused) {
    link_as(base_ + "/real", "root_link", 0);          // root's, in root's directory
    link_as("real/sub", "relative", 0);                // relative target
    link_as(base_ + "/real", "foreign_link", nobody);  // planted by another user
    link_as(base_ + "/theirs", "same_owner", nobody);  // the user's link to the user's dir
    link_as(base_ + "/real", "open/in_open", 0);       // in a directory others can write
    link_as(base_ + "/real", "sticky/in_sticky", 0);
    link_as(base_ + "/foreign_link", "to_foreign", 0);  // a safe link leading to an unsafe one
    link_as(base_ + "/root_link", "chain", 0);          // two safe links
    link_as(base_ + "/loop_b", "loop_a", 0);
    link_as(base_ + "/loop_a", "loop_b", 0);
    const struct {
        const char* rel;
        const char* lands;  // directory it opens as, or nullptr
        int err;
    } cases[] = {
        {"real", "real", 0},
        {"root_link", "real", 0},
        {"relative", "real/sub", 0},
        {"root_link/sub", "real/sub", 0},
        {"chain/sub", "real/sub", 0},
        {"same_owner", "theirs", 0},
        {"foreign_link", nullptr, ENOLINK},
        {"open/in_open", nullptr, ENOLINK},
        {"sticky/in_sticky", nullptr, ENOLINK},
        {"to_foreign", nullptr, ENOLINK},
        {"loop_a", nullptr, ELOOP},
        {"missing", nullptr, ENOENT},
        {"file", nullptr, ENOTDIR},
        {"file/x", nullptr, ENOTDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rel);
        EXPECT_EQ(opens_as(base_ + "/" + c.rel, c.lands ? base_ + "/" + c.lands : ""), c.err);
    }
    // Below an open directory, by the same rule.
    const int top = orva_safe_open_dir(base_.c_str());
    ASSERT_GE(top, 0);
    const int sub = orva_safe_openat_dir(top, "root_link/sub");
    EXPECT_GE(sub, 0);
    if (sub >= 0) ::close(sub);
    EXPECT_EQ(orva_safe_openat_dir(top, "foreign_link"), -1);
    EXPECT_EQ(errno, ENOLINK);
    ::close(top);
}

}  // namespace
