// orva-daemon-standin.exe: the scheduler daemons of one subsystem of a
// Windows sandbox, as far as the deletion command meets them.
//
// It owns the control table, a named file mapping "Global\V8OZE_SHM_MNSRV"
// (the subsystem number appended when it is not 0) with every field the
// command reads at its Windows position, and serves the two named pipes
// "\\.\pipe\V8OZE_MSG_GRSRV" (groups) and "\\.\pipe\V8OZE_MSG_USSRV" (job
// nets), with the same number appended. Each request is a 1028-byte block
// (the 32-bit type and the 1024-byte text holding the project name); each
// is answered with a block of the same size once it has been served.
//
// One process with a thread per pipe: the byte-range locks of the Windows
// build belong to a file handle, so a handle of this process waits for the
// command's lock exactly as another process would. The database layer keeps
// process-wide state (its last error code, its dumps), so the two threads
// serve one request at a time between them; the command never needs both at
// once (it waits for the group file to go before it asks for the job nets).
// The job net thread is the only writer of prj_table after the start.
//
// The program runs until it is ended (the tests terminate it, or Ctrl+C).
// Everything it owns is a kernel object of this process, so nothing outlives
// it. A thread that fails ends it with status 1; --die-after ends it at once
// with status 3, as a crash would.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "config/orva_env.h"
#include "config/orva_env_paths.h"
#include "daemon/orva_delreq.h"
#include "daemon/orva_gettsct.h"
#include "db/orva_io.h"
#include "log/orva_hooks.h"
#include "platform/orva_path.h"
#include "standin_options.h"
#include "standin_serve.h"
#include "standin_table.h"
#include "util/orva_names.h"
#include "windows/orva_msgq.h"

namespace {

using standin::kProgram;

constexpr int kDiedOnPurpose = 3;
constexpr const char* kMappingBase = "Global\\V8OZE_SHM_MNSRV";
// How long a client's WaitNamedPipe with the default time-out waits for a
// busy instance before it gives up with a time-out.
constexpr DWORD kPipeDefaultTimeoutMs = 20000;
// Defaults of the data-file retry parameters the table publishes.
constexpr std::int32_t kRetryCount = 30;
constexpr std::int32_t kRetryWaitTime = 1000;
constexpr std::int32_t kRetryWaitInterval = 2;

void usage(FILE* to) {
    std::fprintf(to,
                 "usage: %s [--sys N] [switches]      run the daemons of subsystem N\n"
                 "\n"
                 "Runs in the sandbox of the registry's installation values. Creates the\n"
                 "control table (the mapping Global\\V8OZE_SHM_MNSRV[N]), serves the pipes\n"
                 "V8OZE_MSG_GRSRV[N] and V8OZE_MSG_USSRV[N], prints READY once they are in\n"
                 "place and serves deletion requests until it is ended.\n"
                 "\n"
                 "  --sys N             subsystem 0 to 9 (default 0)\n"
                 "  --starting          init_done2 = 0 (the daemon is still starting)\n"
                 "  --starting1         init_done1 = 0\n"
                 "  --lang-code N       lang_code (default: jobsch_locale_get() here)\n"
                 "  --carry-group       set CARRY_GROUP in carry_option\n"
                 "  --carry-net         set CARRY_NET in carry_option\n"
                 "  --carry-canceled    set CARRY_CANCELED in carry_option2\n"
                 "  --time-offset S     time_offset in seconds\n"
                 "  --term-flag         term_flag = 1 (the termination has started)\n"
                 "  --prj-max N         entries of prj_table (default 256)\n"
                 "  --delay-ms N        wait N ms before serving each request\n"
                 "  --ignore            receive requests, answer them, do nothing\n"
                 "  --keep-project P    never drop project P from prj_table (repeatable)\n"
                 "  --hold-lock P:MS    hold the locks of P.dbz and P.grz for MS ms from the\n"
                 "                      start; taken before READY (repeatable)\n"
                 "  --die-after N       end at once (status 3) after N requests of both\n"
                 "                      pipes together (0: at the first request, unserved)\n"
                 "  --answer-short N    answer each request with N bytes (0 to 1027)\n"
                 "  --not-listening     create no pipe\n"
                 "  --rescan            also re-read the project files before each job net\n"
                 "                      request\n"
                 "  --ready-file PATH   write PATH once ready (besides READY on stdout)\n"
                 "  --log PATH          append one line per request: \"group|net NAME SIZE\n"
                 "                      RESULT\"\n"
                 "  --help              this text\n",
                 kProgram);
}

struct daemon_state {
    const standin::options* o = nullptr;
    std::string db;
    TSCT* table = nullptr;
    std::mutex serving;  // one request at a time (see the head of the file)
    std::set<std::string> dropped;
};

void log_request(daemon_state& s, const char* daemon, const std::string& name, DWORD size,
                 const char* result) {
    std::fprintf(stderr, "%s: %s daemon: request \"%s\" (%lu bytes): %s\n", kProgram, daemon,
                 name.c_str(), static_cast<unsigned long>(size), result);
    if (s.o->log_file.empty()) return;
    if (FILE* f = std::fopen(s.o->log_file.c_str(), "ab")) {
        std::fprintf(f, "%s %s %lu %s\n", daemon, name.c_str(), static_cast<unsigned long>(size),
                     result);
        std::fclose(f);
    }
}

// Names that could step out of the database directory are never served.
bool plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\:") == std::string::npos;
}

enum class daemon_kind { group, net };

// Reads one whole request block: fewer bytes when the client ends first.
DWORD read_block(HANDLE pipe, char* buf) {
    DWORD total = 0;
    while (total < ORVA_MSGQ_BLOCK) {
        DWORD got = 0;
        if (!ReadFile(pipe, buf + total, static_cast<DWORD>(ORVA_MSGQ_BLOCK - total), &got,
                      nullptr) ||
            got == 0)
            break;
        total += got;
    }
    return total;
}

// What one request does; returns the result word of the log.
const char* serve(daemon_state& s, daemon_kind kind, const std::string& name, DWORD got) {
    const standin::options& o = *s.o;
    if (o.ignore) return "ignored";
    if (!plain_name(name) || got != ORVA_MSGQ_BLOCK) return "refused";
    if (kind == daemon_kind::group)
        return standin::serve_result_name(standin::serve_group_request(s.db, name));
    if (o.rescan) standin::table_scan_projects(s.table, s.db, s.dropped);
    const standin::serve_result r = standin::serve_net_request(s.db, name);
    // The project leaves the table once its job net file is gone.
    if ((r == standin::serve_result::removed || r == standin::serve_result::file_absent) &&
        o.keep.count(name) == 0) {
        if (standin::table_drop_project(s.table, name)) s.dropped.insert(name);
    }
    return standin::serve_result_name(r);
}

struct pipe_thread_args {
    daemon_state* state;
    daemon_kind kind;
    HANDLE pipe;
};

DWORD WINAPI pipe_main(void* arg) {
    const auto* a = static_cast<pipe_thread_args*>(arg);
    daemon_state& s = *a->state;
    const standin::options& o = *s.o;
    const char* label = a->kind == daemon_kind::group ? "group" : "net";
    // One instance, reused for every client: the pipe's name exists for as
    // long as the daemon runs, so a client that finds it busy waits for it
    // instead of finding no pipe at all.
    for (;;) {
        if (!ConnectNamedPipe(a->pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
            std::fprintf(stderr, "%s: ConnectNamedPipe failed (%lu)\n", kProgram,
                         static_cast<unsigned long>(GetLastError()));
            return 1;
        }
        del_request request{};
        const DWORD got = read_block(a->pipe, reinterpret_cast<char*>(&request));
        const std::string name(request.text, ::strnlen(request.text, sizeof request.text));
        {
            std::lock_guard<std::mutex> one_at_a_time(s.serving);
            const int nth = standin::table_count_request(s.table);
            if (o.die_after >= 0 && nth > o.die_after) {
                log_request(s, label, name, got, "died");
                ExitProcess(kDiedOnPurpose);
            }
            if (o.delay_ms > 0) Sleep(static_cast<DWORD>(o.delay_ms));
            log_request(s, label, name, got, serve(s, a->kind, name, got));
            // The answer: the request block back, or fewer bytes.
            const DWORD answer =
                o.answer_short >= 0 ? static_cast<DWORD>(o.answer_short) : ORVA_MSGQ_BLOCK;
            DWORD written = 0;
            if (answer > 0) WriteFile(a->pipe, &request, answer, &written, nullptr);
            FlushFileBuffers(a->pipe);
            if (o.die_after >= 0 && nth == o.die_after) ExitProcess(kDiedOnPurpose);
        }
        DisconnectNamedPipe(a->pipe);
    }
}

struct hold_args {
    const standin::options* o;
    std::string db;
    HANDLE taken;  // set once every lock is held
};

// Takes the locks of the projects' job net and group files (in the order
// the command takes them) with handles of their own, tells `taken`, sleeps
// and lets go.
DWORD WINAPI holder_main(void* arg) {
    auto* h = static_cast<hold_args*>(arg);
    std::vector<orva_handle> held;
    long longest = 0;
    for (const auto& lock : h->o->holds) {
        for (orva_db_file kind : {orva_db_file::net, orva_db_file::group}) {
            const std::string path =
                h->db + ORVA_PATH_SEP_STR + lock.project + orva_db_file_ext(kind);
            const int r = JOBSCH_dbfile_open(path.c_str(), nullptr, 2);
            if (r >= 0) held.push_back(JOBSCH_handle_of_open(r));
        }
        if (lock.ms > longest) longest = lock.ms;
    }
    SetEvent(h->taken);
    Sleep(static_cast<DWORD>(longest));
    for (orva_handle fd : held) JOBSCH_dbfile_close(fd);
    return 0;
}

// Writes path in one piece (temporary name, then replace), so that a
// reader never sees half of it.
bool write_atomically(const std::string& path, const char* text) {
    const std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fputs(text, f) >= 0;
    ok = std::fclose(f) == 0 && ok;
    if (ok && MoveFileExA(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    DeleteFileA(tmp.c_str());
    return false;
}

std::string numbered(const char* base, int sys) {
    return sys != 0 ? std::string(base) + std::to_string(sys) : std::string(base);
}

HANDLE create_pipe(const char* base, int sys) {
    const std::string path = "\\\\.\\pipe\\" + numbered(base, sys);
    return CreateNamedPipeA(path.c_str(), PIPE_ACCESS_DUPLEX,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1,
                            static_cast<DWORD>(ORVA_MSGQ_BLOCK),
                            static_cast<DWORD>(ORVA_MSGQ_BLOCK), kPipeDefaultTimeoutMs, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    orva_install_hooks();
    standin::options o;
    const int rc = standin::parse_options(argc, argv, o, usage, true);
    if (rc == -1) return 0;
    if (rc != 0) return rc;
    if (o.cleanup) return 0;  // nothing outlives the process here

    char db_buf[1025] = {};
    if (ENV_getpath(1, db_buf, o.sys) != 0) {
        std::fprintf(stderr, "%s: no database directory for subsystem %d\n", kProgram, o.sys);
        return 1;
    }
    daemon_state state;
    state.o = &o;
    state.db = db_buf;

    const std::string map_name = numbered(kMappingBase, o.sys);
    const DWORD size = static_cast<DWORD>(
        tsct_layout.prj_table + static_cast<std::size_t>(o.prj_max) * TSCT_PRJ_ENTRY_SIZE);
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size,
                                        map_name.c_str());
    if (mapping == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
        std::fprintf(stderr, "%s: cannot create the mapping %s (%lu)\n", kProgram, map_name.c_str(),
                     static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    auto* table = static_cast<TSCT*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (table == nullptr) {
        std::fprintf(stderr, "%s: cannot map %s (%lu)\n", kProgram, map_name.c_str(),
                     static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    state.table = table;
    // The mapping handle stays open for the life of the process: the table
    // exists as long as the daemon does.
    tsct_write_word(table, standin::kMagicOffset, standin::kMagic);
    tsct_write_word(table, standin::kPidOffset, static_cast<std::int32_t>(GetCurrentProcessId()));
    const std::uint32_t carry = (o.carry_group ? CARRY_GROUP : 0u) | (o.carry_net ? CARRY_NET : 0u);
    tsct_write_word(table, tsct_layout.carry_option, static_cast<std::int32_t>(carry));
    tsct_write_word(table, tsct_layout.carry_option2,
                    static_cast<std::int32_t>(o.carry_canceled ? CARRY_CANCELED : 0u));
    tsct_write_word(table, tsct_layout.lang_code,
                    o.lang_code_set ? o.lang_code : jobsch_locale_get());
    tsct_write_word(table, tsct_layout.subsys_no, o.sys);
    tsct_write_word(table, tsct_layout.term_flag, o.term_flag ? 1 : 0);
    tsct_write_word(table, tsct_layout.time_offset, o.time_offset);
    tsct_write_word(table, tsct_layout.retry_count, kRetryCount);
    tsct_write_word(table, tsct_layout.retry_wait_time, kRetryWaitTime);
    tsct_write_word(table, tsct_layout.retry_wait_interval, kRetryWaitInterval);
    tsct_write_word(table, tsct_layout.prj_max, static_cast<std::int32_t>(o.prj_max));
    if (standin::table_scan_projects(table, state.db, state.dropped) < 0) {
        std::fprintf(stderr, "%s: cannot read %s\n", kProgram, state.db.c_str());
        return 1;
    }
    tsct_write_word(table, tsct_layout.init_done1, o.starting1 ? 0 : 1);
    tsct_write_word(table, tsct_layout.init_done2, o.starting2 ? 0 : 1);

    std::vector<HANDLE> threads;
    hold_args hold{&o, state.db, CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    if (!o.holds.empty()) {
        HANDLE t = CreateThread(nullptr, 0, holder_main, &hold, 0, nullptr);
        if (t == nullptr || WaitForSingleObject(hold.taken, INFINITE) != WAIT_OBJECT_0) {
            std::fprintf(stderr, "%s: lock holder failed\n", kProgram);
            return 1;
        }
        CloseHandle(t);  // it ends by itself; its end is not a failure
    }

    pipe_thread_args group{&state, daemon_kind::group, INVALID_HANDLE_VALUE};
    pipe_thread_args net{&state, daemon_kind::net, INVALID_HANDLE_VALUE};
    if (!o.not_listening) {
        group.pipe = create_pipe(DEL_PIPE_GROUP, o.sys);
        net.pipe = create_pipe(DEL_PIPE_NET, o.sys);
        if (group.pipe == INVALID_HANDLE_VALUE || net.pipe == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "%s: cannot create the pipes (%lu)\n", kProgram,
                         static_cast<unsigned long>(GetLastError()));
            return 1;
        }
        for (pipe_thread_args* a : {&group, &net}) {
            HANDLE t = CreateThread(nullptr, 0, pipe_main, a, 0, nullptr);
            if (t == nullptr) {
                std::fprintf(stderr, "%s: cannot start a daemon thread\n", kProgram);
                return 1;
            }
            threads.push_back(t);
        }
    }

    if (!o.ready_file.empty() && !write_atomically(o.ready_file, "READY\n")) {
        std::fprintf(stderr, "%s: cannot write %s\n", kProgram, o.ready_file.c_str());
        return 1;
    }
    std::fputs("READY\n", stdout);
    std::fflush(stdout);

    if (threads.empty()) {
        Sleep(INFINITE);
        return 0;
    }
    // The daemon threads serve for ever; one that ends has failed.
    WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), FALSE, INFINITE);
    std::fprintf(stderr, "%s: a daemon ended unexpectedly; stopping\n", kProgram);
    return 1;
}
