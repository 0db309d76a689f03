// Job net deletion: refusals in both situations, the marks written, the
// parameter and log files removed, the request to the job net daemon.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "command/delete_net.h"
#include "command/deletion_outcome.h"
#include "command/deletion_rules.h"
#include "command/deletion_step.h"
#include "db/orva_tasn_rec.h"
#include "deletion_fixture.h"
#include "platform/posix/orva_sys.h"

namespace {

using orva_project::net_desc;
using orva_project::project_desc;
using orva_test::be32_at;

constexpr std::size_t NET_SIZE = 4000, JOB_SIZE = 1000;
// Job net record: task_num 136, tasknet_op 716, save_flag 720.
constexpr std::uint32_t NET_CONTROL = 0x80000000u, NET_DELETE = 0x10000000u;

net_desc net(const char* name, unsigned status, bool execute = false) {
    net_desc n;
    n.name = name;
    n.status = status;
    n.execute = execute;
    n.jobs = 2;
    n.tasknet_op = 0x00400000u;  // some operation bit other than net_control
    n.save_flag = 0x20000000u;   // net_change
    return n;
}

struct net_case {
    const char* what;
    std::vector<net_desc> nets;
    int mod;
    int after_group;
    std::uint32_t carry_option;
    int expected;
};

std::vector<net_case> cases() {
    net_desc exempt_exec = net("N2", 4, true);
    exempt_exec.exempt = true;
    net_desc busy = net("N2", 0);
    busy.tasknet_op = NET_CONTROL;
    net_desc saving = net("N2", 0);
    saving.save_flag = NET_CONTROL;
    return {
        {"idle job nets", {net("N1", 0), net("N2", 3)}, 0, 0, 0, 0},
        {"executing", {net("N1", 0), net("N2", 4, true)}, 0, 0, 0, 8},
        {"executing after the groups", {net("N1", 0), net("N2", 4, true)}, 0, 1, 0, 8},
        {"exempt and executing", {net("N1", 0), exempt_exec}, 1, 0, CARRY_NET, 0},
        {"paused -mod 1", {net("N1", 12)}, 1, 0, 0, 12},
        {"paused -mod 1 after the groups", {net("N1", 12)}, 1, 1, 0, 0},
        {"abnormal -mod 1 CARRY_NET", {net("N1", 1)}, 1, 0, CARRY_NET, 12},
        {"abnormal -mod 1 CARRY_NET clear", {net("N1", 1)}, 1, 0, 0, 0},
        {"operation in progress", {net("N1", 0), busy}, 0, 1, 0, 13},
        {"being saved", {net("N1", 0), saving}, 0, 0, 0, 13},
    };
}

TEST(DeleteNet, RulesMarksFilesAndRequest) {
    for (const net_case& nc : cases()) {
        SCOPED_TRACE(nc.what);
        orva_test::DeletionFixture f;
        f.set_carry(nc.carry_option, 0);
        project_desc p;
        p.name = "P1";
        p.nets = nc.nets;
        f.write(p);
        const std::string before = orva_test::read_file(f.file("P1.dbx"));

        testing::internal::CaptureStderr();
        int ret = delete_net(f.table(), f.db().c_str(), "P1", nc.mod, nc.after_group);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ret, nc.expected);

        const std::string after = orva_test::read_file(f.file("P1.dbx"));
        orva_test::DeletionFixture::request req = f.take(false);
        if (ret != 0) {
            EXPECT_EQ(after, before);
            EXPECT_EQ(req.size, -1);
            // Nothing of the job nets' files is touched either.
            for (const net_desc& n : nc.nets)
                EXPECT_TRUE(orva_test::exists(
                    f.file("jobschprop/" + orva_project::param_file_name("P1", n.name))));
            if (ret == 13)
                EXPECT_EQ(err, "");
            else
                EXPECT_NE(err.find("ZqOrva: ERROR: Failed to delete the project. (P1)\n"),
                          std::string::npos);
            continue;
        }
        EXPECT_EQ(err, "");
        EXPECT_EQ(before.size(), nc.nets.size() * (NET_SIZE + 2 * JOB_SIZE));
        ASSERT_EQ(after.size(), nc.nets.size() * NET_SIZE);
        for (std::size_t i = 0; i < nc.nets.size(); ++i) {
            EXPECT_EQ(be32_at(after, i * NET_SIZE + 136), 0u);
            EXPECT_EQ(be32_at(after, i * NET_SIZE + 716), 0u);
            EXPECT_EQ(be32_at(after, i * NET_SIZE + 720), NET_CONTROL | NET_DELETE);
            const std::string& name = nc.nets[i].name;
            EXPECT_FALSE(orva_test::exists(f.file("jobschprop/P1_" + name + "_02.prm")));
            EXPECT_FALSE(orva_test::exists(f.file("jobschbackup/P1_" + name + "_02.prm")));
            EXPECT_FALSE(orva_test::exists(f.file("P1_" + name + ".log")));
        }
        EXPECT_EQ(req.size, 3);
        EXPECT_EQ(f.take(true).size, -1);
    }
}

// The check pass reads only the first net_check_bytes(pass, mod) bytes of
// each job net record and the rewrite passes only NET_MARK_BYTES through the
// mark: no byte after them may change a verdict, nor be changed by the mark.
// Each base record is one that a single byte can turn to another verdict in
// some pass, so that a field left out of the bytes read is caught.
TEST(DeleteNet, ChecksAndMarkStayWithinTheBytesRead) {
    const auto idle = [] {
        tasn_rec n{};
        n.tasknet_status.set(3);
        n.task_num.set(2);
        return n;
    };
    const auto with = [&](const std::function<void(tasn_rec&)>& change) {
        tasn_rec n = idle();
        change(n);
        return n;
    };
    const tasn_rec bases[] = {
        idle(),
        with([](tasn_rec& n) { n.attrib_flag.set(attrib_flag_bits::execute); }),
        with([](tasn_rec& n) { n.tasknet_status.set(1); }),
        with([](tasn_rec& n) { n.tasknet_status.set(12); }),
        with([](tasn_rec& n) { n.exempt_word.set(exempt_word_bits::exempt_flag); }),
        with([](tasn_rec& n) { n.grp_flag.set(grp_flag_bits::grp_define); }),
        with([](tasn_rec& n) { n.carry_mark = 1; }),
        with([](tasn_rec& n) { n.attrib_flag.set(attrib_flag_bits::carry_attr); }),
        with([](tasn_rec& n) {
            n.task_num.set(0);
            n.save_flag.assign(save_flag_bits::net_control | save_flag_bits::net_delete);
        }),
    };
    const carry_options opts[] = {{0, 0}, {CARRY_NET, 0}};
    for (const net_pass pass :
         {net_pass::outside_groups, net_pass::no_groups, net_pass::after_groups}) {
        for (const int mod : {0, 1}) {
            const std::size_t head = net_check_bytes(pass, mod);
            SCOPED_TRACE("pass " + std::to_string(static_cast<int>(pass)) + ", mod " +
                         std::to_string(mod) + ", head " + std::to_string(head));
            ASSERT_GE(head, offsetof(tasn_image, tasknet_name) + sizeof(tasn_image::tasknet_name));
            ASSERT_LT(head, std::size_t{TASN_REC_SIZE});
            int changed = 0;
            for (const tasn_rec& base : bases) {
                for (const carry_options opt : opts) {
                    const net_verdict want = judge_net(base, pass, mod, opt);
                    for (std::size_t at = head; at < TASN_REC_SIZE; ++at) {
                        for (const unsigned char v : {0x00, 0xff}) {
                            tasn_rec n = base;
                            reinterpret_cast<unsigned char*>(static_cast<tasn_image*>(&n))[at] = v;
                            if (judge_net(n, pass, mod, opt) != want) ++changed;
                        }
                    }
                }
            }
            EXPECT_EQ(changed, 0);
        }
    }
    // The mark changes nothing after NET_MARK_BYTES, and the name kept for
    // the files' removal lies before them.
    EXPECT_LE(offsetof(tasn_image, tasknet_name) + sizeof(tasn_image::tasknet_name),
              NET_MARK_BYTES);
    for (const unsigned char fill : {0x00, 0x5a, 0xff}) {
        tasn_rec n{};
        std::memset(static_cast<tasn_image*>(&n), fill, TASN_REC_SIZE);
        const tasn_rec before = n;
        mark_net_for_deletion(n);
        EXPECT_EQ(
            std::memcmp(
                reinterpret_cast<const unsigned char*>(static_cast<const tasn_image*>(&n)) +
                    NET_MARK_BYTES,
                reinterpret_cast<const unsigned char*>(static_cast<const tasn_image*>(&before)) +
                    NET_MARK_BYTES,
                TASN_REC_SIZE - NET_MARK_BYTES),
            0);
        EXPECT_TRUE(is_own_net_mark(n));
    }
}

// The job nets' files are removed relative to their three directories,
// each looked up once, with exactly the results and dumps of a removal by
// path: a missing directory or file is no error, an entry that cannot be
// unlinked is dumped under its path, a directory behind a link someone else
// owns is refused (ENOLINK) for each of its files, a link as the file goes
// as a link.
TEST(DeleteNet, JobNetFilesRemovedAsByPathInEachDirectory) {
    struct removal_case {
        const char* what;
        std::function<void(orva_test::DeletionFixture&)> prepare;
        std::vector<std::string> stay;                    // relative to the database directory
        std::vector<std::pair<std::string, int>> dumped;  // path, errno
    };
    const removal_case cases[] = {
        {"all there", [](orva_test::DeletionFixture&) {}, {}, {}},
        {"no backup directory",
         [](orva_test::DeletionFixture& f) {
             ASSERT_EQ(std::system(("rm -rf " + f.file("jobschbackup")).c_str()), 0);
         },
         {},
         {}},
        {"a directory as a parameter file",
         [](orva_test::DeletionFixture& f) {
             ::unlink(f.file("jobschprop/P1_N1_02.prm").c_str());
             ASSERT_EQ(::mkdir(f.file("jobschprop/P1_N1_02.prm").c_str(), 0755), 0);
         },
         {"jobschprop/P1_N1_02.prm"},
         {{"jobschprop/P1_N1_02.prm", EISDIR}}},
        {"jobschprop behind a link another user owns",
         [](orva_test::DeletionFixture& f) {
             ASSERT_EQ(::rename(f.file("jobschprop").c_str(), f.file("../elsewhere").c_str()), 0);
             ASSERT_EQ(::symlink(f.file("../elsewhere").c_str(), f.file("jobschprop").c_str()), 0);
             ASSERT_EQ(::lchown(f.file("jobschprop").c_str(), 65534, 65534), 0);
         },
         {"jobschprop/P1_N1_02.prm", "jobschprop/P1_N2_02.prm", "../elsewhere/P1_N1_02.prm",
          "../elsewhere/P1_N2_02.prm"},
         {{"jobschprop/P1_N1_02.prm", ENOLINK}, {"jobschprop/P1_N2_02.prm", ENOLINK}}},
        {"a link as a log file",
         [](orva_test::DeletionFixture& f) {
             orva_test::write_file(f.file("../outside.log"), "outside");
             ::unlink(f.file("P1_N2.log").c_str());
             ASSERT_EQ(::symlink(f.file("../outside.log").c_str(), f.file("P1_N2.log").c_str()), 0);
         },
         {"../outside.log"},
         {}},
    };
    const char* const files[] = {"jobschprop/P1_N1_02.prm",
                                 "jobschprop/P1_N2_02.prm",
                                 "jobschbackup/P1_N1_02.prm",
                                 "jobschbackup/P1_N2_02.prm",
                                 "P1_N1.log",
                                 "P1_N2.log"};
    for (const removal_case& c : cases) {
        SCOPED_TRACE(c.what);
        orva_test::DeletionFixture f;
        project_desc p;
        p.name = "P1";
        p.nets = {net("N1", 0), net("N2", 3)};
        f.write(p);
        for (const char* file : files) ASSERT_TRUE(orva_test::exists(f.file(file))) << file;
        c.prepare(f);
        EXPECT_EQ(delete_net(f.table(), f.db().c_str(), "P1", 0, 0), 0);
        for (const char* file : files) {
            const bool stays = std::find(c.stay.begin(), c.stay.end(), file) != c.stay.end();
            struct stat st {};
            EXPECT_EQ(::lstat(f.file(file).c_str(), &st) == 0, stays) << file;
        }
        for (const std::string& file : c.stay) EXPECT_TRUE(orva_test::exists(f.file(file)));
        const std::string dump =
            orva_test::exists(f.errdump()) ? orva_test::read_file(f.errdump()) : "";
        std::size_t dumps = 0;
        for (std::size_t at = 0; (at = dump.find(" unlink error.", at)) != std::string::npos; ++at)
            ++dumps;
        EXPECT_EQ(dumps, c.dumped.size()) << dump;
        for (const auto& [file, err] : c.dumped) {
            const std::string text = "file_name=" + f.file(file) + "\n unlink error.\n";
            const std::size_t at = dump.find(text);
            ASSERT_NE(at, std::string::npos) << text << dump;
            EXPECT_NE(dump.find("Code = " + std::to_string(err) + "\n", at), std::string::npos);
        }
        EXPECT_EQ(dump.find("\nJOBSCH_dbfile_unlink(unlink)\n") != std::string::npos,
                  !c.dumped.empty());
        EXPECT_EQ(f.take(false).size, 3);
    }
}

namespace {

// Swaps the directory jobschprop of swap_db, at the first removal, for a
// link of root's to another directory of root's holding files of the same
// names: a safe link, which a removal by path would follow.
std::string swap_db;
bool swapped = false;
int swapping_unlinkat(int dir, const char* name, int flags) {
    if (!swapped) {
        swapped = true;
        const std::string prop = swap_db + "/jobschprop";
        ::rename(prop.c_str(), (swap_db + "/jobschprop.moved").c_str());
        ::symlink((swap_db + "/../decoy").c_str(), prop.c_str());
    }
    return ::unlinkat(dir, name, flags);
}

}  // namespace

// A directory swapped once the removals have begun does not change where
// they go: each directory is the one looked up (and judged safe) before the
// first removal, and what a link swapped in leads to stays.
TEST(DeleteNet, JobNetFilesGoFromTheDirectoriesLookedUpFirst) {
    orva_test::DeletionFixture f;
    project_desc p;
    p.name = "P1";
    p.nets = {net("N1", 0), net("N2", 3)};
    f.write(p);
    ASSERT_EQ(::mkdir(f.file("../decoy").c_str(), 0755), 0);
    for (const char* n : {"P1_N1_02.prm", "P1_N2_02.prm"})
        orva_test::write_file(f.file(std::string("../decoy/") + n), "decoy");
    swap_db = f.db();
    swapped = false;
    orva_sys.unlinkat = swapping_unlinkat;
    const int ret = delete_net(f.table(), f.db().c_str(), "P1", 0, 0);
    orva_sys_reset();
    EXPECT_EQ(ret, 0);
    ASSERT_TRUE(swapped);
    for (const char* n : {"P1_N1_02.prm", "P1_N2_02.prm"}) {
        EXPECT_EQ(orva_test::read_file(f.file(std::string("../decoy/") + n)), "decoy");
        EXPECT_FALSE(orva_test::exists(f.file(std::string("jobschprop.moved/") + n)));
    }
    EXPECT_FALSE(orva_test::exists(f.file("jobschbackup/P1_N1_02.prm")));
    EXPECT_FALSE(orva_test::exists(f.file("P1_N2.log")));
}

TEST(DeleteNet, NoJobNetFileIsDoneAtOnce) {
    orva_test::DeletionFixture f;
    EXPECT_EQ(delete_net(f.table(), f.db().c_str(), "P1", 1, 0), 0);
    EXPECT_EQ(f.take(false).size, -1);
}

TEST(DeleteNet, ParameterFileNamesCarryTheProjectNameLength) {
    struct row {
        const char* project;
        const char* suffix;
    };
    for (const row& r : {row{"ABCDEFGHIJ", "_10.prm"}, row{"ABCDEFG", "_07.prm"}}) {
        orva_test::DeletionFixture f;
        project_desc p;
        p.name = r.project;
        p.nets = {net("NET01", 0)};
        f.write(p);
        const std::string prm = std::string(r.project) + "_NET01" + r.suffix;
        ASSERT_TRUE(orva_test::exists(f.file("jobschprop/" + prm)));
        EXPECT_EQ(delete_net(f.table(), f.db().c_str(), r.project, 0, 0), 0);
        EXPECT_FALSE(orva_test::exists(f.file("jobschprop/" + prm)));
        EXPECT_FALSE(orva_test::exists(f.file("jobschbackup/" + prm)));
        EXPECT_FALSE(orva_test::exists(f.file(std::string(r.project) + "_NET01.log")));
    }
}

TEST(DeleteNet, FailedRequestLeavesFilesRemovedAndMarksWritten) {
    orva_test::DeletionFixture f;
    f.break_queue(false);
    project_desc p;
    p.name = "P1";
    p.nets = {net("N1", 0)};
    f.write(p);
    testing::internal::CaptureStderr();
    EXPECT_EQ(delete_net(f.table(), f.db().c_str(), "P1", 0, 0), 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ZqOrva: ERROR: 10334: Failed to delete the project.\n"
              "ZqOrva: ERROR: Failed to delete the project. (P1)\n");
    const std::string after = orva_test::read_file(f.file("P1.dbx"));
    ASSERT_EQ(after.size(), NET_SIZE);
    EXPECT_EQ(be32_at(after, 720), NET_CONTROL | NET_DELETE);
    EXPECT_FALSE(orva_test::exists(f.file("jobschprop/P1_N1_02.prm")));
    const std::string dump = orva_test::read_file(f.errdump());
    EXPECT_NE(dump.find("It failed in the deletion demand of the project. \n project_name = P1"),
              std::string::npos);
    EXPECT_NE(dump.find("delete_net(msgsnd)"), std::string::npos);
}

// Job nets marked by an earlier run that no daemon served: marked again (the
// same image) and asked for again, in both situations; anything else busy
// still waits.
TEST(DeleteNet, OwnMarksOfAnEarlierRunAreSentAgain) {
    auto marked = [](const char* name) {
        net_desc n;
        n.name = name;
        n.save_flag = NET_CONTROL | NET_DELETE;
        n.files = false;
        return n;
    };
    net_desc with_jobs = marked("N2");
    with_jobs.jobs = 1;
    net_desc with_op = marked("N2");
    with_op.tasknet_op = NET_CONTROL;
    net_desc adding = marked("N2");
    adding.save_flag |= 0x40000000u;  // net_add: a daemon's save
    struct rerun_case {
        const char* what;
        std::vector<net_desc> nets;
        int expected;
    };
    const std::vector<rerun_case> cases = {
        {"every job net marked", {marked("N1"), marked("N2")}, 0},
        {"some job nets marked", {marked("N1"), net("N2", 0)}, 0},
        {"marked, jobs left", {marked("N1"), with_jobs}, 13},
        {"marked, an operation", {marked("N1"), with_op}, 13},
        {"marked, a daemon's save", {marked("N1"), adding}, 13},
    };
    for (int after_group : {0, 1}) {
        for (const rerun_case& rc : cases) {
            SCOPED_TRACE(rc.what);
            SCOPED_TRACE(after_group);
            orva_test::DeletionFixture f;
            project_desc p;
            p.name = "P1";
            p.nets = rc.nets;
            f.write(p);
            const std::string before = orva_test::read_file(f.file("P1.dbx"));
            EXPECT_EQ(delete_net(f.table(), f.db().c_str(), "P1", 1, after_group), rc.expected);
            const std::string after = orva_test::read_file(f.file("P1.dbx"));
            if (rc.expected != 0) {
                EXPECT_EQ(after, before);
                EXPECT_EQ(f.take(false).size, -1);
                continue;
            }
            ASSERT_EQ(after.size(), NET_SIZE * rc.nets.size());
            for (std::size_t i = 0; i < rc.nets.size(); ++i) {
                EXPECT_EQ(be32_at(after, i * NET_SIZE + 136), 0u);
                EXPECT_EQ(be32_at(after, i * NET_SIZE + 716), 0u);
                EXPECT_EQ(be32_at(after, i * NET_SIZE + 720), NET_CONTROL | NET_DELETE);
            }
            EXPECT_EQ(f.take(false).text, std::string("P1\0", 3));
            EXPECT_EQ(f.take(true).size, -1);
        }
    }
}

// The whole file is read and checked before any job net is judged aloud or
// anything written: a broken file is a file error (5) whatever the job net
// before the break would say, and nothing changes.
TEST(DeleteNet, BrokenFileIsAFileErrorBeforeAnyRefusal) {
    net_desc busy = net("N1", 0);
    busy.tasknet_op = NET_CONTROL;
    struct refuser {
        const char* what;
        net_desc first;
        int mod;
        int alone;  // the result of an unbroken file
    };
    const refuser refusers[] = {
        {"idle", net("N1", 0), 0, 0},
        {"busy", busy, 0, 13},
        {"executing", net("N1", 4, true), 0, 8},
        {"carried over", net("N1", 12), 1, 12},
    };
    // Three job nets of two jobs: records at 0, 6000 and 12000, 18000 bytes.
    struct breakage {
        const char* what;
        void (*apply)(std::string&);
    };
    const breakage breakages[] = {
        {"unbroken", [](std::string&) {}},
        {"a record cut short at the end", [](std::string& b) { b += std::string(16, 'X'); }},
        {"a broken tag", [](std::string& b) { b[6000] = 'X'; }},
        {"a negative job count",
         [](std::string& b) { b.replace(12000 + 136, 4, "\xff\xff\xff\xff"); }},
    };
    for (const refuser& r : refusers) {
        for (const breakage& k : breakages) {
            const bool broken = k.apply != breakages[0].apply;
            if (!broken && r.alone == 0) continue;  // the other tests' ground
            SCOPED_TRACE(std::string(r.what) + ", " + k.what);
            orva_test::DeletionFixture f;
            project_desc p;
            p.name = "P1";
            p.nets = {r.first, net("N2", 0), net("N3", 3)};
            f.write(p);
            std::string bytes = orva_test::read_file(f.file("P1.dbx"));
            ASSERT_EQ(bytes.size(), 18000u);
            k.apply(bytes);
            orva_test::write_file(f.file("P1.dbx"), bytes);

            testing::internal::CaptureStderr();
            const int ret = delete_net(f.table(), f.db().c_str(), "P1", r.mod, 0);
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(ret, broken ? 5 : r.alone);
            EXPECT_EQ(orva_test::read_file(f.file("P1.dbx")), bytes);
            EXPECT_TRUE(orva_test::exists(f.file("jobschprop/P1_N1_02.prm")));
            EXPECT_EQ(f.take(false).size, -1);
            if (!broken) continue;
            EXPECT_EQ(err,
                      "ZqOrva: ERROR: 10316: Failed to read the job net information. \n"
                      "ZqOrva: ERROR: Failed to delete the project. (P1)\n");
            EXPECT_NE(orva_test::read_file(f.errdump()).find("delete_net(get_net_info2)"),
                      std::string::npos);
        }
    }
}

namespace {

// Reads of one file counted; the read numbered fail_at fails with EIO.
ino_t read_file_ino = 0;
int reads_of_file = 0, read_fail_at = 0;
ssize_t counting_read(int fd, void* b, size_t n) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_ino == read_file_ino && ++reads_of_file == read_fail_at) {
        errno = EIO;
        return -1;
    }
    return ::read(fd, b, n);
}

}  // namespace

// The marks are written behind the read position as the job nets are read a
// second time: a read that fails then, with more written than can be put
// back, is a failed write (10317). The file ends after the last whole job
// net written, marked and readable; no job net's files are removed and the
// daemon is not asked.
TEST(DeleteNet, FailedReadWhileRewritingIsAWriteFailure) {
    project_desc p;
    p.name = "P1";
    for (int i = 0; i < 600; ++i) p.nets.push_back(net(("N" + std::to_string(i)).c_str(), 0));
    const auto run = [&](orva_test::DeletionFixture& f, int fail_at) {
        f.write(p);
        struct stat st {};
        ::stat(f.file("P1.dbx").c_str(), &st);
        read_file_ino = st.st_ino;
        reads_of_file = 0;
        read_fail_at = fail_at;
        orva_sys.read = counting_read;
        // Where the file cannot be mapped every job net is read.
        orva_sys.mmap = [](void*, size_t, int, int, int, off_t) -> void* {
            errno = ENOMEM;
            return MAP_FAILED;
        };
        const int ret = delete_net(f.table(), f.db().c_str(), "P1", 0, 0);
        orva_sys_reset();
        return ret;
    };
    int reads = 0;
    {
        orva_test::DeletionFixture clean;
        ASSERT_EQ(run(clean, 0), 0);
        reads = reads_of_file;  // the last one finds the end of the file
    }
    orva_test::DeletionFixture f;
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(f, reads), 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ZqOrva: ERROR: 10317: Failed to write the job net information.\n"
              "ZqOrva: ERROR: Failed to delete the project. (P1)\n");
    const std::string after = orva_test::read_file(f.file("P1.dbx"));
    EXPECT_EQ(after.size() % NET_SIZE, 0u);
    EXPECT_GT(after.size(), std::size_t{1} << 20);
    EXPECT_LT(after.size(), 600 * NET_SIZE);
    for (std::size_t at = 0; at + NET_SIZE <= after.size(); at += NET_SIZE) {
        EXPECT_EQ(after.compare(at, 4, std::string("NET\0", 4)), 0);
        EXPECT_EQ(be32_at(after, at + 136), 0u);
        EXPECT_EQ(be32_at(after, at + 720), NET_CONTROL | NET_DELETE);
    }
    EXPECT_TRUE(orva_test::exists(f.file("jobschprop/P1_N0_02.prm")));
    EXPECT_TRUE(orva_test::exists(f.file("P1_N599.log")));
    EXPECT_EQ(f.take(false).size, -1);
    const std::string dump = orva_test::read_file(f.errdump());
    EXPECT_NE(dump.find("delete_net(set_net_info)"), std::string::npos);
    EXPECT_NE(dump.find("the file was cut after its last whole record. \n file_name=" +
                        f.file("P1.dbx") + ", size=" + std::to_string(after.size())),
              std::string::npos)
        << dump;
}

}  // namespace
