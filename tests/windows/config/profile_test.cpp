// The settings readers over the system's profile calls: the integer reading
// function of the custom parameter file, the retry parameters read from it
// once per process, the sleep rule of the retry loops, and the open of a
// settings file for the stream reader (disk files only).
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "config/ORVA_ini_read.h"
#include "config/ORVA_ini_read_windows.h"
#include "config_test_support.h"
#include "wine_test_support.h"

namespace {

constexpr const char kCustomIni[] = "C:\\Brenfold\\Corvex.JM\\zqjmsrv\\etc\\custom.ini";

TEST(ProfileIntValue, OneToFourDigitsElseMinusOne) {
    const std::string file = "C:\\values.ini";
    config_test::write_file(file,
                            "[S]\r\n"
                            "one=7\r\n"
                            "zeros=0000\r\n"
                            "most=9999\r\n"
                            "five=10000\r\n"
                            "empty=\r\n"
                            "negative=-1\r\n"
                            "plus=+5\r\n"
                            "letter=1a\r\n"
                            "inner=1 2\r\n"
                            "blanks=  12  \r\n"
                            "[T]\r\n"
                            "one=8\r\n");
    struct {
        const char* section;
        const char* key;
        int value;
    } const table[] = {
        {"S", "one", 7},
        {"s", "ONE", 7},
        {"T", "one", 8},
        {"S", "zeros", 0},
        {"S", "most", 9999},
        {"S", "five", -1},
        {"S", "empty", -1},
        {"S", "negative", -1},
        {"S", "plus", -1},
        {"S", "letter", -1},
        {"S", "inner", -1},
        {"S", "missing", -1},
        {"U", "one", -1},
        // The system's profile call drops the blanks around a value.
        {"S", "blanks", 12},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(std::string(t.section) + "/" + t.key);
        EXPECT_EQ(ORVA_profile_int_value(file.c_str(), t.section, t.key), t.value);
    }
    EXPECT_EQ(ORVA_profile_int_value("C:\\no-such.ini", "S", "one"), -1);
    EXPECT_EQ(ORVA_profile_int_value("", "S", "one"), -1);
    EXPECT_EQ(ORVA_profile_int_value(nullptr, "S", "one"), -1);
}

TEST(RetryParams, DefaultsWithoutTheCustomFile) {
    char path[300] = {};
    ASSERT_EQ(ORVA_custom_ini_path(path, sizeof path), 0);
    EXPECT_STREQ(path, kCustomIni);
    for (int set : {ORVA_RETRY_DATA_FILE, ORVA_RETRY_LOG_FILE}) {
        const orva_retry_params p = ORVA_retry_params_get(set);
        EXPECT_EQ(p.retry_count, 30);
        EXPECT_EQ(p.retry_wait_time, 1000);
        EXPECT_EQ(p.retry_wait_interval, 2);
    }
}

// Each section has its own values; a value the integer reader refuses takes
// its default; and the process keeps what it read first.
TEST(RetryParams, EachSectionReadOnceWithDefaultsForRefusedValues) {
    config_test::write_file(kCustomIni,
                            "[DATA_FILE]\r\nRETRY_COUNT=5\r\nRETRY_WAIT_TIME=20\r\n"
                            "RETRY_WAIT_INTERVAL=0\r\n"
                            "[LOG_FILE]\r\nRETRY_COUNT=12345\r\nRETRY_WAIT_TIME=-3\r\n"
                            "RETRY_WAIT_INTERVAL=4\r\n");
    const orva_retry_params data = ORVA_retry_params_get(ORVA_RETRY_DATA_FILE);
    EXPECT_EQ(data.retry_count, 5);
    EXPECT_EQ(data.retry_wait_time, 20);
    EXPECT_EQ(data.retry_wait_interval, 0);
    const orva_retry_params log = ORVA_retry_params_get(ORVA_RETRY_LOG_FILE);
    EXPECT_EQ(log.retry_count, 30);
    EXPECT_EQ(log.retry_wait_time, 1000);
    EXPECT_EQ(log.retry_wait_interval, 4);

    // A changed file is seen by a new read, not by the process's values.
    config_test::write_file(kCustomIni, "[DATA_FILE]\r\nRETRY_COUNT=9\r\n");
    orva_retry_params fresh{};
    ORVA_retry_params_read(ORVA_RETRY_DATA_FILE, &fresh);
    EXPECT_EQ(fresh.retry_count, 9);
    EXPECT_EQ(fresh.retry_wait_time, 1000);
    EXPECT_EQ(ORVA_retry_params_get(ORVA_RETRY_DATA_FILE).retry_count, 5);
}

// Values set by the caller (main, from the daemon control table) are taken
// as they are, and the file is not read for that set.
TEST(RetryParams, SetValuesWinOverTheFile) {
    config_test::write_file(kCustomIni,
                            "[DATA_FILE]\r\nRETRY_COUNT=5\r\n[LOG_FILE]\r\nRETRY_COUNT=6\r\n");
    const orva_retry_params table{-1, 0, 70000};
    ORVA_retry_params_set(ORVA_RETRY_DATA_FILE, &table);
    const orva_retry_params got = ORVA_retry_params_get(ORVA_RETRY_DATA_FILE);
    EXPECT_EQ(got.retry_count, -1);
    EXPECT_EQ(got.retry_wait_time, 0);
    EXPECT_EQ(got.retry_wait_interval, 70000);
    EXPECT_EQ(ORVA_retry_params_get(ORVA_RETRY_LOG_FILE).retry_count, 6);
    // No set of that number.
    EXPECT_EQ(ORVA_retry_params_get(7).retry_count, 30);
}

TEST(RetryParams, NoDirectoryNoFileName) {
    config_test::delete_value(config_test::key_of(""), "JM PathName");
    char path[300] = "x";
    EXPECT_EQ(ORVA_custom_ini_path(path, sizeof path), -1);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(ORVA_retry_params_get(ORVA_RETRY_LOG_FILE).retry_count, 30);
}

TEST(RetrySleep, AfterEveryIntervalPlusOneFailures) {
    struct {
        int interval;
        int failures;
        int due;
    } const table[] = {
        {2, 1, 0},
        {2, 2, 0},
        {2, 3, 1},
        {2, 4, 0},
        {2, 6, 1},
        {0, 1, 1},
        {0, 2, 1},
        {1, 1, 0},
        {1, 2, 1},
        // Never on no failure at all.
        {2, 0, 0},
        // The control table's values as they are: below 0 counts as 0, and
        // the largest interval does not wrap.
        {-1, 1, 1},
        {-5, 3, 1},
        {INT_MAX, 1, 0},
        {INT_MAX, INT_MAX, 0},
    };
    for (const auto& t : table) {
        const orva_retry_params p{30, 0, t.interval};
        EXPECT_EQ(ORVA_retry_sleep_due(t.failures, &p), t.due)
            << "interval " << t.interval << ", failures " << t.failures;
    }
}

// The pause sleeps its wait time when due; a negative wait time is no wait
// (as a DWORD it would be 49 days). The figures are only bounds far apart.
TEST(RetrySleep, PauseSleepsTheWaitTimeOnlyWhenDue) {
    auto elapsed_ms = [](int failures, orva_retry_params p) {
        const ULONGLONG t0 = GetTickCount64();
        ORVA_retry_pause(failures, &p);
        return GetTickCount64() - t0;
    };
    EXPECT_GE(elapsed_ms(3, {30, 300, 2}), 250u);
    EXPECT_LT(elapsed_ms(2, {30, 60000, 2}), 30000u);
    EXPECT_LT(elapsed_ms(1, {30, -1, 0}), 30000u);
}

// The settings open gives the stream reader a disk file only: a directory
// or a device in place of the file is not read (and never waited on).
TEST(SettingsOpen, DiskFilesOnly) {
    const std::string file = "C:\\Brenfold\\settings.ini";
    config_test::write_file(file, "[SCHEDULE]\r\nDELTIME=90\r\n");
    FILE* fp = ORVA_settings_open(file.c_str());
    ASSERT_NE(fp, nullptr);
    char value[255] = {};
    EXPECT_EQ(ORVA_GetPrivateProfileString("SCHEDULE", "DELTIME", value, fp), 0);
    EXPECT_STREQ(value, "90");
    std::fclose(fp);

    EXPECT_EQ(ORVA_settings_open_fd("C:\\Brenfold\\no-such.ini"), -1);
    EXPECT_EQ(ORVA_settings_open_fd(""), -1);
    EXPECT_EQ(ORVA_settings_open_fd(nullptr), -1);
    EXPECT_EQ(ORVA_settings_open("C:\\Brenfold"), nullptr) << "a directory";
    EXPECT_EQ(ORVA_settings_open_fd("NUL"), -2) << "a device";

    // A named pipe that nobody writes to.
    const char name[] = "\\\\.\\pipe\\orva-settings-test";
    wine_test::Handle server(CreateNamedPipeA(name, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                              1, 0, 0, 0, nullptr));
    ASSERT_TRUE(server.valid()) << wine_test::error_text(GetLastError());
    EXPECT_EQ(ORVA_settings_open_fd(name), -2);
}

}  // namespace
