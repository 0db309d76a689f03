/*
 * Rebuilds what one earlier run of the command did from the trace and dump files it left.
 * read_last_run joins the numbered backups and the current trace into one list of parsed lines,
 * oldest first, and collects the dump texts with their process ids. analyse_run then finds the
 * start line of the wanted run and replays the lines of that process as a small state machine, one
 * record per project. The order of the lines is essential, since later lines overrule what earlier
 * ones noted.
 */
#include "companion/check_last_run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

#include "companion/check_os.h"

namespace {

bool starts_with(const std::string& s, const char* prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// The text after "key" up to the next blank (or the end).
std::string word_after(const std::string& text, const char* key) {
    // Takes the first place where key occurs: from "project_name = P1 state = 2" the key
    // "project_name = " gives "P1". A missing key gives an empty string.
    std::size_t at = text.find(key);
    if (at == std::string::npos) return "";
    at += std::strlen(key);
    std::size_t end = text.find(' ', at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The refusal lines of the group and job net steps: the rule in words.
struct refusal_text {
    const char* prefix;
    const char* object;  // "group" or "job net"
    // Empty when the line carries no name; the object is then reported by its bare kind.
    const char* key;     // the name follows it
    const char* rule;
    bool busy;
};
// The analysis takes the first row whose prefix begins the line. No prefix here begins another
// one, so the order of the rows is free; a new row should keep it so.
constexpr refusal_text refusals[] = {
    {"The state of the group operation is preserving it.", "group",
     "grp_name = ", "busy: an operation or a save is in progress", true},
    {"The group is not ending.", "group", "grp_name = ", "not ended", false},
    {"The state of the group is executing it.", "group", "grp_name = ", "executing or warning",
     false},
    {"There is a carrying over job net in the group.", "group",
     "grp_name = ", "carried over (-mod 1)", false},
    {"The state of the job net operation is preserving it.", "job net",
     "jobnet_name = ", "busy: an operation or a save is in progress", true},
    {"The state of the job net is executing or it is warning.", "job net",
     "jobnet_name = ", "executing or warning", false},
    {"The carrying over job net exists.", "job net", "jobnet_name = ", "carried over (-mod 1)",
     false},
    {"Failed in reading the file.", "file", "file_path = ", "file error: cannot be read", false},
    {"Failed in writing the file.", "file", "file_path = ", "file error: cannot be written", false},
    {"END :JOBSCH_dbfile_open <ret=", "file", "", "file error: cannot be opened", false},
    {"msgsnd error.", "request", "", "the deletion request could not be sent", false},
};

// A file that cannot be opened gives no lines rather than an error, so a missing trace or dump
// simply adds nothing.
std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    std::string l;
    while (std::getline(in, l)) out.push_back(l);
    return out;
}

}  // namespace

// False for a line of any other shape; *out may be partly filled by then and must not be used. For
// example I,t,42,x,main,"END" gives pid 42, time t, function main and text END.
bool parse_trace_line(const std::string& line, trace_line* out) {
    // level,date time,pid,[extra,]function,"text"
    std::size_t c1 = line.find(',');
    if (c1 == std::string::npos) return false;
    std::size_t c2 = line.find(',', c1 + 1);
    if (c2 == std::string::npos) return false;
    std::size_t c3 = line.find(',', c2 + 1);
    if (c3 == std::string::npos) return false;
    // The first comma and quote from c3 on open the text, so commas inside the text do no harm.
    // The search starts at c3 itself because the function field may be absent. The size test makes
    // sure that the closing quote is not the opening one; an empty text passes.
    std::size_t q = line.find(",\"", c3);
    if (q == std::string::npos || line.size() < q + 3 || line.back() != '"') return false;
    char* end = nullptr;
    const std::string pid = line.substr(c2 + 1, c3 - c2 - 1);
    out->pid = std::strtol(pid.c_str(), &end, 10);
    // strtol stops at the end of an empty string too, hence the separate test for an empty pid.
    if (pid.empty() || *end != '\0') return false;
    out->time = line.substr(c1 + 1, c2 - c1 - 1);
    std::string fn = q > c3 ? line.substr(c3 + 1, q - c3 - 1) : "";
    // Only the part after the last comma is the function; an extra field before it is dropped.
    if (std::size_t comma = fn.rfind(','); comma != std::string::npos) fn = fn.substr(comma + 1);
    out->function = fn;
    out->text = line.substr(q + 2, line.size() - q - 3);
    return true;
}

last_run_report analyse_run(const std::vector<trace_line>& lines, long pid,
                            const std::vector<std::pair<long, std::string>>& dump_texts) {
    last_run_report r;
    // The start of the run: the last "START:" line of the command's entry
    // (function "main" in the subsystem's trace; "CMDIN" is written before the
    // trace is pointed at the subsystem).
    auto is_start = [](const trace_line& l) {
        return (l.function == "main" || l.function == "CMDIN") && starts_with(l.text, "START:");
    };
    std::size_t start = lines.size();
    // Searches backwards, so the newest matching run wins, also when a process id was used more
    // than once. start stays at lines.size() when there is none.
    for (std::size_t i = lines.size(); i-- > 0;) {
        const trace_line& l = lines[i];
        if (is_start(l) && (pid == 0 || l.pid == pid)) {
            start = i;
            break;
        }
    }
    if (start == lines.size()) return r;
    r.found = true;
    // Taken from the line found, since pid may be 0; everything below filters by r.pid.
    r.pid = lines[start].pid;
    r.started = lines[start].time;
    r.arguments = lines[start].text.substr(std::strlen("START:"));
    // With nothing but blanks the search gives npos, and the erase empties the string.
    r.arguments.erase(0, r.arguments.find_first_not_of(' '));

    // Holds positions, not pointers, because push_back may move the records. For the same reason a
    // reference from project() is good only until the next project is added.
    std::map<std::string, std::size_t> index;
    auto project = [&](const std::string& name) -> run_project& {
        auto it = index.find(name);
        if (it != index.end()) return r.projects[it->second];
        index[name] = r.projects.size();
        run_project p;
        p.name = name;
        // State 3 means that neither step has finished; the lines below lower it to 2, 1 and 0.
        p.state = 3;
        r.projects.push_back(p);
        return r.projects.back();
    };
    std::string current;  // the project the group or job net step works on
    bool ended = false;
    for (std::size_t i = start; i < lines.size() && !ended; ++i) {
        const trace_line& l = lines[i];
        if (l.pid != r.pid) continue;
        if (i > start && is_start(l)) break;
        const std::string& t = l.text;
        if (l.function == "delete_group" || l.function == "delete_net") {
            if (starts_with(t, "START : projectname = ")) {
                // The refusal lines that follow do not name the project, so it is remembered here
                // for them.
                current = t.substr(std::strlen("START : projectname = "));
                project(current);
                continue;
            }
            if (current.empty()) continue;
            run_project& p = project(current);
            // An exact match, so that "END :JOBSCH_dbfile_open <ret=" still reaches the refusal
            // table. A finished step wipes the refusal of an earlier pass: a group that was busy
            // first and then went through leaves no trace in the report.
            if (t == "END") {
                p.state = l.function == "delete_group" ? 2 : 1;
                p.busy_seen = false;
                p.object.clear();
                p.rule.clear();
                continue;
            }
            // Notes only the object and the rule. The result is decided by a later jobsch_delete
            // line, because a busy object may be tried again.
            for (const refusal_text& rt : refusals) {
                if (!starts_with(t, rt.prefix)) continue;
                p.object = rt.object;
                if (rt.key[0] != '\0') p.object += " " + word_after(t, rt.key);
                p.rule = rt.rule;
                p.busy_seen = rt.busy;
                break;
            }
        } else if (l.function == "jobsch_delete") {
            if (starts_with(t, "Processing waiting of VODOREDO. project_name = ")) {
                project(word_after(t, "project_name = ")).state = 2;
            } else if (starts_with(t, "Processing waiting of RUDIZIZE. project_name = ")) {
                project(word_after(t, "project_name = ")).state = 1;
            } else if (starts_with(t, "ERROR: ret=")) {
                // This line writes its keys without blanks around the equals sign, unlike the
                // others: "ERROR: ret=8 project_name=P1" makes P1 refused with ret 8.
                run_project& p = project(word_after(t, "project_name="));
                p.ret = std::atoi(word_after(t, "ret=").c_str());
                p.result = (p.ret == 8 || p.ret == 12) ? run_result_kind::refused
                                                       : run_result_kind::failed;
                p.state = 0;
            } else if (starts_with(t, "ERROR: The project is not processed.")) {
                run_project& p = project(word_after(t, "project_name = "));
                p.result = run_result_kind::not_processed;
                p.rule =
                    t.find("(name too long)") != std::string::npos ? "name too long" : "list full";
                p.state = 0;
            } else if (starts_with(t, "Time-out before the end of the deletion.")) {
                run_project& p = project(word_after(t, "project_name = "));
                p.result = run_result_kind::pending;
                p.state = std::atoi(word_after(t, "state = ").c_str());
            } else if (starts_with(t, "END: Time-out")) {
                // Does not end the replay: the exit status still has to come from the line of
                // main.
                r.timed_out = true;
            }
        } else if (l.function == "main") {
            if (starts_with(t, "ERROR END<ret = ")) {
                r.startup_error = t;
                // atoi stops at the first character after the digits, so the rest of the line does
                // not matter.
                r.exit_status = std::atoi(t.c_str() + std::strlen("ERROR END<ret = "));
                ended = true;
            } else if (starts_with(t, "END<ret = ")) {
                r.exit_status = std::atoi(t.c_str() + std::strlen("END<ret = "));
                ended = true;
            }
        } else if (l.function == "cmd_analysis" && t == "USAGE ERROR") {
            r.startup_error = "usage error";
            // The usage line carries no status, so it is set here.
            r.exit_status = 1;
            ended = true;
        }
    }
    // A project the run did not refuse, leave out or leave pending was
    // deleted when the run ended (the driver names every project a time-out
    // leaves); when the run did not end it was still on its way.
    for (run_project& p : r.projects) {
        // deleted is the initial value, so here it means that no line decided otherwise. An
        // interrupted project keeps its last state, for example 2 after its group step ended.
        if (p.result != run_result_kind::deleted) continue;
        if (ended)
            p.state = 0;
        else
            p.result = run_result_kind::interrupted;
    }
    for (const auto& [dpid, text] : dump_texts)
        if (dpid == r.pid) r.dumps.push_back(text);
    return r;
}

last_run_report read_last_run(const std::string& trace_path, const std::string& dump_path,
                              long pid) {
    std::vector<std::string> files;
    // Numbered backups hold the older lines: _09 oldest, _01 newest.
    const std::string stem =
        trace_path.size() > 4 ? trace_path.substr(0, trace_path.size() - 4) : "";
    // A trace named x.log has the stem x and backups x_09.log to x_01.log. Counting down puts the
    // lines in time order, which the backward search for the start needs, and a run split over two
    // files is joined again.
    for (int i = 9; i >= 1; --i) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "_%02d.log", i);
        if (check_exists(stem + suffix)) files.push_back(stem + suffix);
    }
    files.push_back(trace_path);
    std::vector<trace_line> lines;
    for (const std::string& f : files) {
        for (const std::string& l : read_lines(f)) {
            trace_line t;
            if (parse_trace_line(l, &t)) lines.push_back(std::move(t));
        }
    }
    // Dump blocks: "[Error information]", the text up to "PID:<n>".
    std::vector<std::pair<long, std::string>> dumps;
    for (const std::string& f : {dump_path + ".bak", dump_path}) {
        std::string text;
        bool in_info = false;
        for (const std::string& l : read_lines(f)) {
            // A new header drops a block that never reached its PID line, and so does the end of
            // the file.
            if (l == "[Error information]") {
                in_info = true;
                text.clear();
            } else if (in_info && starts_with(l, "PID:")) {
                while (!text.empty() && text.back() == '\n') text.pop_back();
                dumps.emplace_back(std::atol(l.c_str() + 4), text);
                in_info = false;
            } else if (in_info) {
                text += l + "\n";
            }
        }
    }
    last_run_report r = analyse_run(lines, pid, dumps);
    // Set here so that the report names the trace even when no run was found.
    r.trace_path = trace_path;
    return r;
}
