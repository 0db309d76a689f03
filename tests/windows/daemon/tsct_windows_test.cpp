// The daemon control table of the Windows build: the named mapping of the
// run's subsystem, its fields at their Windows positions, and the failures
// with the dumps they leave. The tables here are written at literal byte
// positions, independently of the layout the code uses.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "daemon/orva_freetsct.h"
#include "daemon/orva_gettsct.h"
#include "util/orva_process.h"
#include "win_standin.h"

namespace {

// A mapping the test owns, as a daemon would create it.
class Mapping {
public:
    Mapping(const char* name, DWORD size)
        : h_(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name)) {
        if (h_ != nullptr)
            view_ = static_cast<unsigned char*>(MapViewOfFile(h_, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    }
    ~Mapping() {
        if (view_ != nullptr) UnmapViewOfFile(view_);
        if (h_ != nullptr) CloseHandle(h_);
    }
    bool ok() const { return view_ != nullptr; }
    void word(std::size_t offset, std::int32_t v) { std::memcpy(view_ + offset, &v, 4); }
    void text(std::size_t offset, const char* s) {
        std::memcpy(view_ + offset, s, std::strlen(s) + 1);
    }

private:
    HANDLE h_;
    unsigned char* view_ = nullptr;
};

std::string dump() { return win_standin::read_text(win_standin::dump_path()); }

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

class TsctWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        DeleteFileA(win_standin::dump_path().c_str());
        global_system_num = 0;
    }
    void TearDown() override { global_system_num = 0; }
};

TEST_F(TsctWindowsTest, OpensTheMappingOfTheRunsSubsystemAndReadsTheWindowsPositions) {
    struct case_t {
        int sys;
        const char* name;
    } cases[] = {{0, "Global\\V8OZE_SHM_MNSRV"}, {3, "Global\\V8OZE_SHM_MNSRV3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mapping m(c.name, 4440 + 4 * 60);
        ASSERT_TRUE(m.ok());
        m.word(3892, 0x00800000);
        m.word(3924, 1);
        m.word(3928, 2);
        m.word(3940, 3);
        m.word(4312, c.sys);
        m.word(4324, 1);
        m.word(4332, -7200);
        m.word(4396, 5);
        m.word(4400, 250);
        m.word(4404, 1);
        m.word(4428, 0x00100000);
        m.word(4432, 4);
        m.word(4436, 2);
        m.text(4440, "P1");
        m.text(4440 + 60, "ab+0101");

        global_system_num = c.sys;
        TSCT* t = GetTsct("C:\\not\\used");
        ASSERT_NE(t, TSCT_NONE);
        EXPECT_EQ(tsct_carry_option(t), CARRY_GROUP);
        EXPECT_EQ(tsct_init_done1(t), 1);
        EXPECT_EQ(tsct_init_done2(t), 2);
        EXPECT_EQ(tsct_lang_code(t), 3);
        EXPECT_EQ(tsct_subsys_no(t), c.sys);
        EXPECT_EQ(tsct_term_flag(t), 1);
        EXPECT_EQ(tsct_time_offset(t), -7200);
        EXPECT_EQ(tsct_retry_count(t), 5);
        EXPECT_EQ(tsct_retry_wait_time(t), 250);
        EXPECT_EQ(tsct_retry_wait_interval(t), 1);
        EXPECT_EQ(tsct_carry_option2(t), CARRY_CANCELED);
        EXPECT_EQ(tsct_prj_max(t), 4);
        EXPECT_EQ(tsct_prj_entries(t), 4);
        tsct_prj_copy copy;
        ASSERT_EQ(tsct_prj_snapshot(t, &copy), 2);
        EXPECT_STREQ(copy.entry[0], "P1");
        EXPECT_STREQ(copy.entry[1], "ab+0101");
        EXPECT_EQ(FreeTsct(t), 0);
    }
    EXPECT_EQ(dump(), "");
}

TEST_F(TsctWindowsTest, AMissingMappingIsNoTableWithOneDumpNamingIt) {
    // Subsystem 0's table is there; subsystem 3 has none of its own.
    Mapping other("Global\\V8OZE_SHM_MNSRV", 8192);
    ASSERT_TRUE(other.ok());
    global_system_num = 3;
    EXPECT_EQ(GetTsct(nullptr), TSCT_NONE);
    const std::string d = dump();
    // One block: the unit, the function with the failed call, the text
    // naming the mapping (with its number and nothing after it), the error.
    EXPECT_EQ(count(d, "Occurring time of Error"), 1) << d;
    EXPECT_NE(d.find("orva_gettsct("), std::string::npos) << d;
    EXPECT_NE(d.find("GetTsct(OpenFileMapping)"), std::string::npos) << d;
    EXPECT_NE(d.find("Failed in the acquisition of the shared memory."), std::string::npos) << d;
    const auto at = d.find(" map_name=Global\\V8OZE_SHM_MNSRV3");
    ASSERT_NE(at, std::string::npos) << d;
    const char after = d[at + std::strlen(" map_name=Global\\V8OZE_SHM_MNSRV3")];
    EXPECT_TRUE(after == '\r' || after == '\n') << d;
    EXPECT_NE(d.find("Code = 2"), std::string::npos) << d;
}

TEST_F(TsctWindowsTest, NoReaderGoesPastTheEndOfTheView) {
    // A mapping too small for the words the command reads is refused.
    {
        Mapping small("Global\\V8OZE_SHM_MNSRV", 4096);
        ASSERT_TRUE(small.ok());
        EXPECT_EQ(GetTsct(nullptr), TSCT_NONE);
        EXPECT_NE(dump().find("map_name=Global\\V8OZE_SHM_MNSRV"), std::string::npos) << dump();
    }
    // prj_max larger than the view holds: the project table ends with the
    // view (two pages: (8192 - 4440) / 60 whole entries), and a copy of it
    // reads no further.
    struct case_t {
        std::int32_t prj_max, count;
        int entries, copied_count;
    } cases[] = {
        {100000, 100000, (8192 - 4440) / 60, (8192 - 4440) / 60}, {-1, 3, 0, 0}, {10, 12, 10, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prj_max);
        Mapping m("Global\\V8OZE_SHM_MNSRV", 8192);
        ASSERT_TRUE(m.ok());
        m.word(4432, c.prj_max);
        m.word(4436, c.count);
        TSCT* t = GetTsct(nullptr);
        ASSERT_NE(t, TSCT_NONE);
        EXPECT_EQ(tsct_prj_entries(t), c.entries);
        tsct_prj_copy copy;
        EXPECT_EQ(tsct_prj_snapshot(t, &copy), c.copied_count);
        EXPECT_EQ(copy.entry.size(), static_cast<std::size_t>(c.entries));
        EXPECT_EQ(tsct_prj_entry_name(t, c.entries), nullptr);
        FreeTsct(t);
    }
}

TEST_F(TsctWindowsTest, FreeTsctUnmapsAndReportsAFailedUnmap) {
    EXPECT_EQ(FreeTsct(nullptr), 0);
    Mapping m("Global\\V8OZE_SHM_MNSRV", 8192);
    ASSERT_TRUE(m.ok());
    TSCT* t = GetTsct(nullptr);
    ASSERT_NE(t, TSCT_NONE);
    EXPECT_EQ(FreeTsct(t), 0);
    // The view is gone: a second unmap fails and says so.
    EXPECT_EQ(FreeTsct(t), -1);
    const std::string d = dump();
    EXPECT_NE(d.find("orva_freetsct"), std::string::npos) << d;
    EXPECT_NE(d.find("UnmapViewOfFile"), std::string::npos) << d;
    EXPECT_NE(d.find("Failed in liberating the shared memory."), std::string::npos) << d;
}

}  // namespace
