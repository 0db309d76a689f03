// The Windows daemon stand-in as the command meets it: the table its
// switches fill, and the deletion of what was marked in a project's group
// and job net files (Windows layouts, written through the project's own
// record layers), with the project leaving the table.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/orva_env.h"
#include "config/orva_env_paths.h"
#include "daemon/orva_delreq.h"
#include "daemon/orva_freetsct.h"
#include "daemon/orva_gettsct.h"
#include "db/orva_grp_rec.h"
#include "db/orva_io.h"
#include "db/orva_tasn_rec.h"
#include "util/orva_process.h"
#include "win_standin.h"

namespace {

using win_standin::Standin;

template <std::size_t N>
void put_text(char (&field)[N], const std::string& value) {
    std::memset(field, 0, N);
    std::memcpy(field, value.data(), value.size() < N ? value.size() : N - 1);
}

struct record {
    std::string name;
    bool marked;  // carries the command's deletion marks
};

std::string db_dir() {
    char buf[1025] = {};
    EXPECT_EQ(ENV_getpath(1, buf, 0), 0);
    return buf;
}

std::string db_file(const std::string& project, const char* ext) {
    return db_dir() + "\\" + project + ext;
}

bool exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A project as the command leaves it for the daemons: its project file, and
// groups and job nets of which some carry the deletion marks.
void write_project(const std::string& p, const std::vector<record>& groups,
                   const std::vector<record>& nets) {
    const std::string db = db_dir();
    DeleteFileA(win_standin::dump_path().c_str());
    {
        FILE* f = std::fopen(db_file(p, ".jsp").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    grp_rec* glist = nullptr;
    grp_rec** gtail = &glist;
    for (const auto& g : groups) {
        grp_rec* r = grp_rec_new();
        ASSERT_NE(r, nullptr);
        put_text(r->rec.grp_name, g.name);
        if (g.marked) r->rec.save_mode = GRP_SAVE_OPERATION | GRP_SAVE_DELETE;
        *gtail = r;
        gtail = &r->next;
    }
    tasn_rec* nlist = nullptr;
    tasn_rec** ntail = &nlist;
    int number = 0;
    for (const auto& n : nets) {
        tasn_rec* r = tasn_rec_new();
        ASSERT_NE(r, nullptr);
        put_text(r->tasknet_name, n.name);
        r->tasknet_number = ++number;
        if (n.marked) r->save_flag.assign(save_flag_bits::net_control | save_flag_bits::net_delete);
        *ntail = r;
        ntail = &r->next;
    }
    for (auto [path, empty] : {std::pair{db_file(p, ".grz"), glist == nullptr},
                               std::pair{db_file(p, ".dbz"), nlist == nullptr}}) {
        const int fd = JOBSCH_dbfile_open(path.c_str(), nullptr, 4);
        ASSERT_GE(fd, 0) << path << win_standin::read_text(win_standin::dump_path());
        JOBSCH_dbfile_close(JOBSCH_handle_of_open(fd));
    }
    if (glist != nullptr) {
        EXPECT_EQ(set_grp_info(glist, db.c_str(), p.c_str(), ORVA_INVALID_HANDLE), glist);
        grp_rec_dispose(glist);
    }
    if (nlist != nullptr) {
        EXPECT_EQ(set_net_info(nlist, db.c_str(), p.c_str(), ORVA_INVALID_HANDLE), nlist);
        tasn_rec_dispose(nlist);
    }
}

std::vector<std::string> group_names(const std::string& p) {
    std::vector<std::string> names;
    grp_rec* list = get_grp_info(db_dir().c_str(), p.c_str(), ORVA_INVALID_HANDLE);
    for (grp_rec* g = list; g != nullptr; g = g->next) names.push_back(g->rec.grp_name);
    grp_rec_dispose(list);
    return names;
}

std::vector<std::string> net_names(const std::string& p) {
    std::vector<std::string> names;
    tasn_rec* list = get_net_info(db_dir().c_str(), p.c_str(), ORVA_INVALID_HANDLE);
    for (tasn_rec* n = list; n != nullptr; n = n->next) names.push_back(n->tasknet_name);
    tasn_rec_dispose(list);
    return names;
}

std::vector<std::string> table_projects(const TSCT* t) {
    tsct_prj_copy copy;
    const int n = tsct_prj_snapshot(t, &copy);
    return std::vector<std::string>(copy.entry.begin(), copy.entry.begin() + n);
}

// The table of the running stand-in of subsystem 0, unmapped however the
// test ends.
struct Attached {
    TSCT* t;
    Attached() : t((global_system_num = 0, GetTsct(nullptr))) {}
    ~Attached() {
        if (t != TSCT_NONE) FreeTsct(t);
    }
};

TEST(StandinWindowsTest, TheTableCarriesEveryFieldTheSwitchesSet) {
    struct case_t {
        int sys;
        std::string args;
        std::int32_t done1, done2, lang;
        std::uint32_t carry, carry2;
        std::int32_t offset, term, prj_max;
    } cases[] = {
        {3,
         "--starting --lang-code 2 --carry-group --carry-canceled --time-offset 3600 --term-flag "
         "--prj-max 10",
         1, 0, 2, CARRY_GROUP, CARRY_CANCELED, 3600, 1, 10},
        {0, "--starting1 --carry-net --time-offset -60", 0, 1, jobsch_locale_get(), CARRY_NET, 0,
         -60, 0, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Standin s;
        ASSERT_TRUE(s.start("--sys " + std::to_string(c.sys) + " " + c.args));
        global_system_num = c.sys;
        TSCT* t = GetTsct(nullptr);
        global_system_num = 0;
        ASSERT_NE(t, TSCT_NONE);
        EXPECT_EQ(tsct_subsys_no(t), c.sys);
        EXPECT_EQ(tsct_init_done1(t), c.done1);
        EXPECT_EQ(tsct_init_done2(t), c.done2);
        EXPECT_EQ(tsct_lang_code(t), c.lang);
        EXPECT_EQ(tsct_carry_option(t), c.carry);
        EXPECT_EQ(tsct_carry_option2(t), c.carry2);
        EXPECT_EQ(tsct_time_offset(t), c.offset);
        EXPECT_EQ(tsct_term_flag(t), c.term);
        EXPECT_EQ(tsct_prj_max(t), c.prj_max);
        EXPECT_EQ(tsct_prj_entries(t), c.prj_max);
        EXPECT_GT(tsct_retry_count(t), 0);
        FreeTsct(t);
    }
}

TEST(StandinWindowsTest, DeletesWhatIsMarkedAndDropsTheProjectOnceItsJobNetFileIsGone) {
    write_project("WHOLE", {{"G1", true}, {"G2", true}}, {{"N1", true}, {"N2", true}});
    write_project("PART", {{"G1", true}, {"G2", false}}, {{"N1", false}, {"N2", true}});
    write_project("NONE", {{"G1", false}}, {{"N1", false}});
    // A project file whose extension is in upper case is a project all the
    // same: the file system does not tell case apart.
    for (const char* ext : {".JSP", ".dbz"}) {
        FILE* f = std::fopen(db_file("ab+0101", ext).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    const std::string untouched = win_standin::read_text(db_file("NONE", ".dbz"));
    Standin s;
    ASSERT_TRUE(s.start(""));
    Attached a;
    ASSERT_NE(a.t, TSCT_NONE);
    EXPECT_EQ(table_projects(a.t).size(), 4u);
    // Named in another case, it is the same project: its empty job net file
    // goes and the project leaves the table.
    EXPECT_EQ(jobsch_request_delete(a.t, del_daemon::net, "AB+0101"), 0);
    EXPECT_FALSE(exists(db_file("ab+0101", ".dbz")));
    EXPECT_EQ(table_projects(a.t).size(), 3u);

    for (const char* p : {"WHOLE", "PART", "NONE"}) {
        EXPECT_EQ(jobsch_request_delete(a.t, del_daemon::group, p), 0) << p;
        EXPECT_EQ(jobsch_request_delete(a.t, del_daemon::net, p), 0) << p;
    }
    // Everything marked: both files removed, the project out of the table.
    EXPECT_FALSE(exists(db_file("WHOLE", ".grz")));
    EXPECT_FALSE(exists(db_file("WHOLE", ".dbz")));
    // Some marked: the rest written back, the project still held.
    EXPECT_EQ(group_names("PART"), std::vector<std::string>{"G2"});
    EXPECT_EQ(net_names("PART"), std::vector<std::string>{"N1"});
    // Nothing marked: the file as it was.
    EXPECT_EQ(win_standin::read_text(db_file("NONE", ".dbz")), untouched);
    const auto held = table_projects(a.t);
    EXPECT_EQ(held.size(), 2u);
    for (const auto& p : held) EXPECT_NE(p, "WHOLE");

    const auto log = s.log();
    for (const char* line :
         {"group WHOLE 1028 removed", "net WHOLE 1028 removed", "group PART 1028 kept",
          "net PART 1028 kept", "group NONE 1028 unmarked", "net NONE 1028 unmarked"})
        EXPECT_TRUE(win_standin::has_line(log, line)) << line;
}

TEST(StandinWindowsTest, TheSwitchesThatChangeHowRequestsAreServed) {
    write_project("KEEP", {}, {{"N1", true}});
    write_project("IGN", {}, {{"N1", true}});
    {
        // --keep-project: the files go, the project stays in the table.
        Standin s;
        ASSERT_TRUE(s.start("--keep-project KEEP"));
        Attached a;
        ASSERT_NE(a.t, TSCT_NONE);
        EXPECT_EQ(jobsch_request_delete(a.t, del_daemon::net, "KEEP"), 0);
        EXPECT_FALSE(exists(db_file("KEEP", ".dbz")));
        const auto held = table_projects(a.t);
        EXPECT_NE(std::find(held.begin(), held.end(), "KEEP"), held.end());
    }
    {
        // --ignore: answered, nothing done.
        Standin s;
        ASSERT_TRUE(s.start("--ignore"));
        Attached a;
        ASSERT_NE(a.t, TSCT_NONE);
        EXPECT_EQ(jobsch_request_delete(a.t, del_daemon::net, "IGN"), 0);
        EXPECT_TRUE(exists(db_file("IGN", ".dbz")));
        EXPECT_TRUE(win_standin::has_line(s.log(), "net IGN 1028 ignored"));
    }
    {
        // --die-after 1: the first request is served, then the daemon is
        // gone as a crash would leave it; the next request finds no pipe.
        Standin s;
        ASSERT_TRUE(s.start("--die-after 1"));
        Attached a;
        ASSERT_NE(a.t, TSCT_NONE);
        EXPECT_EQ(jobsch_request_delete(a.t, del_daemon::net, "IGN"), 0);
        EXPECT_EQ(s.wait_exit(60000), 3u);
        EXPECT_EQ(jobsch_request_delete(a.t, del_daemon::group, "IGN"), -1);
    }
    {
        // --hold-lock: the project's job net and group files are locked by
        // the stand-in from the start, so a lock of our own cannot be had.
        write_project("HOLD", {{"G1", false}}, {{"N1", false}});
        Standin s;
        ASSERT_TRUE(s.start("--hold-lock HOLD:60000"));
        for (const char* ext : {".dbz", ".grz"}) {
            HANDLE h =
                CreateFileA(db_file("HOLD", ext).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(h, INVALID_HANDLE_VALUE) << ext;
            OVERLAPPED at{};
            EXPECT_FALSE(
                LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
                << ext;
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_VIOLATION)) << ext;
            CloseHandle(h);
        }
    }
}

}  // namespace
