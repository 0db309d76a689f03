// The sandbox installation of a Windows test: the machine-hive values the
// installation's paths come from, read back as the command's path lookups
// read them (RegGetValueA under HKEY_LOCAL_MACHINE, 64-bit view), and the
// directories they name on the prefix's drive.
#include "wine_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kTop = "SOFTWARE\\Brenfold\\Corvex\\CurrentVersion";

struct TextValue {
    std::string key;  // below kTop; empty for kTop itself
    const char* value;
    std::string expected;
    bool is_directory;  // the value names a directory of the installation
};

std::string full_key(const std::string& sub) {
    return sub.empty() ? kTop : std::string(kTop) + "\\" + sub;
}

LONG read_text(const std::string& key, const char* value, std::string& out) {
    char buf[261] = {};
    DWORD size = sizeof buf;
    LONG rc =
        RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), value, RRF_RT_REG_SZ, nullptr, buf, &size);
    if (rc == ERROR_SUCCESS) out = buf;
    return rc;
}

bool is_directory(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::vector<TextValue> installation_values() {
    std::vector<TextValue> v = {
        {"", "JM PathName", "C:\\Brenfold", true},
        {"", "JM FullPathName", "C:\\Brenfold\\QKTRorva", true},
        {"", "Common PathName", "C:\\Brenfold\\Corvex.CMN", true},
        {"", "DM PathName", "C:\\Brenfold", true},
        {"", "JM Language", "ENGLISH", false},
        {"", "CODE", "UTF-8", false},
        {"zqjobssv", "DBPATH", "C:\\Brenfold\\Corvex.JM\\JOBDB", true},
        {"zqjobssv", "CALDBPATH", "C:\\Brenfold\\Corvex.JM\\caldb", true},
        {"zqummgr\\Service\\Parameters", "UtyOutPath", "C:\\Brenfold\\Corvex.JM\\uty", true},
    };
    for (int sys = 1; sys <= 9; ++sys)
        v.push_back({"zqjobssv" + std::to_string(sys), "DBPATH",
                     "C:\\Brenfold\\Corvex.JM\\JOBDB" + std::to_string(sys), true});
    for (int sys = 0; sys <= 9; ++sys)
        v.push_back({"zqorvasv" + std::to_string(sys), "orvaDBPATH",
                     "C:\\Brenfold\\QKTRorva\\zqorvasv\\orvaDB" + std::to_string(sys), true});
    return v;
}

TEST(SandboxRegistry, InstallationValuesAreInTheMachineHive) {
    for (const auto& v : installation_values()) {
        SCOPED_TRACE(full_key(v.key) + " : " + v.value);
        std::string got;
        LONG rc = read_text(full_key(v.key), v.value, got);
        ASSERT_EQ(rc, ERROR_SUCCESS) << wine_test::error_text(rc);
        EXPECT_EQ(got, v.expected);
        if (v.is_directory) {
            EXPECT_TRUE(is_directory(got)) << got << " is not a directory of the prefix";
        }
    }
    // "JM Type" is a number, not a text: a text read must refuse it.
    DWORD type = 0, size = sizeof type;
    LONG rc =
        RegGetValueA(HKEY_LOCAL_MACHINE, kTop, "JM Type", RRF_RT_REG_DWORD, nullptr, &type, &size);
    ASSERT_EQ(rc, ERROR_SUCCESS) << wine_test::error_text(rc);
    EXPECT_EQ(type, 4u);
    std::string text;
    EXPECT_EQ(read_text(kTop, "JM Type", text), ERROR_UNSUPPORTED_TYPE);
}

TEST(SandboxRegistry, EachSubsystemHasItsLogAndSettingsDirectories) {
    for (int sys = 0; sys <= 9; ++sys) {
        std::string db = "C:\\Brenfold\\QKTRorva\\zqorvasv\\orvaDB" + std::to_string(sys);
        EXPECT_TRUE(is_directory(db + "\\log")) << db;
        EXPECT_TRUE(is_directory(db + "\\etc")) << db;
    }
    EXPECT_TRUE(is_directory("C:\\Brenfold\\Corvex.JM\\zqjmsrv\\etc"));
}

// What a lookup meets in an incomplete or damaged installation, as wine
// answers it: the key of a subsystem missing (the open fails), a value
// missing from an existing key, and a value longer than the 261-byte buffer
// the lookups read into (refused, nothing cut).
TEST(SandboxRegistry, MissingKeyMissingValueAndTooLongValue) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, full_key("zqorvasv10").c_str(), 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);

    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, full_key("zqorvasv0").c_str(), 0,
                            KEY_READ | KEY_SET_VALUE, &key),
              ERROR_SUCCESS);
    char buf[261] = {};
    DWORD size = sizeof buf;
    EXPECT_EQ(
        RegQueryValueExA(key, "DBPATH", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size),
        ERROR_FILE_NOT_FOUND);

    // 261 characters and the terminating zero: one byte too many.
    const std::string long_path = "C:\\" + std::string(258, 'x');
    ASSERT_EQ(long_path.size(), 261u);
    ASSERT_EQ(RegSetValueExA(key, "orvaDBPATH", 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(long_path.c_str()),
                             static_cast<DWORD>(long_path.size() + 1)),
              ERROR_SUCCESS);
    size = sizeof buf;
    EXPECT_EQ(
        RegQueryValueExA(key, "orvaDBPATH", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size),
        ERROR_MORE_DATA);
    EXPECT_EQ(size, 262u) << "the size needed";
    std::string got;
    EXPECT_EQ(read_text(full_key("zqorvasv0"), "orvaDBPATH", got), ERROR_MORE_DATA);
    RegCloseKey(key);
}

// A test changes the values of its own prefix: another process of the same
// prefix sees the change (the hive is the prefix's, not the process's).
WINE_TEST_CHILD(read_value) {
    if (argc != 3) return 2;
    std::string got;
    if (read_text(argv[0], argv[1], got) != ERROR_SUCCESS) return 3;
    return got == argv[2] ? 0 : 1;
}

TEST(SandboxRegistry, AChangedValueIsSeenByAnotherProcessOfThePrefix) {
    const std::string key = full_key("zqorvasv5");
    HKEY h = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE, &h), ERROR_SUCCESS);
    const char changed[] = "D:\\elsewhere";
    ASSERT_EQ(RegSetValueExA(h, "orvaDBPATH", 0, REG_SZ, reinterpret_cast<const BYTE*>(changed),
                             sizeof changed),
              ERROR_SUCCESS);
    RegCloseKey(h);

    wine_test::Child child;
    ASSERT_TRUE(child.start("read_value", "\"" + key + "\" orvaDBPATH \"D:\\elsewhere\""))
        << wine_test::error_text(GetLastError());
    ASSERT_EQ(child.wait(60000), WAIT_OBJECT_0);
    EXPECT_EQ(child.exit_code(), 0u) << "1: the child read another value, 3: it read none";
}

}  // namespace
