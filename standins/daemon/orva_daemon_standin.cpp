// orva-daemon-standin: the scheduler daemons of one subsystem of a sandbox,
// as far as the deletion command meets them.
//
// The parent creates the control table (a System V segment), the two message
// queues and the temp file, fills the table and then forks the two daemons:
// the group daemon serves gr_msqid, the job net daemon us_msqid. They are two
// processes, as the product's are, because the file locks are POSIX record
// locks: one process never conflicts with itself, so a single process could
// not make the group work wait for the job net work or the other way round.
// The job net daemon is the only process that changes prj_table after the
// start, so the table has one writer.
//
// The parent waits for signals: SIGTERM or SIGINT stops both daemons and
// removes the segment, the queues and temp; SIGHUP is passed to the job net
// daemon, which re-reads the project files. A daemon that ends unexpectedly
// stops the whole stand-in the same orderly way; a daemon that reaches
// --die-after ends it without any cleanup, as a crash would.
#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "config/orva_env.h"
#include "daemon/orva_delreq.h"
#include "daemon/orva_gettsct.h"
#include "db/orva_io.h"
#include "log/orva_hooks.h"
#include "standin_options.h"
#include "standin_serve.h"
#include "standin_table.h"

namespace {

using standin::kProgram;
// The stand-in's own exit status for "--die-after reached": the parent then
// leaves everything in place.
constexpr int kDiedOnPurpose = 3;

void usage(FILE* to) {
    std::fprintf(to,
                 "usage: %s [--sys N] [switches]      run the daemons of subsystem N\n"
                 "       %s --cleanup [--sys N]       remove what a dead stand-in left\n"
                 "\n"
                 "Runs in the sandbox named by ORVA_SYSROOT. Creates the control table,\n"
                 "the two queues and <db>/temp, prints READY once they are in place, and\n"
                 "serves deletion requests until SIGTERM or SIGINT, then removes them.\n"
                 "SIGHUP makes the job net daemon re-read the project files.\n"
                 "\n"
                 "  --sys N             subsystem 0 to 9 (default 0)\n"
                 "  --starting          init_done2 = 0 (the daemon is still starting)\n"
                 "  --starting1         init_done1 = 0\n"
                 "  --lang-code N       lang_code (default: jobsch_locale_get() here)\n"
                 "  --carry-group       set CARRY_GROUP in carry_option\n"
                 "  --carry-net         set CARRY_NET in carry_option\n"
                 "  --carry-canceled    set CARRY_CANCELED in carry_option2\n"
                 "  --time-offset S     time_offset in seconds\n"
                 "  --delay-ms N        wait N ms before serving each request\n"
                 "  --ignore            receive requests but do nothing with them\n"
                 "  --keep-project P    never drop project P from prj_table (repeatable)\n"
                 "  --hold-lock P:MS    hold the locks of P.dbx and P.grp for MS ms from the\n"
                 "                      start; taken before READY (repeatable)\n"
                 "  --die-after N       end without cleaning up after N requests of both\n"
                 "                      daemons together (0: at the first request, unserved)\n"
                 "  --rescan            also re-read the project files before each job net\n"
                 "                      request\n"
                 "  --ready-file PATH   write PATH once ready (besides READY on stdout)\n"
                 "  --log PATH          append one line per request: \"group|net NAME SIZE\n"
                 "                      RESULT\"\n"
                 "  --cleanup           remove the segment and queues named by <db>/temp\n"
                 "                      and temp itself, then exit\n"
                 "  --help              this text\n"
                 "\n"
                 "prj_table holds every project with both <P>.jsp and <P>.dbx at the start\n"
                 "(or at a re-read). A request to the group daemon drops the groups marked\n"
                 "0x81 in save_mode; one to the job net daemon drops the job nets with\n"
                 "net_control and net_delete in save_flag. A file left without records is\n"
                 "removed under its lock; once <P>.dbx is gone the job net daemon drops P\n"
                 "from prj_table.\n",
                 kProgram, kProgram);
}

void sleep_ms(long ms) {
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Writes path with content in one piece (temporary name, then rename), so a
// reader never sees half of it.
bool write_atomically(const std::string& path, const void* data, std::size_t size, mode_t mode) {
    std::string tmp = path + ".tmp" + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0) return false;
    bool ok = ::write(fd, data, size) == static_cast<ssize_t>(size);
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) return true;
    ::unlink(tmp.c_str());
    return false;
}

std::string temp_path(const std::string& db) { return db + "/temp"; }

// The three words of temp: the parent's pid, the segment, the table size.
bool write_temp(const std::string& db, int shmid) {
    std::int32_t words[3] = {static_cast<std::int32_t>(::getpid()), shmid,
                             static_cast<std::int32_t>(standin::kTableSize)};
    static_assert(sizeof words == 12);
    return write_atomically(temp_path(db), words, sizeof words, 0644);
}

// Removes the queues and the segment of an attached table (ours), then temp.
void remove_ipc(TSCT* table, int shmid) {
    ::msgctl(tsct_us_msqid(table), IPC_RMID, nullptr);
    ::msgctl(tsct_gr_msqid(table), IPC_RMID, nullptr);
    ::shmdt(table);
    ::shmctl(shmid, IPC_RMID, nullptr);
}

int run_cleanup(const std::string& db) {
    std::string temp = temp_path(db);
    int fd = ::open(temp.c_str(), O_RDONLY);
    if (fd < 0) return 0;  // nothing left behind
    std::int32_t words[3] = {0, -1, 0};
    ssize_t got = ::read(fd, words, sizeof words);
    ::close(fd);
    if (got == static_cast<ssize_t>(sizeof words)) {
        void* addr = ::shmat(words[1], nullptr, 0);
        if (addr != reinterpret_cast<void*>(-1)) {
            auto* table = static_cast<TSCT*>(addr);
            if (!standin::table_is_ours(table)) {
                // Someone else's segment under a stale id: leave it alone.
                ::shmdt(addr);
                std::fprintf(stderr, "%s: segment %d is not a stand-in table; left alone\n",
                             kProgram, words[1]);
            } else {
                remove_ipc(table, words[1]);
            }
        }
    }
    ::unlink(temp.c_str());
    return 0;
}

void log_request(const standin::options& o, const char* daemon, const std::string& name,
                 ssize_t size, const char* result) {
    std::fprintf(stderr, "%s: %s daemon: request \"%s\" (%zd bytes): %s\n", kProgram, daemon,
                 name.c_str(), size, result);
    if (o.log_file.empty()) return;
    int fd = ::open(o.log_file.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0) return;
    std::string line =
        std::string(daemon) + " " + name + " " + std::to_string(size) + " " + result + "\n";
    // One write per line under O_APPEND: lines of the two daemons never mix.
    ssize_t ignored = ::write(fd, line.data(), line.size());
    (void)ignored;
    ::close(fd);
}

volatile sig_atomic_t g_rescan_wanted = 0;
void on_hup(int) { g_rescan_wanted = 1; }

// Names that could step out of the database directory are never served.
bool plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

enum class daemon_kind { group, net };

[[noreturn]] void daemon_main(daemon_kind kind, const standin::options& o, const std::string& db,
                              TSCT* table) {
    // Die with the parent: a stand-in whose parent is gone serves no one.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    struct sigaction sa = {};
    sa.sa_handler = kind == daemon_kind::net ? on_hup : SIG_IGN;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a SIGHUP must end the wait in msgrcv
    ::sigaction(SIGHUP, &sa, nullptr);
    sa.sa_handler = SIG_DFL;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    const char* label = kind == daemon_kind::group ? "group" : "net";
    int queue = kind == daemon_kind::group ? tsct_gr_msqid(table) : tsct_us_msqid(table);
    std::set<std::string> dropped;

    struct {
        long type;
        char text[sizeof(del_request::text) + 1];
    } msg;
    for (;;) {
        if (kind == daemon_kind::net && g_rescan_wanted) {
            g_rescan_wanted = 0;
            standin::table_scan_projects(table, db, dropped);
            // The acknowledgement a waiting test looks for.
            ::unlink((db + "/orva-standin.rescan").c_str());
        }
        ssize_t got = ::msgrcv(queue, &msg, sizeof(del_request::text), 0, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            // The queue was removed: the stand-in is being stopped.
            if (errno == EIDRM || errno == EINVAL) ::_exit(0);
            std::perror("orva-daemon-standin: msgrcv");
            ::_exit(1);
        }
        msg.text[got] = '\0';
        std::string name(msg.text, ::strnlen(msg.text, static_cast<std::size_t>(got)));

        int nth = standin::table_count_request(table);
        if (o.die_after >= 0 && nth > o.die_after) {
            log_request(o, label, name, got, "died");
            ::_exit(kDiedOnPurpose);
        }
        if (o.delay_ms > 0) sleep_ms(o.delay_ms);

        const char* result = "ignored";
        if (o.ignore) {
        } else if (!plain_name(name) || static_cast<std::size_t>(got) != name.size() + 1) {
            result = "refused";
        } else if (kind == daemon_kind::group) {
            result = standin::serve_result_name(standin::serve_group_request(db, name));
        } else {
            if (o.rescan) standin::table_scan_projects(table, db, dropped);
            standin::serve_result r = standin::serve_net_request(db, name);
            result = standin::serve_result_name(r);
            // The project leaves the table once its job net file is gone.
            if ((r == standin::serve_result::removed || r == standin::serve_result::file_absent) &&
                o.keep.count(name) == 0) {
                if (standin::table_drop_project(table, name)) dropped.insert(name);
            }
        }
        log_request(o, label, name, got, result);
        if (o.die_after >= 0 && nth == o.die_after) ::_exit(kDiedOnPurpose);
    }
}

// Takes the locks of the projects' job net and group files (in the order
// the command takes them), reports through `ready` that it holds them,
// sleeps and lets go.
[[noreturn]] void holder_main(const standin::options& o, const std::string& db, int ready) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    std::vector<int> fds;
    long longest = 0;
    for (const auto& h : o.holds) {
        for (const char* ext : {".dbx", ".grp"}) {
            int fd = JOBSCH_dbfile_open((db + "/" + h.project + ext).c_str(), nullptr, 2);
            if (fd >= 0) fds.push_back(fd);
        }
        if (h.ms > longest) longest = h.ms;
    }
    char byte = 1;
    ssize_t ignored = ::write(ready, &byte, 1);
    (void)ignored;
    ::close(ready);
    sleep_ms(longest);
    for (int fd : fds) JOBSCH_dbfile_close(fd);
    ::_exit(0);
}

std::int32_t default_lang_code() { return jobsch_locale_get(); }

}  // namespace

int main(int argc, char** argv) {
    orva_install_hooks();
    standin::options o;
    int rc = standin::parse_options(argc, argv, o, usage, false);
    if (rc == -1) return 0;
    if (rc != 0) return rc;

    char db_buf[1025] = {};
    if (ENV_getpath(1, db_buf, o.sys) != 0) {
        std::fprintf(stderr, "%s: no database directory for subsystem %d\n", kProgram, o.sys);
        return 1;
    }
    const std::string db = db_buf;
    if (o.cleanup) return run_cleanup(db);

    // Block the signals the parent waits for before anything exists that
    // they would have to clean up; the children set their own.
    sigset_t waited;
    sigemptyset(&waited);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&waited, s);
    ::sigprocmask(SIG_BLOCK, &waited, nullptr);

    int shmid = ::shmget(IPC_PRIVATE, standin::kTableSize, IPC_CREAT | 0600);
    if (shmid < 0) {
        std::perror("orva-daemon-standin: shmget");
        return 1;
    }
    void* addr = ::shmat(shmid, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
        std::perror("orva-daemon-standin: shmat");
        ::shmctl(shmid, IPC_RMID, nullptr);
        return 1;
    }
    auto* table = static_cast<TSCT*>(addr);
    int us_q = ::msgget(IPC_PRIVATE, IPC_CREAT | 0600);
    int gr_q = ::msgget(IPC_PRIVATE, IPC_CREAT | 0600);
    tsct_write_word(table, tsct_layout.us_msqid, us_q);
    tsct_write_word(table, tsct_layout.gr_msqid, gr_q);
    tsct_write_word(table, standin::kMagicOffset, standin::kMagic);
    tsct_write_word(table, standin::kPidOffset, static_cast<std::int32_t>(::getpid()));
    if (us_q < 0 || gr_q < 0) {
        std::perror("orva-daemon-standin: msgget");
        remove_ipc(table, shmid);
        return 1;
    }

    std::uint32_t carry = (o.carry_group ? CARRY_GROUP : 0u) | (o.carry_net ? CARRY_NET : 0u);
    tsct_write_word(table, tsct_layout.carry_option, static_cast<std::int32_t>(carry));
    tsct_write_word(table, tsct_layout.carry_option2,
                    static_cast<std::int32_t>(o.carry_canceled ? CARRY_CANCELED : 0u));
    tsct_write_word(table, tsct_layout.lang_code,
                    o.lang_code_set ? o.lang_code : default_lang_code());
    tsct_write_word(table, tsct_layout.subsys_no, o.sys);
    tsct_write_word(table, tsct_layout.time_offset, o.time_offset);
    std::set<std::string> none_dropped;
    if (standin::table_scan_projects(table, db, none_dropped) < 0) {
        std::fprintf(stderr, "%s: cannot read %s\n", kProgram, db.c_str());
        remove_ipc(table, shmid);
        return 1;
    }
    tsct_write_word(table, tsct_layout.init_done1, o.starting1 ? 0 : 1);
    tsct_write_word(table, tsct_layout.init_done2, o.starting2 ? 0 : 1);

    if (!write_temp(db, shmid)) {
        std::fprintf(stderr, "%s: cannot write %s\n", kProgram, temp_path(db).c_str());
        remove_ipc(table, shmid);
        return 1;
    }

    std::vector<pid_t> children;
    auto stop_all = [&](int sig) {
        for (pid_t p : children)
            if (p > 0) ::kill(p, sig);
        for (pid_t p : children)
            if (p > 0) ::waitpid(p, nullptr, 0);
        children.clear();
    };
    auto fail = [&](const char* what) {
        std::perror(what);
        stop_all(SIGKILL);
        remove_ipc(table, shmid);
        ::unlink(temp_path(db).c_str());
        return 1;
    };

    pid_t holder = -1;
    if (!o.holds.empty()) {
        int p[2];
        if (::pipe(p) != 0) return fail("orva-daemon-standin: pipe");
        holder = ::fork();
        if (holder < 0) return fail("orva-daemon-standin: fork");
        if (holder == 0) {
            ::close(p[0]);
            holder_main(o, db, p[1]);
        }
        children.push_back(holder);
        ::close(p[1]);
        char byte;
        ssize_t got;
        while ((got = ::read(p[0], &byte, 1)) < 0 && errno == EINTR) {
        }
        ::close(p[0]);
        if (got != 1) return fail("orva-daemon-standin: lock holder");
    }

    pid_t group = ::fork();
    if (group < 0) return fail("orva-daemon-standin: fork");
    if (group == 0) daemon_main(daemon_kind::group, o, db, table);
    children.push_back(group);
    pid_t net = ::fork();
    if (net < 0) return fail("orva-daemon-standin: fork");
    if (net == 0) daemon_main(daemon_kind::net, o, db, table);
    children.push_back(net);

    if (!o.ready_file.empty() && !write_atomically(o.ready_file, "READY\n", 6, 0644))
        return fail("orva-daemon-standin: ready file");
    std::fputs("READY\n", stdout);
    std::fflush(stdout);

    int status_out = 0;
    for (;;) {
        siginfo_t info;
        int sig = ::sigwaitinfo(&waited, &info);
        if (sig < 0) continue;
        if (sig == SIGHUP) {
            ::kill(net, SIGHUP);
            continue;
        }
        if (sig == SIGCHLD) {
            bool crashed = false;
            bool died_on_purpose = false;
            int st;
            pid_t p;
            while ((p = ::waitpid(-1, &st, WNOHANG)) > 0) {
                for (auto& c : children)
                    if (c == p) c = 0;
                if (p == holder) continue;
                if (WIFEXITED(st) && WEXITSTATUS(st) == kDiedOnPurpose)
                    died_on_purpose = true;
                else
                    crashed = true;
            }
            if (died_on_purpose) {
                // As a crashed daemon leaves them: table, queues and temp stay
                // for --cleanup.
                stop_all(SIGKILL);
                ::shmdt(table);
                return kDiedOnPurpose;
            }
            if (!crashed) continue;
            std::fprintf(stderr, "%s: a daemon ended unexpectedly; stopping\n", kProgram);
            status_out = 1;
        }
        break;  // SIGTERM, SIGINT or a crashed daemon
    }
    // The daemons go first, so none of them is left half way through a file
    // when the queues and the table disappear.
    stop_all(SIGTERM);
    remove_ipc(table, shmid);
    ::unlink(temp_path(db).c_str());
    return status_out;
}
