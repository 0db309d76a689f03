// Audit records through the real audit stand-in, loaded with dlopen from a
// sandbox installation. The stand-in appends every call, with all its
// arguments, to a file; the trace lines land in the common audit.log and the
// dumps in the common errdump.log (no subsystem is set in these tests).
#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log/ORVA_audit_log.h"
#include "log/ORVA_trace.h"
#include "orva_test_support.h"

namespace {

const std::string kAuditStandin = std::string(ORVA_STANDIN_DIR) + "/audit/libzqaudito_nt.so";
// The cases of AuditUnavailableTest hold this string's c_str(), so it has to stay a
// namespace-scope object that lives unchanged as long as the test parameters do.
const std::string kAuditNoClose =
    std::string(ORVA_STANDIN_DIR) + "/audit/libzqaudito_nt_noclose.so";

constexpr const char* kCmdline = "/opt/QKTRorva/bin/orvaSchDelete PRJ1 -sys 0";
constexpr const char* kTarget = "SUBSYSTEM=0;PROJECT=PRJ1;";

// Standard error of this process sent to a file while the object lives.
class StderrCapture {
public:
    // Flushing first sends text already buffered to the old destination; after dup2 everything
    // written to descriptor 2 lands in the file. The duplicate in saved_ is the only way back to
    // the real standard error.
    explicit StderrCapture(const std::string& path) : path_(path) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 2);
        ::close(fd);
    }
    // Puts standard error back even when a failed ASSERT leaves the test before text() is called.
    ~StderrCapture() { restore(); }
    // Ends the capture before reading, so that buffered text has reached the file. Output written
    // after this call goes to the real standard error and is not part of the result.
    std::string text() {
        restore();
        return orva_test::read_file(path_);
    }

private:
    // Runs once: saved_ is -1 afterwards, which makes the destructor's call after text() do
    // nothing. The flush must come before the dup2, or text still buffered would miss the file.
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    std::string path_;
    int saved_ = -1;
};

// Counts overlapping matches, because the search goes on one character after each hit: "aa" is
// found twice in "aaa". The tests mostly count "\n" to get the number of trace lines.
std::size_t count(const std::string& hay, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
}

// The stand-in's lines that begin with `call` ("open", "write", "close").
std::vector<std::string> calls(const std::vector<std::string>& lines, const std::string& call) {
    // The tab appended to the name makes the whole first field match, not just a prefix of it. The
    // order of the calls is kept, so w[0] is the earliest write.
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.rfind(call + "\t", 0) == 0) out.push_back(l);
    return out;
}

// Each test gets a new fixture object and with it a new sandbox, but the environment belongs to
// the process and outlives a test. That is why setup() clears the three failure switches, which
// tests set and do not always unset.
class AuditTest : public ::testing::Test {
protected:
    // The empty code keeps the default of the sandbox options. Suites whose parameters choose the
    // library or the code override this with an empty body and call setup() themselves, so the
    // sandbox is laid out once per test.
    void SetUp() override { setup({}); }

    // Lays out the sandbox with `lib` as the audit library ("none": missing).
    void setup(const std::string& code, const std::string& lib = kAuditStandin) {
        orva_sandbox::options opt;
        opt.audit_lib = lib;
        if (!code.empty()) opt.code = code;
        sb_.add(opt);
        sb_.use();
        ::setenv("ORVA_STANDIN_AUDIT_LOG", record_path().c_str(), 1);
        ::unsetenv("ORVA_STANDIN_AUDIT_OPEN_FAIL");
        ::unsetenv("ORVA_STANDIN_AUDIT_WRITE_FAIL");
        ::unsetenv("ORVA_STANDIN_AUDIT_CLOSE_FAIL");
        // No catalog unless a test builds one.
        ::setenv("NLSPATH", sb_.path("nls/%L/%N.cat").c_str(), 1);
        ORVA_trace_init();
    }
    std::string record_path() const { return sb_.path("audit_calls.log"); }
    // Reads the file afresh on every call, so a test can compare the calls before and after a
    // step.
    std::vector<std::string> records() const { return orva_test::read_lines(record_path()); }
    std::string trace() const { return orva_test::read_file(sb_.common_dir() + "/log/audit.log"); }
    std::string dump() const { return orva_test::read_file(sb_.common_dir() + "/log/errdump.log"); }
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so asking does not
    // load it. A handle obtained this way still adds a reference; without the dlclose the library
    // would stay loaded and every later check would say true.
    bool loaded() const {
        void* h = ::dlopen(sb_.path("opt/halvantix/lib/libzqaudito_nt.so").c_str(),
                           RTLD_LAZY | RTLD_NOLOAD);
        if (h == nullptr) return false;
        ::dlclose(h);
        return true;
    }
    // Passes null for the from, exec and user arguments, so the record shows the values
    // ORVA_WriteAudit fills in itself. Only the flags and the result vary between tests.
    int write_record(int flags, const char* result) {
        return ORVA_WriteAudit(1000, flags, nullptr, nullptr, nullptr, "DEL_PROJECT", kTarget,
                               kCmdline, result, nullptr);
    }

    orva_test::Sandbox sb_;
};

std::string host_name() {
    // The zeroed buffer and the length one short of its size keep the name terminated even if
    // gethostname cuts it off.
    char h[1025] = {};
    ::gethostname(h, sizeof(h) - 1);
    return h;
}
// Needs a password entry for the user running the tests, since the result of getpwuid is used
// directly.
std::string user_name() { return ::getpwuid(::getuid())->pw_name; }

TEST_F(AuditTest, CommandRecordsAreFullCyclesWithEveryField) {
    ASSERT_EQ(write_record(7, "B"), 0);
    EXPECT_FALSE(loaded());
    ASSERT_EQ(write_record(7, "S"), 0);
    EXPECT_FALSE(loaded());

    const std::string pid = std::to_string(::getpid());
    // The null from and exec arguments both become this host's name and the null user becomes the
    // process user. The command line appears inside the event text, not as a field of its own.
    const std::string fields = "\tfrom=" + host_name() + "\texec=" + host_name() +
                               "\tuser=" + user_name() + "\tkind=DEL_PROJECT\ttarget=" + kTarget +
                               "\ttext=Executed the command.(COMMAND=" + kCmdline + ")\tresult=";
    const std::string tail = "\tcomponent=ZQORVA\tadditional=PID=" + pid + ";";
    const std::vector<std::string> want = {
        "open\tkind=4\toptions=0\tret=0",
        "write\thandle=5a510001" + fields + "B" + tail,
        "close\thandle=5a510001\tret=0",
        "open\tkind=4\toptions=0\tret=0",
        "write\thandle=5a510001" + fields + "S" + tail,
        "close\thandle=5a510001\tret=0",
    };
    // The erase cuts from the LANG field to the end of the line, so whatever follows that field is
    // not compared here either.
    std::vector<std::string> got = records();
    // The LANG field is checked by the language tests.
    for (auto& l : got)
        if (auto p = l.find("\tlang="); p != std::string::npos) l.erase(p);
    EXPECT_EQ(got, want);
    EXPECT_EQ(trace(), "");
    EXPECT_EQ(dump(), "");
}

// Null and empty arguments differ. Null kind, target and result reach the library as null, shown
// as "(null)", whereas an empty from, exec or user stays empty and is not replaced by the host or
// user name. The caller's additional text follows the PID entry.
TEST_F(AuditTest, CallerFieldsWinAndNullsStayNull) {
    ASSERT_EQ(ORVA_WriteAudit(1001, 0, "hostA", "hostB", "alice", nullptr, nullptr, nullptr,
                              nullptr, "EXTRA=1;"),
              0);
    // Without the close flag the log stays open for the next record.
    EXPECT_TRUE(loaded());
    ASSERT_EQ(ORVA_WriteAudit(1029, 0, "", "", "", "K", "T=1;", "d", "F", nullptr), 0);
    const auto w = calls(records(), "write");
    ASSERT_EQ(w.size(), 2u);
    const std::string pid = std::to_string(::getpid());
    EXPECT_NE(w[0].find("\tfrom=hostA\texec=hostB\tuser=alice\tkind=(null)\ttarget=(null)"
                        "\ttext=Removed the schedule server.\tresult=(null)\tcomponent=ZQORVA"
                        "\tadditional=PID=" +
                        pid + ";EXTRA=1;\t"),
              std::string::npos)
        << w[0];
    EXPECT_NE(w[1].find("\tfrom=\texec=\tuser=\tkind=K\ttarget=T=1;\ttext=Logged out the Schedule "
                        "Distribution Environment Setup dialog box.\tresult=F\t"),
              std::string::npos)
        << w[1];
    // Both records went through one open. The explicit ORVA_CloseAudit then closes and unloads,
    // and a second one returns 0 without reaching the library, so the close count stays at 1.
    EXPECT_EQ(calls(records(), "open").size(), 1u);
    EXPECT_EQ(calls(records(), "close").size(), 0u);

    EXPECT_EQ(ORVA_CloseAudit(0), 0);
    EXPECT_EQ(calls(records(), "close").size(), 1u);
    EXPECT_FALSE(loaded());
    EXPECT_EQ(ORVA_CloseAudit(0), 0);  // nothing open, nothing loaded
    EXPECT_EQ(calls(records(), "close").size(), 1u);
}

// A process user without a password entry: the record still goes out, with
// an empty user, and the failed look-up is dumped.
TEST_F(AuditTest, UnknownUserGivesEmptyUserField) {
    ORVA_SKIP_UNLESS_ROOT("switches to a user id that has no name");
    constexpr uid_t kNoSuchUid = 54321;
    // If this user id had a name, the look-up would succeed and the test would show nothing.
    ASSERT_EQ(::getpwuid(kNoSuchUid), nullptr);
    // The child may not create files in the sandbox: give it both files.
    orva_test::write_file(record_path(), "");
    const std::string dump_path = sb_.common_dir() + "/log/errdump.log";
    orva_test::write_file(dump_path, "");
    // An explicit chmod is used because the umask could take away the write permission that the
    // child needs under its new user id.
    ASSERT_EQ(::chmod(record_path().c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dump_path.c_str(), 0666), 0);

    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group has to change first: after setuid the process no longer has the right to
        // change it. Leaving with _exit keeps the child from running the parent's test clean-up,
        // and 100 and 101 tell a failed switch from a failed record.
        if (::setgid(kNoSuchUid) != 0 || ::setuid(kNoSuchUid) != 0) ::_exit(100);
        ::_exit(write_record(4, "B") == 0 ? 0 : 101);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    const auto w = calls(records(), "write");
    ASSERT_EQ(w.size(), 1u);
    EXPECT_NE(w[0].find("\tuser=\tkind=DEL_PROJECT\t"), std::string::npos) << w[0];
    const std::string d = dump();
    EXPECT_NE(d.find("[Error information]\nFailed to get user name\n\n"), std::string::npos) << d;
    EXPECT_NE(d.find("get_process_user(getpwuid)"), std::string::npos) << d;
}

// 999 and 1030 lie just outside 1000 and 1029, ids that other tests write with success. The id is
// rejected before the library is loaded, so neither the record file nor a loaded library may be
// there afterwards.
TEST_F(AuditTest, InvalidIdWritesOnlyTheTraceLine) {
    for (int id : {999, 1030}) {
        EXPECT_EQ(ORVA_WriteAudit(id, 7, nullptr, "hostE", nullptr, "DEL_PROJECT", kTarget, "cmd",
                                  "B", "X;"),
                  -11);
    }
    const std::string t = trace();
    const std::string pid = std::to_string(::getpid());
    for (const char* id : {"999", "1030"}) {
        // The trace line orders its fields differently from the record: from, user, exec. It also
        // carries the plain details argument instead of an event text.
        const std::string line = std::string(",ORVA_WriteAudit,\"ERROR:Invalid ID: id=") + id +
                                 ": result=B: kind=DEL_PROJECT: target=" + kTarget +
                                 ": details=cmd: from=" + host_name() + ": user=" + user_name() +
                                 ": exec=hostE: additional= PID=" + pid + ";X;\"\n";
        EXPECT_NE(t.find(line), std::string::npos) << t;
    }
    EXPECT_EQ(count(t, "\n"), 2u);
    EXPECT_FALSE(orva_test::exists(record_path()));
    EXPECT_FALSE(loaded());
}

// The label becomes part of the test name, so it has to be unique in its suite and made of
// letters, digits or underscores.
struct unavailable_case {
    const char* label;
    const char* lib;  // "none" or a stand-in lacking a function
    int flags;
    const char* dump_call;
    bool on_stderr;
};
// GoogleTest finds this by overload when it prints a parameter; without it a failure would show
// the raw bytes of the struct.
void PrintTo(const unavailable_case& c, std::ostream* os) { *os << c.label; }

class AuditUnavailableTest : public AuditTest,
                             public ::testing::WithParamInterface<unavailable_case> {
protected:
    void SetUp() override {}
};

// The first record reports the problem with -1, a warning, a dump and an ERROR trace line. The
// second returns 1 and leaves just a SKIP line, which is why two calls give two trace lines but
// one dump.
TEST_P(AuditUnavailableTest, WarnsOnceThenSkips) {
    const unavailable_case& c = GetParam();
    setup({}, c.lib);
    // Created after setup(), so that the comparison with the exact warning text covers the two
    // records alone.
    StderrCapture err(sb_.path("stderr.txt"));
    EXPECT_EQ(write_record(c.flags, "B"), -1);
    EXPECT_EQ(write_record(c.flags, "S"), 1);
    const std::string e = err.text();
    if (c.on_stderr) {
        EXPECT_EQ(e, "ZqOrva: WARNING: 10210: Failed to load the audit log library.\n");
    } else {
        EXPECT_EQ(e, "");
    }
    EXPECT_FALSE(loaded());
    EXPECT_FALSE(orva_test::exists(record_path()));

    const std::string t = trace();
    EXPECT_NE(t.find("\"ERROR:open(-1): id=1000: result=B: kind=DEL_PROJECT:"), std::string::npos)
        << t;
    EXPECT_NE(t.find("\"SKIP: id=1000: result=S: kind=DEL_PROJECT:"), std::string::npos) << t;
    EXPECT_EQ(count(t, "\n"), 2u);
    const std::string d = dump();
    EXPECT_EQ(count(d, "[Error information]"), 1u) << d;
    EXPECT_NE(d.find(std::string("ORVA_OpenAudit(") + c.dump_call + ")"), std::string::npos) << d;
    EXPECT_NE(d.find("ORVA_audit_log("), std::string::npos) << d;
    // A library found unusable stays so: a direct open does not retry.
    EXPECT_EQ(ORVA_OpenAudit(c.flags), -1);
}

// Missing and MissingSyslogOnly differ only in flags 7 and 15, so the bit of value 8 is what keeps
// the warning off standard error. NoCloseFunction gets past dlopen and fails at dlsym, with the
// same return values as a missing library.
INSTANTIATE_TEST_SUITE_P(
    Cases, AuditUnavailableTest,
    ::testing::Values(unavailable_case{"Missing", "none", 7, "dlopen", true},
                      unavailable_case{"MissingSyslogOnly", "none", 15, "dlopen", false},
                      unavailable_case{"NoCloseFunction", kAuditNoClose.c_str(), 7, "dlsym", true}),
    [](const auto& info) { return std::string(info.param.label); });

// The cases above check only that dlsym failed; this one checks that the dump names the function
// that was not found. The library, already loaded at that point, has to be unloaded again.
TEST_F(AuditTest, NoCloseFunctionDumpNamesIt) {
    setup({}, kAuditNoClose);
    EXPECT_EQ(ORVA_OpenAudit(8), -1);
    EXPECT_NE(dump().find("Zq_CloseAuditLog"), std::string::npos) << dump();
    EXPECT_FALSE(loaded());
}

// The inject text is the library's return code, a colon and the errno to set: "4:13" must show up
// as "code = 4" and "Code = 13". The search is case-sensitive, so "code = 9" does not count as an
// errno line.
struct open_fail_case {
    const char* label;
    const char* inject;
    const char* code_text;   // the dump's text line
    const char* errno_line;  // "Code = N" or nullptr
};
void PrintTo(const open_fail_case& c, std::ostream* os) { *os << c.label; }

class AuditOpenFailTest : public AuditTest, public ::testing::WithParamInterface<open_fail_case> {};

// Unlike a missing library, a failed open is not remembered. The first record returns -2 and keeps
// the library loaded despite flags 7; the second opens again, writes and then unloads. That makes
// two opens but one write.
TEST_P(AuditOpenFailTest, ReportsAndRetriesOnTheNextRecord) {
    const open_fail_case& c = GetParam();
    ::setenv("ORVA_STANDIN_AUDIT_OPEN_FAIL", c.inject, 1);
    {
        StderrCapture err(sb_.path("stderr.txt"));
        EXPECT_EQ(write_record(7, "B"), -2);
        EXPECT_EQ(err.text(), "ZqOrva: WARNING: 10211: Failed to read the audit log file.\n");
    }
    // The library stays loaded so that the next record tries the open again.
    EXPECT_TRUE(loaded());
    EXPECT_NE(trace().find("\"ERROR:open(-2): id=1000: result=B:"), std::string::npos) << trace();
    const std::string d = dump();
    EXPECT_NE(d.find(std::string("[Error information]\n") + c.code_text + "\n"), std::string::npos)
        << d;
    EXPECT_NE(d.find("ORVA_OpenAudit(Zq_OpenAuditLog)"), std::string::npos) << d;
    if (c.errno_line != nullptr) {
        EXPECT_NE(d.find(c.errno_line), std::string::npos) << d;
    } else {
        EXPECT_EQ(d.find("Code = "), std::string::npos) << d;
    }

    ::unsetenv("ORVA_STANDIN_AUDIT_OPEN_FAIL");
    EXPECT_EQ(write_record(7, "S"), 0);
    const auto opens = calls(records(), "open");
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(calls(records(), "write").size(), 1u);
    EXPECT_FALSE(loaded());
}

// The errno is reported for codes 4 and 7 only. The third case injects 13 as well, to show that
// with code 9 it stays out of the dump.
INSTANTIATE_TEST_SUITE_P(
    Cases, AuditOpenFailTest,
    ::testing::Values(open_fail_case{"Code4WithErrno", "4:13",
                                     "Failed to open the audit log.\n code = 4", "Code = 13"},
                      open_fail_case{"Code7WithErrno", "7:28",
                                     "Failed to open the audit log.\n code = 7", "Code = 28"},
                      open_fail_case{"OtherCodeNoErrno", "9:13",
                                     "Failed to open the audit log.\n code = 9", nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

struct write_fail_case {
    const char* label;
    const char* inject;
    int code;
    const char* errno_line;
    bool handle_dropped;  // 255: the library's handle is closed at once
};
void PrintTo(const write_fail_case& c, std::ostream* os) { *os << c.label; }

class AuditWriteFailTest : public AuditTest,
                           public ::testing::WithParamInterface<write_fail_case> {};

// Each failing code gives -10, and the code itself is found in the trace and the dump. Code 255
// alone also closes the handle, so the next record needs a second open; with 5 or 3 it goes
// through the first one.
TEST_P(AuditWriteFailTest, ReportsAndKeepsTheLogUsable) {
    const write_fail_case& c = GetParam();
    ::setenv("ORVA_STANDIN_AUDIT_WRITE_FAIL", c.inject, 1);
    // Without the close flag, so that what the failure does to the open log shows.
    EXPECT_EQ(write_record(0, "B"), -10);
    const std::string code = std::to_string(c.code);
    EXPECT_NE(trace().find("\"ERROR write(" + code + "): id=1000: result=B: kind=DEL_PROJECT:"),
              std::string::npos)
        << trace();
    const std::string d = dump();
    EXPECT_NE(d.find("Failed to write the audit log.\n code = " + code + "\n"), std::string::npos)
        << d;
    EXPECT_NE(d.find("ORVA_WriteAudit(Zq_WriteAuditLog)"), std::string::npos) << d;
    if (c.errno_line != nullptr) {
        EXPECT_NE(d.find(c.errno_line), std::string::npos) << d;
    } else {
        EXPECT_EQ(d.find("Code = "), std::string::npos) << d;
    }
    EXPECT_EQ(calls(records(), "close").size(), c.handle_dropped ? 1u : 0u);

    ::unsetenv("ORVA_STANDIN_AUDIT_WRITE_FAIL");
    EXPECT_EQ(write_record(0, "S"), 0);
    // After 255 the next record opens afresh; otherwise the open log is reused.
    EXPECT_EQ(calls(records(), "open").size(), c.handle_dropped ? 2u : 1u);
    // The records were written with flags 0, so the log is still open here and has to be closed
    // before the next test.
    EXPECT_EQ(ORVA_CloseAudit(0), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, AuditWriteFailTest,
                         ::testing::Values(write_fail_case{"Code5", "5:28", 5, "Code = 28", false},
                                           write_fail_case{"Code255", "255:5", 255, "Code = 5",
                                                           true},
                                           write_fail_case{"OtherCode", "3:28", 3, nullptr, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// Code 5 by itself leaves the log open, as the cases above show, so the one close seen here comes
// from the flags. The result stays -10 although that close succeeds.
TEST_F(AuditTest, WriteFailureWithCloseFlagStillUnloads) {
    ::setenv("ORVA_STANDIN_AUDIT_WRITE_FAIL", "5:28", 1);
    EXPECT_EQ(write_record(7, "B"), -10);
    EXPECT_EQ(calls(records(), "close").size(), 1u);
    EXPECT_FALSE(loaded());
}

// The record itself was written, yet the failed close decides the result. It is reported in the
// dump and not in the trace, which stays empty.
TEST_F(AuditTest, CloseFailureGivesMinus20AndStillUnloads) {
    ::setenv("ORVA_STANDIN_AUDIT_CLOSE_FAIL", "6:5", 1);
    EXPECT_EQ(write_record(7, "B"), -20);
    EXPECT_FALSE(loaded());
    const std::string d = dump();
    EXPECT_NE(d.find("Failed to close the audit log.\n code = 6\n"), std::string::npos) << d;
    EXPECT_NE(d.find("ORVA_CloseAudit(Zq_CloseAuditLog)"), std::string::npos) << d;
    EXPECT_NE(d.find("Code = 5"), std::string::npos) << d;
    EXPECT_EQ(trace(), "");
    // Closed regardless: the next record opens again.
    ::setenv("ORVA_STANDIN_AUDIT_CLOSE_FAIL", "2:5", 1);
    EXPECT_EQ(write_record(7, "S"), -20);
    EXPECT_EQ(calls(records(), "open").size(), 2u);
    EXPECT_EQ(count(dump(), "Code = 5"), 1u);  // code 2 carries no system error
}

// --- language switch ------------------------------------------------------

struct lang_case {
    const char* label;
    const char* code;  // registry Code ("none": key left out)
    const char* lang;  // LANG before the call, nullptr: unset
    int flags;
    const char* during;  // LANG seen by the library
    const char* after;   // LANG after the call, nullptr: unset
};
void PrintTo(const lang_case& c, std::ostream* os) { *os << c.label; }

class AuditLangTest : public AuditTest, public ::testing::WithParamInterface<lang_case> {
protected:
    void SetUp() override {}
};

TEST_P(AuditLangTest, SwitchesWhileWritingAndRestores) {
    const lang_case& c = GetParam();
    // The "none" case passes "XX" because setup() takes an empty code as a wish for the default of
    // the options.
    setup(std::strcmp(c.code, "none") == 0 ? "XX" : c.code);
    if (c.lang != nullptr)
        ::setenv("LANG", c.lang, 1);
    else
        ::unsetenv("LANG");
    // Two records: the second starts from the entry the first put back.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(write_record(c.flags, "B"), 0);
        // Read again after every record: a LANG that was not put back after the first would also
        // change the starting point of the second.
        const char* now = std::getenv("LANG");
        if (c.after == nullptr) {
            EXPECT_EQ(now, nullptr);
        } else {
            ASSERT_NE(now, nullptr);
            EXPECT_STREQ(now, c.after);
        }
    }
    const auto w = calls(records(), "write");
    ASSERT_EQ(w.size(), 2u);
    for (const auto& l : w)
        EXPECT_NE(l.find(std::string("\tlang=") + c.during + "\t"), std::string::npos) << l;
}

// Flags 7, 5 and 1 switch LANG and 4 does not, so the bit of value 1 asks for the switch. An unset
// LANG comes back as an empty string, not unset, so in the first case the second record starts
// from "".
INSTANTIATE_TEST_SUITE_P(
    Cases, AuditLangTest,
    ::testing::Values(
        lang_case{"UnsetToUtf8AndBackToEmpty", "UTF-8", nullptr, 7, "ja_JP.UTF-8", ""},
        lang_case{"EucRestoresCaller", "EUC", "en_US.UTF-8", 5, "ja", "en_US.UTF-8"},
        lang_case{"SjisRestoresCaller", "SJIS", "C", 1, "ja_JP.PCK", "C"},
        lang_case{"NoCodeSetMeansC", "none", "de_DE.UTF-8", 5, "C", "de_DE.UTF-8"},
        lang_case{"SameValueLeftAlone", "UTF-8", "ja_JP.UTF-8", 5, "ja_JP.UTF-8", "ja_JP.UTF-8"},
        lang_case{"NoFlagNoSwitch", "UTF-8", nullptr, 4, "(unset)", nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

// Flags 7 ask for the switch, but the library must see the caller's 200 characters during the
// write, and they must still be there afterwards.
TEST_F(AuditTest, OverlongLangIsLeftUntouched) {
    // Such a value could not be put back whole, so it is not switched at all.
    const std::string long_lang(200, 'x');
    ::setenv("LANG", long_lang.c_str(), 1);
    ASSERT_EQ(write_record(7, "B"), 0);
    EXPECT_EQ(std::string(std::getenv("LANG")), long_lang);
    const auto w = calls(records(), "write");
    ASSERT_EQ(w.size(), 1u);
    EXPECT_NE(w[0].find("\tlang=" + long_lang + "\t"), std::string::npos);
}

// The event text comes from set 2 of the catalog of the switched LANG.
TEST_F(AuditTest, EventTextFromCatalogOfInstallationLanguage) {
    // The directory is named after the switched LANG because NLSPATH, set in setup(), has %L for
    // the language and %N for the catalog name.
    const std::string dir = sb_.path("nls/ja_JP.UTF-8");
    std::filesystem::create_directories(dir);
    const std::string msg = sb_.path("audit.msg");
    // Message 1 serves id 1000 and message 2 id 1001. The second holds conversions that would read
    // or write through missing arguments if the text were handed to printf.
    orva_test::write_file(msg,
                          "$set 2\n"
                          "1 Katalog: Befehl ausgefuehrt (%s) 100%%\n"
                          "2 Unsicher %n%d%x und %s und %s\n");
    auto r = orva_test::run({"/usr/bin/gencat", dir + "/QKTRorva.cat", msg});
    ASSERT_EQ(r.status, 0) << r.err;
    ::setenv("LANG", "C", 1);

    ASSERT_EQ(write_record(7, "B"), 0);
    // The texts of a catalog file are never used as a printf format.
    ASSERT_EQ(ORVA_WriteAudit(1001, 7, nullptr, nullptr, nullptr, "K", "T;", "D", "B", nullptr), 0);
    // Without the language flag the catalog of LANG=C is looked for: none.
    ASSERT_EQ(write_record(4, "S"), 0);
    const auto w = calls(records(), "write");
    ASSERT_EQ(w.size(), 3u);
    // The %s takes the command line and "100%%" becomes "100%".
    EXPECT_NE(
        w[0].find(std::string("\ttext=Katalog: Befehl ausgefuehrt (") + kCmdline + ") 100%\t"),
        std::string::npos)
        << w[0];
    // Only the first %s is replaced, by the details "D"; the second %s and "%n%d%x" come out as
    // they stand.
    EXPECT_NE(w[1].find("\ttext=Unsicher %n%d%x und D und %s\t"), std::string::npos) << w[1];
    // LANG stayed "C" for this record and nls/C does not exist, so the built-in English text is
    // used.
    EXPECT_NE(w[2].find(std::string("\ttext=Executed the command.(COMMAND=") + kCmdline + ")\t"),
              std::string::npos)
        << w[2];
    EXPECT_STREQ(std::getenv("LANG"), "C");
}

}  // namespace
