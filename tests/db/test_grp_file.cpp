// The group file on disk: reading fixtures written byte by byte at the table
// offsets, broken files, writing lists back in place, the record cursor.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/orva_file.h"
#include "db/orva_grp_rec.h"
#include "db/orva_io.h"
#include "fixture_bytes.h"
#include "orva_test_support.h"
#include "platform/posix/orva_sys.h"
#include "util/cmd_status.h"

namespace {

namespace grp_off = fixture::grp_off;
namespace grpnet_off = fixture::grpnet_off;

// The file is nothing but records in a row, without a header: a group record of 1200 bytes, then
// its entries of 6000 bytes each. The order of the vector therefore decides which group an entry
// belongs to.
std::string cat(const std::vector<fixture::bytes>& recs) {
    std::string s;
    for (const auto& r : recs) s += r.str();
    return s;
}

// Counts the entries by walking the chain and does not look at grp_net_count, so that a test can
// compare the list with the stored count.
int entry_count(const grp_rec* g) {
    int n = 0;
    for (const grp_netinfo* e = g->netinfo; e; e = e->next) ++n;
    return n;
}

// Each test works on the file P1.grp in the sandbox's database directory. Calls that are given the
// directory and "P1" open this same path, and the backup has the same name one directory below.
class GrpFile : public ::testing::Test {
protected:
    orva_test::Sandbox sb;
    std::string db;
    std::string path;
    std::string backup;

    void SetUp() override {
        sb.use();
        db = sb.db_dir(0);
        path = db + "/P1.grp";
        backup = db + "/jobschbackup/P1.grp";
        cmd_error_init();
    }
    // Restores the real system calls after tests that replace read, write, lseek or malloc, even
    // if an assertion stopped them halfway.
    void TearDown() override { orva_sys_reset(); }

    // Without a log file the result is an empty string, so a search in it fails with a plain
    // message instead of stumbling over the missing file.
    std::string dumps() const {
        const std::string f = sb.common_dir() + "/log/errdump.log";
        return orva_test::exists(f) ? orva_test::read_file(f) : std::string();
    }
};

// Two groups, the first with two entries, every interpreted field set and a
// few bytes the system does not interpret, which must survive a round trip.
std::string rich_file() {
    // The last argument is the number of entries the record announces; it must match the entries
    // that follow, as the reader checks it.
    auto g1 = fixture::grp_record("G1", 7, 2);
    // The values are chosen to expose mistakes: 0x01020304 has four different bytes, so a wrong
    // byte order shows, and -2 checks the sign. Offsets 140 and 1199 hold bytes without a meaning,
    // the second being the last byte of the record.
    g1.text(grp_off::grp_comment, 26, "first group")
        .text(grp_off::grp_plan_time, 20, "2024/05/01 10:00:00")
        .text(grp_off::grp_start_time, 20, "2024/05/01 10:00:05")
        .text(grp_off::grp_end_time, 20, "2024/05/01 10:09:59")
        .s32(grp_off::grp_elapse_time, 594)
        .s32(grp_off::grp_status, 14)
        .s32(grp_off::grp_prev_status, 1)
        .s32(grp_off::grp_code, -2)
        .s32(grp_off::grp_sch_net_count, 0x01020304)
        .u8(grp_off::attrib_flag, 0x40)
        .u8(grp_off::oper_flag, 0x21)
        .u8(grp_off::save_mode, 0x84)
        .u8(grp_off::end_flag, 0x02)
        .u8(grp_off::busy_flag, 0x80)
        .u8(140, 0xAB)
        .u8(1199, 0xCD);
    auto n1 = fixture::grp_net_entry("NETA", 1);
    // Offset 5999 is the last byte of a 6000-byte entry, so an entry that is read or written one
    // byte short is noticed.
    n1.u8(grpnet_off::attrib_flag, 0x81)
        .u8(grpnet_off::oper_flag, 0x0A)
        .text(grpnet_off::execute_day, 12, "20240501")
        .u8(5999, 0x5A);
    auto n2 = fixture::grp_net_entry("NETB", 2);
    // NETB names NETA, number 1, as its predecessor, in both predecessor lists, so the arrays in
    // the entry are covered as well.
    n2.s32(grpnet_off::prev_net_count, 1);
    fixture::grp_net_prev(n2, 0, "NETA", 1);
    n2.s32(grpnet_off::sch_prev_net_count, 1).text(grpnet_off::sch_prev_net_name, 9, "NETA");
    // A group without entries closes the file, which is then 1200 + 2 * 6000 + 1200 = 14400 bytes
    // long.
    auto g2 = fixture::grp_record("G2", 8, 0);
    return cat({g1, n1, n2, g2});
}

TEST_F(GrpFile, ReadsFixtureFieldsAndWritesTheSameBytesBack) {
    const std::string image = rich_file();
    orva_test::write_file(path, image);

    // With -1 as the descriptor the function opens the file itself from the directory and the
    // name.
    grp_rec* list = get_grp_info(db.c_str(), "P1", -1);
    ASSERT_NE(list, nullptr);
    const grp_record& r = list->rec;
    EXPECT_EQ(std::string(r.grp_name), "G1");
    EXPECT_EQ(r.grp_id.get(), 7);
    EXPECT_EQ(std::string(r.grp_comment), "first group");
    EXPECT_EQ(r.rec_version.get(), 400);
    EXPECT_EQ(std::string(r.grp_plan_time), "2024/05/01 10:00:00");
    EXPECT_EQ(std::string(r.grp_start_time), "2024/05/01 10:00:05");
    EXPECT_EQ(std::string(r.grp_end_time), "2024/05/01 10:09:59");
    EXPECT_EQ(r.grp_elapse_time.get(), 594);
    EXPECT_EQ(r.grp_status.get(), 14);
    EXPECT_EQ(r.grp_prev_status.get(), 1);
    EXPECT_EQ(r.grp_code.get(), -2);
    EXPECT_EQ(r.grp_net_count.get(), 2);
    EXPECT_EQ(r.grp_sch_net_count.get(), 0x01020304);
    // The fixture writes raw bytes and the test compares with the named flags, which ties the flag
    // values to the file format: 0x40 here, and 0x21 below as two flags joined.
    EXPECT_EQ(r.attrib_flag, GRP_ATTRIB_POFF_START);
    EXPECT_EQ(r.oper_flag, GRP_OPER_HOLD | GRP_OPER_COPE);
    EXPECT_EQ(r.save_mode, GRP_SAVE_OPERATION | GRP_SAVE_ADDITION);
    EXPECT_EQ(r.end_flag, GRP_END_ENDED);
    EXPECT_EQ(r.busy_flag, GRP_BUSY);

    ASSERT_EQ(entry_count(list), 2);
    const grp_net_record& a = list->netinfo->rec;
    const grp_net_record& b = list->netinfo->next->rec;
    EXPECT_EQ(std::string(a.net_name), "NETA");
    EXPECT_EQ(a.net_number.get(), 1);
    EXPECT_EQ(a.attrib_flag, NETG_ATTRIB_SCHEDULING | NETG_ATTRIB_EXEC_MODE);
    EXPECT_EQ(a.oper_flag, NETG_OPER_PAUSE | NETG_OPER_DISABLE);
    EXPECT_EQ(std::string(a.execute_day), "20240501");
    EXPECT_EQ(std::string(b.net_name), "NETB");
    EXPECT_EQ(b.prev_net_count.get(), 1);
    EXPECT_EQ(std::string(b.prev_net_name[0]), "NETA");
    EXPECT_EQ(b.prev_net_number[0].get(), 1);
    EXPECT_EQ(b.sch_prev_net_count.get(), 1);
    EXPECT_EQ(std::string(b.sch_prev_net_name[0]), "NETA");

    ASSERT_NE(list->next, nullptr);
    EXPECT_EQ(std::string(list->next->rec.grp_name), "G2");
    // For a count of 0 the entry chain is null, not an empty node.
    EXPECT_EQ(list->next->netinfo, nullptr);
    EXPECT_EQ(list->next->next, nullptr);

    // Written back unchanged, the file is the same bytes, uninterpreted ones
    // included.
    orva_test::write_file(path, std::string(3 * image.size(), 'x'));
    // The file has just been filled with 43200 other bytes, three times the length of the image.
    // Equality afterwards shows that the writer starts at the beginning and also cuts off what
    // lies behind its last record.
    EXPECT_EQ(set_grp_info(list, db.c_str(), "P1", -1), list);
    EXPECT_EQ(orva_test::read_file(path), image);
    // The writer hands back the same pointer and takes no ownership, so the caller still has to
    // release the list.
    grp_rec_dispose(list);
}

TEST_F(GrpFile, ReadsThroughTheCallersDescriptorFromTheStart) {
    orva_test::write_file(path, rich_file());
    const int fd = JOBSCH_dbfile_open(path.c_str(), nullptr, 2);
    ASSERT_GE(fd, 0);
    // The position is moved behind the first group record. A reader that went on from there would
    // meet an entry where it expects a group, so it has to go back to the start itself.
    ASSERT_EQ(JOBSCH_dbfile_lseek(fd, 1200, SEEK_SET), 1200);
    grp_rec* list = get_grp_info(nullptr, nullptr, fd);  // names unused with fd
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::string(list->rec.grp_name), "G1");
    EXPECT_EQ(entry_count(list), 2);
    grp_rec_dispose(list);
    // A descriptor passed in stays open across the call and is the caller's to close.
    JOBSCH_dbfile_close(fd);
}

// One damaged image and the error code the list read must give for it; the text names the case
// when a check fails.
struct broken_case {
    const char* what;
    std::string image;
    int code;
};

// Builds images that break one rule each: a wrong tag, a count that does not match, or an end
// inside a record. They are made at byte level, because the writer refuses to produce such a list.
std::vector<broken_case> broken_cases() {
    using fixture::grp_net_entry;
    using fixture::grp_record;
    // One letter of the tag is changed and the rest of the record stays valid, so the refusal can
    // come from the tag alone.
    auto bad_tag = grp_record("G1", 1, 0);
    bad_tag.u8(2, 'Q');
    auto bad_entry = grp_net_entry("N1", 1);
    bad_entry.u8(3, 'X');
    const std::string g_ok = grp_record("G0", 9, 0).str();
    // Several cases put the sound group G0 first, so the reader has already built part of a list
    // when it fails. With count 2 and three entries, the third stands where a group record is due;
    // with too few entries, a group record stands where the second entry is due.
    return {
        {"wrong group tag", g_ok + bad_tag.str(), CEA_FILEBRK},
        {"wrong entry tag", cat({grp_record("G1", 1, 1)}) + bad_entry.str(), CEA_FILEBRK},
        {"count 2 followed by three entries",
         cat({grp_record("G1", 1, 2), grp_net_entry("N1", 1), grp_net_entry("N2", 2),
              grp_net_entry("N3", 3)}),
         CEA_FILEBRK},
        {"file ends inside a group record", g_ok + grp_record("G1", 1, 0).str().substr(0, 600),
         CEA_FILEBRK},
        {"fewer entries than the count",
         cat({grp_record("G1", 1, 2), grp_net_entry("N1", 1)}) + g_ok, CEA_FILEBRK},
        {"file ends after fewer entries", cat({grp_record("G1", 1, 2), grp_net_entry("N1", 1)}),
         CEA_FILEBRK},
        {"file ends inside an entry",
         grp_record("G1", 1, 1).str() + grp_net_entry("N1", 1).str().substr(0, 3000), CEA_FILEBRK},
        {"negative count", g_ok + grp_record("G1", 1, -1).str(), CEA_FILEBRK},
    };
}

TEST_F(GrpFile, BrokenFilesFailWithoutListAndStayUnchanged) {
    for (const auto& c : broken_cases()) {
        // The same file is read once through a descriptor opened by the test and once by name,
        // since both ways must end with the same code.
        for (bool own_fd : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (own_fd ? " (caller's fd)" : " (opened here)"));
            orva_test::write_file(path, c.image);
            int fd = -1;
            if (own_fd) {
                fd = JOBSCH_dbfile_open(path.c_str(), nullptr, 2);
                ASSERT_GE(fd, 0);
            }
            cmd_error_init();
            EXPECT_EQ(get_grp_info(db.c_str(), "P1", fd), nullptr);
            EXPECT_EQ(cmd_error_get(), c.code);
            if (own_fd) JOBSCH_dbfile_close(fd);
            // Reading must not repair or cut a damaged file; the bytes are compared after each
            // attempt.
            EXPECT_EQ(orva_test::read_file(path), c.image);
        }
    }
}

// The deletion's read keeps the group records alone: on every file, broken or
// not, it must fail or succeed as the list read does, with the same code, and
// keep the same group records.
TEST_F(GrpFile, GroupRecordsReadAgreesWithTheListReadOnEveryFile) {
    // The code field of the cases is not used here: the result of the full read serves as the
    // standard, also for the two images added below.
    std::vector<broken_case> cases = broken_cases();
    cases.push_back({"whole file", rich_file(), 0});
    cases.push_back({"empty file", "", 0});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        orva_test::write_file(path, c.image);
        cmd_error_init();
        grp_rec* whole = get_grp_info(db.c_str(), "P1", -1);
        const int whole_code = cmd_error_get();
        cmd_error_init();
        grp_rec* heads = get_grp_records(db.c_str(), "P1", -1);
        EXPECT_EQ(cmd_error_get(), whole_code);
        EXPECT_EQ(heads == nullptr, whole == nullptr);
        // Both chains are walked in step. The check inside the loop catches a short result and the
        // one after it a long one; when both reads failed, both chains are null and the loop does
        // not run.
        const grp_rec* h = heads;
        for (const grp_rec* g = whole; g != nullptr; g = g->next, h = h->next) {
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(std::memcmp(&h->rec, &g->rec, sizeof g->rec), 0);
            // The record still carries its original count, 2 for G1 of the whole file, though no
            // entries are attached. Count and chain thus disagree on purpose in this kind of list.
            EXPECT_EQ(h->netinfo, nullptr);
        }
        EXPECT_EQ(h, nullptr);
        // Either pointer is null for a broken or empty file, so the release has to accept null.
        grp_rec_dispose(whole);
        grp_rec_dispose(heads);
        EXPECT_EQ(orva_test::read_file(path), c.image);
    }
}

TEST_F(GrpFile, ArgumentsAndEmptyOrMissingFiles) {
    orva_test::write_file(path, "");
    // A code is planted to see what becomes of it. An empty file returns null and leaves the code
    // as it was, so a caller who wants to tell "no groups" from an error must clear the code
    // before the call.
    cmd_error_set(CEA_BADDATA);
    EXPECT_EQ(get_grp_info(db.c_str(), "P1", -1), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADDATA) << "an empty file sets no code";

    // A missing file gives null too, but here the planted code is replaced by CE_NOERROR.
    EXPECT_EQ(get_grp_info(db.c_str(), "NOFILE", -1), nullptr);
    EXPECT_EQ(cmd_error_get(), CE_NOERROR);

    // Without a descriptor the directory is required, and its absence is reported as CES_GETENV.
    EXPECT_EQ(get_grp_info(nullptr, "P1", -1), nullptr);
    EXPECT_EQ(cmd_error_get(), CES_GETENV);
    // The name becomes part of a path, so one that is null, empty, starts with a dot or holds a
    // slash is refused before a file is touched.
    for (const char* bad : {static_cast<const char*>(nullptr), "../P1", ".P1", ""}) {
        cmd_error_init();
        EXPECT_EQ(get_grp_info(db.c_str(), bad, -1), nullptr);
        EXPECT_EQ(cmd_error_get(), CEA_BADUSER) << (bad ? bad : "(null)");
    }
    // A database directory so long that "<dir>/P1.grp" exceeds 255 bytes is
    // refused before any buffer could overflow.
    const std::string long_dir = "/" + std::string(250, 'd');
    // The directory has 251 characters and "/P1.grp" adds 7, which makes 258. The writer and the
    // cursor below have to apply the same limit.
    EXPECT_EQ(get_grp_info(long_dir.c_str(), "P1", -1), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
    grp_rec* g = grp_rec_new();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(set_grp_info(g, long_dir.c_str(), "P1", -1), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
    EXPECT_EQ(grp_db_lock(long_dir.c_str(), "P1", nullptr, nullptr), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
    grp_rec_dispose(g);
}

// Injected faults. A read of the group file that starts at or after
// `fail_from` fails with EIO, whichever way the reader groups the records
// into calls; other files (the error dump) are read as usual.
ino_t fault_file = 0;
// Offset at which reads begin to fail. The test changes it between runs; the file is recognised by
// its inode.
off_t fail_from = 0;
// The reader opens the file itself, so its descriptor is unknown here and the inode identifies the
// file instead. The position before the read decides, so one large read from offset 0 passes even
// if it runs beyond fail_from.
ssize_t failing_read(int fd, void* buf, size_t n) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_ino == fault_file && ::lseek(fd, 0, SEEK_CUR) >= fail_from) {
        errno = EIO;
        return -1;
    }
    return ::read(fd, buf, n);
}
// -1 is no valid descriptor, so nothing fails until a test names one.
int lseek_fd = -1;
// Fails for the chosen descriptor and passes the others on, because writing the error dump may
// need to seek as well.
off_t failing_lseek(int fd, off_t off, int whence) {
    if (fd != lseek_fd) return ::lseek(fd, off, whence);
    errno = ESPIPE;
    return -1;
}

// Returns 0 if the file cannot be examined. Take the number after the file has been written, as it
// is what the read and write replacements compare with.
ino_t inode_of(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(GrpFile, ReadAndSeekFailuresAreReported) {
    const std::string image = rich_file();
    orva_test::write_file(path, image);
    fault_file = inode_of(path);
    // From the group record, from the first entry, and the end-of-file read.
    for (off_t from : {off_t{0}, off_t{1200}, static_cast<off_t>(image.size())}) {
        SCOPED_TRACE(from);
        // The third start, 14400, lies at the end of the file: all records are in by then and just
        // the read that would find the end fails. The result must still be null, because without
        // that read the list is not known to be complete.
        fail_from = from;
        orva_sys.read = failing_read;
        cmd_error_init();
        EXPECT_EQ(get_grp_info(db.c_str(), "P1", -1), nullptr);
        EXPECT_EQ(cmd_error_get(), CES_READ);
        EXPECT_EQ(cmd_error_get_errno(), EIO);
        // The real read is put back before the next round and before the dump is looked at.
        orva_sys_reset();
    }

    const int fd = JOBSCH_dbfile_open(path.c_str(), nullptr, 2);
    ASSERT_GE(fd, 0);
    // The error comes from the rewind to the start, which the reader makes on a descriptor passed
    // in; the other descriptors keep working.
    lseek_fd = fd;
    orva_sys.lseek = failing_lseek;
    EXPECT_EQ(get_grp_info(db.c_str(), "P1", fd), nullptr);
    EXPECT_EQ(cmd_error_get(), CES_LSEEK);
    EXPECT_EQ(cmd_error_get_errno(), ESPIPE);
    orva_sys_reset();
    JOBSCH_dbfile_close(fd);
    // The dump has to name the source, the function and the failed step, so that each of the three
    // searches covers one part of it.
    const std::string d = dumps();
    EXPECT_NE(d.find("orva_grp_rec"), std::string::npos) << d;
    EXPECT_NE(d.find("get_grp_info"), std::string::npos) << d;
    EXPECT_NE(d.find("seek(SEEK_SET) error."), std::string::npos) << d;
}

// Three groups of two entries each, as the daemons leave them.
std::string three_groups() {
    using fixture::grp_net_entry;
    using fixture::grp_record;
    // A group takes 1200 + 2 * 6000 = 13200 bytes, so G2 starts at 13200, G3 at 26400 and the file
    // ends at 39600. Later tests compute their offsets from this.
    std::string s;
    for (int g = 1; g <= 3; ++g) {
        auto rec = grp_record("G" + std::to_string(g), g, 2);
        // The two flag bytes are non-zero so that a change to them shows, and offset 300 carries a
        // byte that must pass through rewriting unaltered.
        rec.u8(grp_off::oper_flag, 0x10).u8(grp_off::save_mode, 0x02).u8(300, 0x77);
        s += rec.str() + grp_net_entry("N1", 1).str() + grp_net_entry("N2", 2).str();
    }
    return s;
}

TEST_F(GrpFile, MarkedGroupsAreWrittenInPlaceAndTheRestCut) {
    const std::string before = three_groups();
    orva_test::write_file(path, before);
    const int fd = JOBSCH_dbfile_open(path.c_str(), nullptr, 2);
    ASSERT_GE(fd, 0);
    grp_rec* list = get_grp_info(db.c_str(), "P1", fd);
    ASSERT_NE(list, nullptr);
    for (grp_rec* g = list; g; g = g->next) {
        // Entries, pointer and count have to change together: the released chain must not stay
        // reachable, and the writer refuses a count that differs from the number of entries.
        grp_netinfo_dispose(g->netinfo);
        g->netinfo = nullptr;
        g->rec.grp_net_count = 0;
        g->rec.oper_flag = 0;
        g->rec.save_mode = GRP_SAVE_OPERATION | GRP_SAVE_DELETE;
    }
    // The read has left the descriptor behind the last record, so the writer must go back to the
    // start itself; otherwise the new records would be added at the end.
    EXPECT_EQ(set_grp_info(list, db.c_str(), "P1", fd), list);
    JOBSCH_dbfile_close(fd);
    grp_rec_dispose(list);

    // What is left are three bare group records, 3600 of the former 39600 bytes. The marks are
    // spelled as the raw value 0x81, and the byte at offset 300 is still in place.
    std::string want;
    for (int g = 1; g <= 3; ++g) {
        auto rec = fixture::grp_record("G" + std::to_string(g), g, 0);
        rec.u8(grp_off::oper_flag, 0).u8(grp_off::save_mode, 0x81).u8(300, 0x77);
        want += rec.str();
    }
    const std::string after = orva_test::read_file(path);
    EXPECT_EQ(after.size(), 3u * 1200u);
    EXPECT_EQ(after, want);
}

TEST_F(GrpFile, BackupIsWrittenFirstAndItsFailureSparesTheGroupFile) {
    const std::string before = three_groups();
    orva_test::write_file(path, before);
    grp_rec* list = get_grp_info(db.c_str(), "P1", -1);
    ASSERT_NE(list, nullptr);
    // The chain is cut before the rest is released, as the release follows next and the first
    // group must stay usable without a dangling pointer.
    grp_rec* rest = list->next;
    list->next = nullptr;
    grp_rec_dispose(rest);

    // The backup directory cannot be used: nothing is written anywhere.
    orva_test::remove_tree(db + "/jobschbackup");
    // The group file still holds three groups while the list holds one, so any write to it would
    // show. The failing backup has to stop the call before that.
    EXPECT_EQ(set_grp_info_jobsch(list, db.c_str(), "P1", -1), nullptr);
    EXPECT_EQ(orva_test::read_file(path), before);

    ASSERT_EQ(::mkdir((db + "/jobschbackup").c_str(), 0755), 0);
    EXPECT_EQ(set_grp_info_jobsch(list, db.c_str(), "P1", -1), list);
    // The first 13200 bytes are G1 with its two entries. Backup and group file both receive the
    // new state, not the old one.
    const std::string one = before.substr(0, 1200 + 2 * 6000);
    EXPECT_EQ(orva_test::read_file(path), one);
    EXPECT_EQ(orva_test::read_file(backup), one);
    grp_rec_dispose(list);
}

TEST_F(GrpFile, WriterRefusesCountsThatDisagreeWithEntries) {
    const std::string before = three_groups();
    orva_test::write_file(path, before);
    grp_rec* list = get_grp_info(db.c_str(), "P1", -1);
    ASSERT_NE(list, nullptr);
    // The mismatch sits in the second group, behind a sound first one. The file is unchanged
    // afterwards, so the counts of the whole list must be checked before the first byte is
    // written.
    list->next->rec.grp_net_count = 1;  // still holds two entries
    EXPECT_EQ(set_grp_info(list, db.c_str(), "P1", -1), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_DATABRK);
    EXPECT_EQ(orva_test::read_file(path), before);

    // For set_grp_info a descriptor of -1 means "open the file here"; grp_rec_write has no name to
    // open and refuses it.
    EXPECT_EQ(grp_rec_write(list, -1), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
    EXPECT_EQ(set_grp_info(nullptr, db.c_str(), "P1", -1), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
    grp_rec_dispose(list);
}

// The group file lies on a device with room for `room` more bytes: a write
// gets what still fits (a short count) and, once nothing fits, fails with
// ENOSPC, however the writer groups the records into calls.
std::size_t room = 0;
// Lets the group file run out of space after room bytes and passes other files through, so the
// error dump can still be written. With 3000 bytes left, a request for 6000 writes 3000 and
// reports that count; the next request fails with ENOSPC.
ssize_t full_device_write(int fd, const void* buf, size_t n) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_ino != fault_file) return ::write(fd, buf, n);
    if (room == 0) {
        errno = ENOSPC;
        return -1;
    }
    const std::size_t k = n < room ? n : room;
    // The counter is used up by the calls, so a test has to set it again before each run.
    room -= k;
    return ::write(fd, buf, k);
}

// Groups of one entry each, 7200 bytes a group, more than one write block.
std::string many_groups(int count) {
    // Group g starts at (g - 1) * 7200 and carries its number in its name, its id and its entry's
    // name, which lets a reader of the list detect a lost or repeated record.
    std::string s;
    for (int g = 1; g <= count; ++g)
        s += cat({fixture::grp_record("G" + std::to_string(g), g, 1),
                  fixture::grp_net_entry("N" + std::to_string(g), 1)});
    return s;
}

// The space was reserved, yet from some byte on every write fails (a device
// that refuses all writing): the old bytes cannot be put back, and the file
// ends after the last whole group written, so that it can still be read.
// When not even the first group got written whole, the file is cut at its
// start rather than left with a broken group.
TEST_F(GrpFile, DeviceRefusingWritesLeavesTheFileEndingAfterAWholeGroup) {
    const std::string small = three_groups();
    const std::string large = many_groups(200);
    // The code depends on where the space ends. At a record boundary nothing of the next record is
    // written and CES_WRITE results; inside a record it is CEA_FILEBRK. Room for 10200 bytes holds
    // G1, its first entry and half of the second, so no group is whole and 0 bytes remain. In the
    // large file 1152000 bytes are 160 whole groups, and anything beyond is cut back to that
    // length.
    struct {
        const char* what;
        const std::string* image;
        std::size_t room;
        int code;
        std::size_t left;  // length of the file after
    } cases[] = {
        {"no space for the second entry", &small, 1200 + 6000, CES_WRITE, 0},
        {"second entry written short", &small, 1200 + 6000 + 3000, CEA_FILEBRK, 0},
        {"no space for the second group", &small, 13200, CES_WRITE, 13200},
        {"no space for a group past the first block", &large, 160 * 7200, CES_WRITE, 160 * 7200},
        {"no space for an entry past the first block", &large, 160 * 7200 + 1200, CES_WRITE,
         160 * 7200},
        {"an entry written short past the first block", &large, 160 * 7200 + 1300, CEA_FILEBRK,
         160 * 7200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        orva_test::write_file(path, *c.image);
        grp_rec* list = get_grp_info(db.c_str(), "P1", -1);
        ASSERT_NE(list, nullptr);
        // Taken after the file has been written for this case, so that the replacement recognises
        // the file that the writer will open.
        fault_file = inode_of(path);
        room = c.room;
        orva_sys.write = full_device_write;
        cmd_error_init();
        EXPECT_EQ(set_grp_info(list, db.c_str(), "P1", -1), nullptr);
        // The space limit is lifted before the file is examined and before the next case writes
        // its image.
        orva_sys_reset();
        EXPECT_EQ(cmd_error_get(), c.code);
        // A short write is no failed system call and leaves no errno to check, so the number is
        // compared for CES_WRITE alone.
        if (c.code == CES_WRITE) {
            EXPECT_EQ(cmd_error_get_errno(), ENOSPC);
        }
        // Compared through a truth value, so that a failure does not print more than a megabyte of
        // binary data.
        EXPECT_TRUE(orva_test::read_file(path) == c.image->substr(0, c.left));
        // A file cut to length 0 reads as null without being broken, so the check that it can be
        // read makes sense only if groups remain.
        if (c.left != 0) {
            grp_rec* again = get_grp_info(db.c_str(), "P1", -1);
            EXPECT_NE(again, nullptr) << "the file left is readable";
            grp_rec_dispose(again);
        }
        EXPECT_NE(dumps().find("the file was cut after its last whole record. \n file_name=" +
                               path + ", size=" + std::to_string(c.left) + "\n"),
                  std::string::npos)
            << dumps();
        // A failed write returns null but does not release the list, so the caller still owns it.
        grp_rec_dispose(list);
    }
}

// Records straddle the blocks the reader fetches: each is read once, in
// order, the list writes back the same bytes, and a file broken far from its
// start is still found broken.
TEST_F(GrpFile, LargeFileReadsAndWritesAcrossBlockBoundaries) {
    // 400 groups of 7200 bytes make 2880000 bytes. The check below demands more than 2 MiB, so
    // that the file cannot fit into a few small reads and the test keeps its purpose if the count
    // is changed.
    const std::string image = many_groups(400);
    ASSERT_GT(image.size(), 2u << 20);
    orva_test::write_file(path, image);
    grp_rec* list = get_grp_info(db.c_str(), "P1", -1);
    int g = 0;
    for (const grp_rec* r = list; r != nullptr; r = r->next) {
        ++g;
        SCOPED_TRACE(g);
        EXPECT_EQ(std::string(r->rec.grp_name), "G" + std::to_string(g));
        EXPECT_EQ(r->rec.grp_id.get(), g);
        ASSERT_NE(r->netinfo, nullptr);
        EXPECT_EQ(std::string(r->netinfo->rec.net_name), "N" + std::to_string(g));
        EXPECT_EQ(r->netinfo->next, nullptr);
    }
    // Also catches a read that returned null, since the loop would then have run zero times
    // without a failed check.
    EXPECT_EQ(g, 400);
    ASSERT_EQ(set_grp_info(list, db.c_str(), "P1", -1), list);
    EXPECT_TRUE(orva_test::read_file(path) == image);
    grp_rec_dispose(list);

    std::string bad_entry = image;
    // Group 301 starts at 2160000; its entry follows 1200 bytes later, and the fourth byte of that
    // entry's tag is overwritten. 300 sound groups have been read by then.
    bad_entry[300 * 7200 + 1200 + 3] = 'X';
    const struct {
        const char* what;
        std::string bytes;
    } broken[] = {{"wrong entry tag", bad_entry},
                  {"cut inside the last entry", image.substr(0, image.size() - 100)},
                  {"cut inside the last group record", image.substr(0, image.size() - 6500)}};
    for (const auto& b : broken) {
        SCOPED_TRACE(b.what);
        orva_test::write_file(path, b.bytes);
        cmd_error_init();
        EXPECT_EQ(get_grp_info(db.c_str(), "P1", -1), nullptr);
        EXPECT_EQ(cmd_error_get(), CEA_FILEBRK);
    }
}

TEST_F(GrpFile, EmptyListCutsAtThePositionAndFails) {
    orva_test::write_file(path, three_groups());
    const int fd = JOBSCH_dbfile_open(path.c_str(), nullptr, 2);
    ASSERT_GE(fd, 0);
    // grp_rec_write works from the current position and does not rewind. With an empty list
    // nothing is written, and the cut falls at 1200, behind the first group record.
    ASSERT_EQ(JOBSCH_dbfile_lseek(fd, 1200, SEEK_SET), 1200);
    // The null result merely repeats the empty list, and the file has been cut all the same.
    // set_grp_info differs: it refuses a null list with CEA_BADARG.
    EXPECT_EQ(grp_rec_write(nullptr, fd), nullptr);
    JOBSCH_dbfile_close(fd);
    EXPECT_EQ(orva_test::read_file(path).size(), 1200u);
}

TEST_F(GrpFile, WriterCreatesAMissingFile) {
    grp_rec* g = grp_rec_new();
    ASSERT_NE(g, nullptr);
    // Nothing but the name is filled in. The comparison with a fixture record shows that
    // grp_rec_new supplies the tag, the version and the zeroed rest.
    std::strcpy(g->rec.grp_name, "NEW");
    EXPECT_EQ(set_grp_info(g, db.c_str(), "P2", -1), g);
    auto want = fixture::grp_record("NEW", 0, 0);
    EXPECT_EQ(orva_test::read_file(db + "/P2.grp"), want.str());
    grp_rec_dispose(g);
}

// ---- record cursor -----------------------------------------------------

TEST_F(GrpFile, CursorRewritesOnlyTheRecordItFound) {
    // The expected image is changed by single bytes along with each step, so a write that touches
    // a neighbouring record is found at once.
    const std::string before = three_groups();
    orva_test::write_file(path, before);
    const std::size_t group_size = 1200 + 2 * 6000;

    grp_db_handle* c = grp_db_lock(db.c_str(), "P1", "G2", nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::string(c->grp.rec.grp_name), "G2");
    c->grp.rec.grp_status = 4;
    // The second argument chooses what is written before the release: 1 the group record, 2 the
    // entry, 0 nothing.
    EXPECT_EQ(grp_db_unlock(c, 1), 1);
    std::string want = before;
    // The status is a 4-byte big-endian number, so the small value 4 sits in its last byte, at +3.
    // G2 begins one group size, 13200 bytes, into the file.
    want[group_size + grp_off::grp_status + 3] = 4;
    EXPECT_EQ(orva_test::read_file(path), want);

    c = grp_db_lock(db.c_str(), "P1", "G3", "N2");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::string(c->net.rec.net_name), "N2");
    c->net.rec.oper_flag = NETG_OPER_ENABLE;
    EXPECT_EQ(grp_db_unlock(c, 2), 1);
    // Two groups, the record of G3 and its first entry come before N2: 26400 + 1200 + 6000 =
    // 33600, where the entry starts.
    want[2 * group_size + 1200 + 6000 + grpnet_off::oper_flag] = 0x01;
    EXPECT_EQ(orva_test::read_file(path), want);

    // After an entry search the group buffer still goes back over its own
    // group record, never over the entry read last.
    c = grp_db_lock(db.c_str(), "P1", "G1", "N2");
    ASSERT_NE(c, nullptr);
    c->grp.rec.busy_flag = GRP_BUSY;
    // The write has to return to offset 0, where the record of G1 came from, although the search
    // has ended at 13200. It then restores that position, which the next read relies on.
    EXPECT_EQ(grp_db_write(c), 1);
    // ...and the position stays after the entry: the next read is G2.
    EXPECT_EQ(grp_db_read(c), 1);
    EXPECT_EQ(std::string(c->grp.rec.grp_name), "G2");
    EXPECT_EQ(grp_db_unlock(c, 0), 1);
    want[grp_off::busy_flag] = static_cast<char>(0x80);
    EXPECT_EQ(orva_test::read_file(path), want);
}

TEST_F(GrpFile, CursorSearchAndReadFailures) {
    auto bad = fixture::grp_record("G1", 1, 1);
    // The cursor is more tolerant than get_grp_info, which refuses the whole file for a wrong tag:
    // it passes over the record and, going by its count of 1, over the 6000 bytes behind it.
    bad.u8(0, 'X');  // not a group record: skipped with its one entry
    const std::string image =
        cat({bad, fixture::grp_net_entry("N1", 1), fixture::grp_record("G1", 2, 0)});
    orva_test::write_file(path, image);

    grp_db_handle* c = grp_db_lock(db.c_str(), "P1", "G1", nullptr);
    ASSERT_NE(c, nullptr);
    // Both records are named G1, so the id 2 proves that the one with the damaged tag was not
    // taken.
    EXPECT_EQ(c->grp.rec.grp_id.get(), 2);
    EXPECT_EQ(grp_db_read(c), 0);
    EXPECT_EQ(cmd_error_get(), CEA_NOTFOUND);
    // A failed read leaves nothing to write back.
    EXPECT_EQ(grp_db_write(c), 0);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
    EXPECT_EQ(grp_db_unlock(c, 0), 1);
    EXPECT_EQ(orva_test::read_file(path), image);

    // The sound G1 has no entries, and N1 belongs to the skipped record, so the pair G1 and N1 is
    // not found either. A null group name searches for the entry in any group.
    struct {
        const char* grp;
        const char* net;
        int code;
    } misses[] = {
        {"G9", nullptr, CEA_NOTFOUND}, {"G1", "N1", CEA_NOTFOUND}, {nullptr, "N9", CEA_NOTFOUND}};
    for (const auto& m : misses) {
        cmd_error_init();
        EXPECT_EQ(grp_db_lock(db.c_str(), "P1", m.grp, m.net), nullptr);
        EXPECT_EQ(cmd_error_get(), m.code);
    }
    // The search for G5 runs to the end and meets 100 bytes that are no whole record, which is
    // reported as a broken file and not as a missing group.
    orva_test::write_file(path, image + std::string(100, 'z'));
    EXPECT_EQ(grp_db_lock(db.c_str(), "P1", "G5", nullptr), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_FILEBRK);

    EXPECT_EQ(grp_db_lock(nullptr, "P1", nullptr, nullptr), nullptr);
    EXPECT_EQ(cmd_error_get(), CES_GETENV);
    // A null name gives CES_GETPWUID here, whereas get_grp_info answers CEA_BADUSER; a name with a
    // slash gives CEA_BADUSER in both.
    EXPECT_EQ(grp_db_lock(db.c_str(), nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(cmd_error_get(), CES_GETPWUID);
    EXPECT_EQ(grp_db_lock(db.c_str(), "a/b", nullptr, nullptr), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADUSER);
    EXPECT_EQ(grp_db_unlock(nullptr, 0), 0);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
}

// Asks from a child for the reason that a process does not conflict with its own record locks. The
// answer travels as the exit status, where 1 means locked or not testable, so the file should
// exist.
bool locked_by_another(const std::string& path) {
    const pid_t pid = ::fork();
    if (pid == 0) _exit(jobsch_file_is_lock(path.c_str()));
    int st = 0;
    ::waitpid(pid, &st, 0);
    // A child killed by a signal has no exit status, so it counts as "not locked" and not as an
    // answer.
    return WIFEXITED(st) && WEXITSTATUS(st) == 1;
}

TEST_F(GrpFile, CursorHoldsTheLockUntilUnlocked) {
    orva_test::write_file(path, three_groups());
    grp_db_handle* c = grp_db_lock(db.c_str(), "P1", nullptr, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(locked_by_another(path));
    // Without a name to search for, the lock reads no record, so the first read delivers G1.
    EXPECT_EQ(grp_db_read(c), 1);
    EXPECT_EQ(std::string(c->grp.rec.grp_name), "G1");
    EXPECT_EQ(grp_db_unlock(c, 0), 1);
    EXPECT_FALSE(locked_by_another(path));
}

TEST_F(GrpFile, ProcessWideFileKeepsOneDescriptor) {
    orva_test::write_file(path, three_groups());
    EXPECT_EQ(grp_rec_file_open(db.c_str(), "P1", "r"), 1);
    ASSERT_NE(grp_rec_file, nullptr);
    // Opening again while the file is open must end with one descriptor that holds the lock.
    // Closing any descriptor of a file drops the process's record locks on it, so the old one has
    // to go before the new lock is taken, or the check below fails.
    EXPECT_EQ(grp_rec_file_open(db.c_str(), "P1", "r"), 1);
    EXPECT_TRUE(locked_by_another(path));
    grp_rec_file_close();
    EXPECT_EQ(grp_rec_file, nullptr);
    EXPECT_FALSE(locked_by_another(path)) << "no descriptor of the first open is left";
    EXPECT_EQ(grp_rec_file_open(db.c_str(), "P1", nullptr), 0);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
}

// ---- memory exhaustion -------------------------------------------------

int malloc_calls = 0;
// Number of the call that fails, counted from 1; 0 matches no call.
int malloc_fail_at = 0;
// Fails a single call and lets the later ones succeed, so that the error dump can still get memory
// after the failure.
void* failing_malloc(size_t n) {
    if (++malloc_calls == malloc_fail_at) {
        errno = ENOMEM;
        return nullptr;
    }
    return std::malloc(n);
}

TEST_F(GrpFile, ExhaustedMemoryReleasesThePartialListAndSetsMallocExit) {
    orva_test::write_file(path, three_groups());
    const int fd = JOBSCH_dbfile_open(path.c_str(), nullptr, 2);
    ASSERT_GE(fd, 0);
    malloc_calls = 0;
    // The fifth allocation comes when G1 is complete and G2 is hooked in without its entries, so a
    // list in the middle of being built has to be released.
    malloc_fail_at = 5;  // G1, N1, N2, G2, then N1 of G2
    orva_sys.malloc = failing_malloc;
    EXPECT_EQ(get_grp_info(db.c_str(), "P1", fd), nullptr);
    orva_sys_reset();
    JOBSCH_dbfile_close(fd);
    EXPECT_EQ(cmd_error_get(), CES_MALLOC);
    EXPECT_EQ(cmd_exit_get(), MALLOC_EXIT);
    const std::string d = dumps();
    EXPECT_NE(d.find("grp_netinfo_new"), std::string::npos) << d;
    // An entry in memory is the 6000-byte record and an 8-byte pointer to the next one. The size
    // in the dump thus confirms that an entry, not a group, could not be allocated.
    EXPECT_NE(d.find("size=6008"), std::string::npos) << d;
}

}  // namespace
