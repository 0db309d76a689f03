// Finding and attaching the daemon control table: the failure paths with the
// dumps they leave, and the private copy of the project table. (Reading the
// fields of a live daemon's table is in standin_test.cpp.)
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "../config/bounded_child.h"
#include "daemon/orva_freetsct.h"
#include "daemon/orva_gettsct.h"
#include "orva_test_support.h"

namespace {

// A segment the test owns; removed however the test ends.
struct Segment {
    int id;
    explicit Segment(std::size_t size) : id(::shmget(IPC_PRIVATE, size, IPC_CREAT | 0600)) {}
    ~Segment() { remove(); }
    void remove() {
        if (id >= 0) ::shmctl(id, IPC_RMID, nullptr);
    }
};

class GetTsctTest : public ::testing::Test {
protected:
    void SetUp() override { sandbox_.use(); }

    std::string db() const { return sandbox_.db_dir(0); }
    std::string temp() const { return db() + "/temp"; }
    // Before a subsystem is set, dumps go to the component's common directory.
    std::string dump() const {
        return orva_test::read_file(sandbox_.common_dir() + "/log/errdump.log");
    }

    void write_temp(std::int32_t shmid, std::size_t size = 12) {
        std::int32_t words[3] = {4242, shmid, 0};
        orva_test::write_file(temp(), std::string(reinterpret_cast<char*>(words), size));
    }

    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
        return n;
    }

    orva_test::Sandbox sandbox_;
};

TEST_F(GetTsctTest, AttachesTheSegmentNamedByTempAndDetaches) {
    Segment seg(tsct_layout.size);
    ASSERT_GE(seg.id, 0);
    write_temp(seg.id);
    // Fill some words through our own attach; GetTsct must see the same memory.
    void* own = ::shmat(seg.id, nullptr, 0);
    ASSERT_NE(own, reinterpret_cast<void*>(-1));
    std::int32_t lang = 3, offset = -7200;
    std::memcpy(static_cast<char*>(own) + 30340, &lang, 4);
    std::memcpy(static_cast<char*>(own) + 30704, &offset, 4);

    TSCT* t = GetTsct(db().c_str());
    ASSERT_NE(t, TSCT_NONE);
    EXPECT_EQ(tsct_lang_code(t), 3);
    EXPECT_EQ(tsct_time_offset(t), -7200);
    EXPECT_EQ(FreeTsct(t), 0);
    ::shmdt(own);
    EXPECT_EQ(dump(), "");
}

TEST_F(GetTsctTest, NoTempFileIsNoDaemonAndWritesNoDump) {
    EXPECT_EQ(GetTsct(db().c_str()), TSCT_NONE);
    EXPECT_FALSE(orva_test::exists(sandbox_.common_dir() + "/log/errdump.log"));
}

TEST_F(GetTsctTest, SegmentGoneGivesOneDumpNamingTempAndId) {
    Segment seg(tsct_layout.size);
    int id = seg.id;
    seg.remove();
    seg.id = -1;
    write_temp(id);
    EXPECT_EQ(GetTsct(db().c_str()), TSCT_NONE);
    std::string d = dump();
    EXPECT_EQ(count(d, "Occurring time of Error"), 1) << d;
    EXPECT_NE(d.find("Failed in the acquisition of the shared memory. \n temp=" + temp() +
                     ", shmid=" + std::to_string(id)),
              std::string::npos)
        << d;
    EXPECT_NE(d.find("GetTsct(shmat)"), std::string::npos) << d;
    EXPECT_NE(d.find("orva_gettsct("), std::string::npos) << d;
}

// A stale temp may name an id now held by an unrelated, smaller segment;
// reading the table's words from it would run past its end.
TEST_F(GetTsctTest, SegmentSmallerThanTheTableIsRefused) {
    Segment seg(4096);
    ASSERT_GE(seg.id, 0);
    write_temp(seg.id);
    EXPECT_EQ(GetTsct(db().c_str()), TSCT_NONE);
    std::string d = dump();
    EXPECT_NE(d.find("shmid=" + std::to_string(seg.id)), std::string::npos) << d;
    struct shmid_ds ds;
    ASSERT_EQ(::shmctl(seg.id, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.shm_nattch, 0u);  // detached again
}

// Only a regular file is a temp record. A FIFO would block the open (and the
// read) before any time-out, /dev/zero behind a link would read as a record
// of zeros: each is refused at once with one dump naming it.
TEST_F(GetTsctTest, TempThatIsNotARegularFileIsRefusedWithoutWaiting) {
    struct kind {
        const char* what;
        bool (*make)(const std::string& path);
    };
    const kind kinds[] = {
        {"directory", [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; }},
        {"fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }},
        {"link to /dev/zero",
         [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; }},
    };
    const std::string log = sandbox_.common_dir() + "/log/errdump.log";
    for (const kind& k : kinds) {
        SCOPED_TRACE(k.what);
        ::unlink(log.c_str());
        ASSERT_TRUE(orva_test::remove_tree(temp()));
        ASSERT_TRUE(k.make(temp()));
        EXPECT_EQ(FileSearch2(db().c_str(), "temp"), 0);
        const int rc =
            orva_test::in_bounded_child([&] { return GetTsct(db().c_str()) == TSCT_NONE ? 0 : 1; });
        EXPECT_EQ(rc, 0);  // 128 + SIGALRM when it hung
        const std::string d = dump();
        EXPECT_EQ(count(d, "Occurring time of Error"), 1) << d;
        EXPECT_NE(d.find("not a regular file and is not read. \n file_name=" + temp()),
                  std::string::npos)
            << d;
        EXPECT_NE(d.find("ORVA_settings_open(fstat)"), std::string::npos) << d;
    }
}

TEST_F(GetTsctTest, TempShorterThanTwelveBytesIsAFailedRead) {
    Segment seg(tsct_layout.size);
    write_temp(seg.id, 8);  // holds the id, but is not a whole record
    EXPECT_EQ(GetShmid(temp().c_str()), -1);
    EXPECT_EQ(GetTsct(db().c_str()), TSCT_NONE);
    std::string d = dump();
    EXPECT_EQ(count(d, "GetShmid(read)"), 2) << d;
    EXPECT_EQ(d.find("Code = "), std::string::npos) << d;  // no system error behind it
}

TEST_F(GetTsctTest, ShmidIsTheSecondWordAndMinusOneMeansNone) {
    write_temp(123456);
    EXPECT_EQ(GetShmid(temp().c_str()), 123456);
    write_temp(-1);
    EXPECT_EQ(GetTsct(db().c_str()), TSCT_NONE);
    EXPECT_EQ(dump(), "");
}

TEST_F(GetTsctTest, NullPathAndUnopenableDirectoryAreDumped) {
    EXPECT_EQ(GetTsct(nullptr), TSCT_NONE);
    std::string missing = db() + "/no-such-dir";
    EXPECT_EQ(FileSearch2(missing.c_str(), "temp"), -2);
    EXPECT_EQ(GetTsct(missing.c_str()), TSCT_NONE);
    std::string d = dump();
    EXPECT_NE(d.find("A specified parameter is wrong. \n jobdb_path=NULL\nInternal logical error."),
              std::string::npos)
        << d;
    EXPECT_EQ(count(d, "Failed in the opening of the directory. \n dir=" + missing), 2) << d;
    EXPECT_EQ(count(d, "FileSearch2(opendir)"), 2) << d;
}

TEST_F(GetTsctTest, FileSearchMatchesWholeNamesOnly) {
    orva_test::write_file(db() + "/temp.old", "x");
    orva_test::write_file(db() + "/tem", "x");
    EXPECT_EQ(FileSearch2(db().c_str(), "temp"), 1);
    orva_test::write_file(temp(), "x");
    EXPECT_EQ(FileSearch2(db().c_str(), "temp"), 0);
}

TEST(FreeTsctTest, NullIsANoOpAndAFailedDetachIsDumped) {
    orva_test::Sandbox sandbox;
    sandbox.use();
    EXPECT_EQ(FreeTsct(nullptr), 0);
    EXPECT_FALSE(orva_test::exists(sandbox.common_dir() + "/log/errdump.log"));
    int not_attached = 0;
    EXPECT_EQ(FreeTsct(reinterpret_cast<TSCT*>(&not_attached)), -1);
    std::string d = orva_test::read_file(sandbox.common_dir() + "/log/errdump.log");
    EXPECT_NE(d.find("Failed in liberating the shared memory."), std::string::npos) << d;
    EXPECT_NE(d.find("orva_freetsct("), std::string::npos) << d;
    EXPECT_NE(d.find("FreeTsct(shmdt)"), std::string::npos) << d;
}

// The private copy: entries are cut inside their 104 bytes and the count is
// bounded, whatever the live table holds.
TEST(TsctSnapshotTest, CopyIsBoundedWhateverTheTableHolds) {
    Segment seg(tsct_layout.size);
    void* addr = ::shmat(seg.id, nullptr, 0);
    ASSERT_NE(addr, reinterpret_cast<void*>(-1));
    auto* t = static_cast<TSCT*>(addr);
    std::memset(static_cast<char*>(addr) + tsct_layout.prj_table, 'A', 2 * TSCT_PRJ_ENTRY_SIZE);
    std::memcpy(static_cast<char*>(addr) + tsct_layout.prj_table, "P1", 3);
    struct case_t {
        std::int32_t count;
        int expected;
    } cases[] = {{2, 2}, {0, 0}, {-5, 0}, {257, 256}, {0x7fffffff, 256}};
    auto copy = std::make_unique<tsct_prj_copy>();
    for (const auto& c : cases) {
        tsct_write_word(t, tsct_layout.prj_count, c.count);
        EXPECT_EQ(tsct_prj_snapshot(t, copy.get()), c.expected) << c.count;
    }
    EXPECT_STREQ(copy->entry[0], "P1");
    EXPECT_EQ(std::strlen(copy->entry[1]), static_cast<std::size_t>(TSCT_PRJ_ENTRY_SIZE - 1));
    EXPECT_STREQ(tsct_prj_entry_name(t, 0), "P1");
    EXPECT_EQ(tsct_prj_entry_name(t, 256), nullptr);
    EXPECT_EQ(tsct_prj_entry_name(t, -1), nullptr);
    ::shmdt(addr);
}

}  // namespace
