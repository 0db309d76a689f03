// The database file access layer of the Windows build, on real files of the
// test's prefix: the dispositions of every open mode, the open and cut
// retries, the whole-range locks between two processes, the owner rule and
// the other operations with their results and dump texts.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "config/ORVA_ini_read_windows.h"
#include "db/orva_io.h"
#include "db_test_support.h"
#include "wine_test_support.h"

namespace {

using db_test::dumps;
using db_test::exists;
using db_test::file_size;

// The sleeps of the retries, recorded instead of made. A test may hook an
// action to the n-th sleep.
std::vector<unsigned long> sleeps;
std::function<void(std::size_t)> on_sleep;
void record_sleep(unsigned long ms) {
    sleeps.push_back(ms);
    if (on_sleep) on_sleep(sleeps.size());
}

void set_retry(int count, int wait_time, int wait_interval) {
    const orva_retry_params p{count, wait_time, wait_interval};
    ORVA_retry_params_set(ORVA_RETRY_DATA_FILE, &p);
}

class WinIo : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = db_test::fresh_dir();
        db_test::clear_dumps();
        sleeps.clear();
        on_sleep = nullptr;
        JOBSCH_dbfile_set_sleep(record_sleep);
        set_retry(0, 0, 0);
    }
    void TearDown() override { JOBSCH_dbfile_set_sleep(nullptr); }
    std::string p(const std::string& name) const { return dir + "\\" + name; }

    // Exactly one dump, from the access layer, with this text, function,
    // call and (when not 0) system error code.
    static void expect_one_dump(const std::string& text, const std::string& function,
                                const std::string& call, int err) {
        const auto d = dumps();
        ASSERT_EQ(d.size(), 1u) << db_test::dump_log();
        EXPECT_NE(d[0].find("[Error information]\n" + text + "\n"), std::string::npos) << d[0];
        EXPECT_NE(d[0].find("\nPRIVATE\\CommonJ\\orva_io("), std::string::npos) << d[0];
        EXPECT_NE(d[0].find("\n" + function + "(" + call + ")\n"), std::string::npos) << d[0];
        if (err != 0)
            EXPECT_NE(d[0].find("\nCode = " + std::to_string(err) + "\n"), std::string::npos)
                << d[0];
        else
            EXPECT_EQ(d[0].find("\nCode = "), std::string::npos) << d[0];
    }
};

std::string fd_text(orva_handle h) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%p", h);
    return buf;
}

// What a handle lets its holder do, asked without moving or changing
// anything: a transfer of zero bytes is refused for an access not granted.
bool can_read(orva_handle h) {
    char c;
    DWORD n = 0;
    return ReadFile(h, &c, 0, &n, nullptr) != 0;
}
bool can_write(orva_handle h) {
    DWORD n = 0;
    return WriteFile(h, "", 0, &n, nullptr) != 0;
}

long long position(orva_handle h) {
    LARGE_INTEGER zero{}, now{};
    SetFilePointerEx(h, zero, &now, FILE_CURRENT);
    return now.QuadPart;
}

enum class fam { dbfile, file };
enum access { R = 1, W = 2, RW = 3 };

struct ModeCase {
    fam family;
    int mode;
    bool exists_before;
    int result;      // 0, or the negative code
    long long size;  // the file's size afterwards, -1: no file
    int access;      // on success
    long long pos;   // on success: the position the open leaves
};

TEST_F(WinIo, EveryModeOpensCreatesOrRefusesAsItsTableSays) {
    // An existing file holds 3 bytes. A refused mode leaves the file as it
    // was (or absent) and writes no dump.
    const ModeCase cases[] = {
        {fam::dbfile, 0, true, -1, 3, 0, 0},   {fam::dbfile, 0, false, 0, 0, RW, 0},
        {fam::dbfile, 1, true, 0, 3, RW, 0},   {fam::dbfile, 1, false, 0, 0, RW, 0},
        {fam::dbfile, 2, true, 0, 3, RW, 0},   {fam::dbfile, 2, false, -3, -1, 0, 0},
        {fam::dbfile, 3, true, 0, 3, RW, 3},   {fam::dbfile, 3, false, 0, 0, RW, 0},
        {fam::dbfile, 4, true, 0, 0, W, 0},    {fam::dbfile, 4, false, 0, 0, RW, 0},
        {fam::dbfile, 5, true, 0, 0, W, 0},    {fam::dbfile, 5, false, 0, 0, RW, 0},
        {fam::dbfile, 6, true, 0, 3, R, 0},    {fam::dbfile, 6, false, -3, -1, 0, 0},
        {fam::dbfile, 7, true, 0, 3, RW, 0},   {fam::dbfile, 7, false, 0, 0, RW, 0},
        {fam::dbfile, 8, true, -1, 3, 0, 0},   {fam::dbfile, 8, false, -1, -1, 0, 0},
        {fam::dbfile, 9, true, -1, 3, 0, 0},   {fam::dbfile, 9, false, -1, -1, 0, 0},
        {fam::dbfile, 10, true, 0, 3, RW, 0},  {fam::dbfile, 10, false, 0, 0, RW, 0},
        {fam::dbfile, 11, true, -1, 3, 0, 0},  {fam::dbfile, 11, false, -1, -1, 0, 0},
        {fam::dbfile, 12, true, 0, 3, RW, 0},  {fam::dbfile, 12, false, 0, 0, RW, 0},
        {fam::dbfile, 13, true, -1, 3, 0, 0},  {fam::dbfile, -1, false, -1, -1, 0, 0},
        {fam::file, 0, true, -1, 3, 0, 0},     {fam::file, 0, false, 0, 0, RW, 0},
        {fam::file, 1, true, 0, 3, RW, 0},     {fam::file, 2, false, -3, -1, 0, 0},
        {fam::file, 3, true, 0, 3, RW, 3},     {fam::file, 4, true, 0, 0, W, 0},
        {fam::file, 6, true, 0, 3, R, 0},      {fam::file, 6, false, -3, -1, 0, 0},
        {fam::file, 7, false, 0, 0, RW, 0},    {fam::file, 8, true, 0, 3, RW, 0},
        {fam::file, 8, false, 0, 0, RW, 0},    {fam::file, 9, true, 0, 3, R, 0},
        {fam::file, 9, false, -3, -1, 0, 0},   {fam::file, 10, true, -1, 3, 0, 0},
        {fam::file, 10, false, -1, -1, 0, 0},  {fam::file, 11, false, 0, 0, RW, 0},
        {fam::file, 101, false, 0, 0, RW, 0},  {fam::file, 102, true, 0, 3, RW, 0},
        {fam::file, 102, false, -3, -1, 0, 0}, {fam::file, 12, true, -1, 3, 0, 0},
    };
    for (const auto& c : cases) {
        const std::string name = p("m" + std::to_string(c.mode) + ".dbz");
        SCOPED_TRACE(
            (c.family == fam::dbfile ? "JOBSCH_dbfile_open mode " : "JOBSCH_file_open mode ") +
            std::to_string(c.mode) + (c.exists_before ? ", existing" : ", missing"));
        DeleteFileA(name.c_str());
        if (c.exists_before) db_test::write_file(name, "abc");
        orva_handle h = nullptr;
        const int r = c.family == fam::dbfile
                          ? JOBSCH_dbfile_open(&h, name.c_str(), nullptr, c.mode)
                          : JOBSCH_file_open(&h, name.c_str(), nullptr, c.mode);
        ASSERT_EQ(r, c.result);
        if (r == 0) {
            ASSERT_NE(h, ORVA_INVALID_HANDLE);
            EXPECT_EQ(can_read(h), (c.access & R) != 0);
            EXPECT_EQ(can_write(h), (c.access & W) != 0);
            EXPECT_EQ(position(h), c.pos);
            if (c.family == fam::dbfile)
                JOBSCH_dbfile_close(h);
            else
                JOBSCH_file_close(h);
        } else {
            EXPECT_EQ(h, ORVA_INVALID_HANDLE);
        }
        EXPECT_EQ(file_size(name), c.size);
    }
    EXPECT_TRUE(dumps().empty()) << db_test::dump_log();
}

// The three-argument opens that every caller uses hand the handle over
// through JOBSCH_handle_of_open; the codes stay negative.
TEST_F(WinIo, PortableOpenHandsTheHandleOverThroughItsResult) {
    const std::string name = p("PRJ.dbz");
    const int r = JOBSCH_dbfile_open(name.c_str(), nullptr, 1);
    ASSERT_GE(r, 0);
    const orva_handle h = JOBSCH_handle_of_open(r);
    EXPECT_EQ(JOBSCH_dbfile_write(h, "12345", 5), 5);
    EXPECT_EQ(JOBSCH_dbfile_get_size(h), 5);
    JOBSCH_dbfile_close(h);
    EXPECT_EQ(JOBSCH_dbfile_open(p("none.dbz").c_str(), nullptr, 2), -3);
    const int v = JOBSCH_file_open(name.c_str(), nullptr, 6);
    ASSERT_GE(v, 0);
    char buf[8] = {};
    EXPECT_EQ(JOBSCH_dbfile_read(JOBSCH_handle_of_open(v), buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "12345");
    JOBSCH_file_close(JOBSCH_handle_of_open(v));
}

// Only mode 12 lets another party delete the file it has created while it
// is open; the standard creation keeps it.
TEST_F(WinIo, ModeTwelveCreationSharesDeletion) {
    for (int mode : {12, 1}) {
        SCOPED_TRACE(mode);
        const std::string name = p("share" + std::to_string(mode) + ".dbz");
        orva_handle h = nullptr;
        ASSERT_EQ(JOBSCH_dbfile_open(&h, name.c_str(), nullptr, mode), 0);
        const BOOL deleted = DeleteFileA(name.c_str());
        const DWORD err = GetLastError();
        JOBSCH_dbfile_close(h);
        if (mode == 12) {
            EXPECT_TRUE(deleted);
            EXPECT_FALSE(exists(name));
        } else {
            EXPECT_FALSE(deleted);
            EXPECT_EQ(err, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
            EXPECT_TRUE(exists(name));
        }
    }
}

// ---- Retries -------------------------------------------------------------

// A file that another party holds without sharing cannot be opened: each
// retry repeats the open, with a sleep after every interval + 1 retries.
TEST_F(WinIo, RefusedOpenIsRetriedWithSleepsAtEveryIntervalPlusOne) {
    const std::string name = p("held.dbz");
    db_test::write_file(name, "abc");
    struct RetryCase {
        int count, wait, interval;
        std::vector<unsigned long> sleeps;
    };
    const RetryCase cases[] = {
        {5, 7, 0, {7, 7, 7, 7, 7}},  // a sleep before every retry
        {5, 7, 1, {7, 7}},           // before retries 2 and 4
        {6, 9, 2, {9, 9}},           // before retries 3 and 6
        {0, 7, 0, {}},               // one attempt, no retry
        {3, -5, -4, {0, 0, 0}},      // values as the control table may give them
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + "/" + std::to_string(c.wait) + "/" +
                     std::to_string(c.interval));
        db_test::clear_dumps();
        sleeps.clear();
        set_retry(c.count, c.wait, c.interval);
        wine_test::Handle holder(CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(holder.valid());
        orva_handle h = nullptr;
        EXPECT_EQ(JOBSCH_dbfile_open(&h, name.c_str(), nullptr, 2), -1);
        EXPECT_EQ(sleeps, c.sleeps);
        expect_one_dump("Failed in the opening of the file. \n file_name=" + name,
                        "JOBSCH_dbfile_open", "CreateFile", ERROR_SHARING_VIOLATION);
    }
}

TEST_F(WinIo, OpenSucceedsOnceTheHolderLetsGoDuringTheRetries) {
    const std::string name = p("released.grz");
    db_test::write_file(name, "abc");
    set_retry(30, 1000, 0);
    wine_test::Handle holder(CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder.valid());
    on_sleep = [&holder](std::size_t n) {
        if (n == 3) holder.reset();
    };
    for (fam f : {fam::dbfile, fam::file}) {
        orva_handle h = nullptr;
        if (f == fam::dbfile) {
            ASSERT_EQ(JOBSCH_dbfile_open(&h, name.c_str(), nullptr, 2), 0);
            JOBSCH_dbfile_close(h);
        } else {
            ASSERT_EQ(JOBSCH_file_open(&h, name.c_str(), nullptr, 6), 0);
            JOBSCH_file_close(h);
        }
    }
    // Three refused attempts before the first open got through; none later.
    EXPECT_EQ(sleeps, (std::vector<unsigned long>{1000, 1000, 1000}));
    EXPECT_TRUE(dumps().empty()) << db_test::dump_log();
}

// A file that disappears while the open is retried is then missing: mode 2
// reports -3 without a dump, mode 1 creates it.
TEST_F(WinIo, EachRetryRepeatsTheExistenceTest) {
    for (int mode : {2, 1}) {
        SCOPED_TRACE(mode);
        const std::string name = p("vanish" + std::to_string(mode) + ".dbz");
        db_test::write_file(name, "abc");
        set_retry(10, 5, 0);
        sleeps.clear();
        wine_test::Handle holder(CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(holder.valid());
        on_sleep = [&](std::size_t n) {
            if (n == 1) {
                DeleteFileA(name.c_str());
                holder.reset();
            }
        };
        orva_handle h = nullptr;
        const int r = JOBSCH_dbfile_open(&h, name.c_str(), nullptr, mode);
        EXPECT_EQ(sleeps.size(), 1u);
        if (mode == 2) {
            EXPECT_EQ(r, -3);
            EXPECT_FALSE(exists(name));
        } else {
            ASSERT_EQ(r, 0);
            JOBSCH_dbfile_close(h);
            EXPECT_EQ(file_size(name), 0);
        }
    }
    EXPECT_TRUE(dumps().empty()) << db_test::dump_log();
}

// The cut of a handle that may not write fails every attempt: RETRY_COUNT + 1
// attempts, no sleep after the last, one dump.
TEST_F(WinIo, FailedCutIsRetriedAndDumpedOnce) {
    const std::string name = p("cut.dbz");
    db_test::write_file(name, "abcdef");
    set_retry(4, 11, 1);
    orva_handle h = nullptr;
    ASSERT_EQ(JOBSCH_file_open(&h, name.c_str(), nullptr, 9), 0);
    ASSERT_EQ(JOBSCH_dbfile_lseek(h, 2, SEEK_SET), 2);
    EXPECT_EQ(JOBSCH_dbfile_truncate(h), -1);
    EXPECT_EQ(sleeps, (std::vector<unsigned long>{11, 11}));  // after attempts 2 and 4 of 5
    // Windows refuses the cut of a read-only handle with 5 (access denied),
    // wine with 87 (invalid parameter); the dump carries what the system said.
    const int err = JOBSCH_dbfile_get_errno();
    EXPECT_TRUE(err == ERROR_ACCESS_DENIED || err == ERROR_INVALID_PARAMETER) << err;
    expect_one_dump(
        "Failed in the operation of the file. \n fd=" + fd_text(h) + "\n truncate error.",
        "JOBSCH_dbfile_truncate", "SetEndOfFile", err);
    JOBSCH_file_close(h);
    EXPECT_EQ(file_size(name), 6);
}

// Without values set by main the first open reads section DATA_FILE of the
// custom parameter file; a value that is not one to four digits takes its
// default.
TEST(WinIoCustomFile, RetryValuesComeFromTheCustomParameterFile) {
    char ini[1100] = {};
    ASSERT_EQ(ORVA_custom_ini_path(ini, sizeof ini), 0);
    const std::string ini_dir(ini, std::strrchr(ini, '\\') - ini);
    db_test::make_dirs(ini_dir);
    db_test::write_file(ini,
                        "[DATA_FILE]\r\nRETRY_COUNT=2\r\nRETRY_WAIT_TIME=13\r\n"
                        "RETRY_WAIT_INTERVAL=12345\r\n");
    std::vector<unsigned long> seen;
    static std::vector<unsigned long>* out = &seen;
    JOBSCH_dbfile_set_sleep([](unsigned long ms) { out->push_back(ms); });
    const std::string dir = db_test::fresh_dir();
    const std::string name = dir + "\\held.dbz";
    db_test::write_file(name, "abc");
    wine_test::Handle holder(CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder.valid());
    orva_handle h = nullptr;
    EXPECT_EQ(JOBSCH_dbfile_open(&h, name.c_str(), nullptr, 2), -1);
    // Two retries; the interval is the default 2, so no retry reaches 3.
    EXPECT_TRUE(seen.empty());
    holder.reset();
    // Loaded once: a changed file is not read again.
    db_test::write_file(ini, "[DATA_FILE]\r\nRETRY_COUNT=9\r\n");
    EXPECT_EQ(ORVA_retry_params_get(ORVA_RETRY_DATA_FILE).retry_count, 2);
    EXPECT_EQ(ORVA_retry_params_get(ORVA_RETRY_DATA_FILE).retry_wait_time, 13);
    EXPECT_EQ(ORVA_retry_params_get(ORVA_RETRY_DATA_FILE).retry_wait_interval, 2);
    JOBSCH_dbfile_set_sleep(nullptr);
}

// ---- Locks between two processes -----------------------------------------

constexpr const char* kChildOpens = "orva_dbtest_child_opens";
constexpr const char* kParentCloses = "orva_dbtest_parent_closes";

enum : int {
    kOpenedAfterClose = 0,
    kOpenedBeforeClose = 2,
    kChildSetupFailed = 4,
    kChildOpenFailed = 5
};

// argv: path, "db" or "file" (the family the child opens with).
WINE_TEST_CHILD(open_held) {
    if (argc != 2) return kChildSetupFailed;
    wine_test::Handle opens(OpenEventA(EVENT_MODIFY_STATE, FALSE, kChildOpens));
    wine_test::Handle closes(OpenEventA(SYNCHRONIZE, FALSE, kParentCloses));
    if (!opens.valid() || !closes.valid()) return kChildSetupFailed;
    const bool db = std::string(argv[1]) == "db";
    SetEvent(opens.get());
    orva_handle h = nullptr;
    const int r = db ? JOBSCH_dbfile_open(&h, argv[0], nullptr, 2)
                     : JOBSCH_file_open(&h, argv[0], nullptr, 6);
    if (r != 0) return kChildOpenFailed;
    // The parent raises the event before it closes: an open that returns
    // while the event is down returned while the parent held its lock.
    const int result = WaitForSingleObject(closes.get(), 0) == WAIT_OBJECT_0 ? kOpenedAfterClose
                                                                             : kOpenedBeforeClose;
    if (db)
        JOBSCH_dbfile_close(h);
    else
        JOBSCH_file_close(h);
    return result;
}

TEST_F(WinIo, SecondProcessWaitsForTheLockOfTheFirst) {
    struct LockCase {
        const char* name;
        bool parent_db, child_db, child_waits;
    };
    const LockCase cases[] = {
        {"database open, then database open", true, true, true},
        {"database open, then file open", true, false, true},
        {"file open, then database open", false, true, true},
        {"file open, then file open (shared)", false, false, false},
    };
    const std::string name = p("PRJ.grz");
    db_test::write_file(name, "abc");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wine_test::Handle opens(CreateEventA(nullptr, TRUE, FALSE, kChildOpens));
        wine_test::Handle closes(CreateEventA(nullptr, TRUE, FALSE, kParentCloses));
        ASSERT_TRUE(opens.valid() && closes.valid());
        orva_handle h = nullptr;
        ASSERT_EQ(c.parent_db ? JOBSCH_dbfile_open(&h, name.c_str(), nullptr, 2)
                              : JOBSCH_file_open(&h, name.c_str(), nullptr, 6),
                  0);
        wine_test::Child child;
        ASSERT_TRUE(child.start("open_held", name + (c.child_db ? " db" : " file")));
        ASSERT_TRUE(child.wait_for_event(opens.get(), 60000)) << child.exit_code();
        if (c.child_waits) {
            EXPECT_EQ(child.wait(1500), static_cast<DWORD>(WAIT_TIMEOUT));
        } else {
            ASSERT_EQ(child.wait(60000), WAIT_OBJECT_0);
            EXPECT_EQ(child.exit_code(), static_cast<DWORD>(kOpenedBeforeClose));
        }
        ASSERT_TRUE(SetEvent(closes.get()));
        if (c.parent_db)
            JOBSCH_dbfile_close(h);
        else
            JOBSCH_file_close(h);
        if (c.child_waits) {
            ASSERT_EQ(child.wait(60000), WAIT_OBJECT_0) << "the child still waits after the close";
            EXPECT_EQ(child.exit_code(), static_cast<DWORD>(kOpenedAfterClose));
        }
    }
}

// ---- The owner rule --------------------------------------------------------

// A file created for a user who cannot be given it is removed again; a file
// that was there, or a creation the rule does not cover, keeps its open.
TEST_F(WinIo, OwnerRuleFailureRemovesTheNewFile) {
    const char* user = "no_such_account_x";
    const std::string made = p("owner.grz");
    orva_handle h = nullptr;
    EXPECT_EQ(JOBSCH_dbfile_open(&h, made.c_str(), user, 1), -2);
    EXPECT_EQ(h, ORVA_INVALID_HANDLE);
    EXPECT_FALSE(exists(made));
    expect_one_dump("Failed in the owner change of DB.\n file_name=" + made + ", user_name=" + user,
                    "JOBSCH_dbfile_open", "NT_chown", 0);

    db_test::clear_dumps();
    EXPECT_EQ(JOBSCH_file_open(&h, made.c_str(), user, 1), -2);
    EXPECT_FALSE(exists(made));
    expect_one_dump(
        "Failed in the owner change of DB. \n file_name=" + made + ", user_name=" + user,
        "JOBSCH_file_open", "NT_chown", 0);

    db_test::clear_dumps();
    db_test::write_file(made, "abc");
    ASSERT_EQ(JOBSCH_dbfile_open(&h, made.c_str(), user, 1), 0);
    JOBSCH_dbfile_close(h);
    const std::string shared = p("shared.grz");
    ASSERT_EQ(JOBSCH_dbfile_open(&h, shared.c_str(), user, 7), 0);
    JOBSCH_dbfile_close(h);
    EXPECT_EQ(file_size(made), 3);
    EXPECT_TRUE(exists(shared));
    EXPECT_TRUE(dumps().empty()) << db_test::dump_log();
}

// ---- The other operations ------------------------------------------------

TEST_F(WinIo, PositionsSizesAndCutsAreSixtyFourBit) {
    const std::string name = p("pos.dbz");
    orva_handle h = nullptr;
    ASSERT_EQ(JOBSCH_dbfile_open(&h, name.c_str(), nullptr, 1), 0);
    EXPECT_EQ(JOBSCH_dbfile_write(h, "0123456789", 10), 10);
    EXPECT_EQ(JOBSCH_dbfile_get_size(h), 10);
    EXPECT_EQ(JOBSCH_dbfile_lseek(h, -3, SEEK_END), 7);
    EXPECT_EQ(JOBSCH_dbfile_lseek(h, -3, SEEK_CUR), 4);
    EXPECT_EQ(JOBSCH_dbfile_truncate(h), 0);
    EXPECT_EQ(JOBSCH_dbfile_get_size(h), 4);
    EXPECT_EQ(JOBSCH_dbfile_get_position(h), 4);
    EXPECT_EQ(JOBSCH_dbfile_rewind(h), 0);
    char buf[16] = {};
    EXPECT_EQ(JOBSCH_dbfile_read(h, buf, sizeof buf), 4);
    EXPECT_EQ(JOBSCH_dbfile_read(h, buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf, 4), "0123");
    // Beyond 4 GiB: the position is not cut to 32 bits.
    const jobsch_off beyond = 5LL * 1024 * 1024 * 1024 + 3;
    EXPECT_EQ(JOBSCH_dbfile_lseek(h, beyond, SEEK_SET), beyond);
    EXPECT_EQ(JOBSCH_dbfile_get_position(h), beyond);
    EXPECT_EQ(JOBSCH_dbfile_isregularfile(h), 0);
    EXPECT_EQ(JOBSCH_dbfile_flush(h), 0);
    EXPECT_TRUE(dumps().empty()) << db_test::dump_log();

    EXPECT_EQ(JOBSCH_dbfile_lseek(h, 0, 7), -1);
    expect_one_dump("Failed in the operation of the file. \n fd=" + fd_text(h) +
                        ", offset=0, whence=7\n seek error.",
                    "JOBSCH_dbfile_lseek", "SetFilePointerEx", ERROR_INVALID_PARAMETER);
    EXPECT_EQ(JOBSCH_dbfile_get_errno(), ERROR_INVALID_PARAMETER);
    JOBSCH_dbfile_close(h);

    // A write through a read-only handle, the size of no file.
    db_test::clear_dumps();
    ASSERT_EQ(JOBSCH_file_open(&h, name.c_str(), nullptr, 6), 0);
    EXPECT_EQ(JOBSCH_dbfile_write(h, "abc", 3), -1);
    expect_one_dump(
        "Failed in the operation of the file. \n fd=" + fd_text(h) + ", data_size=3\n write error.",
        "JOBSCH_dbfile_write", "WriteFile", ERROR_ACCESS_DENIED);
    JOBSCH_file_close(h);
    db_test::clear_dumps();
    EXPECT_EQ(JOBSCH_dbfile_get_size(nullptr), -1);
    expect_one_dump(
        "Failed in the operation of the file. \n fd=" + fd_text(nullptr) + "\n get size error.",
        "JOBSCH_dbfile_get_size", "GetFileSizeEx", ERROR_INVALID_HANDLE);
}

TEST_F(WinIo, UnlinkIsexistAndRenameResults) {
    const std::string name = p("a.prm");
    const std::string missing_dir = p("nodir\\a.prm");
    db_test::write_file(name, "abc");
    EXPECT_EQ(JOBSCH_dbfile_isexist(name.c_str()), 0);
    EXPECT_EQ(JOBSCH_dbfile_isexist(p("none.prm").c_str()), 1);
    EXPECT_EQ(JOBSCH_dbfile_isexist(missing_dir.c_str()), 1);
    EXPECT_EQ(JOBSCH_dbfile_unlink(p("none.prm").c_str()), 0);
    EXPECT_EQ(JOBSCH_dbfile_unlink(missing_dir.c_str()), 0);
    EXPECT_TRUE(dumps().empty()) << db_test::dump_log();

    // The access layer's opens do not share deletion.
    orva_handle h = nullptr;
    ASSERT_EQ(JOBSCH_dbfile_open(&h, name.c_str(), nullptr, 2), 0);
    EXPECT_EQ(JOBSCH_dbfile_unlink(name.c_str()), -1);
    JOBSCH_dbfile_close(h);
    EXPECT_TRUE(exists(name));
    expect_one_dump(
        "Failed in the operation of the file. \n file_name=" + name + "\n DeleteFile error.",
        "JOBSCH_dbfile_unlink", "DeleteFile", ERROR_SHARING_VIOLATION);

    db_test::clear_dumps();
    const std::string other = p("b.prm");
    db_test::write_file(other, "x");
    EXPECT_EQ(JOBSCH_dbfile_rename(name.c_str(), other.c_str()), -1);
    expect_one_dump("Failed in the operation of the file. \n old_filename=" + name +
                        ", new_filename=" + other + "\n rename error.",
                    "JOBSCH_dbfile_rename", "MoveFile", ERROR_ALREADY_EXISTS);
    EXPECT_EQ(JOBSCH_dbfile_unlink(other.c_str()), 0);
    EXPECT_EQ(JOBSCH_dbfile_rename(name.c_str(), other.c_str()), 0);
    EXPECT_EQ(JOBSCH_dbfile_isexist(name.c_str()), 1);
    EXPECT_EQ(db_test::read_file(other), "abc");

    db_test::clear_dumps();
    // A test that cannot be made is -1 with a dump: here a name longer than
    // the database's paths (the dump shows its first 255 bytes).
    const std::string bad = p(std::string(300, 'a'));
    EXPECT_EQ(JOBSCH_dbfile_isexist(bad.c_str()), -1);
    const auto d = dumps();
    ASSERT_EQ(d.size(), 1u) << db_test::dump_log();
    EXPECT_NE(d[0].find("[Error information]\nFailed to check file.\nfile = " + bad.substr(0, 255) +
                        "\n"),
              std::string::npos)
        << d[0];
    EXPECT_NE(d[0].find("\nJOBSCH_dbfile_isexist(FindFirstFile)\n"), std::string::npos) << d[0];
    EXPECT_NE(d[0].find("\nCode = 206\n"), std::string::npos) << d[0];
}

TEST_F(WinIo, TemporaryNamesAreNewFilesOfTheirOwn) {
    char a[JOBSCH_TEMP_NAME_SIZE] = {};
    char b[JOBSCH_TEMP_NAME_SIZE] = {};
    JOBSCH_dbfile_get_temp_file_name(a);
    JOBSCH_dbfile_get_temp_file_name(b);
    ASSERT_NE(a[0], '\0');
    EXPECT_STRNE(a, b);
    for (const char* name : {a, b}) {
        EXPECT_TRUE(exists(name)) << name;
        const char* base = std::strrchr(name, '\\');
        ASSERT_NE(base, nullptr);
        // The system keeps three characters of the prefix.
        EXPECT_EQ(std::string(base + 1, 3), "KWD") << name;
        DeleteFileA(name);
    }
}

}  // namespace
