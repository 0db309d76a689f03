// The record layers on the Windows layouts: a group file and a job net file
// made from the independent little-endian fixtures, read through the record
// layers, written back and compared byte for byte, through the layers' own
// opens and through a handle of the caller's.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "db/orva_grp_rec.h"
#include "db/orva_io.h"
#include "db/orva_tasn_rec.h"
#include "db_test_support.h"
#include "fixture_bytes_windows.h"
#include "util/cmd_status.h"

namespace {

namespace fw = fixture::windows;
using db_test::read_file;
using db_test::write_file;

// Two groups: GRP01 (id 1, executing) with the entries NETA 1 and NETB 2,
// GRP02 (id 2) without entries.
std::string group_file() {
    auto g1 = fw::grp_record("GRP01", 1, 2);
    g1.s32(fw::grp_off::grp_status, 4).text(fw::grp_off::grp_comment, 102, "first group");
    auto a = fw::grp_net_entry("NETA", 1);
    auto b = fw::grp_net_entry("NETB", 2);
    b.s32(fw::grpnet_off::prev_net_count, 1).text(fw::grpnet_off::prev_net_name, 51, "NETA");
    auto g2 = fw::grp_record("GRP02", 2, 0);
    return g1.b + a.b + b.b + g2.b;
}

// Two job nets: NET01 (number 1) with jobs 1 and 2, its 64-bit times, its
// exemption flag (the second flag of its word) and January 31 of its first
// calendar year; NET02 (number 2) without jobs.
constexpr long long kUtc = 0x123456789LL;  // does not fit 32 bits
std::string net_file() {
    auto n1 = fw::net_record("NET01", 1, 2);
    n1.s64(fw::net_off::utc_time, kUtc)
        .s64(fw::net_off::tasknet_start_gmt, -5)
        .le32(fw::net_off::exempt_word, 1u << 1)
        .s32(fw::net_off::exec_ymd_year, 124)
        .le32(fw::net_off::exec_ymd, 1u << 30);
    auto j1 = fw::job_record(1);
    j1.text(fw::job_off::task_command, 304, "job one");
    auto j2 = fw::job_record(2);
    auto n2 = fw::net_record("NET02", 2, 0);
    return n1.b + j1.b + j2.b + n2.b;
}

class WinRecords : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = db_test::fresh_dir();
        CreateDirectoryA((dir + "\\jobschbackup").c_str(), nullptr);
    }
    std::string p(const std::string& name) const { return dir + "\\" + name; }
};

TEST_F(WinRecords, GroupFileReadsAndWritesTheWindowsLayout) {
    const std::string image = group_file();
    ASSERT_EQ(image.size(), 1000u + 2 * 27400u + 1000u);
    write_file(p("PRJ01.grz"), image);

    grp_rec* list = get_grp_info(dir.c_str(), "PRJ01", ORVA_INVALID_HANDLE);
    ASSERT_NE(list, nullptr) << "error code " << cmd_error_get();
    EXPECT_STREQ(list->rec.grp_name, "GRP01");
    EXPECT_EQ(list->rec.grp_id, 1);
    EXPECT_EQ(list->rec.grp_status, 4);
    EXPECT_EQ(list->rec.grp_net_count, 2);
    EXPECT_STREQ(list->rec.grp_comment, "first group");
    ASSERT_NE(list->netinfo, nullptr);
    EXPECT_STREQ(list->netinfo->rec.net_name, "NETA");
    EXPECT_EQ(list->netinfo->rec.net_number, 1);
    ASSERT_NE(list->netinfo->next, nullptr);
    EXPECT_STREQ(list->netinfo->next->rec.net_name, "NETB");
    EXPECT_EQ(list->netinfo->next->rec.prev_net_count, 1);
    EXPECT_STREQ(list->netinfo->next->rec.prev_net_name[0], "NETA");
    EXPECT_EQ(list->netinfo->next->rec.net_number, 2);
    ASSERT_NE(list->next, nullptr);
    EXPECT_STREQ(list->next->rec.grp_name, "GRP02");
    EXPECT_EQ(list->next->netinfo, nullptr);
    EXPECT_EQ(list->next->next, nullptr);

    // Written back unchanged: the same bytes.
    ASSERT_EQ(set_grp_info(list, dir.c_str(), "PRJ02", ORVA_INVALID_HANDLE), list);
    EXPECT_TRUE(read_file(p("PRJ02.grz")) == image);

    // A change through the caller's locked handle lands at its offset.
    list->next->rec.grp_status = 5;
    orva_handle h = nullptr;
    ASSERT_EQ(JOBSCH_dbfile_open(&h, p("PRJ02.grz").c_str(), nullptr, 2), 0);
    EXPECT_EQ(set_grp_info(list, dir.c_str(), "PRJ02", h), list);
    JOBSCH_dbfile_close(h);
    std::string want = image;
    want[1000 + 2 * 27400 + 228] = 5;
    EXPECT_TRUE(read_file(p("PRJ02.grz")) == want);

    // Groups whose entries were released (as the deletion leaves them): one
    // record each, the rest of the file cut.
    for (grp_rec* g = list; g != nullptr; g = g->next) {
        grp_netinfo_dispose(g->netinfo);
        g->netinfo = nullptr;
        g->rec.grp_net_count = 0;
    }
    EXPECT_EQ(set_grp_info(list, dir.c_str(), "PRJ02", ORVA_INVALID_HANDLE), list);
    EXPECT_EQ(db_test::file_size(p("PRJ02.grz")), 2000);
    grp_rec_dispose(list);
}

TEST_F(WinRecords, JobNetFileReadsAndWritesTheWindowsLayout) {
    const std::string image = net_file();
    ASSERT_EQ(image.size(), 10000u + 2 * 2200u + 10000u);
    write_file(p("PRJ01.dbz"), image);

    tasn_rec* list = get_net_info(dir.c_str(), "PRJ01", ORVA_INVALID_HANDLE);
    ASSERT_NE(list, nullptr) << "error code " << cmd_error_get();
    EXPECT_STREQ(list->tasknet_name, "NET01");
    EXPECT_EQ(list->tasknet_number, 1);
    EXPECT_EQ(list->task_num, 2);
    EXPECT_EQ(list->utc_time, kUtc);
    EXPECT_EQ(list->tasknet_start_gmt, -5);
    EXPECT_TRUE(list->exempt_word.test(exempt_word_bits::exempt_flag));
    EXPECT_EQ(list->exec_ymd_year, 124);
    ASSERT_NE(list->task, nullptr);
    EXPECT_EQ(list->task->task_number, 1);
    EXPECT_STREQ(list->task->task_command, "job one");
    ASSERT_NE(list->task->next, nullptr);
    EXPECT_EQ(list->task->next->task_number, 2);
    EXPECT_EQ(list->task->next->next, nullptr);
    ASSERT_NE(list->next, nullptr);
    EXPECT_STREQ(list->next->tasknet_name, "NET02");
    EXPECT_EQ(list->next->task, nullptr);

    // Printed with the 64-bit times as such and the calendar at its place.
    testing::internal::CaptureStdout();
    tasn_rec_print(list);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("utc_time:                 4886718345\n"), std::string::npos) << out;
    EXPECT_NE(out.find("tasknet_start_gmt:        -5\n"), std::string::npos) << out;
    EXPECT_NE(out.find("   2024 year\n     1 month:31 \n"), std::string::npos) << out;

    // Written back unchanged: the same bytes.
    ASSERT_EQ(set_net_info(list, dir.c_str(), "PRJ02", ORVA_INVALID_HANDLE), list);
    EXPECT_TRUE(read_file(p("PRJ02.dbz")) == image);
    tasn_rec_dispose(list);

    // The job nets alone: the jobs are passed over by their 2200 bytes each.
    orva_handle h = nullptr;
    ASSERT_EQ(JOBSCH_dbfile_open(&h, p("PRJ01.dbz").c_str(), nullptr, 2), 0);
    tasn_rec* nets = get_net_info2(dir.c_str(), "PRJ01", h);
    JOBSCH_dbfile_close(h);
    ASSERT_NE(nets, nullptr);
    EXPECT_STREQ(nets->tasknet_name, "NET01");
    EXPECT_EQ(nets->task, nullptr);
    ASSERT_NE(nets->next, nullptr);
    EXPECT_STREQ(nets->next->tasknet_name, "NET02");
    EXPECT_EQ(nets->next->next, nullptr);
    tasn_rec_dispose(nets);
}

// Records cut short are broken files: no list is returned.
TEST_F(WinRecords, ShortOrForeignRecordsAreBrokenFiles) {
    // A job net record of the POSIX size (4000 bytes) is a record cut short.
    write_file(p("PRJ01.dbz"), fw::net_record("NET01", 1, 0).b.substr(0, 4000));
    cmd_error_init();
    EXPECT_EQ(get_net_info(dir.c_str(), "PRJ01", ORVA_INVALID_HANDLE), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_FILEBRK);
    write_file(p("PRJ01.grz"), fw::grp_record("GRP01", 1, 1).b);  // its entry is missing
    cmd_error_init();
    EXPECT_EQ(get_grp_info(dir.c_str(), "PRJ01", ORVA_INVALID_HANDLE), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_FILEBRK);
}

}  // namespace
