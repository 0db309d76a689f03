// Writes projects into a database directory through the record layer.
#include "orva_project_builder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "db/orva_grp_rec.h"
#include "db/orva_io.h"
#include "db/orva_tasn_rec.h"
#include "orva_project_os.h"
#include "platform/orva_path.h"
#include "util/cmd_status.h"
#include "util/orva_names.h"

namespace orva_project {
namespace {

// Owns a list of the record layer until the end of the scope.
struct grp_list {
    grp_rec* head = nullptr;
    ~grp_list() { grp_rec_dispose(head); }
};
struct tasn_list {
    tasn_rec* head = nullptr;
    ~tasn_list() { tasn_rec_dispose(head); }
};

// Fills a fixed-size text field and pads the rest with zero bytes. A value must leave room for the
// terminating zero: a char[20] field takes 19 characters and refuses 20, in which case the field
// stays as it was.
template <std::size_t N>
bool put_text(char (&field)[N], const std::string& value) {
    if (value.size() >= N) return false;
    std::memset(field, 0, N);
    std::memcpy(field, value.data(), value.size());
    return true;
}

// Appends the code that cmd_error_get() reports at this moment, so build the message directly
// after the call that failed.
std::string failure(const std::string& what) {
    return what + " (error code " + std::to_string(cmd_error_get()) + ")";
}

// The build's name of a project's database file (or its backup), and of an
// entry of one of the installation's directories.
std::string db_file(const std::string& db, orva_db_place place, const std::string& project,
                    orva_db_file kind) {
    char buf[2048];
    return orva_name_db_file(buf, sizeof buf, db.c_str(), place, project.c_str(), kind) ? buf : "";
}
std::string in_db(const std::string& db, orva_db_place place, const std::string& entry) {
    char buf[2048];
    return orva_name_in_db(buf, sizeof buf, db.c_str(), place, entry.c_str()) ? buf : "";
}

// An empty database file, created the way the access layer creates them.
std::string write_empty_db_file(const std::string& path) {
    // A negative result is a failure. Any other result is not the handle itself:
    // JOBSCH_handle_of_open derives the handle from it for the close.
    const int r = JOBSCH_dbfile_open(path.c_str(), nullptr, 4);
    if (r < 0) return "create " + path;
    JOBSCH_dbfile_close(JOBSCH_handle_of_open(r));
    return "";
}

// Turns the group descriptions into a linked list in the same order. Each new record is linked in
// before its fields are filled, so on an early return the caller's grp_list still owns the
// half-built list and disposes of it.
std::string build_groups(const project_desc& p, grp_list& list) {
    grp_rec** tail = &list.head;
    int number = 0;
    for (const auto& g : p.groups) {
        ++number;
        grp_rec* r = grp_rec_new();
        if (r == nullptr) return failure("grp_rec_new");
        *tail = r;
        // tail points at the link to be set next, first the list head and then the next field of
        // the newest record, so appending needs no special case for the first group.
        tail = &r->next;
        if (!put_text(r->rec.grp_name, g.name)) return "group name too long: " + g.name;
        // An empty plan time is stored as nineteen blanks, not as an empty string.
        if (!put_text(r->rec.grp_plan_time,
                      g.plan_time.empty() ? std::string(19, ' ') : g.plan_time))
            return "group plan time too long: " + g.plan_time;
        // An id of 0 takes the group's position, counted from 1 over all groups of the project.
        // Ids 0, 50, 0 therefore become 1, 50, 3: an explicit id does not shift the numbers after
        // it.
        r->rec.grp_id = g.id != 0 ? g.id : number;
        r->rec.grp_status = g.status;
        r->rec.attrib_flag = g.attrib_flag;
        r->rec.oper_flag = g.oper_flag;
        r->rec.save_mode = g.save_mode;
        r->rec.end_flag = g.end_flag;
        r->rec.busy_flag = g.busy_flag;
        // The net entries hang off their group in a list of their own, appended the same way. Only
        // the names are stored; they are not compared with the project's net descriptions.
        grp_netinfo** etail = &r->netinfo;
        int n = 0;
        for (const auto& net : g.nets) {
            grp_netinfo* e = grp_netinfo_new();
            if (e == nullptr) return failure("grp_netinfo_new");
            *etail = e;
            etail = &e->next;
            if (!put_text(e->rec.net_name, net)) return "job net name too long: " + net;
            e->rec.net_number = ++n;
        }
        // n has counted the entries while numbering them, so two nets get the numbers 1 and 2 and
        // a count of 2.
        r->rec.grp_net_count = n;
    }
    return "";
}

// Builds the job net list under the same ownership rule as build_groups: records are linked in
// first and filled afterwards, so the caller's tasn_list can dispose of them after an error. The
// job records hang off their net.
std::string build_nets(const project_desc& p, tasn_list& list) {
    tasn_rec** tail = &list.head;
    int number = 0;
    for (const auto& n : p.nets) {
        tasn_rec* r = tasn_rec_new();
        if (r == nullptr) return failure("tasn_rec_new");
        *tail = r;
        tail = &r->next;
        if (!put_text(r->tasknet_name, n.name)) return "job net name too long: " + n.name;
        if (!put_text(r->tasknet_start_plan, n.start_plan))
            return "start plan too long: " + n.start_plan;
        if (!put_text(r->grp_name, n.group)) return "group name too long: " + n.group;
        r->tasknet_number = ++number;
        r->tasknet_status = n.status;
        // start_kind is cut to 16 bits here and carry_mark to 8 bits below. parse_net limits both
        // to the matching range, but a description filled in directly by a caller is not
        // range-checked.
        r->start_kind = static_cast<std::uint16_t>(n.start_kind);
        // A group name alone is enough to set this bit, so a net with group=G has it set even with
        // grp_define=0.
        r->grp_flag.set(grp_flag_bits::grp_define, n.grp_define || !n.group.empty());
        // assign takes the whole word from the description, while the set calls below change a
        // single named bit.
        r->tasknet_op.assign(n.tasknet_op);
        r->save_flag.assign(n.save_flag);
        r->attrib_flag.set(attrib_flag_bits::execute, n.execute);
        r->attrib_flag.set(attrib_flag_bits::carry_attr, n.carry_attr);
        r->exempt_word.set(exempt_word_bits::exempt_flag, n.exempt);
        r->carry_word.set(carry_word_bits::carry_mark_off, n.carry_mark_off);
        r->carry_mark = static_cast<std::int8_t>(n.carry_mark);
        tast_rec** jtail = &r->task;
        // The jobs are placeholders in which only the number is filled in. With jobs=3 the records
        // are numbered 1, 2, 3 and both counters below become 3.
        for (int j = 0; j < n.jobs; ++j) {
            tast_rec* job = tast_rec_new();
            if (job == nullptr) return failure("tast_rec_new");
            *jtail = job;
            jtail = &job->next;
            job->task_number = j + 1;
        }
        r->task_num = n.jobs;
        r->nonrecovery_task_num = n.jobs;
    }
    return "";
}

}  // namespace

std::string param_file_name(const std::string& project, const std::string& net) {
    char buf[512];
    return orva_name_net_param(buf, sizeof buf, project.c_str(), net.c_str()) ? buf : "";
}

std::string log_file_name(const std::string& project, const std::string& net) {
    char buf[512];
    return orva_name_net_log(buf, sizeof buf, project.c_str(), net.c_str()) ? buf : "";
}

// Checks the name, creates the directories, then writes the project, group and job net files, the
// files of the single nets and finally the project's own directories. The first failure ends the
// work, and what was written before it stays on disk.
std::string write_project(const std::string& db, const project_desc& p) {
    // The name becomes part of file names and is a directory name of its own under spool and
    // param, so separators and the two special directory names are refused. The slash is tested in
    // addition to ORVA_PATH_SEP, whatever that is on the platform.
    if (p.name.empty() || p.name.find('/') != std::string::npos ||
        p.name.find(ORVA_PATH_SEP) != std::string::npos || p.name == "." || p.name == "..")
        return "bad project name: " + p.name;
    // These directories have to exist before the steps below, which put backups, parameter files
    // and the project's own directories into them.
    for (const orva_db_place sub :
         {orva_db_place::backup, orva_db_place::prop, orva_db_place::param, orva_db_place::spool})
        if (std::string e = make_dir(orva_path_join(db, orva_db_place_dir(sub))); !e.empty())
            return e;

    const std::string jsp_text = "project=" + p.name + "\n";
    if (p.jsp) {
        if (std::string e = write_text(
                db_file(db, orva_db_place::top, p.name, orva_db_file::project), jsp_text);
            !e.empty())
            return e;
        if (p.backups) {
            std::string e = write_text(
                db_file(db, orva_db_place::backup, p.name, orva_db_file::project), jsp_text);
            if (!e.empty()) return e;
        }
    }

    // 1 asks for the file even without groups, which leads to the empty-file branch below; 0 wins
    // over existing groups, which are then not written at all; -1 follows the list.
    const bool want_grp = p.grp_file == 1 || (p.grp_file == -1 && !p.groups.empty());
    if (want_grp) {
        grp_list groups;
        if (std::string e = build_groups(p, groups); !e.empty()) return e;
        // Without groups there is no list head to hand to the record layer, and a null result
        // counts as failure further down, so the empty file is created directly. Here the backup
        // needs a call of its own.
        if (groups.head == nullptr) {
            if (std::string e = write_empty_db_file(
                    db_file(db, orva_db_place::top, p.name, orva_db_file::group));
                !e.empty())
                return e;
            if (p.backups) {
                std::string e = write_empty_db_file(
                    db_file(db, orva_db_place::backup, p.name, orva_db_file::group));
                if (!e.empty()) return e;
            }
        } else {
            // The backups setting selects which record layer function writes the list; no separate
            // backup step follows. Null from either one means failure.
            grp_rec* done = p.backups ? set_grp_info_jobsch(groups.head, db.c_str(), p.name.c_str(),
                                                            ORVA_INVALID_HANDLE)
                                      : set_grp_info(groups.head, db.c_str(), p.name.c_str(),
                                                     ORVA_INVALID_HANDLE);
            if (done == nullptr) return failure("writing the group file of " + p.name);
        }
    }

    // Same three-way choice as for the group file, with the net list deciding when the value is
    // -1.
    const bool want_dbx = p.dbx_file == 1 || (p.dbx_file == -1 && !p.nets.empty());
    if (want_dbx) {
        // The list is freed at the end of this block, also on the early returns, so nothing may
        // keep a pointer into it.
        tasn_list nets;
        if (std::string e = build_nets(p, nets); !e.empty()) return e;
        if (nets.head == nullptr) {
            if (std::string e =
                    write_empty_db_file(db_file(db, orva_db_place::top, p.name, orva_db_file::net));
                !e.empty())
                return e;
            if (p.backups) {
                std::string e = write_empty_db_file(
                    db_file(db, orva_db_place::backup, p.name, orva_db_file::net));
                if (!e.empty()) return e;
            }
        } else {
            tasn_rec* done = p.backups ? set_net_info_jobsch(nets.head, db.c_str(), p.name.c_str(),
                                                             ORVA_INVALID_HANDLE)
                                       : set_net_info(nets.head, db.c_str(), p.name.c_str(),
                                                      ORVA_INVALID_HANDLE);
            if (done == nullptr) return failure("writing the job net file of " + p.name);
        }
    }

    // This loop depends only on a net's files setting: with dbx_file 0 the parameter and log files
    // are still written.
    for (const auto& n : p.nets) {
        if (!n.files) continue;
        const std::string prm = param_file_name(p.name, n.name);
        const std::string text = "jobnet=" + n.name + "\n";
        const std::string log = log_file_name(p.name, n.name);
        // Both names are checked before the first write, so a net whose name does not fit leaves
        // none of its files behind.
        if (prm.empty() || log.empty()) return "job net name too long: " + n.name;
        // The same text goes to three places: the parameter file, its copy in the backup directory
        // and the log beside the project file. The backup copy does not depend on p.backups.
        for (const std::string& path :
             {in_db(db, orva_db_place::prop, prm), in_db(db, orva_db_place::backup, prm),
              in_db(db, orva_db_place::top, log)})
            if (std::string e = write_text(path, text); !e.empty()) return e;
    }

    if (p.dirs) {
        for (const std::string& top :
             {in_db(db, orva_db_place::spool, p.name), in_db(db, orva_db_place::param, p.name)}) {
            const std::string sub = orva_path_join(top, "sub");
            // The outer directory has to be made first, since sub lies inside it. With both levels
            // under spool and param, a project ends up with four data.txt files.
            if (std::string e = make_dir(top); !e.empty()) return e;
            if (std::string e = make_dir(sub); !e.empty()) return e;
            if (std::string e = write_text(orva_path_join(top, "data.txt"), jsp_text); !e.empty())
                return e;
            if (std::string e = write_text(orva_path_join(sub, "data.txt"), jsp_text); !e.empty())
                return e;
        }
    }
    return "";
}

// ---- Text form ---------------------------------------------------------

namespace {

// One row of the tables through which parse_flags turns a word into a bit mask. The key of the
// field selects the table, so a word such as "operation" or "start" can stand in several tables
// with a different constant in each.
struct flag_name {
    const char* name;
    std::uint32_t mask;
};

constexpr flag_name group_oper_names[] = {
    {"operation", GRP_OPER_OPERATION}, {"hold", GRP_OPER_HOLD},   {"release", GRP_OPER_RELEASE},
    {"cancel", GRP_OPER_CANCEL},       {"start", GRP_OPER_START}, {"rerun", GRP_OPER_RERUN},
    {"cope", GRP_OPER_COPE},
};
constexpr flag_name group_save_names[] = {
    {"operation", GRP_SAVE_OPERATION},
    {"addition", GRP_SAVE_ADDITION},
    {"change", GRP_SAVE_CHANGE},
    {"delete", GRP_SAVE_DELETE},
};
constexpr flag_name group_attrib_names[] = {
    {"scheduling", GRP_ATTRIB_SCHEDULING},
    {"poff_start", GRP_ATTRIB_POFF_START},
};
constexpr flag_name net_op_names[] = {
    {"net_control", tasknet_op_bits::net_control},
    {"net_cancel", tasknet_op_bits::net_cancel},
    {"start", tasknet_op_bits::start},
    {"rerun", tasknet_op_bits::rerun},
    {"msg_start", tasknet_op_bits::msg_start},
    {"pause", tasknet_op_bits::pause},
    {"liberate", tasknet_op_bits::liberate},
    {"disable", tasknet_op_bits::disable},
    {"enable", tasknet_op_bits::enable},
    {"cope", tasknet_op_bits::cope},
};
constexpr flag_name net_save_names[] = {
    {"net_control", save_flag_bits::net_control},
    {"net_add", save_flag_bits::net_add},
    {"net_change", save_flag_bits::net_change},
    {"net_delete", save_flag_bits::net_delete},
};

// Accepts a whole string as a number within lo..hi and leaves out untouched otherwise. Base 0 lets
// the prefix choose the notation: 0x10 is 16, and a leading zero means octal, so 010 is 8.
// Trailing characters, as in 12x, are refused by the test on end.
bool parse_int(const std::string& s, long long lo, long long hi, long long* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would make
    // a valid number look wrong.
    errno = 0;
    long long v = std::strtoll(s.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// A number (0x.. allowed) or a comma list of flag names.
template <std::size_t N>
bool parse_flags(const std::string& s, const flag_name (&names)[N], std::uint32_t max,
                 std::uint32_t* out) {
    long long v;
    // The number form is tried first. A number above max, such as 0x100 with a max of 0xff, falls
    // through to the names and is refused there as an unknown one.
    if (parse_int(s, 0, static_cast<long long>(max), &v)) {
        *out = static_cast<std::uint32_t>(v);
        return true;
    }
    std::uint32_t mask = 0;
    std::stringstream ss(s);
    std::string item;
    // Names are combined with OR, so order and repetition do not matter. An empty value yields no
    // items and gives mask 0, whereas an empty item between two commas matches no name and fails.
    while (std::getline(ss, item, ',')) {
        bool found = false;
        for (const auto& f : names)
            if (item == f.name) {
                mask |= f.mask;
                found = true;
            }
        if (!found) return false;
    }
    *out = mask;
    return true;
}

// Splits a line into words; a double-quoted part may hold blanks.
bool split_words(const std::string& line, std::vector<std::string>* words) {
    // Quotes are dropped and may open in the middle of a word: plan="a b" becomes the single word
    // plan=a b. Words are appended as they are completed, so some may already be in the list when
    // false is returned.
    std::string cur;
    bool in_word = false, quoted = false;
    for (char c : line) {
        if (quoted) {
            if (c == '"')
                quoted = false;
            else
                cur.push_back(c);
        } else if (c == '"') {
            quoted = true;
            // Set at the quote itself, so that a pair of quotes with nothing between them still
            // counts as a word.
            in_word = true;
        } else if (c == ' ' || c == '\t') {
            // The test keeps leading blanks and runs of blanks from producing empty words.
            if (in_word) words->push_back(cur);
            cur.clear();
            in_word = false;
        } else {
            cur.push_back(c);
            in_word = true;
        }
    }
    if (quoted) return false;
    // The last word has no blank after it to complete it.
    if (in_word) words->push_back(cur);
    return true;
}

// Splits at commas and drops empty items, so NET01,,NET02 gives two names and an empty value gives
// an empty list. parse_flags is stricter about an empty item between commas.
std::vector<std::string> split_list(const std::string& s) {
    std::vector<std::string> items;
    std::stringstream ss(s);
    std::string item;
    while (std::getline(ss, item, ','))
        if (!item.empty()) items.push_back(item);
    return items;
}

// Accepts just "0" and "1". On other input out is left alone, so a field passed in directly keeps
// its former value.
bool parse_bool(const std::string& s, bool* out) {
    if (s == "0" || s == "1") {
        *out = s == "1";
        return true;
    }
    return false;
}

// Fills a group from the words of its line. The caller guarantees at least two words: the record
// type, which is not looked at here, and the name.
std::string parse_group(const std::vector<std::string>& w, group_desc* g) {
    g->name = w[1];
    for (std::size_t i = 2; i < w.size(); ++i) {
        // Only the first equals sign separates key and value, so the value may contain more of
        // them.
        auto eq = w[i].find('=');
        if (eq == std::string::npos) return "expected key=value: " + w[i];
        std::string k = w[i].substr(0, eq), v = w[i].substr(eq + 1);
        long long n;
        std::uint32_t f;
        bool b;
        // Each condition joins the key with the parsing of its value, so a bad value falls through
        // to the last else and reports like an unknown key: end=256 gives "bad group field:
        // end=256". Fields apply from left to right: scheduling=1 after attrib=poff_start adds its
        // bit, while attrib after scheduling replaces the whole byte.
        if (k == "status" && parse_int(v, INT32_MIN, INT32_MAX, &n))
            g->status = static_cast<int>(n);
        else if (k == "id" && parse_int(v, INT32_MIN, INT32_MAX, &n))
            g->id = static_cast<int>(n);
        else if (k == "plan")
            g->plan_time = v;
        else if (k == "scheduling" && parse_bool(v, &b))
            g->attrib_flag = static_cast<std::uint8_t>(b ? g->attrib_flag | GRP_ATTRIB_SCHEDULING
                                                         : g->attrib_flag & ~GRP_ATTRIB_SCHEDULING);
        else if (k == "attrib" && parse_flags(v, group_attrib_names, 0xff, &f))
            g->attrib_flag = static_cast<std::uint8_t>(f);
        else if (k == "oper" && parse_flags(v, group_oper_names, 0xff, &f))
            g->oper_flag = static_cast<std::uint8_t>(f);
        else if (k == "save" && parse_flags(v, group_save_names, 0xff, &f))
            g->save_mode = static_cast<std::uint8_t>(f);
        else if (k == "end" && parse_int(v, 0, 0xff, &n))
            g->end_flag = static_cast<std::uint8_t>(n);
        else if (k == "busy" && parse_int(v, 0, 0xff, &n))
            g->busy_flag = static_cast<std::uint8_t>(n);
        else if (k == "nets")
            g->nets = split_list(v);
        else
            return "bad group field: " + w[i];
    }
    return "";
}

// Works like parse_group, with the same first two words and the same error for a bad value and an
// unknown key.
std::string parse_net(const std::vector<std::string>& w, net_desc* n) {
    n->name = w[1];
    for (std::size_t i = 2; i < w.size(); ++i) {
        auto eq = w[i].find('=');
        if (eq == std::string::npos) return "expected key=value: " + w[i];
        std::string k = w[i].substr(0, eq), v = w[i].substr(eq + 1);
        long long x;
        std::uint32_t f;
        // In the branches with an empty body, parse_bool has already stored the value in the
        // description as part of the condition. They must stay in the chain, or a valid field
        // would reach the error at its end.
        if (k == "status" && parse_int(v, 0, UINT32_MAX, &x))
            n->status = static_cast<unsigned>(x);
        else if (k == "kind" && parse_int(v, 0, 0xffff, &x))
            n->start_kind = static_cast<unsigned>(x);
        else if (k == "plan")
            n->start_plan = v;
        else if (k == "group")
            n->group = v;
        else if (k == "grp_define" && parse_bool(v, &n->grp_define)) {
        } else if (k == "op" && parse_flags(v, net_op_names, UINT32_MAX, &f))
            n->tasknet_op = f;
        else if (k == "save" && parse_flags(v, net_save_names, UINT32_MAX, &f))
            n->save_flag = f;
        else if (k == "execute" && parse_bool(v, &n->execute)) {
        } else if (k == "carry_attr" && parse_bool(v, &n->carry_attr)) {
        } else if (k == "exempt" && parse_bool(v, &n->exempt)) {
        } else if (k == "carry_mark" && parse_int(v, -128, 127, &x))
            n->carry_mark = static_cast<int>(x);
        else if (k == "carry_mark_off" && parse_bool(v, &n->carry_mark_off)) {
        } else if (k == "jobs" && parse_int(v, 0, 255, &x))
            n->jobs = static_cast<int>(x);
        else if (k == "files" && parse_bool(v, &n->files)) {
        } else
            return "bad net field: " + w[i];
    }
    return "";
}

// Handles the settings on the project line itself; its groups and nets arrive on later lines. The
// range -1 to 1 for grp and dbx matches the three cases that write_project distinguishes.
std::string parse_project_line(const std::vector<std::string>& w, project_desc* p) {
    p->name = w[1];
    for (std::size_t i = 2; i < w.size(); ++i) {
        auto eq = w[i].find('=');
        if (eq == std::string::npos) return "expected key=value: " + w[i];
        std::string k = w[i].substr(0, eq), v = w[i].substr(eq + 1);
        long long x;
        if (k == "jsp" && parse_bool(v, &p->jsp)) {
        } else if (k == "grp" && parse_int(v, -1, 1, &x))
            p->grp_file = static_cast<int>(x);
        else if (k == "dbx" && parse_int(v, -1, 1, &x))
            p->dbx_file = static_cast<int>(x);
        else if (k == "backups" && parse_bool(v, &p->backups)) {
        } else if (k == "dirs" && parse_bool(v, &p->dirs)) {
        } else
            return "bad project field: " + w[i];
    }
    return "";
}

}  // namespace

// Reads line by line and adds to out without clearing it. On an error the entries made so far stay
// there, including the partly filled one of the failing line, so use the result only when the
// returned string is empty.
std::string parse_projects(const std::string& text, std::vector<project_desc>* out) {
    std::stringstream in(text);
    std::string line;
    int lineno = 0;
    while (std::getline(in, line)) {
        ++lineno;
        auto hash = line.find('#');
        // A line containing a double quote is not cut, so a quoted value such as plan="run #2"
        // keeps its text.
        if (hash != std::string::npos && line.find('"') == std::string::npos) line.erase(hash);
        std::vector<std::string> w;
        if (!split_words(line, &w)) return "line " + std::to_string(lineno) + ": unbalanced quote";
        // Blank and comment-only lines end here. They have been counted already, so reported line
        // numbers match the text.
        if (w.empty()) continue;
        std::string err;
        // This has to come before the record types, because their parsers read w[1] unchecked.
        if (w.size() < 2) {
            err = "a record needs a name";
        } else if (w[0] == "project") {
            // The entry is created first and filled in place. Later group and net lines reach it
            // through back(), which is how they attach to the latest project.
            out->emplace_back();
            err = parse_project_line(w, &out->back());
        } else if (out->empty()) {
            // Tested before the record type, so that back() below is never called on an empty
            // vector. An unknown type in this position therefore gets this message too.
            err = "\"" + w[0] + "\" before the first project line";
        } else if (w[0] == "group") {
            out->back().groups.emplace_back();
            err = parse_group(w, &out->back().groups.back());
        } else if (w[0] == "net") {
            out->back().nets.emplace_back();
            err = parse_net(w, &out->back().nets.back());
        } else {
            err = "unknown record \"" + w[0] + "\"";
        }
        if (!err.empty()) return "line " + std::to_string(lineno) + ": " + err;
    }
    return "";
}

// The string literals join into one constant that the caller must not free. The parsers do not
// read it, so a new key, flag name or default has to be entered here by hand as well.
const char* text_form_help() {
    return "One record a line; '#' starts a comment; a value in double quotes may\n"
           "hold blanks. Numbers may be written 0x... Flags take a number or a\n"
           "comma list of names.\n"
           "\n"
           "  project NAME [jsp=1] [grp=-1] [dbx=-1] [backups=1] [dirs=1]\n"
           "      grp/dbx: -1 write the file when there are records, 0 never, 1 always\n"
           "      (an empty file when there are none)\n"
           "  group NAME [status=3] [id=N] [plan=\"TEXT\"] [scheduling=0|1]\n"
           "      [attrib=scheduling,poff_start] [oper=operation,hold,...]\n"
           "      [save=operation,addition,change,delete] [end=0x02] [busy=0x80]\n"
           "      [nets=NET01,NET02]\n"
           "      an empty plan means nineteen blanks (nothing planned)\n"
           "  net NAME [status=3] [kind=0] [plan=\"TEXT\"] [group=G] [grp_define=0|1]\n"
           "      [op=net_control,...] [save=net_control,net_delete,...] [execute=0|1]\n"
           "      [carry_attr=0|1] [exempt=0|1] [carry_mark=N] [carry_mark_off=0|1]\n"
           "      [jobs=N] [files=1]\n"
           "      files: jobschprop/<P>_<J>_<NN>.prm, its copy in jobschbackup and\n"
           "      <P>_<J>.log\n"
           "\n"
           "group and net lines belong to the project line before them. Besides the\n"
           "project file, group file and job net file, a project gets (backups=1)\n"
           "jobschbackup/<P>.jsp, .grp and .dbx and (dirs=1) net.spool/<P>/ and\n"
           "jobschprm/<P>/ with a file and a subdirectory each.\n";
}

}  // namespace orva_project
