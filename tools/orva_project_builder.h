// Writes a project into a database directory from a compact description, the
// way the scheduler would have left it: the project file, the group file and
// the job net file (through the project's own record layer, so the images are
// exactly what the command and the daemons read), their backups, and the
// per-job-net parameter and log files, spool and parameter directories.
//
// For tests (the struct form) and the orva-project tool (the text form).
// The record layer validates names (isprojectnamestr and friends), so a
// process using this needs ORVA_SYSROOT pointing at the sandbox.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace orva_project {

struct group_desc {
    std::string name;
    int status = 3;
    int id = 0;                     // grp_id; 0: numbered by the record layer
    std::string plan_time;          // grp_plan_time; empty: nineteen blanks (no plan)
    std::uint8_t attrib_flag = 0;   // GRP_ATTRIB_* (0x80 scheduling)
    std::uint8_t oper_flag = 0;     // GRP_OPER_* (0x80 operation)
    std::uint8_t save_mode = 0;     // GRP_SAVE_* (0x80 operation, 0x01 delete)
    std::uint8_t end_flag = 0;      // 0x02 ended
    std::uint8_t busy_flag = 0;     // 0x80 busy
    std::vector<std::string> nets;  // job net entries of the group, in order
};

struct net_desc {
    std::string name;
    unsigned status = 3;
    unsigned start_kind = 0;
    std::string start_plan;        // tasknet_start_plan; empty: none
    std::string group;             // grp_name; a group sets grp_flag.grp_define
    bool grp_define = false;       // grp_flag.grp_define also without a group name
    std::uint32_t tasknet_op = 0;  // whole word, masks of tasknet_op_bits
    std::uint32_t save_flag = 0;   // whole word, masks of save_flag_bits
    bool execute = false;          // attrib_flag.execute
    bool carry_attr = false;       // attrib_flag.carry_attr
    bool exempt = false;           // exempt_flag
    int carry_mark = 0;            // carry_mark (s8)
    bool carry_mark_off = false;   // carry_mark_off
    int jobs = 0;                  // job records behind the job net (task_num)
    bool files = true;             // its .prm files (jobschprop, jobschbackup) and .log
};

struct project_desc {
    std::string name;
    std::vector<group_desc> groups;
    std::vector<net_desc> nets;
    bool jsp = true;      // "<P>.jsp"
    int grp_file = -1;    // -1: a group file when there are groups; 0 never; 1 always
    int dbx_file = -1;    // -1: a job net file when there are job nets; 0 never; 1 always
    bool backups = true;  // jobschbackup/<P>.jsp, .grp, .dbx
    bool dirs = true;     // net.spool/<P>/ and jobschprm/<P>/ with a file each
};

// Writes the project into db_dir (which must exist; jobschbackup,
// jobschprop, jobschprm and net.spool are created when missing). Returns an
// empty string, or what failed.
std::string write_project(const std::string& db_dir, const project_desc& project);

// Parses the text form (see text_form_help()) into projects. Returns an
// empty string, or the first error with its line number.
std::string parse_projects(const std::string& text, std::vector<project_desc>* out);

// The description of the text form, for --help.
const char* text_form_help();

// The build's name of job net J's parameter file ("<P>_<J>_<NN>.prm" with NN
// the project name's length in two digits; the Windows build adds the map of
// J's upper-case letters) and of its log file ("<P>_<J>.log"; Windows
// "<P>_<J>_<NN><map>.log"). Empty when the names do not fit.
std::string param_file_name(const std::string& project, const std::string& net);
std::string log_file_name(const std::string& project, const std::string& net);

}  // namespace orva_project
