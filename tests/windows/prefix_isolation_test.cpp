// Two test programs running at the same time in two sandbox prefixes share
// nothing: a registry value one of them sets, and the named objects it
// creates (a file mapping in the global namespace, a named pipe, as the
// daemon control table and the deletion requests use them), are not seen
// from the other prefix, while another process of the same prefix sees them.
// Run by run_pair.sh, never alone.
#include "wine_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr const char* kKey = "SOFTWARE\\Brenfold\\Corvex\\CurrentVersion\\zqorvasv3";
constexpr const char* kTemplateValue = "C:\\Brenfold\\QKTRorva\\zqorvasv\\orvaDB3";
constexpr const char* kMapping = "Global\\orva_sandbox_probe";
constexpr const char* kPipe = "\\\\.\\pipe\\orva_sandbox_probe";

LONG read_value(std::string& out) {
    char buf[261] = {};
    DWORD size = sizeof buf;
    LONG rc =
        RegGetValueA(HKEY_LOCAL_MACHINE, kKey, "orvaDBPATH", RRF_RT_REG_SZ, nullptr, buf, &size);
    out = buf;
    return rc;
}

wine_test::Pair the_pair() {
    wine_test::Pair pair;
    EXPECT_TRUE(wine_test::pair_from_environment(pair))
        << "this program runs under tests/windows/run_pair.sh";
    return pair;
}

WINE_TEST_CHILD(read_value) {
    if (argc != 1) return 2;
    std::string got;
    if (read_value(got) != ERROR_SUCCESS) return 3;
    return got == argv[0] ? 0 : 1;
}

TEST(PrefixIsolation, RegistryValueSetInOnePrefixIsNotSeenInTheOther) {
    wine_test::Pair pair = the_pair();
    ASSERT_FALSE(pair.role.empty());
    const std::string mine = "C:\\probe-" + pair.role;

    std::string got;
    ASSERT_EQ(read_value(got), ERROR_SUCCESS);
    EXPECT_EQ(got, kTemplateValue) << "the copy of the prefix does not hold the template's value";
    // Both sides have read before either writes, and both write before either
    // reads again: with one registry for the two, one side reads the other's.
    ASSERT_TRUE(wine_test::pair_signal(pair, "read"));
    ASSERT_TRUE(wine_test::pair_wait(pair, "read"));

    HKEY h = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE, &h), ERROR_SUCCESS);
    LONG rc =
        RegSetValueExA(h, "orvaDBPATH", 0, REG_SZ, reinterpret_cast<const BYTE*>(mine.c_str()),
                       static_cast<DWORD>(mine.size() + 1));
    RegCloseKey(h);
    ASSERT_EQ(rc, ERROR_SUCCESS) << wine_test::error_text(rc);
    ASSERT_TRUE(wine_test::pair_signal(pair, "written"));
    ASSERT_TRUE(wine_test::pair_wait(pair, "written"));

    ASSERT_EQ(read_value(got), ERROR_SUCCESS);
    EXPECT_EQ(got, mine) << "the value set in the other prefix came through";
    wine_test::Child child;
    ASSERT_TRUE(child.start("read_value", "\"" + mine + "\""));
    ASSERT_EQ(child.wait(60000), WAIT_OBJECT_0);
    EXPECT_EQ(child.exit_code(), 0u) << "another process of this prefix does not see the value";
}

WINE_TEST_CHILD(open_mapping) {
    if (argc != 1) return 2;
    wine_test::Handle m(OpenFileMappingA(FILE_MAP_READ, FALSE, kMapping));
    if (!m.valid()) return 3;
    auto* view = static_cast<const char*>(MapViewOfFile(m.get(), FILE_MAP_READ, 0, 0, 16));
    if (view == nullptr) return 4;
    int rc = std::strcmp(view, argv[0]) == 0 ? 0 : 1;
    UnmapViewOfFile(view);
    return rc;
}

TEST(PrefixIsolation, NamedObjectsOfOnePrefixAreNotSeenInTheOther) {
    wine_test::Pair pair = the_pair();
    ASSERT_FALSE(pair.role.empty());

    // Both sides create the same names and keep them until both have checked.
    SetLastError(0);
    wine_test::Handle mapping(
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, kMapping));
    DWORD error = GetLastError();
    ASSERT_TRUE(mapping.valid()) << wine_test::error_text(error);
    EXPECT_NE(error, static_cast<DWORD>(ERROR_ALREADY_EXISTS))
        << "the mapping of the other prefix is visible";
    auto* view = static_cast<char*>(MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, 16));
    ASSERT_NE(view, nullptr);
    std::strcpy(view, pair.role.c_str());

    wine_test::Handle pipe(CreateNamedPipeA(kPipe,
                                            PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                            PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 1024, 0, nullptr));
    EXPECT_TRUE(pipe.valid()) << "a first instance of the pipe exists already: "
                              << wine_test::error_text(GetLastError());

    ASSERT_TRUE(wine_test::pair_signal(pair, "created"));
    ASSERT_TRUE(wine_test::pair_wait(pair, "created"));

    // The mapping still holds this side's text, and another process of this
    // prefix finds it by its name.
    EXPECT_STREQ(view, pair.role.c_str());
    wine_test::Child child;
    ASSERT_TRUE(child.start("open_mapping", pair.role));
    ASSERT_EQ(child.wait(60000), WAIT_OBJECT_0);
    EXPECT_EQ(child.exit_code(), 0u)
        << "1: the child found the other side's text, 3: it found no mapping";

    ASSERT_TRUE(wine_test::pair_signal(pair, "checked"));
    EXPECT_TRUE(wine_test::pair_wait(pair, "checked"));
    UnmapViewOfFile(view);
}

}  // namespace
