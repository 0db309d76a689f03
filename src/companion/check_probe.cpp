/*
 * Gathers the facts about one subsystem and about the projects a run of the command would select,
 * and predicts from them what that run would do. probe_health goes first: it fills the health
 * record and attaches the control table, and probe_projects then takes both. For each selected
 * project, probe_project tests the files, reads the group and job net lists, turns each verdict
 * that stands in the way into a blocker and lets predict judge by the first one. Failure texts
 * come from what the log layer holds back, so that text is cleared before a call whose failure is
 * to be told.
 */
#include "companion/check_probe.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

#include "access/orva_access_check.h"
#include "command/cmd_platform.h"
#include "command/cmd_privilege.h"
#include "command/deletion_rules.h"
#include "command/jobsch_delete.h"
#include "command/project_files.h"
#include "companion/check_os.h"
#include "config/orva_env.h"
#include "daemon/orva_gettsct.h"
#include "db/orva_grp_rec.h"
#include "db/orva_tasn_rec.h"
#include "log/ORVA_log_readonly.h"
#include "platform/orva_dir.h"
#include "platform/orva_handle.h"
#include "platform/orva_path.h"
#include "util/cmd_status.h"
#include "util/orva_names.h"

namespace {

std::string join(const std::string& dir, const std::string& rel) {
    return orva_path_join(dir, rel);
}

// 1 present, 0 absent, -1 the test failed (anything but "does not exist").
int presence(const std::string& path) { return check_presence(path); }

bool is_directory(const std::string& path) { return check_is_directory(path); }

// A project's file or directory relative to the database directory, as the
// command names it.
std::string rel_name(orva_db_place place, const std::string& entry) {
    char buf[1024];
    // An empty string tells that the name could not be built.
    return orva_name_rel(buf, sizeof buf, place, entry.c_str()) ? buf : "";
}
std::string file_name(const std::string& project, orva_db_file kind) {
    char buf[1024];
    return orva_name_file(buf, sizeof buf, project.c_str(), kind) ? buf : "";
}

// A record field may fill its whole width without a closing NUL, so the length is bounded by the
// field size: a full 8-byte field gives 8 characters, and a shorter text ends at its NUL.
std::string field_text(const char* field, std::size_t size) {
    return std::string(field, ::strnlen(field, size));
}

// The log directory a program of the subsystem writes to: the subsystem's
// own when it has a log folder, else the component's variable directory.
std::string log_dir(int sys) {
    char dir[ORVAENV_PATH_SIZE] = {};
    if (orvaenv_getpath(1, dir, sys) == 0 && is_directory(join(dir, "log")))
        return join(dir, "log");
    // The fallback is not tested for a log folder. An empty result means that neither path could
    // be had; probe_health then leaves the trace and dump paths empty.
    if (orvaenv_getpath(2, dir, 0) == 0) return join(dir, "log");
    return "";
}

// The id is stored even when the queue cannot be looked at, so the report can name it; exists and
// waiting then keep their earlier values.
void probe_queue(int msqid, health_facts::queue* q) {
    q->msqid = msqid;
    long waiting = 0;
    if (check_queue(msqid, &waiting)) {
        q->exists = true;
        q->waiting = waiting;
    }
}

// The command's start-up checks after the table, in its order.
void startup_verdict(health_facts* h) {
    struct check {
        bool failed;
        int status;
        const char* problem;
    };
    // The first failed row wins. Without a database directory the table is not attached either,
    // and status 3 is reported, not 6. The rows on the language code and the start-up words ask
    // for table_attached first, because those fields are filled from an attached table.
    const check checks[] = {
        {!h->db_found, 3, "the database directory of the subsystem is not found"},
        {!h->table_attached, 6,
         h->root_user ? "the daemon control table does not attach: the daemon is not running"
                      : "the daemon control table does not attach (not running, or no access: "
                        "run as root)"},
        {h->table_attached && h->daemon_lang != h->own_lang, 4,
         "the daemon's language code differs from this process's"},
        {h->table_attached && (h->init_done1 == 0 || h->init_done2 == 0), 6,
         "the daemon is still starting"},
        {!h->acl_loads, 11, "the access-control library does not load"},
    };
    for (const check& c : checks) {
        if (c.failed) {
            h->startup_status = c.status;
            h->startup_problem = c.problem;
            return;
        }
    }
}

// Reads a list through the record layer's own unlocked read-only open (no
// handle given: ORVA_INVALID_HANDLE). An empty file gives no list, as a read
// failure does; the command refuses both with a file error, so both are told
// as one.
template <typename Rec, typename Reader>
Rec* read_list(Reader reader, const char* db, const char* name, const std::string& path,
               std::string* error) {
    // The error code and the held text are both cleared first, so what is told after a failure
    // belongs to this read and not to an earlier one.
    cmd_error_init();
    ORVA_log_forget_held_dump();
    Rec* list = reader(db, name, ORVA_INVALID_HANDLE);
    if (list != nullptr) return list;
    // The reader's null does not tell an empty file from a failed read, so the size is asked
    // first. After that the held text is preferred, and the bare error code is the last resort.
    if (check_is_empty_file(path))
        *error = "the file is empty";
    else if (ORVA_log_held_dump()[0] != '\0')
        *error = std::string("the file cannot be read: ") + ORVA_log_held_dump();
    else
        *error = "the file cannot be read (error code " + std::to_string(cmd_error_get()) + ")";
    return nullptr;
}

// Owns the list for the time of probe_project, so its early returns also dispose of it. Copies
// would dispose of the same list twice; keep it a plain local object.
struct group_list {
    grp_rec* p = nullptr;
    ~group_list() { grp_rec_dispose(p); }
};
struct net_list {
    tasn_rec* p = nullptr;
    ~net_list() { tasn_rec_dispose(p); }
};

// The detail carries the reason in words; blocker_words puts it after "file error: ".
blocker file_blocker(const std::string& rel, check_step step, const std::string& error) {
    blocker b{object_kind::file, rel, block_rule::file_error, step};
    b.detail = error;
    return b;
}

// Sorts the job nets of one pass into own marks and blockers. The set seen is shared by the passes
// of one project, with the prefixes "mark:" and "net:" keeping the two kinds apart, so a net that
// turns up in both passes is told once, with the step of the pass that met it first.
void judge_nets(const tasn_rec* nets, net_pass pass, check_step step, int mod, carry_options opt,
                std::set<std::string>* seen, project_facts* p) {
    for (const tasn_rec* n = nets; n != nullptr; n = n->next) {
        const std::string name = field_text(n->tasknet_name, sizeof n->tasknet_name);
        // The rule given here is a start value: the switch below either sets the judged rule or
        // goes on to the next net.
        blocker b{object_kind::net, name, block_rule::busy, step};
        b.status = static_cast<int>(n->tasknet_status.get());
        switch (judge_net(*n, pass, mod, opt)) {
            case net_verdict::deletable:
            case net_verdict::exempt: continue;
            case net_verdict::own_mark:
                if (seen->insert("mark:" + name).second)
                    p->marks.push_back({object_kind::net, name});
                continue;
            case net_verdict::busy: b.rule = block_rule::busy; break;
            case net_verdict::executing: b.rule = block_rule::executing; break;
            case net_verdict::carried_over:
                b.rule = block_rule::carried_over;
                b.carry = net_carry_reason(net_carry_facts_of(*n), opt);
                // The start plan is stored whatever the carry reason is; carry_words quotes it
                // just for the reasons that name a plan.
                b.detail = field_text(n->tasknet_start_plan, sizeof n->tasknet_start_plan);
                break;
        }
        // A job net refused in the group step is not told again for the
        // job net step after the groups.
        if (seen->insert("net:" + name).second) p->blockers.push_back(b);
    }
}

// What the command would do, from the first blocker in its order.
void predict(project_facts* p) {
    // The tests stand in order of precedence: a project left out of the run is settled before its
    // existence is asked, and a missing one before its blockers are.
    if (!p->not_processed_reason.empty()) {
        p->outcome = run_outcome::not_processed;
        p->exit_status = 3;
        return;
    }
    if (!p->exists) {
        p->outcome = run_outcome::not_found;
        p->exit_status = 7;
        return;
    }
    if (!p->blockers.empty()) {
        // The run gets no further than its first obstacle, so the callers must push blockers in
        // the command's order. A busy group followed by a carried-over job net gives a wait with
        // exit 14, not a refusal with exit 12.
        const blocker& first = p->blockers.front();
        switch (first.rule) {
            case block_rule::busy:
                p->outcome = run_outcome::waits_busy;
                p->exit_status = 14;
                return;
            case block_rule::file_error: p->exit_status = 5; break;
            case block_rule::not_ended:
            case block_rule::executing: p->exit_status = 8; break;
            case block_rule::carried_over: p->exit_status = 12; break;
        }
        // When the first blocker bears the after_groups step, nothing stood in the way of the
        // group step, so the groups would be gone by the time the project is refused.
        p->outcome = first.step == check_step::after_groups ? run_outcome::refuses_after_groups
                                                            : run_outcome::refuses;
        return;
    }
    // Nothing refuses. Without a job net file the driver goes straight to
    // the wait for the daemon's project table.
    bool net_file = false;
    // Looked up by name, not by position; a list without that entry counts as a missing job net
    // file.
    for (const file_fact& f : p->files)
        if (f.rel == file_name(p->name, orva_db_file::net)) net_file = f.present;
    // Only a definite 1 leads to the wait. An unknown project table (below 0) is no reason to
    // predict one.
    if (!net_file && p->in_table == 1) {
        p->outcome = run_outcome::waits_table;
        p->exit_status = 14;
        return;
    }
    // Marks do not refuse anything: the run would take them as its own and send the request again.
    p->outcome = p->marks.empty() ? run_outcome::deletes : run_outcome::resends;
    p->exit_status = 0;
}

}  // namespace

// The order of steps matters: the subsystem is made known before the table is attached, the
// database directory is found before the table is looked for, and startup_verdict comes last
// because it reads what the earlier steps filled in.
void probe_health(const cmd_args& args, health_facts* h, TSCT** table) {
    *table = TSCT_NONE;
    h->sys = args.sys;
    // As in a run: the Windows table is named after the subsystem.
    cmd_subsystem_known(args.sys);
    h->root_user = cmd_caller_privileged();
    char db[ENV_PATH_SIZE] = {};
    h->db_found = ENV_getpath(1, db, args.sys) == 0 && is_directory(db);
    h->db_path = db;
    const std::string logs = log_dir(args.sys);
    h->trace_path = logs.empty() ? "" : join(logs, std::string(CMD_PROGRAM) + ".log");
    h->dump_path = logs.empty() ? "" : join(logs, "errdump.log");
    h->own_lang = jobsch_locale_get();
    h->deltime = get_deltime(&args);
    if (h->db_found) {
        if (check_daemon_has_temp_file()) {
            h->temp_path = join(db, "temp");
            // A failed test counts as not present here. The id read next is for the report;
            // GetTsct is called with or without it.
            h->temp_present = presence(h->temp_path) == 1;
            if (h->temp_present) h->shmid = check_shmid(h->temp_path);
        }
        // Drops what the earlier steps may have left, so that table_error below can hold the text
        // of this attach.
        ORVA_log_forget_held_dump();
        *table = GetTsct(db);
    }
    if (*table != TSCT_NONE) {
        TSCT* t = *table;
        // The words are taken over into the record, so the report can be written after the caller
        // has detached the table.
        h->table_attached = true;
        h->init_done1 = tsct_init_done1(t);
        h->init_done2 = tsct_init_done2(t);
        h->daemon_lang = tsct_lang_code(t);
        h->carry_option = tsct_carry_option(t);
        h->carry_option2 = tsct_carry_option2(t);
        h->time_offset = tsct_time_offset(t);
        probe_queue(check_queue_id(t, true), &h->group_queue);
        probe_queue(check_queue_id(t, false), &h->net_queue);
    } else if (h->temp_present) {
        // Told only with a temp file present; otherwise the report already shows that file as
        // missing, or has no such file to show.
        h->table_error = ORVA_log_held_dump();
    }
    // The loader runs the library's initialisers and nothing else: the
    // library is released at once and no entry point is called.
    ORVA_log_forget_held_dump();
    h->acl_loads = jobsch_acl_load() == 0;
    // Taken before the release below, so that text from a later call cannot replace the reason for
    // the failed load.
    if (!h->acl_loads) h->acl_text = ORVA_log_held_dump();
    jobsch_acl_free();
    startup_verdict(h);
}

// Follows the steps of a run: file status, groups, then job nets, pushing blockers in that order
// for predict. Each way out calls predict first, so a returned record has an outcome.
project_facts probe_project(const char* db_path, const char* name, int mod, carry_options opt,
                            TSCT* table) {
    project_facts p;
    p.name = name;
    const std::string db = db_path;
    const std::string n = name;
    const std::string jsp = file_name(n, orva_db_file::project);
    const std::string grp = file_name(n, orva_db_file::group);
    const std::string dbx = file_name(n, orva_db_file::net);
    // The order is relied on below: files[0] is the project file, files[1] the group file and
    // files[2] the job net file. New entries belong at the end.
    for (const std::string& rel :
         {jsp, grp, dbx, rel_name(orva_db_place::backup, jsp), rel_name(orva_db_place::backup, grp),
          rel_name(orva_db_place::backup, dbx), rel_name(orva_db_place::spool, n),
          rel_name(orva_db_place::param, n)}) {
        const int there = presence(join(db, rel));
        // Saved before the string and vector work, which may change errno; it has a meaning only
        // when the test gave -1.
        const int err = errno;
        p.files.push_back({rel, there == 1});
        // The command takes only "does not exist" for a missing file.
        if (there < 0 && (rel == grp || rel == dbx))
            p.blockers.push_back(
                file_blocker(rel, check_step::group_step,
                             std::string("its status cannot be read: ") + std::strerror(err)));
    }
    // The project file alone decides. If it is gone while a group file is left, predict gives
    // not_found with exit 7.
    p.exists = p.files[0].present;
    if (table != TSCT_NONE) p.in_table = is_project_in_tsct(table, name);
    // After a failed status test no record file is opened, and the group and job net counts stay
    // unset.
    if (!p.blockers.empty()) {
        predict(&p);
        return p;
    }

    const bool has_grp = p.files[1].present;
    const bool has_dbx = p.files[2].present;
    std::set<std::string> seen;
    // The group step reads nothing when the job net file is missing.
    if (has_dbx) {
        std::string error;
        net_list nets;
        group_list groups;
        if (has_grp) {
            groups.p = read_list<grp_rec>(get_grp_info, db_path, name, join(db, grp), &error);
            if (groups.p == nullptr) {
                p.blockers.push_back(file_blocker(grp, check_step::group_step, error));
                predict(&p);
                return p;
            }
            // Set to 0 only after a successful read, so that a list with no entries differs from
            // one that was not read.
            p.groups = 0;
            for (const grp_rec* g = groups.p; g != nullptr; g = g->next) {
                ++p.groups;
                const grp_record& r = g->rec;
                // The name is filled before the verdict because an own mark needs it too; busy is
                // a start value that the switch settles.
                blocker b{object_kind::group, field_text(r.grp_name, sizeof r.grp_name),
                          block_rule::busy, check_step::group_step};
                b.status = r.grp_status.get();
                // Groups are judged in a single pass, so refused ones are pushed without the
                // duplicate check that judge_nets makes.
                switch (judge_group(r, mod, opt)) {
                    case group_verdict::deletable: continue;
                    case group_verdict::own_mark:
                        p.marks.push_back({object_kind::group, b.name});
                        continue;
                    case group_verdict::busy: b.rule = block_rule::busy; break;
                    case group_verdict::not_ended: b.rule = block_rule::not_ended; break;
                    case group_verdict::executing: b.rule = block_rule::executing; break;
                    case group_verdict::carried_over:
                        b.rule = block_rule::carried_over;
                        b.carry = group_carry_reason(b.status, r.grp_plan_time, opt);
                        b.detail = field_text(r.grp_plan_time, sizeof r.grp_plan_time);
                        break;
                }
                p.blockers.push_back(b);
            }
        }
        nets.p = read_list<tasn_rec>(get_net_info2, db_path, name, join(db, dbx), &error);
        if (nets.p == nullptr) {
            // With a group file the job nets are already needed in the group step, for those
            // outside the groups, so the read failure belongs there; without one it belongs to the
            // job net step.
            p.blockers.push_back(
                file_blocker(dbx, has_grp ? check_step::group_step : check_step::net_step, error));
        } else {
            p.nets = 0;
            // Counted in a walk of its own: with groups, judge_nets walks the list twice and would
            // count each net twice.
            for (const tasn_rec* t = nets.p; t != nullptr; t = t->next) ++p.nets;
            if (has_grp) {
                judge_nets(nets.p, net_pass::outside_groups, check_step::group_step, mod, opt,
                           &seen, &p);
                // Must come after the first pass. An executing net found only here, with no
                // earlier blocker, gives refuses_after_groups with exit 8; found in the first pass
                // it would be a plain refusal.
                judge_nets(nets.p, net_pass::after_groups, check_step::after_groups, mod, opt,
                           &seen, &p);
            } else {
                judge_nets(nets.p, net_pass::no_groups, check_step::net_step, mod, opt, &seen, &p);
            }
        }
    }
    predict(&p);
    return p;
}

void probe_projects(const cmd_args& args, const health_facts& h, TSCT* table, check_report* out) {
    out->mod = args.mod;
    out->project = args.project;
    out->date = args.date;
    // The report then has the arguments but no projects.
    if (!h.db_found) return;
    const carry_options opt =
        table != TSCT_NONE ? carry_options{tsct_carry_option(table), tsct_carry_option2(table)}
                           : carry_options{0, 0};
    const char* db = h.db_path.c_str();
    // A named project is examined even if it does not exist; predict then says so.
    if (args.project[0] != '\0') {
        out->projects.push_back(probe_project(db, args.project, args.mod, opt, table));
        return;
    }

    // The command's own selection, in its order. It tells the projects it
    // leaves out on standard error as refused deletions; that line belongs
    // to a deletion run, so it is held back here and the projects are
    // listed below with their reason instead.
    // As many as a run's list holds (the Windows table sizes it).
    int capacity = table != TSCT_NONE ? cmd_project_list_capacity(table) : PROJECT_LIST_MAX;
    // Also guards the cast below: a negative count would become a huge array size.
    if (capacity <= 0) capacity = PROJECT_LIST_MAX;
    auto list = std::make_unique<project_entry[]>(static_cast<std::size_t>(capacity));
    int not_listed = 0;
    int count = 0;
    {
        // The inner block brings standard error back as soon as the selection is done, before any
        // project is examined.
        check_stderr_silenced quiet;
        count = get_project_list(db, &args, list.get(), &not_listed, capacity);
    }

    std::set<std::string> listed;
    for (int i = 0; i < count; ++i) {
        listed.insert(list[i].name);
        out->projects.push_back(probe_project(db, list[i].name, args.mod, opt, table));
    }
    // Spares the second walk through the directory when the list took in everything.
    if (not_listed == 0) return;
    // Which ones the command left out: the files of the date that are not
    // in its list.
    orva::dir_list dir(db);
    if (!dir.is_open()) return;
    const std::size_t ext_len = std::strlen(orva_db_file_ext(orva_db_file::project));
    while (const char* file = dir.next()) {
        const int len = check_date_project(file, args.date);
        if (len == 0) continue;
        // The length includes the extension, so that part is cut off: a length of 12 with a
        // 4-character extension leaves the first 8 characters as the name.
        const std::string name(file, static_cast<std::size_t>(len) - ext_len);
        if (listed.count(name) != 0) continue;
        project_facts p;
        p.name = name;
        // The directory has just named its project file. Nothing else is examined, so files, marks
        // and counts stay unset.
        p.exists = true;
        // Length is tested first, since a rerun does not help a name that is too long.
        // advice_words picks its advice by the opening words "list full"; change both together.
        p.not_processed_reason =
            static_cast<int>(name.size()) > CMD_PROJECT_NAME_MAX
                ? "name too long: a run takes names of at most " +
                      std::to_string(CMD_PROJECT_NAME_MAX) + " characters"
                : "list full: a run takes at most " + std::to_string(capacity) + " projects";
        predict(&p);
        out->projects.push_back(std::move(p));
    }
}
