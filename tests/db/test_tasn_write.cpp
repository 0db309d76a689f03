// Writing job net lists back: in-place rewrite and cut, the deletion
// command's read-mark-write cycle under the lock, the backup copy first,
// appending, failed writes, and the record cursor.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/orva_file.h"
#include "db/orva_io.h"
#include "db/orva_tasn_rec.h"
#include "fixture_bytes.h"
#include "orva_test_support.h"
#include "platform/orva_file_view.h"
#include "platform/posix/orva_sys.h"
#include "util/cmd_status.h"

namespace {

namespace job_off = fixture::job_off;
namespace net_off = fixture::net_off;

std::string cat(const std::vector<fixture::bytes>& recs) {
    std::string s;
    for (const auto& r : recs) s += r.str();
    return s;
}

ino_t inode_of(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Runs f in a forked child and returns its exit status.
template <typename F>
int in_child(F f) {
    const pid_t pid = fork();
    if (pid == 0) _exit(f());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TasnWrite : public ::testing::Test {
protected:
    orva_test::Sandbox sb;
    std::string db, path, backup;

    void SetUp() override {
        sb.use();
        db = sb.db_dir(0);
        path = db + "/P1.dbx";
        backup = db + "/jobschbackup/P1.dbx";
        cmd_error_init();
    }
    void TearDown() override { orva_sys_reset(); }
    std::string dumps() const {
        const std::string f = sb.common_dir() + "/log/errdump.log";
        return orva_test::exists(f) ? orva_test::read_file(f) : std::string();
    }
    tasn_rec* read_all() { return get_net_info(db.c_str(), "P1", -1); }
};

TEST_F(TasnWrite, RewriteInPlaceLeavesExactlyTheListsLength) {
    // Three job nets with jobs: 4000 + 2000 + 4000 + 1000 + 4000 + 2000 bytes.
    const std::string valid =
        cat({fixture::net_record("A", 1, 2), fixture::job_record(1), fixture::job_record(2),
             fixture::net_record("B", 2, 1), fixture::job_record(9), fixture::net_record("C", 3, 2),
             fixture::job_record(1), fixture::job_record(2)});
    orva_test::write_file(path, valid);
    const ino_t ino = inode_of(path);

    tasn_rec* list = read_all();
    ASSERT_NE(list, nullptr) << cmd_error_get();
    // Keep A (two jobs) and C without its jobs.
    tasn_rec* bnet = list->next;
    tasn_rec* cnet = bnet->next;
    list->next = cnet;
    bnet->next = nullptr;
    tasn_rec_dispose(bnet);
    tast_rec_dispose(cnet->task);
    cnet->task = nullptr;
    cnet->task_num = 0;

    ASSERT_EQ(set_net_info(list, db.c_str(), "P1", -1), list);
    const std::string after = orva_test::read_file(path);
    ASSERT_EQ(after.size(), 4000u + 2000u + 4000u);
    EXPECT_EQ(after.substr(0, 6000), valid.substr(0, 6000));
    EXPECT_EQ(after.substr(6000), fixture::net_record("C", 3, 0).str());
    EXPECT_EQ(inode_of(path), ino);
    tasn_rec_dispose(list);
}

// The deletion command's cycle: open under the lock, read the job nets
// without their jobs, mark them, write them back through the same
// descriptor. The exact bytes after are known.
TEST_F(TasnWrite, DeletionCommandPathMarksEveryJobNet) {
    auto a = fixture::net_record("NETA", 1, 2);
    a.flag(net_off::tasknet_op, 2)
        .flag(net_off::tasknet_op, 5)  // start, pause
        .flag(net_off::save_flag, 1)   // net_add
        .flag(net_off::attrib_flag, 16)
        .text(net_off::tasknet_comment, 28, "keep me")
        .u8(3000, 0x42);
    auto b = fixture::net_record("NETB", 2, 0);
    b.be32(net_off::tasknet_status, 12).flag(net_off::save_flag, 2);
    orva_test::write_file(path, cat({a, fixture::job_record(1), fixture::job_record(2), b}));

    const int fd = JOBSCH_dbfile_open(path.c_str(), nullptr, 2);
    ASSERT_GE(fd, 0);
    // Another process sees the file locked for the whole cycle.
    const std::string p = path;
    EXPECT_EQ(in_child([&] { return jobsch_file_is_lock(p.c_str()); }), 1);

    tasn_rec* list = get_net_info2(db.c_str(), "P1", fd);
    ASSERT_NE(list, nullptr);
    for (tasn_rec* n = list; n; n = n->next) {
        tast_rec_dispose(n->task);
        n->task = nullptr;
        n->task_num = 0;
        n->tasknet_op.clear_all();
        n->save_flag.clear_all();
        n->save_flag.set(save_flag_bits::net_control);
        n->save_flag.set(save_flag_bits::net_delete);
    }
    ASSERT_EQ(set_net_info(list, db.c_str(), "P1", fd), list);
    EXPECT_EQ(in_child([&] { return jobsch_file_is_lock(p.c_str()); }), 1);
    tasn_rec_dispose(list);
    JOBSCH_dbfile_close(fd);
    EXPECT_EQ(in_child([&] { return jobsch_file_is_lock(p.c_str()); }), 0);

    auto ea = fixture::net_record("NETA", 1, 0);
    ea.flag(net_off::save_flag, 0)
        .flag(net_off::save_flag, 3)
        .flag(net_off::attrib_flag, 16)
        .text(net_off::tasknet_comment, 28, "keep me")
        .u8(3000, 0x42);
    auto eb = fixture::net_record("NETB", 2, 0);
    eb.be32(net_off::tasknet_status, 12).flag(net_off::save_flag, 0).flag(net_off::save_flag, 3);
    EXPECT_EQ(ea.get_be32(net_off::save_flag), 0x90000000u);
    EXPECT_EQ(orva_test::read_file(path), cat({ea, eb}));
}

// The job net file lies on a device with room for `room` more bytes: a
// write gets what still fits (a short count) and, once nothing fits, fails
// with ENOSPC. Other files (the error dump) are written as usual. The fault
// depends only on the bytes, not on how the writer groups them into calls.
ino_t full_device_file = 0;
std::size_t room = 0;
ssize_t full_device_write(int fd, const void* b, size_t n) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_ino != full_device_file) return ::write(fd, b, n);
    if (room == 0) {
        errno = ENOSPC;
        return -1;
    }
    const std::size_t k = n < room ? n : room;
    room -= k;
    return ::write(fd, b, k);
}

// The space was reserved, yet from some byte on every write fails (a device
// that refuses all writing): the old bytes cannot be put back, and the file
// ends after the last whole job net (with its jobs) written, and stays
// readable.
TEST_F(TasnWrite, DeviceRefusingWritesLeavesTheFileEndingAfterAWholeJobNet) {
    const std::string small = cat({fixture::net_record("A", 1, 0), fixture::net_record("B", 2, 0),
                                   fixture::net_record("C", 3, 0)});
    // More than one write block: 200 job nets of two jobs, 6000 bytes each.
    std::string large;
    for (int i = 0; i < 200; ++i)
        large += cat({fixture::net_record("N" + std::to_string(i), i + 1, 2),
                      fixture::job_record(1), fixture::job_record(2)});
    struct fault {
        const char* what;
        const std::string* image;
        std::size_t room;
        int code;
        std::size_t left;  // length of the file after
    };
    const fault faults[] = {
        {"no space for the second record", &small, 4000, CES_WRITE, 4000},
        {"second record written short", &small, 4100, CEA_FILEBRK, 4000},
        {"no space after a job, past the first block", &large, 184 * 6000, CES_WRITE, 184 * 6000},
        {"no space after a job net record, past the first block", &large, 184 * 6000 + 4000,
         CES_WRITE, 184 * 6000},
        {"a job net record written short, past the first block", &large, 184 * 6000 + 2000,
         CEA_FILEBRK, 184 * 6000},
        {"a job written short, past the first block", &large, 184 * 6000 + 4500, CEA_FILEBRK,
         184 * 6000},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.what);
        orva_test::write_file(path, *f.image);
        tasn_rec* list = read_all();
        ASSERT_NE(list, nullptr);
        orva_test::write_file(path, *f.image + std::string(5000, 'z'));

        full_device_file = inode_of(path);
        room = f.room;
        orva_sys.write = full_device_write;
        cmd_error_init();
        EXPECT_EQ(set_net_info(list, db.c_str(), "P1", -1), nullptr);
        orva_sys_reset();
        EXPECT_EQ(cmd_error_get(), f.code);
        if (f.code == CES_WRITE) {
            EXPECT_EQ(cmd_error_get_errno(), ENOSPC);
        }
        const std::string after = orva_test::read_file(path);
        EXPECT_EQ(after.size(), f.left);
        EXPECT_TRUE(after == f.image->substr(0, f.left));
        tasn_rec* again = read_all();
        EXPECT_NE(again, nullptr) << "the file left is readable";
        tasn_rec_dispose(again);
        EXPECT_NE(dumps().find("the file was cut after its last whole record. \n file_name=" +
                               path + ", size=" + std::to_string(f.left) + "\n"),
                  std::string::npos)
            << dumps();

        // With room enough the same list is written back byte for byte.
        ASSERT_EQ(set_net_info(list, db.c_str(), "P1", -1), list);
        EXPECT_TRUE(orva_test::read_file(path) == *f.image);
        tasn_rec_dispose(list);
    }
}

TEST_F(TasnWrite, WriterArgumentsAndEmptyList) {
    tasn_rec* one = tasn_rec_new();
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(set_net_info(nullptr, db.c_str(), "P1", -1), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
    EXPECT_EQ(set_net_info(one, db.c_str(), nullptr, -1), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
    EXPECT_EQ(set_net_info(one, nullptr, "P1", -1), nullptr);
    EXPECT_EQ(cmd_error_get(), CES_GETENV);
    EXPECT_EQ(set_net_info2(one, db.c_str(), ".P1", -1), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADUSER);
    const std::string long_db = "/" + std::string(250, 'd');
    EXPECT_EQ(set_net_info(one, long_db.c_str(), "P1", -1), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
    EXPECT_FALSE(orva_test::exists(path));
    EXPECT_EQ(tasn_rec_write(one, -1), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);

    // An empty list writes nothing, cuts the file at the position and
    // reports no success.
    orva_test::write_file(path, std::string(9000, 'q'));
    const int fd = open(path.c_str(), O_RDWR);
    ASSERT_EQ(lseek(fd, 3000, SEEK_SET), 3000);
    EXPECT_EQ(tasn_rec_write(nullptr, fd), nullptr);
    close(fd);
    EXPECT_EQ(orva_test::read_file(path), std::string(3000, 'q'));
    tasn_rec_dispose(one);
}

TEST_F(TasnWrite, BackupCopyIsWrittenFirst) {
    const std::string old_image = cat({fixture::net_record("OLD", 1, 0)});
    orva_test::write_file(path, old_image);
    tasn_rec* list = tasn_rec_new();
    std::strcpy(list->tasknet_name, "NEW");
    list->tasknet_number = 4;
    const std::string new_image(reinterpret_cast<const char*>(static_cast<tasn_image*>(list)),
                                TASN_REC_SIZE);

    // A backup that cannot be opened (a directory in its place): the job net
    // file stays as it was.
    ASSERT_EQ(mkdir(backup.c_str(), 0755), 0);
    EXPECT_EQ(set_net_info_jobsch(list, db.c_str(), "P1", -1), nullptr);
    EXPECT_EQ(orva_test::read_file(path), old_image);
    ASSERT_EQ(rmdir(backup.c_str()), 0);

    orva_test::write_file(backup, std::string(12000, 'b'));
    ASSERT_EQ(set_net_info_jobsch(list, db.c_str(), "P1", -1), list);
    EXPECT_EQ(orva_test::read_file(backup), new_image);
    EXPECT_EQ(orva_test::read_file(path), new_image);
    tasn_rec_dispose(list);
}

TEST_F(TasnWrite, Info2AppendsAtTheEndWhateverThePosition) {
    const std::string image = cat({fixture::net_record("A", 1, 0), fixture::net_record("B", 2, 0)});
    orva_test::write_file(path, image);
    orva_test::write_file(backup, image.substr(0, 4000));
    tasn_rec* list = tasn_rec_new();
    std::strcpy(list->tasknet_name, "C");
    const std::string c(reinterpret_cast<const char*>(static_cast<tasn_image*>(list)),
                        TASN_REC_SIZE);

    const int fd = JOBSCH_dbfile_open(path.c_str(), nullptr, 2);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lseek(fd, 2000, SEEK_SET), 2000);
    ASSERT_EQ(set_net_info2(list, db.c_str(), "P1", fd), list);
    JOBSCH_dbfile_close(fd);
    EXPECT_EQ(orva_test::read_file(path), image + c);
    EXPECT_EQ(orva_test::read_file(backup), image.substr(0, 4000) + c);

    // Without a descriptor the file is opened here and appended to as well.
    ASSERT_EQ(set_net_info2(list, db.c_str(), "P1", -1), list);
    EXPECT_EQ(orva_test::read_file(path), image + c + c);
    tasn_rec_dispose(list);
}

TEST_F(TasnWrite, CursorRewritesOneRecordInPlace) {
    auto a = fixture::net_record("A", 1, 1);
    auto b = fixture::net_record("B", 2, 1);
    const std::string image = cat({a, fixture::job_record(1), b, fixture::job_record(1)});
    orva_test::write_file(path, image);

    net_db_handle* c = net_db_lock(db.c_str(), "P1", "B");
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->buf.net.tasknet_name, "B");
    const std::string p = path;
    EXPECT_EQ(in_child([&] { return jobsch_file_is_lock(p.c_str()); }), 1);
    c->buf.net.save_flag.set(save_flag_bits::net_delete);
    ASSERT_EQ(net_db_write(c), 1);
    ASSERT_EQ(net_db_read(c), 1);  // B's job
    EXPECT_EQ(c->buf.job.task_number.get(), 1);
    c->buf.job.task_status = 4;
    EXPECT_EQ(net_db_unlock(c, 1), 1);
    EXPECT_EQ(in_child([&] { return jobsch_file_is_lock(p.c_str()); }), 0);

    std::string expected = image;
    fixture::bytes eb = fixture::net_record("B", 2, 1);
    eb.flag(net_off::save_flag, 3);
    expected.replace(5000, 4000, eb.str());
    fixture::bytes ej = fixture::job_record(1);
    ej.be32(job_off::task_status, 4);
    expected.replace(9000, 1000, ej.str());
    EXPECT_EQ(orva_test::read_file(path), expected);

    // No such job net: nothing is held.
    EXPECT_EQ(net_db_lock(db.c_str(), "P1", "Z"), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_NOTFOUND);
    EXPECT_EQ(in_child([&] { return jobsch_file_is_lock(p.c_str()); }), 0);

    // From the start: an empty buffer is no record to write back.
    c = net_db_lock(db.c_str(), "P1", nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(net_db_write(c), 0);
    EXPECT_EQ(cmd_error_get(), CEA_DATABRK);
    int records = 0;
    while (net_db_read(c)) ++records;
    EXPECT_EQ(records, 4);
    EXPECT_EQ(cmd_error_get(), CEA_NOTFOUND);
    EXPECT_EQ(net_db_unlock(c, 0), 1);
    EXPECT_EQ(orva_test::read_file(path), expected);

    EXPECT_EQ(net_db_lock(nullptr, "P1", nullptr), nullptr);
    EXPECT_EQ(cmd_error_get(), CES_GETENV);
    EXPECT_EQ(net_db_lock(db.c_str(), "P:1", nullptr), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADUSER);
    EXPECT_EQ(net_db_unlock(nullptr, 1), 0);
}

TEST_F(TasnWrite, CursorStopsOnBrokenRecords) {
    auto bad = fixture::net_record("A", 1, 0);
    bad.text(net_off::tag, 4, "XXX");
    orva_test::write_file(path, fixture::net_record("A", 1, 0).str() + bad.str());
    net_db_handle* c = net_db_lock(db.c_str(), "P1", "B");
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_FILEBRK);

    orva_test::write_file(path, fixture::net_record("A", 1, 0).str().substr(0, 2000));
    c = net_db_lock(db.c_str(), "P1", nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(net_db_read(c), 0);
    EXPECT_EQ(cmd_error_get(), CEA_FILEBRK);
    EXPECT_EQ(net_db_unlock(c, 0), 1);
}

}  // namespace

namespace {

// The deletion's marks, put on a record in memory.
void mark(tasn_rec& n) {
    n.task_num = 0;
    n.tasknet_op.clear_all();
    n.save_flag.clear_all();
    n.save_flag.set(save_flag_bits::net_control);
    n.save_flag.set(save_flag_bits::net_delete);
}

// count job nets, the i-th with jobs(i) jobs and some bytes of its own.
std::string net_file(int count, int (*jobs)(int)) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        auto n = fixture::net_record("N" + std::to_string(i), i + 1, jobs(i));
        n.flag(net_off::tasknet_op, 3).flag(net_off::save_flag, 2).u8(3000, i & 0xFF);
        s += n.str();
        for (int j = 1; j <= jobs(i); ++j) s += fixture::job_record(j).str();
    }
    return s;
}

}  // namespace

// The one-pass rewrite writes exactly what the list rewrite writes, also when
// its writes (one per block) and its reads and seeks (past job runs longer
// than what the reader holds) take turns on the descriptor, and it hands
// every job net to the edit in file order.
TEST_F(TasnWrite, OnePassRewriteWritesWhatTheListRewriteWrites) {
    struct file_case {
        const char* what;
        std::string image;
        long nets;
    };
    const file_case files[] = {
        {"three job nets", net_file(3, [](int i) { return 2 - i; }), 3},
        // 2.8 MB of records out of 16.25 MB: three write blocks, job runs of
        // up to 39 KB, and the last job net (at 16,227,000, 19 jobs) cut
        // short in its jobs, which still reads as whole.
        {"700 job nets of 0 to 39 jobs",
         net_file(700, [](int i) { return i % 40; }).substr(0, 16240000), 700},
    };
    for (const file_case& f : files) {
        SCOPED_TRACE(f.what);
        orva_test::write_file(path, f.image);
        tasn_rec* list = get_net_info2(db.c_str(), "P1", -1);
        ASSERT_NE(list, nullptr);
        long count = 0;
        for (tasn_rec* n = list; n != nullptr; n = n->next, ++count) mark(*n);
        ASSERT_EQ(count, f.nets);
        ASSERT_EQ(set_net_info(list, db.c_str(), "P1", -1), list);
        tasn_rec_dispose(list);
        const std::string expected = orva_test::read_file(path);
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(f.nets) * 4000);

        // The whole record through the edit, or only its first bytes up to
        // save_flag (what mark changes): the rest, byte 3000 included, is
        // written as it was read.
        // Read through the descriptor, or copied out of a view of the file.
        for (const auto& [head, viewed] : std::vector<std::pair<std::size_t, bool>>{
                 {TASN_REC_SIZE, false}, {724, false}, {TASN_REC_SIZE, true}, {724, true}}) {
            SCOPED_TRACE(std::to_string(head) + (viewed ? ", viewed" : ", read"));
            orva_test::write_file(path, f.image);
            const int fd = JOBSCH_dbfile_open(path.c_str(), nullptr, 2);
            ASSERT_GE(fd, 0);
            orva_file_view view;
            if (viewed) {
                ASSERT_TRUE(view.map(fd));
            }
            std::vector<std::string> seen;
            EXPECT_TRUE(rewrite_net_info2(
                db.c_str(), "P1", fd, f.nets,
                [&](tasn_rec& n) {
                    EXPECT_EQ(n.task, nullptr);
                    if (head < TASN_REC_SIZE) {
                        EXPECT_EQ(reinterpret_cast<const unsigned char*>(
                                      static_cast<const tasn_image*>(&n))[3000],
                                  0);
                    }
                    seen.emplace_back(n.tasknet_name);
                    mark(n);
                },
                head, &view))
                << cmd_error_get();
            view.unmap();
            JOBSCH_dbfile_close(fd);
            EXPECT_TRUE(orva_test::read_file(path) == expected);
            ASSERT_EQ(seen.size(), static_cast<std::size_t>(f.nets));
            EXPECT_EQ(seen.front(), "N0");
            EXPECT_EQ(seen.back(), "N" + std::to_string(f.nets - 1));
        }
    }
}

// A file that is not the one counted, a broken record, an edit that keeps
// the jobs' count: nothing is written.
TEST_F(TasnWrite, OnePassRewriteRefusesAnotherFileThanTheOneCounted) {
    const std::string three = net_file(3, [](int) { return 1; });
    std::string broken_tag = three;
    broken_tag[5000] = 'X';  // the tag of the second job net
    struct refusal {
        const char* what;
        const std::string* image;
        long nets;
        bool keep_jobs;
        int code;
    };
    const refusal cases[] = {
        {"more job nets than counted", &three, 2, false, CEA_FILEBRK},
        {"fewer job nets than counted", &three, 4, false, CEA_FILEBRK},
        {"a broken tag", &broken_tag, 3, false, CEA_FILEBRK},
        {"an edit that keeps the jobs", &three, 3, true, CEA_DATABRK},
        {"no job net counted", &three, 0, false, CEA_BADARG},
    };
    for (const refusal& r : cases) {
        SCOPED_TRACE(r.what);
        orva_test::write_file(path, *r.image);
        const int fd = JOBSCH_dbfile_open(path.c_str(), nullptr, 2);
        ASSERT_GE(fd, 0);
        cmd_error_init();
        EXPECT_FALSE(rewrite_net_info2(db.c_str(), "P1", fd, r.nets, [&](tasn_rec& n) {
            if (!r.keep_jobs) mark(n);
        }));
        JOBSCH_dbfile_close(fd);
        EXPECT_EQ(cmd_error_get(), r.code);
        EXPECT_TRUE(orva_test::read_file(path) == *r.image);
    }
}

namespace {

ino_t failing_file = 0;
int reads_seen = 0, read_fails_at = 0;
ssize_t counted_read(int fd, void* b, size_t n) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_ino == failing_file && ++reads_seen == read_fails_at) {
        errno = EIO;
        return -1;
    }
    return ::read(fd, b, n);
}

}  // namespace

// A read that fails once the rewrite has begun is taken like a failed write:
// the file is put back, or (past the copy of the old bytes the writer keeps)
// ends after the last whole job net written, and stays readable; the dump
// says which. Never stale bytes after the records, never a record cut.
TEST_F(TasnWrite, OnePassRewriteTakesAFailedReadLikeAFailedWrite) {
    // 600 job nets of one job: 2.4 MB written, three write blocks.
    const std::string image = net_file(600, [](int) { return 1; });
    std::string marked;
    const auto run = [&](int fail_at) {
        orva_test::write_file(path, image);
        const int fd = JOBSCH_dbfile_open(path.c_str(), nullptr, 2);
        EXPECT_GE(fd, 0);
        failing_file = inode_of(path);
        reads_seen = 0;
        read_fails_at = fail_at;
        orva_sys.read = counted_read;
        cmd_error_init();
        const bool ok = rewrite_net_info2(db.c_str(), "P1", fd, 600, mark);
        orva_sys_reset();
        JOBSCH_dbfile_close(fd);
        return ok;
    };
    ASSERT_TRUE(run(0));
    marked = orva_test::read_file(path);
    const int reads = reads_seen;
    ASSERT_GT(reads, 300);  // one a record past the first block

    // The first read is the writer's copy of the old bytes it will write
    // over: without the copy the rewrite goes on (a failure later would cut).
    EXPECT_TRUE(run(1));
    EXPECT_TRUE(orva_test::read_file(path) == marked);

    int put_back = 0, cut = 0;
    for (int at = 2; at <= reads; at += (at < 5 || at > reads - 5) ? 1 : 61) {
        SCOPED_TRACE("read #" + std::to_string(at) + " of " + std::to_string(reads));
        EXPECT_FALSE(run(at));
        EXPECT_EQ(cmd_error_get(), CES_READ);
        const std::string after = orva_test::read_file(path);
        EXPECT_NE(
            dumps().find("file_name=" + path + ", size=" + std::to_string(after.size()) + "\n"),
            std::string::npos);
        if (after == image) {
            ++put_back;
            continue;
        }
        ++cut;
        EXPECT_EQ(after.size() % 4000, 0u);
        EXPECT_GT(after.size(), 0u);
        EXPECT_LT(after.size(), marked.size());
        EXPECT_TRUE(after == marked.substr(0, after.size()));
        tasn_rec* left = get_net_info2(db.c_str(), "P1", -1);
        long n = 0;
        for (const tasn_rec* r = left; r != nullptr; r = r->next) ++n;
        tasn_rec_dispose(left);
        EXPECT_EQ(n, static_cast<long>(after.size() / 4000));
    }
    // Both ways out were taken: early reads find the file as it was, late
    // ones come after more than one block was written.
    EXPECT_GT(put_back, 0);
    EXPECT_GT(cut, 0);
}

// A program that ignores the lock cuts the file short while the rewrite
// copies the job nets out of a view: the copy past the new end fails, the
// reader goes on through the descriptor, finds the record cut short there,
// and the rewrite fails as on any short read (never a signal that ends the
// program). What was written is put back while it fits in the writer's copy
// of the old bytes (the file is then as the other program left it); past
// that, the file ends after the last whole job net written, marked.
TEST_F(TasnWrite, OnePassRewriteFromAViewSurvivesTheFileCutUnderIt) {
    // 600 job nets of two jobs: 3.6 MB, 2.4 MB of them written back in
    // blocks of 262 job nets.
    const std::string image = net_file(600, [](int) { return 2; });
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    struct cut_case {
        long at_edit;            // the file is cut when this job net is edited
        std::size_t keep_of_24;  // to this many 24ths of its length, on a page
        bool put_back;           // one block written at most
    };
    const cut_case cases[] = {{300, 16, true}, {550, 23, false}};
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.at_edit);
        orva_test::write_file(path, image);
        const int fd = JOBSCH_dbfile_open(path.c_str(), nullptr, 2);
        ASSERT_GE(fd, 0);
        orva_file_view view;
        ASSERT_TRUE(view.map(fd));
        // On a page boundary inside a record: the copy of that record
        // meets the first page the view can no longer give.
        const std::size_t cut_to = image.size() * c.keep_of_24 / 24 / page * page;
        long edited = 0;
        cmd_error_init();
        const bool ok = rewrite_net_info2(
            db.c_str(), "P1", fd, 600,
            [&](tasn_rec& n) {
                mark(n);
                if (++edited == c.at_edit) {
                    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(cut_to)), 0);
                }
            },
            TASN_REC_SIZE, &view);
        view.unmap();
        JOBSCH_dbfile_close(fd);
        EXPECT_FALSE(ok);
        EXPECT_EQ(cmd_error_get(), CEA_FILEBRK);
        // Every job net record still whole in the file was edited.
        EXPECT_EQ(edited, static_cast<long>((cut_to - 4000) / 6000 + 1));
        const std::string after = orva_test::read_file(path);
        if (c.put_back) {
            EXPECT_TRUE(after == image.substr(0, cut_to));
            continue;
        }
        EXPECT_EQ(after.size(), 2 * 262 * 4000u);
        tasn_rec* left = get_net_info2(db.c_str(), "P1", -1);
        long n = 0;
        for (const tasn_rec* r = left; r != nullptr; r = r->next, ++n) {
            EXPECT_TRUE(r->save_flag.test(save_flag_bits::net_delete));
            EXPECT_EQ(r->task_num.get(), 0);
        }
        tasn_rec_dispose(left);
        EXPECT_EQ(n, 2 * 262);
    }
}
