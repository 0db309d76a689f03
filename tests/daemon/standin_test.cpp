// The daemon stand-in as the command meets it: the control table it
// publishes, the IPC objects it cleans up, and the deletion of what the
// command marked, done by doing here exactly what the command will do.
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/orva_env.h"
#include "daemon/orva_delreq.h"
#include "daemon/orva_freetsct.h"
#include "daemon/orva_gettsct.h"
#include "daemon_fixture.h"
#include "db/orva_grp_rec.h"
#include "db/orva_io.h"
#include "db/orva_tasn_rec.h"
#include "orva_project_builder.h"

namespace {

using orva_project::group_desc;
using orva_project::net_desc;
using orva_project::project_desc;
using orva_test::DaemonStandin;
using orva_test::Sandbox;

// The table of a running stand-in, detached however the test ends.
struct Attached {
    TSCT* t;
    explicit Attached(const std::string& db) : t(GetTsct(db.c_str())) {}
    ~Attached() {
        if (t != TSCT_NONE) FreeTsct(t);
    }
};

std::vector<std::string> table_projects(const TSCT* t) {
    auto copy = std::make_unique<tsct_prj_copy>();
    int n = tsct_prj_snapshot(t, copy.get());
    std::vector<std::string> names(copy->entry, copy->entry + n);
    std::sort(names.begin(), names.end());
    return names;
}

bool queue_exists(int id) {
    struct msqid_ds ds;
    return ::msgctl(id, IPC_STAT, &ds) == 0;
}
bool segment_exists(int id) {
    struct shmid_ds ds;
    return ::shmctl(id, IPC_STAT, &ds) == 0;
}

// Polls until pred() holds; false after about a minute (a hung daemon must
// not hang the test; nothing is measured).
template <typename Pred>
bool eventually(Pred pred) {
    for (int i = 0; i < 6000; ++i) {
        if (pred()) return true;
        struct timespec ts = {0, 10 * 1000 * 1000};
        ::nanosleep(&ts, nullptr);
    }
    return false;
}

project_desc two_groups_three_nets(const std::string& name) {
    project_desc p;
    p.name = name;
    group_desc g1;
    g1.name = "G1";
    g1.status = 0;
    g1.nets = {"NET01"};
    group_desc g2 = g1;
    g2.name = "G2";
    g2.nets = {"NET02"};
    p.groups = {g1, g2};
    net_desc n1;
    n1.name = "NET01";
    n1.status = 0;
    n1.group = "G1";
    n1.jobs = 2;
    net_desc n2 = n1;
    n2.name = "NET02";
    n2.group = "G2";
    net_desc n3;
    n3.name = "NET03";
    n3.jobs = 1;
    p.nets = {n1, n2, n3};
    return p;
}

// What the command's group deletion does to the file: under the locks of
// the job net file and the group file, mark the groups (entries released,
// count 0, oper_flag 0, save_mode operation|delete), write back, close.
// Only the groups named in `which` (all when empty).
void mark_groups(const std::string& db, const std::string& p,
                 const std::vector<std::string>& which = {}) {
    int dbx = JOBSCH_dbfile_open((db + "/" + p + ".dbx").c_str(), nullptr, 2);
    int grp = JOBSCH_dbfile_open((db + "/" + p + ".grp").c_str(), nullptr, 2);
    ASSERT_GE(dbx, 0);
    ASSERT_GE(grp, 0);
    grp_rec* list = get_grp_info(db.c_str(), p.c_str(), grp);
    ASSERT_NE(list, nullptr);
    for (grp_rec* g = list; g != nullptr; g = g->next) {
        if (!which.empty() &&
            std::find(which.begin(), which.end(), std::string(g->rec.grp_name)) == which.end())
            continue;
        grp_netinfo_dispose(g->netinfo);
        g->netinfo = nullptr;
        g->rec.grp_net_count = 0;
        g->rec.oper_flag = 0;
        g->rec.save_mode = GRP_SAVE_OPERATION | GRP_SAVE_DELETE;
    }
    EXPECT_EQ(set_grp_info(list, db.c_str(), p.c_str(), grp), list);
    grp_rec_dispose(list);
    JOBSCH_dbfile_close(grp);
    JOBSCH_dbfile_close(dbx);
}

// What the command's job net deletion does: jobs released, task_num 0, both
// flag words cleared, save_flag net_control|net_delete.
void mark_nets(const std::string& db, const std::string& p,
               const std::vector<std::string>& which = {}) {
    int dbx = JOBSCH_dbfile_open((db + "/" + p + ".dbx").c_str(), nullptr, 2);
    ASSERT_GE(dbx, 0);
    // With the jobs, so the job nets left unmarked are written back whole.
    tasn_rec* list = get_net_info(db.c_str(), p.c_str(), dbx);
    ASSERT_NE(list, nullptr);
    for (tasn_rec* n = list; n != nullptr; n = n->next) {
        if (!which.empty() &&
            std::find(which.begin(), which.end(), std::string(n->tasknet_name)) == which.end())
            continue;
        tast_rec_dispose(n->task);
        n->task = nullptr;
        n->task_num = 0;
        n->tasknet_op.clear_all();
        n->save_flag.assign(save_flag_bits::net_control | save_flag_bits::net_delete);
    }
    EXPECT_EQ(set_net_info(list, db.c_str(), p.c_str(), dbx), list);
    tasn_rec_dispose(list);
    JOBSCH_dbfile_close(dbx);
}

class StandinTest : public ::testing::Test {
protected:
    void SetUp() override { sandbox_.use(); }
    std::string db() const { return sandbox_.db_dir(0); }
    void build(const project_desc& p) { ASSERT_EQ(orva_project::write_project(db(), p), ""); }
    std::string log_path() const { return sandbox_.root() + "/requests.log"; }
    bool log_has(const std::string& line) const {
        auto lines = orva_test::read_lines(log_path());
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    Sandbox sandbox_;
};

TEST(StandinTableTest, CarriesEveryFieldTheSwitchesSet) {
    struct case_t {
        int sys;
        std::vector<std::string> args;
        std::int32_t done1, done2;
        bool lang_default;
        std::int32_t lang;
        std::uint32_t carry, carry2;
        std::int32_t offset;
    } cases[] = {
        {3,
         {"--starting", "--lang-code", "2", "--carry-group", "--carry-canceled", "--time-offset",
          "3600"},
         1,
         0,
         false,
         2,
         CARRY_GROUP,
         CARRY_CANCELED,
         3600},
        {0,
         {"--starting1", "--carry-net", "--time-offset", "-60"},
         0,
         1,
         true,
         0,
         CARRY_NET,
         0,
         -60},
        {5, {}, 1, 1, true, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("sys " + std::to_string(c.sys));
        orva_sandbox::options opt;
        opt.sys = c.sys;
        Sandbox sb(opt);
        sb.use();
        const std::string db = sb.db_dir(c.sys);
        project_desc a = two_groups_three_nets("PA");
        project_desc b;
        b.name = "PB";
        b.nets = {net_desc{}};
        b.nets[0].name = "N1";
        project_desc no_dbx;  // a project file only: not held by the daemon
        no_dbx.name = "PC";
        for (const auto* p : {&a, &b, &no_dbx}) ASSERT_EQ(orva_project::write_project(db, *p), "");

        DaemonStandin daemon(sb, c.args, c.sys);
        Attached table(db);
        ASSERT_NE(table.t, TSCT_NONE);
        const TSCT* t = table.t;
        EXPECT_EQ(tsct_init_done1(t), c.done1);
        EXPECT_EQ(tsct_init_done2(t), c.done2);
        EXPECT_EQ(tsct_lang_code(t), c.lang_default ? jobsch_locale_get() : c.lang);
        EXPECT_EQ(tsct_carry_option(t), c.carry);
        EXPECT_EQ(tsct_carry_option2(t), c.carry2);
        EXPECT_EQ(tsct_time_offset(t), c.offset);
        EXPECT_EQ(tsct_subsys_no(t), c.sys);
        EXPECT_EQ(table_projects(t), (std::vector<std::string>{"PA", "PB"}));
        EXPECT_NE(tsct_us_msqid(t), tsct_gr_msqid(t));
        EXPECT_TRUE(queue_exists(tsct_us_msqid(t)));
        EXPECT_TRUE(queue_exists(tsct_gr_msqid(t)));
    }
}

TEST_F(StandinTest, StopRemovesTheSegmentTheQueuesAndTemp) {
    int shmid, us, gr;
    {
        DaemonStandin daemon(sandbox_);
        shmid = GetShmid((db() + "/temp").c_str());
        Attached table(db());
        ASSERT_NE(table.t, TSCT_NONE);
        us = tsct_us_msqid(table.t);
        gr = tsct_gr_msqid(table.t);
        FreeTsct(table.t);
        table.t = TSCT_NONE;
        EXPECT_EQ(daemon.stop(), 0);
        EXPECT_FALSE(orva_test::exists(db() + "/temp"));
    }
    EXPECT_FALSE(segment_exists(shmid));
    EXPECT_FALSE(queue_exists(us));
    EXPECT_FALSE(queue_exists(gr));
}

TEST_F(StandinTest, DieAfterLeavesTheTableUntilCleanup) {
    build(two_groups_three_nets("P1"));
    DaemonStandin daemon(sandbox_, {"--die-after", "1"});
    int shmid = GetShmid((db() + "/temp").c_str());
    int us, gr;
    {
        Attached table(db());
        ASSERT_NE(table.t, TSCT_NONE);
        us = tsct_us_msqid(table.t);
        gr = tsct_gr_msqid(table.t);
        mark_groups(db(), "P1");
        ASSERT_EQ(jobsch_send_delete_request(gr, "P1"), 0);
    }
    EXPECT_EQ(daemon.wait_exit(), 3);
    // The request was served before it died; everything else is as a crash
    // leaves it: a table a command can still attach, and temp naming it.
    EXPECT_FALSE(orva_test::exists(db() + "/P1.grp"));
    {
        Attached table(db());
        EXPECT_NE(table.t, TSCT_NONE);
    }
    EXPECT_TRUE(queue_exists(us));
    daemon.cleanup();
    EXPECT_FALSE(orva_test::exists(db() + "/temp"));
    EXPECT_FALSE(segment_exists(shmid));
    EXPECT_FALSE(queue_exists(us));
    EXPECT_FALSE(queue_exists(gr));
}

TEST_F(StandinTest, DeletesAMarkedProjectEndToEnd) {
    build(two_groups_three_nets("P1"));
    build(two_groups_three_nets("P2"));
    DaemonStandin daemon(sandbox_, {"--log", log_path()});
    Attached table(db());
    ASSERT_NE(table.t, TSCT_NONE);

    mark_groups(db(), "P1");
    ASSERT_EQ(jobsch_send_delete_request(tsct_gr_msqid(table.t), "P1"), 0);
    EXPECT_TRUE(orva_test::wait_until_gone(db() + "/P1.grp"));
    EXPECT_TRUE(eventually([&] { return log_has("group P1 3 removed"); }));
    // The group daemon leaves the job nets and the project table alone.
    EXPECT_TRUE(orva_test::exists(db() + "/P1.dbx"));
    EXPECT_EQ(table_projects(table.t), (std::vector<std::string>{"P1", "P2"}));

    mark_nets(db(), "P1");
    ASSERT_EQ(jobsch_send_delete_request(tsct_us_msqid(table.t), "P1"), 0);
    EXPECT_TRUE(orva_test::wait_until_gone(db() + "/P1.dbx"));
    EXPECT_TRUE(
        eventually([&] { return table_projects(table.t) == std::vector<std::string>{"P2"}; }));
    EXPECT_TRUE(eventually([&] { return log_has("net P1 3 removed"); }));
    // The other project and the files the command removes itself are untouched.
    EXPECT_TRUE(orva_test::exists(db() + "/P2.grp"));
    EXPECT_TRUE(orva_test::exists(db() + "/P1.jsp"));
    EXPECT_TRUE(orva_test::exists(db() + "/jobschbackup/P1.dbx"));
}

TEST_F(StandinTest, KeepsWhatIsNotMarkedAndRefusesPathNames) {
    project_desc p = two_groups_three_nets("P1");
    p.nets[2].jobs = 0;  // NET03 is marked below
    build(p);
    DaemonStandin daemon(sandbox_, {"--log", log_path()});
    Attached table(db());
    ASSERT_NE(table.t, TSCT_NONE);

    ASSERT_EQ(jobsch_send_delete_request(tsct_gr_msqid(table.t), "../P1"), 0);
    EXPECT_TRUE(eventually([&] { return log_has("group ../P1 6 refused"); }));

    mark_groups(db(), "P1", {"G1"});
    ASSERT_EQ(jobsch_send_delete_request(tsct_gr_msqid(table.t), "P1"), 0);
    EXPECT_TRUE(eventually([&] { return log_has("group P1 3 kept"); }));
    grp_rec* groups = get_grp_info(db().c_str(), "P1", -1);
    ASSERT_NE(groups, nullptr);
    EXPECT_STREQ(groups->rec.grp_name, "G2");
    EXPECT_EQ(groups->rec.grp_net_count, 1);
    ASSERT_NE(groups->netinfo, nullptr);
    EXPECT_STREQ(groups->netinfo->rec.net_name, "NET02");
    EXPECT_EQ(groups->next, nullptr);
    grp_rec_dispose(groups);

    mark_nets(db(), "P1", {"NET03"});
    ASSERT_EQ(jobsch_send_delete_request(tsct_us_msqid(table.t), "P1"), 0);
    EXPECT_TRUE(eventually([&] { return log_has("net P1 3 kept"); }));
    tasn_rec* nets = get_net_info(db().c_str(), "P1", -1);
    ASSERT_NE(nets, nullptr);
    int count = 0;
    for (tasn_rec* n = nets; n != nullptr; n = n->next) {
        ++count;
        EXPECT_STRNE(n->tasknet_name, "NET03");
        int jobs = 0;
        for (tast_rec* j = n->task; j != nullptr; j = j->next) ++jobs;
        EXPECT_EQ(jobs, 2) << n->tasknet_name;  // kept job nets keep their jobs
    }
    EXPECT_EQ(count, 2);
    tasn_rec_dispose(nets);
    // Its job net file is still there, so the project stays in the table.
    EXPECT_EQ(table_projects(table.t), (std::vector<std::string>{"P1"}));
}

TEST_F(StandinTest, KeepProjectAndIgnoreLeaveTheRequestUnfinished) {
    build(two_groups_three_nets("P1"));
    build(two_groups_three_nets("P2"));
    DaemonStandin daemon(sandbox_, {"--log", log_path(), "--keep-project", "P1"});
    Attached table(db());
    ASSERT_NE(table.t, TSCT_NONE);
    mark_nets(db(), "P1");
    ASSERT_EQ(jobsch_send_delete_request(tsct_us_msqid(table.t), "P1"), 0);
    EXPECT_TRUE(orva_test::wait_until_gone(db() + "/P1.dbx"));
    EXPECT_TRUE(eventually([&] { return log_has("net P1 3 removed"); }));
    EXPECT_EQ(table_projects(table.t), (std::vector<std::string>{"P1", "P2"}));

    daemon.stop();
    DaemonStandin ignoring(sandbox_, {"--log", log_path(), "--ignore"});
    Attached table2(db());
    ASSERT_NE(table2.t, TSCT_NONE);
    mark_groups(db(), "P2");
    ASSERT_EQ(jobsch_send_delete_request(tsct_gr_msqid(table2.t), "P2"), 0);
    EXPECT_TRUE(eventually([&] { return log_has("group P2 3 ignored"); }));
    EXPECT_TRUE(orva_test::exists(db() + "/P2.grp"));
}

TEST_F(StandinTest, HoldLockHoldsBothFilesOnceReady) {
    build(two_groups_three_nets("P1"));
    DaemonStandin daemon(sandbox_, {"--hold-lock", "P1:600000"});
    for (const char* ext : {".dbx", ".grp"}) {
        int fd = ::open((db() + "/P1" + ext).c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        ASSERT_EQ(::fcntl(fd, F_GETLK, &fl), 0);
        EXPECT_EQ(fl.l_type, F_WRLCK) << ext;
        EXPECT_NE(fl.l_pid, ::getpid());
        ::close(fd);
    }
}

TEST_F(StandinTest, RescanAddsProjectsWrittenAfterTheStart) {
    build(two_groups_three_nets("P1"));
    DaemonStandin daemon(sandbox_);
    Attached table(db());
    ASSERT_NE(table.t, TSCT_NONE);
    build(two_groups_three_nets("P2"));
    EXPECT_EQ(table_projects(table.t), (std::vector<std::string>{"P1"}));
    ASSERT_TRUE(daemon.rescan());
    EXPECT_EQ(table_projects(table.t), (std::vector<std::string>{"P1", "P2"}));
}

// A request that finds nothing to delete, as a rerun after a lost or
// ignored request may send: files without marks are left exactly as they
// are (never rewritten), files already gone or emptied end the project the
// same way a served deletion does.
TEST_F(StandinTest, RequestWithNothingToDeleteIsHarmless) {
    for (const char* p : {"P1", "P2", "P3"}) build(two_groups_three_nets(p));
    DaemonStandin daemon(sandbox_, {"--log", log_path()});
    Attached table(db());
    ASSERT_NE(table.t, TSCT_NONE);

    // P1: nothing marked; a modification time in the past shows a rewrite.
    std::string before[2];
    const char* exts[] = {".grp", ".dbx"};
    const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    for (int i = 0; i < 2; ++i) {
        const std::string path = db() + "/P1" + exts[i];
        before[i] = orva_test::read_file(path);
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
    }
    // P2: both files gone; P3: both files empty.
    ASSERT_EQ(::unlink((db() + "/P2.grp").c_str()), 0);
    ASSERT_EQ(::unlink((db() + "/P2.dbx").c_str()), 0);
    orva_test::write_file(db() + "/P3.grp", "");
    orva_test::write_file(db() + "/P3.dbx", "");

    for (const char* p : {"P1", "P2", "P3"}) {
        ASSERT_EQ(jobsch_send_delete_request(tsct_gr_msqid(table.t), p), 0);
        ASSERT_EQ(jobsch_send_delete_request(tsct_us_msqid(table.t), p), 0);
    }
    // The two daemons are two processes: wait for the last request of each.
    EXPECT_TRUE(
        eventually([&] { return log_has("net P3 3 removed") && log_has("group P3 3 removed"); }));
    for (const char* line : {"group P1 3 unmarked", "net P1 3 unmarked", "group P2 3 absent",
                             "net P2 3 absent", "group P3 3 removed"})
        EXPECT_TRUE(log_has(line)) << line;
    for (int i = 0; i < 2; ++i) {
        const std::string path = db() + "/P1" + exts[i];
        EXPECT_EQ(orva_test::read_file(path), before[i]) << exts[i];
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, past[1].tv_sec) << exts[i] << " was rewritten";
    }
    EXPECT_FALSE(orva_test::exists(db() + "/P3.grp"));
    EXPECT_FALSE(orva_test::exists(db() + "/P3.dbx"));
    EXPECT_TRUE(
        eventually([&] { return table_projects(table.t) == std::vector<std::string>{"P1"}; }));
    EXPECT_TRUE(orva_test::exists(db() + "/P2.jsp"));
}

}  // namespace
