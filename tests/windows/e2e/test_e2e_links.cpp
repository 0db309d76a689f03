// Links in the database directory, end to end (tests/windows/e2e/
// with_links.sh makes them on the host; wine lists them as reparse points):
// a link in place of a project's directory goes as the link, never with
// what it leads to, and an installation directory that is a link stops the
// run before anything is marked.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "e2e_windows.h"

namespace {

using namespace win_e2e;

constexpr const char* kKey = "SOFTWARE\\Brenfold\\Corvex\\CurrentVersion\\zqjobssv";

// The database directory of subsystem sys moved to dir (in this test's
// prefix only).
bool set_db_path(int sys, const std::string& dir) {
    const std::string key = kKey + std::to_string(sys);
    return ::RegSetKeyValueA(HKEY_LOCAL_MACHINE, key.c_str(), "DBPATH", REG_SZ, dir.c_str(),
                             static_cast<DWORD>(dir.size() + 1)) == ERROR_SUCCESS;
}

std::string link_dir() {
    const char* d = std::getenv("ORVA_LINK_DIR");
    return d != nullptr ? d : "";
}

// What the link leads to is never entered. Windows removes a directory link
// with RemoveDirectory; wine's RemoveDirectory does not remove a host's
// symbolic link ("directory not empty"), so under wine the run reports the
// entry it could not remove and keeps the project file for a rerun.
TEST(WinE2ELinks, ALinkInPlaceOfTheSpoolDirectoryIsNeverFollowed) {
    const std::string links = link_dir();
    if (links.empty()) GTEST_SKIP() << "run by with_links.sh";
    ASSERT_TRUE(set_db_path(5, links + "\\db5"));
    Install in(5, 20, links + "\\db5");
    std::string err;
    ASSERT_TRUE(in.write("project P1 dirs=0\nnet N1 jobs=1\n", &err)) << err;
    ASSERT_TRUE(in.start_daemon());
    ASSERT_TRUE(exists(in.db_file("net.spool\\P1\\keep.txt")));

    const run_result r = in.run({"P1", "-sys", "5"});
    EXPECT_EQ(read_file(links + "\\outside\\keep.txt"), "keep\n");
    const std::string link = in.db_file("net.spool\\P1");
    if (r.status == 0) {
        EXPECT_EQ(r.out, "ZqOrva5: INFO: 10011: The project has been deleted successfully.\n");
        EXPECT_FALSE(exists(link));
        EXPECT_FALSE(exists(in.db_file("P1.jsp")));
    } else {
        EXPECT_EQ(r.status, 5u);
        EXPECT_EQ(r.err.rfind("ZqOrva: ERROR: Failed to delete the file. (" + link + ": ", 0), 0u)
            << r.err;
        EXPECT_NE(r.err.find("ZqOrva: ERROR: Failed to delete the project. (P1)\n"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(exists(in.db_file("P1.jsp")));
    }
}

TEST(WinE2ELinks, AnInstallationDirectoryThatIsALinkStopsTheRun) {
    const std::string links = link_dir();
    if (links.empty()) GTEST_SKIP() << "run by with_links.sh";
    ASSERT_TRUE(set_db_path(6, links + "\\db6"));
    Install in(6, 20, links + "\\db6");
    std::string err;
    ASSERT_TRUE(in.write("project P1 dirs=0\nnet N1 jobs=1\n", &err)) << err;
    ASSERT_TRUE(in.start_daemon());
    const tree before = in.snapshot();

    const run_result r = in.run({"P1", "-sys", "6"});
    EXPECT_EQ(r.status, 5u);
    const std::string dir = in.db() + "\\jobschprm";
    EXPECT_EQ(r.err,
              "ZqOrva6: ERROR: 10349: An error occurred while accessing the directory on the "
              "subsystem.\n"
              "ZqOrva: ERROR: The directory cannot be used. (" +
                  dir + ": unsafe symbolic link)\n");
    EXPECT_EQ(last_of(in.trace(), "jobsch_delete"),
              "jobsch_delete|ERROR_END: The directory cannot be used. directory = " + dir +
                  " errno=" + std::to_string(ENOLINK));
    // Nothing was marked.
    EXPECT_EQ(in.snapshot(), before);
    EXPECT_EQ(read_file(links + "\\outside\\keep.txt"), "keep\n");
}

}  // namespace
