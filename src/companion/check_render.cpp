/*
 * Turns finished reports into output, as labelled text lines or as one line of JSON, for an
 * examination and for an earlier run. The sentences on blockers, outcomes, advice and run states
 * are built once and used by both forms, so the two agree; fixed keys for the enum values are
 * added in the JSON for programs to match on. JSON is joined from strings: js quotes text, jb and
 * jn write bare values, and jobj and jarr put together values that are already JSON. The reports
 * are only read, and each render function returns its whole text to the caller.
 */
#include "companion/check_render.h"

#include <cstdio>
#include <string_view>

#include "daemon/orva_gettsct.h"
#include "db/orva_tasn_rec.h"

namespace {

// Gives the number, followed by its name if status_output has one. A status below 0, past the end
// of the table or with an empty name gives the number alone. The sign is tested before the cast to
// an unsigned index.
std::string status_name(int status) {
    if (status >= 0 && status < static_cast<int>(status_output.size()) &&
        status_output[static_cast<std::size_t>(status)][0] != '\0')
        return std::to_string(status) + " " + status_output[static_cast<std::size_t>(status)];
    return std::to_string(status);
}

// The word for people. kind_key is its counterpart for programs, and they differ for a job net:
// "job net" here, "net" there. Without a default case, a compiler that checks enum switches can
// point out a newly added value.
const char* kind_word(object_kind k) {
    switch (k) {
        case object_kind::group: return "group";
        case object_kind::net: return "job net";
        case object_kind::file: return "file";
    }
    return "";
}
// This and the key functions down to result_key give strings of the JSON format. Rewording one
// changes what programs read, whereas the sentences further down are meant for people.
const char* kind_key(object_kind k) {
    switch (k) {
        case object_kind::group: return "group";
        case object_kind::net: return "net";
        case object_kind::file: return "file";
    }
    return "";
}
const char* rule_key(block_rule r) {
    switch (r) {
        case block_rule::busy: return "busy";
        case block_rule::not_ended: return "not_ended";
        case block_rule::executing: return "executing";
        case block_rule::carried_over: return "carried_over";
        case block_rule::file_error: return "file_error";
    }
    return "";
}
const char* step_key(check_step s) {
    switch (s) {
        case check_step::group_step: return "group_step";
        case check_step::net_step: return "net_step";
        case check_step::after_groups: return "after_groups";
    }
    return "";
}
const char* carry_key(carry_reason c) {
    switch (c) {
        case carry_reason::none: return "none";
        case carry_reason::status: return "status";
        case carry_reason::carry_option: return "carry_option";
        case carry_reason::plan_time: return "plan_time";
        case carry_reason::start_plan: return "start_plan";
        case carry_reason::carry_mark: return "carry_mark";
        case carry_reason::carry_attr: return "carry_attr";
    }
    return "";
}
// waits_busy and waits_table share exit status 14, and several kinds of refusal share 8, so this
// key tells more than the predicted status does.
const char* outcome_key(run_outcome o) {
    switch (o) {
        case run_outcome::deletes: return "deletes";
        case run_outcome::resends: return "resends";
        case run_outcome::waits_busy: return "waits_busy";
        case run_outcome::waits_table: return "waits_table";
        case run_outcome::refuses: return "refuses";
        case run_outcome::refuses_after_groups: return "refuses_after_groups";
        case run_outcome::not_found: return "not_found";
        case run_outcome::not_processed: return "not_processed";
    }
    return "";
}
// "pending" is a project still open at the run's time-out, "interrupted" one left when the run
// stopped, as render_last_run_text words them.
const char* result_key(run_result_kind k) {
    switch (k) {
        case run_result_kind::deleted: return "deleted";
        case run_result_kind::refused: return "refused";
        case run_result_kind::not_processed: return "not_processed";
        case run_result_kind::pending: return "pending";
        case run_result_kind::interrupted: return "interrupted";
        case run_result_kind::failed: return "failed";
    }
    return "";
}

// Gives the reason behind a carried_over blocker. For the carry options, status 5 is worded as
// canceled and any other as ended abnormally: a group with status 5 ends in "(CARRY_GROUP,
// CARRY_CANCELED)", a job net with another status in "(CARRY_NET)".
std::string carry_words(const blocker& b) {
    const bool group = b.kind == object_kind::group;
    switch (b.carry) {
        case carry_reason::none: return "";
        case carry_reason::status:
            return "its status (" + status_name(b.status) + ") is always carried over";
        case carry_reason::carry_option:
            return std::string(b.status == 5 ? "it was canceled" : "it ended abnormally") +
                   " and the daemon's carry options carry it (" +
                   (group ? "CARRY_GROUP" : "CARRY_NET") +
                   (b.status == 5 ? ", CARRY_CANCELED" : "") + ")";
        // The detail is the plan field that probe_project or judge_nets stored with the blocker.
        case carry_reason::plan_time: return "the plan time is set (\"" + b.detail + "\")";
        case carry_reason::start_plan: return "the start plan is set (\"" + b.detail + "\")";
        case carry_reason::carry_mark: return "not executed and the carry mark is set";
        case carry_reason::carry_attr: return "not executed and the carry attribute is set";
    }
    return "";
}

std::string on_off(unsigned word, unsigned bit) { return (word & bit) != 0 ? "on" : "off"; }

// ---- JSON ------------------------------------------------------------------

std::string js(std::string_view s) {
    std::string o = "\"";
    // Read as unsigned char so that bytes from 0x80 up do not turn negative and fall under the
    // test for control characters below; they are passed on unchanged.
    for (unsigned char c : s) {
        switch (c) {
            case '"': o += "\\\""; break;
            case '\\': o += "\\\\"; break;
            case '\n': o += "\\n"; break;
            case '\t': o += "\\t"; break;
            case '\r': o += "\\r"; break;
            default:
                if (c < 0x20) {
                    // Room for the backslash, the u, four hex digits and the NUL, 7 bytes in all:
                    // byte 0x01 gives 0001 after the u.
                    char u[8];
                    std::snprintf(u, sizeof u, "\\u%04x", c);
                    o += u;
                } else {
                    o += static_cast<char>(c);
                }
        }
    }
    return o + "\"";
}
std::string jb(bool b) { return b ? "true" : "false"; }
std::string jn(long v) { return std::to_string(v); }

// Members joined into an object.
class jobj {
public:
    // Only the key is quoted here. raw must already be JSON, from js, jb, jn, jarr or str, or the
    // word null; plain text would break the document. Members keep the order of the calls, and a
    // repeated key is not noticed.
    jobj& add(const char* key, const std::string& raw) {
        // The comma goes in front of each member but the first, so str needs no clean-up at the
        // end.
        body_ += (body_.empty() ? "" : ",") + js(key) + ":" + raw;
        return *this;
    }
    std::string str() const { return "{" + body_ + "}"; }

private:
    std::string body_;
};
// f turns one element into finished JSON; an empty vector gives []. f has to return a std::string,
// because the comma before it is a plain char pointer and the plus joins only with a string on its
// right.
template <typename T, typename F>
std::string jarr(const std::vector<T>& v, F f) {
    std::string o = "[";
    for (std::size_t i = 0; i < v.size(); ++i) o += (i ? "," : "") + f(v[i]);
    return o + "]";
}

// An id below 0 means there is no queue id to tell, as check_queue_id gives in the Windows build.
// Otherwise, id 5 with one message reads "id 5, 1 request waiting unread", and with two "2
// requests".
std::string queue_words(const health_facts::queue& q) {
    if (q.msqid < 0) return "unknown";
    if (!q.exists) return "id " + std::to_string(q.msqid) + ": does not exist";
    return "id " + std::to_string(q.msqid) + ", " + std::to_string(q.waiting) + " request" +
           (q.waiting == 1 ? "" : "s") + " waiting unread";
}

// Codes outside 0 to 3 give a question mark; render_text prints the number in front, so the code
// itself is not lost.
const char* lang_name(int code) {
    switch (code) {
        case 0: return "none";
        case 1: return "EUC";
        case 2: return "Shift-JIS";
        case 3: return "UTF-8";
    }
    return "?";
}

// Two blanks, the label padded to 16 and one more blank make 19 characters, so values line up as
// long as labels have at most 16. The value is joined outside the buffer and may have any length.
void line(std::string* o, const char* label, const std::string& value) {
    char head[40];
    std::snprintf(head, sizeof head, "  %-16s ", label);
    *o += head + value + "\n";
}

}  // namespace

// The numbers do not follow the order of the work. The cases do: 3 before anything is handed over,
// 2 for the group file, 1 for the job net file, 4 for the project table and 0 at the end. An
// unlisted state is shown by its number.
std::string state_words(int state) {
    switch (state) {
        case 3: return "not started: nothing was handed to a daemon";
        case 2: return "waiting for the group daemon to remove the group file";
        case 1: return "waiting for the job net daemon to remove the job net file";
        case 4: return "waiting for the daemon to drop the project from its project table";
        case 0: return "finished";
    }
    return "state " + std::to_string(state);
}

// Gives the reason without the object's kind and name: render_text puts those in front, and the
// JSON has them as members of their own.
std::string blocker_words(const blocker& b) {
    std::string w;
    switch (b.rule) {
        case block_rule::busy: w = "busy: an operation or a save is in progress"; break;
        case block_rule::not_ended:
            w = "not ended: scheduled, ended abnormally or canceled (status " +
                status_name(b.status) + ") and not marked as ended";
            break;
        case block_rule::executing:
            w = "executing or warning (status " + status_name(b.status) + ")";
            break;
        case block_rule::carried_over: w = "carried over with -mod 1: " + carry_words(b); break;
        case block_rule::file_error: w = "file error: " + b.detail; break;
    }
    // Added whatever the rule is, because such a refusal comes after the groups have been changed,
    // while one in an earlier step leaves the project as it was.
    if (b.step == check_step::after_groups) w += "; refused only after the groups are deleted";
    return w;
}

// Completes the label "a run would", hence the bare verbs. p must have been through predict: the
// busy case reads blockers[0] untested, which holds because predict sets waits_busy only from a
// first blocker. deltime is in seconds and appears in the two waiting outcomes.
std::string outcome_words(const project_facts& p, int deltime) {
    const std::string limit = "DELTIME " + std::to_string(deltime) + " s";
    switch (p.outcome) {
        case run_outcome::deletes: return "delete it (exit 0)";
        case run_outcome::resends:
            return "take the marks as its own earlier deletion, ask the daemon again and finish "
                   "(exit 0 once the daemon serves the request)";
        case run_outcome::waits_busy:
            return std::string("retry every pass while ") + kind_word(p.blockers[0].kind) + " " +
                   p.blockers[0].name +
                   " is busy, and time out (exit 14) unless it is free within " + limit;
        case run_outcome::waits_table:
            return "wait for the daemon to drop the project from its project table, and time out "
                   "(exit 14) unless it does within " +
                   limit;
        case run_outcome::refuses:
            // The status depends on the first blocker's rule: 5 for a file error, 8 for not ended
            // or executing, 12 for carried over.
            return "refuse it at once (exit " + std::to_string(p.exit_status) +
                   "), changing nothing";
        case run_outcome::refuses_after_groups:
            return "hand the groups to the group daemon, which deletes them, then refuse the "
                   "project at the job net step (exit 8): it would be left without its groups";
        case run_outcome::not_found: return "say that the project does not exist (exit 7)";
        case run_outcome::not_processed:
            return "leave it out and end the run with exit 3 after the other projects";
    }
    return "";
}

// Where the outcome is enough, the first switch answers. waits_busy, refuses and
// refuses_after_groups pass through its default to the second switch, which goes by the rule of
// the first blocker.
std::string advice_words(const project_facts& p) {
    switch (p.outcome) {
        case run_outcome::deletes: return "nothing to do";
        case run_outcome::resends:
            return "run orvaSchDelete " + p.name + " again with the daemon running";
        case run_outcome::waits_table:
            return "the daemon still holds the project: check that it runs and reads its "
                   "request queues";
        case run_outcome::not_found: return "check the name and -sys";
        case run_outcome::not_processed:
            // A test for how the text begins: rfind from position 0 can match only there. The text
            // comes from probe_projects, which adds the capacity after these words, so a
            // comparison of the whole text would fail.
            return p.not_processed_reason.rfind("list full", 0) == 0
                       ? "run the same date again once this run has ended: it takes the rest"
                       : "a name this long cannot be deleted by the command; its files must be "
                         "removed by hand";
        default: break;
    }
    // Advice is given for the obstacle that stops the run first; the other blockers have their own
    // lines in the report. An empty list is taken as busy so that element 0 is not read.
    switch (p.blockers.empty() ? block_rule::busy : p.blockers[0].rule) {
        case block_rule::busy:
            return "wait until the daemon's operation or save ends; if nothing works on it, a "
                   "daemon stopped in the middle: check the daemon";
        case block_rule::not_ended: return "let the group end (or end it), then delete";
        case block_rule::executing: return "wait until it ends, or stop it, then delete";
        case block_rule::carried_over: return "delete without -mod 1, or after the day change";
        case block_rule::file_error: return "repair or restore the file named above";
    }
    return "";
}

// Writes the subsystem's health first, then one block per project, separated by empty lines. Lines
// that rest on the daemon's table appear only when it is attached.
std::string render_text(const check_report& r) {
    const health_facts& h = r.health;
    std::string o = "Subsystem " + std::to_string(h.sys) + "\n";
    // The path is shown in the failure case too, so the user can see where the database was looked
    // for.
    line(&o, "database", h.db_found ? h.db_path : "not found (" + h.db_path + ")");
    // The Windows daemon publishes no temp file (its table is a named file
    // mapping): no path is probed and no line shown.
    if (h.db_found && !h.temp_path.empty())
        line(&o, "temp file",
             h.temp_present ? h.temp_path + " (shared memory id " + std::to_string(h.shmid) + ")"
                            : h.temp_path + ": missing");
    line(&o, "control table",
         h.table_attached
             ? "attached"
             : "does not attach" + (h.table_error.empty() ? "" : ": " + h.table_error));
    if (h.table_attached) {
        // Both words must be nonzero. Their values are shown as well, so that "still starting
        // (words 1, 0)" tells which of the two is outstanding.
        line(&o, "start-up",
             std::string(h.init_done1 && h.init_done2 ? "done" : "still starting") + " (words " +
                 std::to_string(h.init_done1) + ", " + std::to_string(h.init_done2) + ")");
        line(&o, "language code",
             "daemon " + std::to_string(h.daemon_lang) + " " + lang_name(h.daemon_lang) +
                 ", this process " + std::to_string(h.own_lang) + " " + lang_name(h.own_lang) +
                 (h.daemon_lang == h.own_lang ? ": same" : ": DIFFERENT"));
        line(&o, "group queue", queue_words(h.group_queue));
        line(&o, "job net queue", queue_words(h.net_queue));
        // CARRY_CANCELED is a bit of the second option word, the other two are bits of the first;
        // testing it against the wrong word would show another setting.
        line(&o, "carry options",
             "CARRY_GROUP " + on_off(h.carry_option, CARRY_GROUP) + ", CARRY_NET " +
                 on_off(h.carry_option, CARRY_NET) + ", CARRY_CANCELED " +
                 on_off(h.carry_option2, CARRY_CANCELED));
        line(&o, "time offset", std::to_string(h.time_offset) + " s");
    }
    line(&o, "access control", h.acl_loads ? "the library loads" : "does not load: " + h.acl_text);
    line(&o, "DELTIME", std::to_string(h.deltime) + " s");
    line(&o, "trace", h.trace_path);
    line(&o, "error dump", h.dump_path);
    if (!h.root_user) line(&o, "note", "orvaSchDelete itself runs only as root");
    // Status 0 means that startup_verdict found no failed check. The project blocks follow even
    // when the command would stop here, so the state of the projects can still be seen.
    line(&o, "command",
         h.startup_status == 0 ? "would start"
                               : "would stop before any project: " + h.startup_problem + " (exit " +
                                     std::to_string(h.startup_status) + ")");

    // Only a date can select nothing: a project given by name gets a block of its own even when it
    // does not exist.
    if (!r.date.empty() && r.projects.empty())
        o += "\nNo project of date " + r.date + ": a run deletes nothing and ends with exit 0.\n";
    for (const project_facts& p : r.projects) {
        o += "\nProject " + p.name + ": " +
             (p.deletable_now() ? "deletable now" : "not deletable now") + "\n";
        if (!p.not_processed_reason.empty()) line(&o, "not processed", p.not_processed_reason);
        // All blockers are listed although the first alone decides the outcome, so the user can
        // see everything that has to be cleared before a new run.
        for (const blocker& b : p.blockers)
            line(&o, "refused by",
                 std::string(kind_word(b.kind)) + " " + b.name + ": " + blocker_words(b));
        for (const own_mark& m : p.marks)
            line(&o, "marked",
                 std::string(kind_word(m.kind)) + " " + m.name +
                     ": carries the deletion mark of an earlier run");
        // A project left out of the run was not examined; its files, counts and table state would
        // otherwise read as missing or unknown.
        if (p.not_processed_reason.empty()) {
            std::string there, gone;
            // The conditional picks the string to extend. Each name gets a blank in front, and
            // substr(1) below drops the first: files a and b give " a b", shown as "a b".
            for (const file_fact& f : p.files) (f.present ? there : gone) += " " + f.rel;
            line(&o, "files", there.empty() ? "none" : there.substr(1));
            if (!gone.empty()) line(&o, "missing", gone.substr(1));
            // Shown when at least one of the two lists was read; with neither read there is no
            // count to tell.
            if (p.groups >= 0 || p.nets >= 0) {
                // The list that was not read counts as 0 here: a project without a group file and
                // with 3 job nets reads "0 groups, 3 job nets".
                const int g = p.groups < 0 ? 0 : p.groups, n = p.nets < 0 ? 0 : p.nets;
                line(&o, "records",
                     std::to_string(g) + (g == 1 ? " group, " : " groups, ") + std::to_string(n) +
                         (n == 1 ? " job net" : " job nets"));
            }
            // Three states: below 0 the table could not be searched, 0 the project is not in it,
            // anything else it is.
            line(&o, "project table",
                 p.in_table < 0 ? "unknown (no control table)"
                 : p.in_table   ? "the daemon holds the project"
                                : "the daemon does not hold the project");
        }
        line(&o, "a run would", outcome_words(p, h.deltime));
        line(&o, "what to do", advice_words(p));
    }
    return o;
}

// Writes the report as one object on one line. Unlike the text form it writes the health members
// in every case, so a reader must look at table_attached before taking init_done1, the queues or
// the carry options for the daemon's values. The exit_status passed in goes to the top level; the
// one inside a project is the predicted status of a run.
std::string render_json(const check_report& r, int exit_status) {
    const health_facts& h = r.health;
    auto queue = [](const health_facts::queue& q) {
        return jobj()
            .add("msqid", jn(q.msqid))
            .add("exists", jb(q.exists))
            .add("waiting", jn(q.waiting))
            .str();
    };
    jobj health;
    health.add("database", js(h.db_path))
        .add("database_found", jb(h.db_found))
        .add("temp_file", js(h.temp_path))
        .add("temp_present", jb(h.temp_present))
        .add("shmid", jn(h.shmid))
        .add("table_attached", jb(h.table_attached))
        .add("table_error", js(h.table_error))
        .add("init_done1", jn(h.init_done1))
        .add("init_done2", jn(h.init_done2))
        .add("daemon_lang", jn(h.daemon_lang))
        .add("own_lang", jn(h.own_lang))
        .add("group_queue", queue(h.group_queue))
        .add("net_queue", queue(h.net_queue))
        .add("carry_group", jb(h.carry_option & CARRY_GROUP))
        .add("carry_net", jb(h.carry_option & CARRY_NET))
        .add("carry_canceled", jb(h.carry_option2 & CARRY_CANCELED))
        .add("time_offset", jn(h.time_offset))
        .add("acl_loads", jb(h.acl_loads))
        .add("acl_error", js(h.acl_text))
        .add("deltime", jn(h.deltime))
        .add("trace", js(h.trace_path))
        .add("error_dump", js(h.dump_path))
        .add("root_user", jb(h.root_user))
        .add("startup_status", jn(h.startup_status))
        .add("startup_problem", js(h.startup_problem));
    // Takes h by reference because outcome_words needs DELTIME, which is kept in the health record
    // and not with the project.
    auto project = [&](const project_facts& p) {
        jobj files;
        // The relative file names serve as keys, in the order in which probe_project tested them;
        // a project that was left out gives an empty object.
        for (const file_fact& f : p.files) files.add(f.rel.c_str(), jb(f.present));
        // in_table is null when the project table could not be searched, so a reader can tell that
        // from false. The counts have no such form: a list that was not read shows as a number
        // below 0.
        return jobj()
            .add("name", js(p.name))
            .add("deletable", jb(p.deletable_now()))
            .add("not_processed", js(p.not_processed_reason))
            .add("blockers", jarr(p.blockers,
                                  [](const blocker& b) {
                                      // kind, rule, step and carry are the fixed keys to match on;
                                      // words is the sentence of the text report and may be
                                      // reworded.
                                      return jobj()
                                          .add("kind", js(kind_key(b.kind)))
                                          .add("name", js(b.name))
                                          .add("rule", js(rule_key(b.rule)))
                                          .add("step", js(step_key(b.step)))
                                          .add("carry", js(carry_key(b.carry)))
                                          .add("status", jn(b.status))
                                          .add("words", js(blocker_words(b)))
                                          .str();
                                  }))
            .add("marks", jarr(p.marks,
                               [](const own_mark& m) {
                                   return jobj()
                                       .add("kind", js(kind_key(m.kind)))
                                       .add("name", js(m.name))
                                       .str();
                               }))
            .add("files", files.str())
            .add("groups", jn(p.groups))
            .add("nets", jn(p.nets))
            .add("in_table", p.in_table < 0 ? "null" : jb(p.in_table == 1))
            .add("outcome", js(outcome_key(p.outcome)))
            .add("exit_status", jn(p.exit_status))
            .add("run_would", js(outcome_words(p, h.deltime)))
            .add("advice", js(advice_words(p)))
            .str();
    };
    jobj root;
    root.add("subsystem", jn(h.sys)).add("mod", jn(r.mod));
    // Exactly one of the two members is written, and the date wins, so the key that is present
    // tells how the projects were selected.
    if (!r.date.empty())
        root.add("date", js(r.date));
    else
        root.add("project", js(r.project));
    root.add("health", health.str())
        .add("projects", jarr(r.projects, project))
        .add("exit_status", jn(exit_status));
    return root.str() + "\n";
}

// Tells what became of an earlier run, project by project, with a next step where something is
// left to do. With found false the other fields mean nothing, and one line naming the trace is the
// whole answer.
std::string render_last_run_text(const last_run_report& r) {
    if (!r.found) return "No run of orvaSchDelete in " + r.trace_path + "\n";
    std::string o =
        "Run of orvaSchDelete, process " + std::to_string(r.pid) + ", started " + r.started + "\n";
    line(&o, "arguments", r.arguments);
    // A status below 0 means that no end of the run is known; the report cannot tell a killed run
    // from one still at work, so it names both.
    line(&o, "ended",
         r.exit_status < 0
             ? "not ended (killed, or still running)"
             : "exit " + std::to_string(r.exit_status) + (r.timed_out ? " (time-out)" : ""));
    if (!r.startup_error.empty()) line(&o, "start-up", r.startup_error);
    for (const run_project& p : r.projects) {
        std::string w = p.name + ": ";
        switch (p.result) {
            case run_result_kind::deleted: w += "deleted"; break;
            case run_result_kind::refused:
                w += "refused (exit " + std::to_string(p.ret) + ") by " + p.object + ": " + p.rule +
                     "; nothing of it was changed unless its groups had been handed over";
                break;
            // Unlike a refusal, a failure may have no object; the "at" part is then left out so
            // that no empty name is shown.
            case run_result_kind::failed:
                w += "failed (" + std::to_string(p.ret) + ")" +
                     (p.object.empty() ? "" : " at " + p.object + ": " + p.rule);
                break;
            case run_result_kind::not_processed: w += "not processed (" + p.rule + ")"; break;
            case run_result_kind::pending:
                w += "pending at the time-out, " + state_words(p.state);
                // In state 3 nothing was handed to a daemon, so a busy object explains the
                // waiting. In the later states the run was waiting for a daemon, and the busy
                // object is not named.
                if (p.state == 3 && p.busy_seen) w += " (" + p.object + " was busy)";
                break;
            case run_result_kind::interrupted:
                w += "left when the run stopped, " + state_words(p.state);
                break;
        }
        o += "  " + w + "\n";
        // Stays empty for a deleted project, which then gets no "next" line. For one not
        // processed, the rule is compared with the whole text "list full", where advice_words
        // compares only the beginning.
        std::string next;
        if (p.result == run_result_kind::pending || p.result == run_result_kind::interrupted)
            next = "orvaSchDelCheck " + p.name + " tells what is left and what a rerun would do";
        else if (p.result == run_result_kind::refused || p.result == run_result_kind::failed)
            next = "orvaSchDelCheck " + p.name + " lists every object that refuses it";
        else if (p.result == run_result_kind::not_processed)
            next = p.rule == "list full" ? "run the same date again" : "remove its files by hand";
        if (!next.empty()) o += "      next: " + next + "\n";
    }
    for (const std::string& d : r.dumps) {
        // Works on a copy, since the report is const. Line breaks become blanks so that each dump
        // stays on one labelled line.
        std::string one = d;
        for (char& c : one)
            if (c == '\n') c = ' ';
        line(&o, "error dump", one);
    }
    return o;
}

// The JSON form of the earlier run. Dumps keep their line breaks, which js escapes, and the state
// is written for every project whatever its result. exit_status is that of the run, null if it has
// not ended; check_exit_status is the value passed in by the caller.
std::string render_last_run_json(const last_run_report& r, int exit_status) {
    auto project = [](const run_project& p) {
        return jobj()
            .add("name", js(p.name))
            .add("result", js(result_key(p.result)))
            .add("object", js(p.object))
            .add("rule", js(p.rule))
            .add("ret", jn(p.ret))
            .add("state", jn(p.state))
            .add("state_words", js(state_words(p.state)))
            .str();
    };
    return jobj()
               .add("trace", js(r.trace_path))
               .add("found", jb(r.found))
               .add("pid", jn(r.pid))
               .add("started", js(r.started))
               .add("arguments", js(r.arguments))
               .add("exit_status", r.exit_status < 0 ? "null" : jn(r.exit_status))
               .add("timed_out", jb(r.timed_out))
               .add("startup_error", js(r.startup_error))
               .add("projects", jarr(r.projects, project))
               .add("dumps", jarr(r.dumps, [](const std::string& d) { return js(d); }))
               .add("check_exit_status", jn(exit_status))
               .str() +
           "\n";
}
