// The platform floor's Windows forms on the test's own prefix: the clocks
// against the C runtime's, the identity against the socket library and the
// environment, DLL loading with the system's error texts, directory listing.
#include <windows.h>
#include <winsock2.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include <process.h>
#include <sddl.h>

#include "platform/orva_catalog.h"
#include "platform/orva_clock.h"
#include "platform/orva_dir.h"
#include "platform/orva_identity.h"
#include "platform/orva_library.h"

namespace {

TEST(PlatformClock, SecondsAgreeWithTheRuntimeClock) {
    const time_t before = std::time(nullptr);
    time_t stored = 0;
    const time_t now = orva_clock_now(&stored);
    time_t secs = 0;
    long usecs = -1;
    ASSERT_EQ(orva_clock_now_usec(&secs, &usecs), 0);
    const time_t after = std::time(nullptr);
    EXPECT_EQ(stored, now);
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
    EXPECT_GE(secs, before);
    EXPECT_LE(secs, after);
    EXPECT_GE(usecs, 0);
    EXPECT_LT(usecs, 1000000);
    // Well past the 32-bit range of the old time values is representable.
    static_assert(sizeof(time_t) == 8);
}

TEST(PlatformClock, LocalTimeMatchesTheRuntimeConversion) {
    // The runtime's own conversion of the system's zone as the reference
    // (TZ cleared: a host's TZ text is no zone the runtime reads); the day
    // of the year is computed, the daylight field left unknown.
    _putenv_s("TZ", "");
    _tzset();
    for (time_t t : {time_t{0}, time_t{951825600}, time_t{1700000000}, time_t{2114380800},
                     time_t{4102444800}}) {
        struct tm ours {};
        ASSERT_TRUE(orva_clock_local(t, &ours)) << t;
        const struct tm* theirs = _localtime64(&t);
        ASSERT_NE(theirs, nullptr) << t;
        EXPECT_EQ(ours.tm_year, theirs->tm_year) << t;
        EXPECT_EQ(ours.tm_mon, theirs->tm_mon) << t;
        EXPECT_EQ(ours.tm_mday, theirs->tm_mday) << t;
        EXPECT_EQ(ours.tm_hour, theirs->tm_hour) << t;
        EXPECT_EQ(ours.tm_min, theirs->tm_min) << t;
        EXPECT_EQ(ours.tm_sec, theirs->tm_sec) << t;
        EXPECT_EQ(ours.tm_wday, theirs->tm_wday) << t;
        EXPECT_EQ(ours.tm_yday, theirs->tm_yday) << t;
        EXPECT_EQ(ours.tm_isdst, -1) << t;
    }
    // 2000-02-29 is day 59 of its year in any zone within 12 hours of UTC.
    struct tm leap {};
    ASSERT_TRUE(orva_clock_local(951825600, &leap));
    EXPECT_EQ(leap.tm_yday, 59);
    // Whether daylight saving applied: the zone of the test (CTest sets
    // America/New_York) has it in July, not in January.
    TIME_ZONE_INFORMATION tzi;
    if (GetTimeZoneInformation(&tzi) != TIME_ZONE_ID_UNKNOWN && tzi.DaylightDate.wMonth != 0) {
        struct tm tm {};
        ASSERT_TRUE(orva_clock_local(1625155200, &tm));  // 2021-07-01 16:00 UTC
        EXPECT_TRUE(orva_clock_local_was_dst());
        ASSERT_TRUE(orva_clock_local(1609520400, &tm));  // 2021-01-01 17:00 UTC
        EXPECT_FALSE(orva_clock_local_was_dst());
    }
    // Beyond the system clock's range there is no local time.
    struct tm out {};
    EXPECT_FALSE(orva_clock_local(static_cast<time_t>(1) << 62, &out));
    EXPECT_FALSE(orva_clock_local(-20000000000LL, &out));
    EXPECT_FALSE(orva_clock_local(0, nullptr));
}

// The socket library's host name: an independent source of the same name.
std::string socket_host_name() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return {};
    char name[256] = "";
    const int rc = gethostname(name, sizeof name);
    WSACleanup();
    return rc == 0 ? name : "";
}

TEST(PlatformIdentity, UserHostAndProcess) {
    char user[64];
    ASSERT_EQ(orva_user_name(user, sizeof user), 0);
    const char* env_user = std::getenv("USERNAME");
    ASSERT_NE(env_user, nullptr);
    EXPECT_STREQ(user, env_user);
    // A name that does not fit leaves the buffer empty.
    char small[2] = "x";
    EXPECT_EQ(orva_user_name(small, sizeof small), std::strlen(user) >= 2 ? 2 : 0);
    if (std::strlen(user) >= 2) {
        EXPECT_STREQ(small, "");
    }

    char host[256];
    ASSERT_EQ(orva_host_name(host, sizeof host), 0);
    const std::string expected = socket_host_name();
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(std::string(host), expected);
    char tiny[2] = "x";
    EXPECT_EQ(orva_host_name(tiny, sizeof tiny), ENAMETOOLONG);
    EXPECT_STREQ(tiny, "");
    EXPECT_EQ(orva_host_name(host, 0), EINVAL);

    EXPECT_EQ(orva_process_id(), static_cast<long>(_getpid()));
    // Windows has no group ids: every name is "no such group".
    long gid = 12345;
    EXPECT_EQ(orva_group_id("Administrators", &gid), -1);
    EXPECT_EQ(gid, 12345);
}

TEST(PlatformIdentity, UserIdIsTheRelativeIdOfTheTokenUser) {
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    std::vector<unsigned char> buf(512);
    DWORD len = 0;
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, buf.data(), buf.size(), &len));
    CloseHandle(token);
    // The text form of the SID ends in the relative id.
    LPSTR text = nullptr;
    ASSERT_TRUE(ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid, &text));
    const std::string sid(text);
    LocalFree(text);
    EXPECT_EQ(std::to_string(orva_user_id()), sid.substr(sid.rfind('-') + 1)) << sid;
}

std::string own_directory() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string dir(path, n);
    return dir.substr(0, dir.find_last_of("\\/"));
}

// The system's text for a last-error code, without its line end.
std::string system_text(DWORD code) {
    char text[512] = "";
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ')) --n;
    return std::string(text, n);
}

std::string library_error(const char* fallback = "none") {
    char text[512];
    orva_library_error(text, sizeof text, fallback);
    return text;
}

TEST(PlatformLibrary, LoadsBindsAndCallsADll) {
    const std::string path = own_directory() + "\\orva_probe.dll";
    orva_library lib = orva_library_open(path.c_str());
    ASSERT_NE(lib, nullptr) << library_error();
    using twice_fn = int (*)(int);
    const auto twice = orva_library_function<twice_fn>(lib, "orva_probe_twice");
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice(21), 42);
    EXPECT_EQ(library_error(), "none");  // nothing failed

    // A missing name: the system's text, once; then the fallback again.
    EXPECT_EQ(orva_library_symbol(lib, "no_such_function"), nullptr);
    EXPECT_EQ(library_error(), system_text(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(library_error(), "none");
    EXPECT_EQ(orva_library_symbol(nullptr, "orva_probe_twice"), nullptr);
    orva_library_close(lib);
    orva_library_close(nullptr);
    EXPECT_EQ(library_error(), "none");
}

TEST(PlatformLibrary, FailedLoadsTellTheSystemText) {
    const std::string missing = own_directory() + "\\no_such_library.dll";
    EXPECT_EQ(orva_library_open(missing.c_str()), nullptr);
    const std::string text = library_error();
    EXPECT_EQ(text, system_text(ERROR_MOD_NOT_FOUND));
    EXPECT_NE(text, "none");

    // A file that is no DLL.
    const std::string bogus = own_directory() + "\\..\\..\\..\\CMakeCache.txt";
    EXPECT_EQ(orva_library_open(bogus.c_str()), nullptr);
    EXPECT_NE(library_error(), "none");

    // The text is cut to the buffer and terminated.
    EXPECT_EQ(orva_library_open(missing.c_str()), nullptr);
    char cut[6];
    orva_library_error(cut, sizeof cut, "none");
    EXPECT_EQ(std::string(cut), system_text(ERROR_MOD_NOT_FOUND).substr(0, 5));

    // Cleared errors are not told; empty and null paths are refused unasked.
    EXPECT_EQ(orva_library_open(missing.c_str()), nullptr);
    orva_library_clear_error();
    EXPECT_EQ(library_error(), "none");
    EXPECT_EQ(orva_library_open(""), nullptr);
    EXPECT_EQ(orva_library_open(nullptr), nullptr);
    EXPECT_EQ(library_error(), "none");
}

TEST(PlatformCatalog, NeverOpenEveryTextIsTheFallback) {
    const orva::catalog cat("QKTRorva", false);
    EXPECT_FALSE(cat.is_open());
    EXPECT_STREQ(cat.text(1, 159, "C"), "C");
    EXPECT_EQ(cat.text(2, 1, nullptr), nullptr);
}

class PlatformDir : public ::testing::Test {
protected:
    const std::string dir_ = "C:\\Brenfold\\Corvex.JM\\JOBDB\\listing";
    void SetUp() override {
        ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr));
        for (const char* name : {"A.jsp", "b.grz", "sub"}) {
            const std::string p = dir_ + "\\" + name;
            if (std::strcmp(name, "sub") == 0) {
                ASSERT_TRUE(CreateDirectoryA(p.c_str(), nullptr));
            } else {
                HANDLE h =
                    CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
                ASSERT_NE(h, INVALID_HANDLE_VALUE);
                CloseHandle(h);
            }
        }
    }
};

TEST_F(PlatformDir, ListsEveryNameThenEndsWithoutAnError) {
    orva::dir_list list(dir_.c_str());
    ASSERT_TRUE(list.is_open());
    std::multiset<std::string> names;
    errno = 0;
    while (const char* name = list.next()) names.insert(name);
    EXPECT_EQ(errno, 0);  // the end is no failure
    EXPECT_EQ(names, (std::multiset<std::string>{".", "..", "A.jsp", "b.grz", "sub"}));
}

TEST_F(PlatformDir, FailuresSetErrno) {
    errno = 0;
    EXPECT_EQ(orva_dir_open((dir_ + "\\missing").c_str()), nullptr);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(orva_dir_open((dir_ + "\\A.jsp").c_str()), nullptr);
    EXPECT_EQ(errno, ENOTDIR);
    errno = 0;
    EXPECT_EQ(orva_dir_next(nullptr), nullptr);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(orva_dir_close(nullptr), 0);

    // The streams of the process run out after 64: EMFILE, and a closed one
    // is free again.
    std::vector<orva_dir*> open;
    for (int i = 0; i < 64; ++i) {
        orva_dir* d = orva_dir_open(dir_.c_str());
        ASSERT_NE(d, nullptr) << i;
        open.push_back(d);
    }
    errno = 0;
    EXPECT_EQ(orva_dir_open(dir_.c_str()), nullptr);
    EXPECT_EQ(errno, EMFILE);
    EXPECT_EQ(orva_dir_close(open.back()), 0);
    open.pop_back();
    orva_dir* again = orva_dir_open(dir_.c_str());
    EXPECT_NE(again, nullptr);
    open.push_back(again);
    for (orva_dir* d : open) EXPECT_EQ(orva_dir_close(d), 0);
}

}  // namespace
