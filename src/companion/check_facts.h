// What orvaSchDelCheck finds out, as plain records: the subsystem's health,
// one record per selected project, and the projects of one earlier run of the
// command. The examination fills them, the renderers print them as text or
// JSON from the same fields, so both outputs carry the same facts.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "command/carry_over.h"

// ---- The subsystem --------------------------------------------------------

struct health_facts {
    int sys = 0;
    bool root_user = false;  // the command itself runs only as root
    bool db_found = false;
    std::string db_path;
    std::string temp_path;
    bool temp_present = false;
    int shmid = -1;  // from temp, -1 when unreadable
    bool table_attached = false;
    std::string table_error;  // why not (the held dump text), when it did not attach
    int init_done1 = 0;
    int init_done2 = 0;
    int daemon_lang = -1;
    int own_lang = 0;
    struct queue {
        int msqid = -1;
        bool exists = false;
        long waiting = 0;  // requests in the queue, not yet read by the daemon
    } group_queue, net_queue;
    unsigned carry_option = 0;
    unsigned carry_option2 = 0;
    int time_offset = 0;
    bool acl_loads = false;
    std::string acl_text;  // the loader's text when it does not load
    int deltime = 0;
    std::string trace_path;
    std::string dump_path;

    // The first start-up check of the command that would fail, in the
    // command's order, with the exit status it would end with; 0 and "" when
    // the command would start.
    int startup_status = 0;
    std::string startup_problem;
};

// ---- One project ----------------------------------------------------------

enum class object_kind { group, net, file };

// Why a group, a job net or a file stops the deletion.
enum class block_rule { busy, not_ended, executing, carried_over, file_error };

// Which step of the command meets it.
enum class check_step {
    group_step,    // the group step: groups, then the job nets outside groups
    net_step,      // the job net step of a project without a group file
    after_groups,  // the job net step once the group daemon removed the groups
};

struct blocker {
    blocker(object_kind k, std::string n, block_rule r, check_step s)
        : kind(k), name(std::move(n)), rule(r), step(s) {}
    object_kind kind;
    std::string name;
    block_rule rule;
    check_step step;
    carry_reason carry = carry_reason::none;  // for carried_over
    int status = 0;                           // the record's status value
    std::string detail;                       // plan text, file error text
};

struct own_mark {
    object_kind kind;  // group or net
    std::string name;
};

// What a run of the command would do with the project now.
enum class run_outcome {
    deletes,               // deletes it (exit 0)
    resends,               // finds its own marks of an earlier run, asks the daemon again
    waits_busy,            // retries every pass while something is busy (time-out: 14)
    waits_table,           // job net file gone: waits for the daemon's project table (14)
    refuses,               // refused at once (8, 12 or 5); nothing is changed
    refuses_after_groups,  // deletes the groups, then refuses at the job net step (8)
    not_found,             // no project file (7)
    not_processed,         // left out of a date run (list full, name too long)
};

struct file_fact {
    std::string rel;  // relative to the database directory
    bool present;
};

struct project_facts {
    std::string name;
    std::string not_processed_reason;  // date mode: why the command leaves it out
    bool exists = false;               // <name>.jsp
    std::vector<file_fact> files;
    int groups = -1;  // records read, -1 when the file is absent
    int nets = -1;
    std::vector<blocker> blockers;  // every one, in the command's order
    std::vector<own_mark> marks;
    int in_table = -1;  // the daemon's project table holds it: 1, 0, -1 unknown
    run_outcome outcome = run_outcome::deletes;
    int exit_status = 0;  // the command's status for this project alone
    bool deletable_now() const {
        return outcome == run_outcome::deletes || outcome == run_outcome::resends;
    }
};

struct check_report {
    health_facts health;
    int mod = 0;
    std::string project;  // name mode
    std::string date;     // date mode
    std::vector<project_facts> projects;
};

// ---- One earlier run ------------------------------------------------------

enum class run_result_kind { deleted, refused, not_processed, pending, interrupted, failed };

struct run_project {
    std::string name;
    run_result_kind result = run_result_kind::deleted;
    std::string object;  // "group G1", "job net N1" (refused, busy)
    std::string rule;    // the rule in words
    int ret = 0;         // the driver's result for it
    int state = -1;      // the driver's state at the end (pending, interrupted)
    bool busy_seen = false;
};

struct last_run_report {
    std::string trace_path;
    bool found = false;
    long pid = 0;
    std::string started;    // time of the first line
    std::string arguments;  // the command line as traced
    int exit_status = -1;   // -1: the run did not end (killed) or is still running
    bool timed_out = false;
    std::string startup_error;  // an "ERROR END" of main
    std::vector<run_project> projects;
    std::vector<std::string> dumps;  // error dump texts of that process
};
