// The dump hook of the floors below the log: forwarded whole while the log
// floor's dump is installed, dropped without it, errno kept either way.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "log/orva_hooks.h"
#include "orva_test_support.h"
#include "util/ORVA_file_util.h"
#include "util/orva_dump.h"

namespace {

std::string g_seen;
int g_calls = 0;

void recorder(const char* source, int line, const char* function, const char* call, int msgno,
              int err, const char* text) {
    ++g_calls;
    g_seen = std::string(source) + "|" + std::to_string(line) + "|" + function + "|" + call + "|" +
             std::to_string(msgno) + "|" + std::to_string(err) + "|" + text;
    errno = EBADF;  // a dump must not change what its caller sees
}

class DumpHook : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen.clear();
        g_calls = 0;
        sb_.use();
    }
    // Every test program runs with the hooks installed; put them back.
    void TearDown() override { orva_install_hooks(); }

    std::string dumps() const {
        const std::string p = sb_.common_dir() + "/log/errdump.log";
        return orva_test::exists(p) ? orva_test::read_file(p) : std::string();
    }
    orva_test::Sandbox sb_;
};

TEST_F(DumpHook, ForwardsEveryArgumentAndKeepsErrno) {
    orva_dump_install(recorder);
    errno = ENOSPC;
    orva_dump("src", 12, "fn", "write", 7, 28, "text");
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_seen, "src|12|fn|write|7|28|text");
}

TEST_F(DumpHook, FileUtilitiesDumpOnlyThroughTheInstalledHook) {
    const std::string missing = sb_.path("none");
    const std::string dst = sb_.path("copy");

    orva_dump_install(nullptr);
    EXPECT_EQ(copy_file(missing.c_str(), dst.c_str(), 0), ENOENT);
    EXPECT_EQ(g_calls, 0);
    EXPECT_EQ(dumps(), "") << "nothing installed: the failure is not dumped";

    orva_install_hooks();
    EXPECT_EQ(copy_file(missing.c_str(), dst.c_str(), 0), ENOENT);
    const std::string d = dumps();
    EXPECT_NE(d.find("Failed to open file.\nfile = " + missing), std::string::npos) << d;
    EXPECT_NE(d.find("ORVA_file_util("), std::string::npos) << d;
}

}  // namespace
