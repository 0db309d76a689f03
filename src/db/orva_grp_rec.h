// Group file record layer: reading a project's group file into a list,
// writing a list back, a cursor that rewrites single records in place, and
// the editing, numbering and dump operations of group lists.
//
// Error contract: an operation that fails returns nullptr (or 0) and leaves
// the reason as the last error code (util/cmd_status.h). Error dumps (source
// "orva_grp_rec") are written only for failed seeks and exhausted memory; the
// access layer below dumps its own open/read/write/cut failures. Exhausted
// memory also sets the exit status MALLOC_EXIT.
//
// Ownership: a list is a chain of grp_rec through `next`, each group owning
// the chain of its entries (`netinfo`). The holder of the first group owns the
// whole list and releases it with grp_rec_dispose. A reader that fails never
// hands back a partial list. Chains are in file order.
//
// db_path is the database directory, project the project name. fd is a
// handle from JOBSCH_dbfile_open (the caller's open and lock then cover the
// operation), or ORVA_INVALID_HANDLE to let the operation open the project's
// file itself through a JOBSCH_FILE and close it again. Paths are built in
// buffers of GRP_PATH_SIZE bytes; a path that does not fit is refused with
// CEA_BADARG before anything is opened.
//
// The list operations are those of the job net file's lists too
// (db/orva_rec_list.h); a name that no group or entry has leaves a list as
// it was and returns it, in both files.
#pragma once
#include <cstddef>

#include "db/orva_build_layout.h"
#include "db/orva_file.h"
#include "platform/orva_handle.h"

inline constexpr std::size_t GRP_PATH_SIZE = 256;  // DB_PATH_SIZE of db/orva_rec_list.h

// A job net entry of a group in memory: the record image, then the link to
// the next entry of the same group.
struct grp_netinfo {
    grp_net_record rec;
    grp_netinfo* next;
};

// A group in memory: the record image, the link to the next group, the head
// of the group's entries, and a scratch link used only while
// grp_rec_get_free_number runs.
struct grp_rec {
    grp_record rec;
    grp_rec* next;
    grp_netinfo* netinfo;
    grp_rec* free_next;
};

// Record cursor over one group file, opened (and locked) with mode "r".
// `grp` holds the group record read last, `net` the entry read last; the
// offsets say where in the file they came from (-1: nothing read yet, or the
// last read into that buffer was incomplete), so that a write-back always
// lands on the record the buffer was read from.
struct grp_db_handle {
    JOBSCH_FILE* file;
    grp_rec grp;
    grp_netinfo net;
    long grp_offset;
    long net_offset;
};

// ---- Reading and writing the whole file --------------------------------

// The whole group file as a list, or nullptr: CES_LSEEK (rewind of fd),
// CES_GETENV (db_path nullptr), CEA_BADUSER (bad project name), the codes of
// jobsch_file_open, CES_READ, CEA_FILEBRK (wrong tag, short record, entry
// count not grp_net_count), CES_MALLOC. An empty file yields nullptr and
// leaves the last error code as it was. The file is never changed.
grp_rec* get_grp_info(const char* db_path, const char* project, orva_handle fd);
// The same read with the same checks and results, keeping the group records
// alone (netinfo == nullptr, grp_net_count as stored): the entries are read
// and checked, not kept. The memory is that of the groups, whatever number
// of entries the file holds.
grp_rec* get_grp_records(const char* db_path, const char* project, orva_handle fd);

// Rewrites the group file from its start with `list` and cuts it after the
// last record (same file, owner and lock; no temporary file). Returns list,
// or nullptr: CEA_BADARG (list nullptr), CES_GETENV, CEA_BADUSER, CES_LSEEK,
// and the codes of grp_rec_write.
grp_rec* set_grp_info(grp_rec* list, const char* db_path, const char* project, orva_handle fd);

// The same for the backup copy "<db_path>/jobschbackup/<project>.grp" first,
// then the group file; a failure on the backup leaves the group file alone.
grp_rec* set_grp_info_jobsch(grp_rec* list, const char* db_path, const char* project,
                             orva_handle fd);

// Writes `list` (each group record, then its entries) from the current
// position of fd and cuts the file there. Returns list, or nullptr:
// CEA_BADARG (no handle), CEA_DATABRK (a group whose grp_net_count is not
// the number of its entries: nothing is written, the file is untouched),
// CES_WRITE, CEA_FILEBRK (short write), CES_LSEEK, CES_FTRUNCATE. After a
// failed write the file ends where writing stopped. An empty list writes
// nothing, cuts the file at the current position and returns nullptr.
grp_rec* grp_rec_write(grp_rec* list, orva_handle fd);

// The process-wide group file of grp_rec_file_open (nullptr when closed).
extern JOBSCH_FILE* grp_rec_file;
// Opens "<db_path>/<project>.grp" with the mode letter into grp_rec_file,
// closing one left open before (one descriptor per file, or its locks go).
// 1, or 0 (CEA_BADARG for a missing argument, or the jobsch_file_open code).
int grp_rec_file_open(const char* db_path, const char* project, const char* mode);
void grp_rec_file_close();

// ---- Record cursor -----------------------------------------------------

// Opens the group file with mode "r" (locked until grp_db_unlock). With no
// names the cursor stands at the start of the file; otherwise it stands just
// after the group record named grp_name (any group when nullptr) or, with
// net_name, just after that entry of a matching group. nullptr: CES_GETENV
// (db_path), CES_GETPWUID (project nullptr), CEA_BADUSER, CES_MALLOC, the
// open's code, CEA_NOTFOUND, CES_READ, CEA_FILEBRK.
grp_db_handle* grp_db_lock(const char* db_path, const char* project, const char* grp_name,
                           const char* net_name);
// Reads the next 1200 bytes into the group buffer. 1, or 0: CEA_BADARG,
// CEA_NOTFOUND (end of file), CES_READ, CEA_FILEBRK (short record).
int grp_db_read(grp_db_handle* cursor);
// Writes the group (entry) buffer back over the record it was read from; the
// position afterwards is where it was before. 1, or 0: CEA_BADARG (nothing
// read into that buffer), CES_LSEEK, CES_WRITE, CEA_FILEBRK.
int grp_db_write(grp_db_handle* cursor);
int grp_db_write_net(grp_db_handle* cursor);
// write_back 1: grp_db_write first; 2: grp_db_write_net first. Then closes
// the file (releasing the lock) and frees the cursor, also when the write
// failed. 1, or 0 when cursor is nullptr (CEA_BADARG) or the write failed.
int grp_db_unlock(grp_db_handle* cursor, int write_back);

// ---- Lists of groups ---------------------------------------------------

// A new group: tag, rec_version 400, grp_status 3, all else zero. nullptr:
// CES_MALLOC and MALLOC_EXIT (with a dump).
grp_rec* grp_rec_new();
// Releases every group of the chain with its entries; nullptr is allowed.
void grp_rec_dispose(grp_rec* list);
// Gives each group with grp_id below 1 the smallest free number; returns list.
grp_rec* grp_rec_formalize(grp_rec* list);
// The smallest number >= 1 that no group of list has (1 for an empty list).
int grp_rec_get_free_number(grp_rec* list);
// A copy of the single group rec with copies of its entries, linked to no
// list; nullptr (nothing left allocated) when rec is nullptr or memory fails.
grp_rec* grp_rec_1dup(const grp_rec* rec);
// Adds the chain recs at the end of list (list then owns it), or, when a group
// of list has the name of the first group of recs, replaces that group by a
// copy of it (recs stays with the caller). Numbers already used are cleared
// and the list is formalized. The new head; nullptr when the copy failed
// (list unchanged).
grp_rec* grp_rec_append(grp_rec* list, grp_rec* recs);
// Takes the first group named name out of list (the caller owns it) and
// returns the formalized rest (nullptr when it was the only one). No group
// of that name: list unchanged, returned. name nullptr: CEA_BADARG, nullptr.
grp_rec* grp_rec_unlink(grp_rec* list, const char* name);
// As grp_rec_unlink, and releases the group taken out.
grp_rec* grp_rec_delete(grp_rec* list, const char* name);
grp_rec* grp_rec_search(grp_rec* list, const char* name);
grp_rec* grp_rec_search_by_number(grp_rec* list, int number);
// The list in ascending byte order of grp_start_time; its head is the node
// that headed list (contents are exchanged in the first pass).
grp_rec* grp_rec_sort_by_start_time(grp_rec* list);
// Dump of the groups and their entries on standard output; returns list.
grp_rec* grp_rec_print(grp_rec* list);

// ---- Lists of job net entries ------------------------------------------

// A new entry with its tag, all else zero. nullptr: CES_MALLOC, MALLOC_EXIT.
grp_netinfo* grp_netinfo_new();
void grp_netinfo_dispose(grp_netinfo* list);
// A copy of the whole chain; nullptr (nothing left allocated) on failure.
grp_netinfo* grp_netinfo_dup(const grp_netinfo* list);
// Appends entry (the chain owns it), or overwrites the content of the entry
// of the same net_name with entry's (entry stays with the caller). The head.
grp_netinfo* grp_netinfo_append(grp_netinfo* list, grp_netinfo* entry);
// Take the first entry of that name / number out (the caller owns it); the
// head of the rest (nullptr when it was the only one). None of that name /
// number: list unchanged, returned. name nullptr: CEA_BADARG, nullptr.
grp_netinfo* grp_netinfo_unlink(grp_netinfo* list, const char* name);
grp_netinfo* grp_netinfo_unlink_by_number(grp_netinfo* list, int number);
grp_netinfo* grp_netinfo_search(grp_netinfo* list, const char* name);
grp_netinfo* grp_netinfo_search_by_number(grp_netinfo* list, int number);
// Numbers the entries 1, 2, 3 ... in chain order and derives prev_net_number
// from prev_net_name. nullptr with CEA_DATABRK (chain unchanged): more than
// 255 entries, a prev_net_count outside 0 to 255, a name no entry has.
grp_netinfo* grp_netinfo_set_number(grp_netinfo* list);
// Derives prev_net_name from prev_net_number. nullptr with CEA_DATABRK (chain
// unchanged): more than 255 entries, a prev_net_count outside 0 to 255, a
// number no entry has, a net_name too long for a prev_net_name entry.
grp_netinfo* grp_netinfo_set_name(grp_netinfo* list);
// Puts the entries in execution order (predecessors first), numbers them
// 1, 2, 3 ... and renumbers the predecessors, sorted ascending together with
// their names. Returns the ordered chain, whose head is the node that headed
// list. nullptr with CEA_DATABRK: no entry without predecessors, more than
// 255 entries or a count outside 0 to 255 (chain unchanged), or a cycle or
// unknown predecessor (the chain then holds every entry, still headed by the
// same node, not renumbered).
grp_netinfo* grp_netinfo_formalize(grp_netinfo* list);
// Dump of the chain on standard output; returns list.
grp_netinfo* grp_netinfo_print(grp_netinfo* list);
