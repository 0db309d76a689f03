// Links met by the tree removal and the safe walk, on the host directory of
// with_links.sh (ORVA_LINK_DIR): a directory link in the tree is never
// entered, a link on the way of the safe walk is refused.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "util/ORVA_file_util.h"
#include "util/orva_safe_path.h"

namespace {

std::string link_dir() {
    const char* d = std::getenv("ORVA_LINK_DIR");
    return d != nullptr ? d : "";
}

bool exists(const std::string& p) {
    return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(LinksWindows, ADirectoryLinkInTheTreeIsNeverEntered) {
    const std::string dir = link_dir();
    if (dir.empty()) GTEST_SKIP() << "run by with_links.sh";
    ASSERT_NE(GetFileAttributesA((dir + "\\tree\\dirlink").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT,
              0u);
    del_directory((dir + "\\tree").c_str(), 0);
    // What the link leads to stays whole; the tree's own entries are gone.
    EXPECT_TRUE(exists(dir + "\\outside\\keep.txt"));
    EXPECT_FALSE(exists(dir + "\\tree\\sub"));
    EXPECT_FALSE(exists(dir + "\\tree\\top.txt"));
}

TEST(LinksWindows, TheSafeWalkRefusesALinkOnTheWay) {
    const std::string dir = link_dir();
    if (dir.empty()) GTEST_SKIP() << "run by with_links.sh";
    const orva_handle real = orva_safe_open_dir((dir + "\\walk\\real\\below").c_str());
    EXPECT_NE(real, ORVA_INVALID_HANDLE) << errno;
    if (real != ORVA_INVALID_HANDLE) CloseHandle(static_cast<HANDLE>(real));
    for (const char* rel : {"\\walk\\jump", "\\walk\\jump\\below"}) {
        errno = 0;
        EXPECT_EQ(orva_safe_open_dir((dir + rel).c_str()), ORVA_INVALID_HANDLE) << rel;
        EXPECT_EQ(errno, ENOLINK) << rel;
    }
    const orva_handle walk = orva_safe_open_dir((dir + "\\walk").c_str());
    ASSERT_NE(walk, ORVA_INVALID_HANDLE);
    errno = 0;
    EXPECT_EQ(orva_safe_openat_dir(walk, "jump\\below"), ORVA_INVALID_HANDLE);
    EXPECT_EQ(errno, ENOLINK);
    CloseHandle(static_cast<HANDLE>(walk));
}

}  // namespace
