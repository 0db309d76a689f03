// The names of a project's files and directories in the database directory,
// and the name lengths of the build.
//
// Every name the command, the record layers and the companion give to a
// project's files is built here, so that a build which names them otherwise
// (the Windows build: ".grz" and ".dbz", "\" between the parts, names of up
// to 50 characters, parameter and log files whose names carry a map of the
// upper-case letters of the job net name) differs in this unit only.
//
// A project P of the database directory D has:
//   D/P.jsp  D/P.grp  D/P.dbx                the project, group and job net files
//   D/jobschbackup/P.jsp  .grp  .dbx         their backups
//   D/jobschprop/P_J_NN.prm                  the parameter file of job net J
//   D/jobschbackup/P_J_NN.prm                its backup
//   D/P_J.log                                the log file of job net J
//   D/net.spool/P/  D/jobschprm/P/           the spool and parameter directories
// (NN: the length of P in characters, two digits).
//
// Error contract: the builders write a NUL-terminated name into buf and
// return true; when the name does not fit in size bytes (or an argument is
// none) they return false and leave buf empty (when size allows), so that a
// cut name can never be taken for another file.
#pragma once
#include <cstddef>

// --- Name lengths of the build, in bytes, without the terminator ---------
#if defined(_WIN32)
inline constexpr int ORVA_PROJECT_NAME_MAX = 50;
inline constexpr int ORVA_GROUP_NAME_MAX = 50;
inline constexpr int ORVA_JOBNET_NAME_MAX = 50;
inline constexpr int ORVA_USER_NAME_MAX = 20;
inline constexpr int ORVA_COMMENT_MAX = 100;  // group and job net comments
inline constexpr int ORVA_JOB_NAME_MAX = 300;
// Group and job net names are refused the characters a project name is
// refused: they are parts of file names there too, where "\\", ":" and the
// like cannot appear.
inline constexpr bool ORVA_GROUP_NET_NAMES_AS_PROJECT = true;
#else
inline constexpr int ORVA_PROJECT_NAME_MAX = 20;
inline constexpr int ORVA_GROUP_NAME_MAX = 8;
inline constexpr int ORVA_JOBNET_NAME_MAX = 8;
inline constexpr int ORVA_USER_NAME_MAX = 12;
inline constexpr int ORVA_COMMENT_MAX = 24;  // group and job net comments
inline constexpr int ORVA_JOB_NAME_MAX = 64;
inline constexpr bool ORVA_GROUP_NET_NAMES_AS_PROJECT = false;
#endif

// Whether the build's file system tells upper from lower case: file names
// the command looks for (a dated project file's extension) are compared
// without regard to case where it does not.
#if defined(_WIN32)
inline constexpr bool ORVA_NAMES_FOLD_CASE = true;
#else
inline constexpr bool ORVA_NAMES_FOLD_CASE = false;
#endif

// --- A project's files and the directories that hold them -----------------

// The three database files of a project.
enum class orva_db_file {
    project,  // "<P>.jsp"
    group,    // "<P>.grp" (Windows ".grz")
    net,      // "<P>.dbx" (Windows ".dbz")
};

// Where a name lives: the database directory itself or one of the
// installation's directories in it.
enum class orva_db_place {
    top,     // the database directory
    backup,  // "jobschbackup": copies of the database and parameter files
    prop,    // "jobschprop": the job nets' parameter files
    spool,   // "net.spool": one directory per project
    param,   // "jobschprm": one directory per project
};

// The extension of a database file, with its dot.
const char* orva_db_file_ext(orva_db_file kind);
// The extension of a job net's parameter file, with its dot.
inline constexpr const char* ORVA_PARAM_EXT = ".prm";
// The directory name of a place in the database directory ("" for top).
const char* orva_db_place_dir(orva_db_place place);
// Every installation directory of the database directory, in the order the
// command checks them before it removes anything.
inline constexpr orva_db_place ORVA_INSTALL_PLACES[] = {orva_db_place::backup, orva_db_place::prop,
                                                        orva_db_place::spool, orva_db_place::param};

// True when ext (the text after the last dot of a file name, without the
// dot) is the extension of kind, without regard to case where the build's
// file system folds it.
bool orva_db_file_ext_is(const char* ext, orva_db_file kind);

// "<project><ext>": the entry name of a database file in its directory.
bool orva_name_file(char* buf, std::size_t size, const char* project, orva_db_file kind);
// "<place>/<entry>" relative to the database directory ("<entry>" for top).
bool orva_name_rel(char* buf, std::size_t size, orva_db_place place, const char* entry);
// "<db_path>/<place>/<entry>" ("<db_path>/<entry>" for top).
bool orva_name_in_db(char* buf, std::size_t size, const char* db_path, orva_db_place place,
                     const char* entry);
// "<db_path>/<place>/<project><ext>": a database file or its backup.
bool orva_name_db_file(char* buf, std::size_t size, const char* db_path, orva_db_place place,
                       const char* project, orva_db_file kind);

// --- The files of one job net J of project P (entry names) ----------------

// The parameter file of the job net, in jobschprop and (its backup) in
// jobschbackup: "<P>_<J>_<NN>.prm", NN the length of P as two digits.
bool orva_name_net_param(char* buf, std::size_t size, const char* project, const char* net);
// The log file of the job net, in the database directory: "<P>_<J>.log".
bool orva_name_net_log(char* buf, std::size_t size, const char* project, const char* net);

// The same names where the file system does not tell case apart (the
// Windows build uses these): the job net name's upper-case letters are kept
// in the name as a map of seven bytes, byte k with bit 0x80 for character
// 8(k-1) down to 0x01 for character 8(k-1)+7 (byte 7: characters 48 and 49).
//   parameter file  "<P>_<J>_<NN><m1>.prm", m1 the first map byte as three
//                   decimal digits, when P is shorter than 21 characters and
//                   J shorter than 9; else "<P>_<J>_<NN><m1..m7>.prm" with
//                   the seven bytes as two hexadecimal digits each
//   log file        "<P>_<J>_<NN><m1..m7>.log"
// A job net name longer than 50 characters is refused.
bool orva_name_net_param_cased(char* buf, std::size_t size, const char* project, const char* net);
bool orva_name_net_log_cased(char* buf, std::size_t size, const char* project, const char* net);

// --- Access control -------------------------------------------------------

// The access-control target of a project: "vozaduro/schedule<N>/<P>" for
// subsystem N of the daemon's table, "vozaduro/schedule/<P>" when N is 0.
bool orva_name_acl_target(char* buf, std::size_t size, int subsys_no, const char* project);
