// The audit records of the Windows build against the zqaudito.dll
// stand-ins, found by the system's library search: the user as domain\name
// of the process token, the host name of the socket layer, the system's last
// error in the dumps, and the load failures with their Windows texts.
#include <windows.h>
#include <winsock2.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "access_test_support.h"
#include "log/ORVA_audit_log.h"
#include "log/ORVA_trace.h"

namespace {

using access_test::read_file;
using access_test::read_lines;

constexpr const char* kCmdline = "C:\\Brenfold\\QKTRorva\\bin\\orvaSchDelete.exe PRJ1 -sys 0";
constexpr const char* kTarget = "SUBSYSTEM=0;PROJECT=PRJ1;";

// The record's user as another interface of the system spells it: the
// account's domain and name from the security accounts' look-up of the
// process user's name.
std::string expected_user() {
    char name[256];
    DWORD len = sizeof(name);
    if (!GetUserNameA(name, &len)) return "?";
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sid_size = sizeof(sid);
    char domain[256];
    DWORD domain_size = sizeof(domain);
    SID_NAME_USE use;
    if (!LookupAccountNameA(nullptr, name, sid, &sid_size, domain, &domain_size, &use)) return "?";
    return std::string(domain) + "\\" + name;
}

std::string expected_host() {
    char host[256];
    DWORD len = sizeof(host);
    if (!GetComputerNameExA(ComputerNameDnsHostname, host, &len)) return "?";
    return host;
}

class WinAuditTest : public ::testing::Test {
protected:
    void SetUp() override {
        record_ = access_test::temp_file("aud");
        ASSERT_FALSE(record_.empty());
        ASSERT_EQ(_putenv_s("ORVA_STANDIN_AUDIT_LOG", record_.c_str()), 0);
        for (const char* v : {"ORVA_STANDIN_AUDIT_OPEN_FAIL", "ORVA_STANDIN_AUDIT_WRITE_FAIL",
                              "ORVA_STANDIN_AUDIT_CLOSE_FAIL"})
            ASSERT_EQ(_putenv_s(v, ""), 0);
        const std::string log = access_test::common_log_dir();
        ASSERT_FALSE(log.empty());
        dump_ = log + "\\errdump.log";
        trace_ = log + "\\audit.log";
        DeleteFileA(dump_.c_str());
        DeleteFileA(trace_.c_str());
    }
    void TearDown() override {
        ORVA_CloseAudit(0);
        SetDllDirectoryA(nullptr);
        DeleteFileA(record_.c_str());
    }
    void install(const std::string& variant) {
        std::string dir = access_test::windows_path(ORVA_WIN_STANDIN_DIR "/audit");
        if (!variant.empty()) dir += "\\" + variant;
        ASSERT_TRUE(SetDllDirectoryA(dir.c_str()));
    }
    int write(const char* result) {
        return ORVA_WriteAudit(1000, 7, nullptr, nullptr, nullptr, "DEL_PROJECT", kTarget, kCmdline,
                               result, nullptr);
    }

    std::string record_;
    std::string dump_;
    std::string trace_;
};

// Each record is a full cycle (flag 4): open, write, close, with the host
// twice, the token's domain\name, the built-in text and the process id.
TEST_F(WinAuditTest, RecordsCarryDomainUserAndHost) {
    install("");
    EXPECT_EQ(write("B"), 0);
    EXPECT_EQ(write("S"), 0);
    EXPECT_EQ(GetModuleHandleA("zqaudito.dll"), nullptr);  // unloaded after each record

    const std::string host = expected_host();
    const std::string user = expected_user();
    std::printf("user %s host %s\n", user.c_str(), host.c_str());
    ASSERT_NE(user.find('\\'), std::string::npos);
    const std::string pid = std::to_string(GetCurrentProcessId());
    auto write_line = [&](const char* result) {
        return "write\thandle=5a510001\tfrom=" + host + "\texec=" + host + "\tuser=" + user +
               "\tkind=DEL_PROJECT\ttarget=" + kTarget +
               "\ttext=Executed the command.(COMMAND=" + kCmdline + ")\tresult=" + result +
               "\tcomponent=ZQORVA\tadditional=PID=" + pid + ";\tret=0";
    };
    const std::vector<std::string> want = {
        "open\tkind=4\toptions=0\tret=0", write_line("B"), "close\thandle=5a510001\tret=0",
        "open\tkind=4\toptions=0\tret=0", write_line("S"), "close\thandle=5a510001\tret=0"};
    EXPECT_EQ(read_lines(record_), want);
    EXPECT_EQ(read_file(dump_), "");
}

// No library: the first record dumps the Windows load failure with the
// system's error, later ones are skipped.
TEST_F(WinAuditTest, MissingLibraryDumpsOnceThenSkips) {
    const std::string empty = access_test::temp_dir("noaud");
    ASSERT_TRUE(SetDllDirectoryA(empty.c_str()));
    EXPECT_EQ(write("B"), -1);
    EXPECT_EQ(write("S"), 1);
    const std::string d = read_file(dump_);
    EXPECT_NE(d.find("ORVA_OpenAudit(LoadLibrary)"), std::string::npos) << d;
    EXPECT_NE(d.find("Failed to load library."), std::string::npos) << d;
    EXPECT_NE(d.find("126"), std::string::npos) << d;  // ERROR_MOD_NOT_FOUND
    const std::string t = read_file(trace_);
    EXPECT_NE(t.find("ERROR:open(-1): id=1000: result=B"), std::string::npos) << t;
    EXPECT_NE(t.find("SKIP: id=1000: result=S"), std::string::npos) << t;
    EXPECT_EQ(read_lines(record_).size(), 0u);
    RemoveDirectoryA(empty.c_str());
}

TEST_F(WinAuditTest, MissingFunctionDumpsBrokenLibrary) {
    install("noclose");
    EXPECT_EQ(write("B"), -1);
    EXPECT_EQ(GetModuleHandleA("zqaudito.dll"), nullptr);
    const std::string d = read_file(dump_);
    EXPECT_NE(d.find("ORVA_OpenAudit(GetProcAddress)"), std::string::npos) << d;
    EXPECT_NE(d.find("Failed to get function address."), std::string::npos) << d;
    EXPECT_NE(d.find("The library has broken."), std::string::npos) << d;
    EXPECT_NE(d.find("Please re-install."), std::string::npos) << d;
}

// The library's failure codes that name a system error carry the system's
// last error into the dump; the others carry none.
TEST_F(WinAuditTest, LibraryFailuresCarryTheLastError) {
    install("");
    ASSERT_EQ(_putenv_s("ORVA_STANDIN_AUDIT_WRITE_FAIL", "5:1234"), 0);
    EXPECT_EQ(write("B"), -10);
    ASSERT_EQ(_putenv_s("ORVA_STANDIN_AUDIT_WRITE_FAIL", "3:1234"), 0);
    EXPECT_EQ(write("B"), -10);
    const std::string d = read_file(dump_);
    const std::size_t five = d.find("code = 5");
    const std::size_t three = d.find("code = 3");
    ASSERT_NE(five, std::string::npos) << d;
    ASSERT_NE(three, std::string::npos) << d;
    ASSERT_LT(five, three);
    // The first block (code 5) names error 1234, the second none.
    EXPECT_NE(d.substr(0, three).find("Code = 1234"), std::string::npos) << d;
    EXPECT_EQ(d.substr(three).find("Code = "), std::string::npos) << d;
}

// With the message resource library on the search path the event text is
// its message 1000 with the details as the insert, on one line.
TEST_F(WinAuditTest, EventTextFromTheMessageResource) {
    install("");
    // The resource library is found on PATH (wine's load as a data file
    // does not search the folder of SetDllDirectory).
    const char* path = getenv("PATH");
    ASSERT_TRUE(SetEnvironmentVariableA("PATH", (access_test::windows_path(ORVA_AUDIT_TEXTS_DIR) +
                                                 ";" + (path != nullptr ? path : ""))
                                                    .c_str()));
    EXPECT_EQ(write("B"), 0);
    const std::vector<std::string> lines = read_lines(record_);
    ASSERT_EQ(lines.size(), 3u);
    const std::string want = std::string("\ttext=Resource text: the command was run (COMMAND=") +
                             kCmdline + ")\tresult=B\t";
    EXPECT_NE(lines[1].find(want), std::string::npos) << lines[1];
}

}  // namespace
