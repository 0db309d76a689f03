// The command against what a hostile or broken installation puts in its way:
// a project name whose lead byte hides a "/", an argument that would forge
// trace lines, settings files that are FIFOs or devices, CRLF line ends, and
// a log file system with no room for the trace's backup.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "../log/small_tmpfs.h"
#include "config/orva_env.h"
#include "e2e_install.h"

namespace {

using namespace orva_e2e;

constexpr const char* kGrouped =
    "project P1\n"
    "group G1 status=0 nets=N1\n"
    "net N1 status=0 group=G1 jobs=1\n"
    "net N2 status=3 jobs=2\n";

// orvaSchDelete as Install::run does, but ended by SIGKILL after `seconds`:
// a run that hangs on a settings file fails the test instead of stalling it.
orva_test::run_result run_bounded(const Install& in, const std::vector<std::string>& args,
                                  int seconds = 60) {
    std::vector<std::string> argv = {"/usr/bin/timeout", "-s", "KILL", std::to_string(seconds),
                                     ORVA_COMMAND_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return orva_test::run(argv, {{"ORVA_SYSROOT", in.sandbox().root()},
                                 {"ORVA_STANDIN_ACL_LOG", in.acl_log()},
                                 {"ORVA_STANDIN_AUDIT_LOG", in.audit_log()}});
}

std::string dump_of(const Install& in) {
    const std::string p = in.sandbox().comp_dir(in.sys()) + "/log/errdump.log";
    return orva_test::exists(p) ? orva_test::read_file(p) : "";
}

// ---------------------------------------------------------------------------
// Names.

// Each code set as the command and the daemon stand-in both find it: EUC
// from a Japanese registry without a code set, Shift-JIS and UTF-8 from the
// build's catalogs selected by LANG.
struct code_set_case {
    const char* what;
    int code;
    const char* lang;  // nullptr: the registry decides
    const char* lead;  // a lead byte of the code set
};
const code_set_case kCodeSets[] = {
    {"UTF-8", LANG_CODE_UTF8, "ja_JP.UTF-8", "\xD5"},
    {"EUC", LANG_CODE_EUC, nullptr, "\xA1"},
    {"Shift-JIS", LANG_CODE_SJIS, "ja_JP.SJIS", "\x81"},
};
void PrintTo(const code_set_case& c, std::ostream* os) { *os << c.what; }

class E2EHiddenSlash : public E2E, public ::testing::WithParamInterface<code_set_case> {};

// "<lead>/P1" would be the project P1 of a directory <db>/<lead> to every
// call that builds a path from it. A name of the code set never holds a "/":
// usage error, and nothing in the database is read or changed.
TEST_P(E2EHiddenSlash, IsAUsageErrorAndTouchesNothing) {
    const code_set_case& c = GetParam();
    orva_sandbox::options o = installation();
    if (c.lang == nullptr) {
        o.jm_language = "JAPANESE";
        o.code = "";
    } else {
        const std::string cat = std::string(ORVA_CATALOG_DIR) + "/" + c.lang + "/QKTRorva.cat";
        if (!orva_test::exists(cat)) GTEST_SKIP() << "catalog " << cat << " was not built";
        ::setenv("NLSPATH", ORVA_CATALOG_DIR "/%L/%N.cat", 1);
        ::setenv("LANG", c.lang, 1);
    }
    Install in(o);
    ASSERT_EQ(jobsch_locale_get(), c.code) << "the environment does not give the code set";
    in.write(kGrouped);
    // The same project once more below <db>/<lead>.
    namespace fs = std::filesystem;
    const fs::path inner = fs::path(in.db()) / c.lead;
    fs::create_directory(inner);
    for (const char* f : {"P1.jsp", "P1.grp", "P1.dbx"}) fs::copy_file(in.db_file(f), inner / f);
    in.start_daemon();
    const tree before = in.snapshot();

    const std::string name = std::string(c.lead) + "/P1";
    const orva_test::run_result r = run_bounded(in, {name});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(in.snapshot(), before);
    EXPECT_TRUE(in.acl_calls().empty());
}

INSTANTIATE_TEST_SUITE_P(CodeSets, E2EHiddenSlash, ::testing::ValuesIn(kCodeSets),
                         [](const auto& info) {
                             std::string n = info.param.what;
                             n.erase(std::remove(n.begin(), n.end(), '-'), n.end());
                             return n;
                         });

// ---------------------------------------------------------------------------
// Trace lines.

// The arguments are traced; one that holds newlines and a whole forged trace
// line must still leave one line per trace call, and no "END<ret = 0>" of
// main in a run that ended with a usage error.
TEST_F(E2E, ArgumentWithNewlinesCannotForgeTraceLines) {
    Install in;
    in.write(kGrouped);
    in.start_daemon();
    const std::string pid_field = std::to_string(::getpid());
    const std::string forged =
        "P1\n1,2026/01/01 00:00:00.000000," + pid_field + ",main,\"END<ret = 0>\"\n\r\x1b[2K";
    const orva_test::run_result r = run_bounded(in, {forged});
    EXPECT_EQ(r.status, 1);
    // The arguments are analysed before the subsystem is known: the trace of
    // the common directory has them.
    const auto lines = orva_test::read_trace(in.sandbox().common_dir() + "/log/orvaSchDelete.log");
    ASSERT_FALSE(lines.empty());
    int main_end_ok = 0;
    for (const auto& l : lines) {
        EXPECT_FALSE(l.function.empty()) << "not a trace line: " << l.text;
        EXPECT_EQ(l.text.find_first_of("\n\r\x1b"), std::string::npos) << l.text;
        if (l.function == "main" && l.text == "END<ret = 0>") ++main_end_ok;
    }
    EXPECT_EQ(main_end_ok, 0);
    // The argument is in the trace, escaped.
    bool seen = false;
    for (const auto& l : lines)
        seen = seen || l.text.find("P1\\n1,2026/01/01") != std::string::npos;
    EXPECT_TRUE(seen);
}

// ---------------------------------------------------------------------------
// Settings files that are not regular files.

struct place_case {
    const char* what;
    std::string (*path)(const Install& in);
    bool fifo;   // a FIFO, else a link to /dev/zero
    int status;  // the run's exit status
};

std::string manager_ini(const Install& in) {
    return in.sandbox().comp_dir(in.sys()) + "/etc/orvamanager.ini";
}
std::string security_file(const Install& in) {
    return in.sandbox().root() + "/var/opt/QKTRJMCMN/etc/DVKRev.txt";
}
std::string registry_file(const Install& in) {
    return in.sandbox().root() + "/opt/halvantix/etc/halvantix.reg";
}
std::string temp_file(const Install& in) { return in.db_file("temp"); }

// A FIFO blocks an open for reading until a writer comes; /dev/zero never
// ends a line. Either in place of a settings file is treated as a missing
// file (with an error dump); in place of temp, as no daemon (status 6).
const place_case kPlaces[] = {
    {"ManagerSettingsFifo", manager_ini, true, 0},
    {"ManagerSettingsZero", manager_ini, false, 0},
    {"SecurityFileFifo", security_file, true, 0},
    {"SecurityFileZero", security_file, false, 0},
    {"RegistryFifo", registry_file, true, 0},
    {"RegistryZero", registry_file, false, 0},
    {"TempFifo", temp_file, true, 6},
    {"TempZero", temp_file, false, 6},
};
void PrintTo(const place_case& c, std::ostream* os) { *os << c.what; }

class E2ESettingsPlace : public E2E, public ::testing::WithParamInterface<place_case> {};

TEST_P(E2ESettingsPlace, IsNotReadAndTheRunEnds) {
    const place_case& c = GetParam();
    Install in;
    in.write(kGrouped);
    in.start_daemon();
    // Replaced once the daemon runs: it has read the real ones.
    const std::string p = c.path(in);
    ASSERT_EQ(::unlink(p.c_str()), 0);
    if (c.fifo) {
        ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0);
    } else {
        ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0);
    }

    const orva_test::run_result r = run_bounded(in, {"P1"}, 60);
    EXPECT_EQ(r.signal, 0) << "the run did not end";
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    if (c.status == 0) {
        EXPECT_TRUE(files_of(in.snapshot(), "P1").empty());
    }
    const std::string d = dump_of(in);
    EXPECT_NE(d.find("not a regular file and is not read. \n file_name=" + p), std::string::npos)
        << d;
}

INSTANTIATE_TEST_SUITE_P(Places, E2ESettingsPlace, ::testing::ValuesIn(kPlaces),
                         [](const auto& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------------------
// CRLF line ends.

// DELTIME=30 and SECURITY_MODE=ON written with CRLF mean 30 and ON: the
// time-out is the one set, and security mode asks for its (missing) group.
TEST_F(E2E, CrlfSettingsFilesReadAsWritten) {
    {
        Install in;
        in.write(kGrouped);
        orva_test::write_file(manager_ini(in),
                              "[SCHEDULE]\r\nDELTIME=30\r\n[TRACE]\r\nSIZE=1\r\nFILES=2\r\n");
        in.start_daemon();
        const orva_test::run_result r = run_bounded(in, {"P1"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(has_line(in.trace(), "get_deltime|END: del_time=30"));
    }
    {
        Install in;
        in.write(kGrouped);
        orva_test::write_file(
            security_file(in),
            "[SECURITY]\r\nSECURITY_MODE=ON\r\nGROUP_NAME=orva-e2e-no-such-group\r\n");
        in.start_daemon();
        const tree before = in.snapshot();
        const orva_test::run_result r = run_bounded(in, {"P1"});
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_EQ(in.snapshot(), before);
    }
}

// ---------------------------------------------------------------------------
// A full log file system.

// The subsystem's trace at its size limit on a log file system with 28 KiB
// free: the backup cannot be written. The deletion runs to its end (exit 0)
// and the trace keeps all it held.
TEST_F(E2E, TraceAtItsLimitOnAFullLogFileSystem) {
    Install in;
    in.write(kGrouped);
    in.start_daemon();
    const std::string log = in.sandbox().comp_dir(in.sys()) + "/log";
    const std::string full(524288 - 4, 'f');
    const int rc = orva_test::on_small_tmpfs(log, "540k", [&] {
        orva_test::write_file(in.trace_file(), full);
        const orva_test::run_result r = run_bounded(in, {"P1"});
        if (r.signal != 0) return 10 + r.signal;
        if (r.status != 0) return 2;
        if (orva_test::read_file(in.trace_file()).compare(0, full.size(), full) != 0) return 3;
        return 0;
    });
    if (rc == 77) GTEST_SKIP() << "no private mount namespace";
    EXPECT_EQ(rc, 0) << "10 + signal: the run was killed";
    EXPECT_TRUE(files_of(in.snapshot(), "P1").empty());
}

}  // namespace
