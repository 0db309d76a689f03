// Job net file ("<db_path>/<project>.dbx", backup
// "<db_path>/jobschbackup/<project>.dbx"): the in-memory lists of job nets
// and jobs, the readers, the searches, the dumps, the writers, the record
// cursor and the list editing.
//
// Error contract: an operation that fails returns nullptr (or 0) and leaves
// the reason in the last error code (util/cmd_status.h): CEA_BADARG,
// CES_GETENV, CEA_BADUSER for bad arguments; CES_READ, CES_WRITE, CES_LSEEK,
// CES_FTRUNCATE, CEA_FILEBRK, CEA_NOTFOUND for file failures; CEA_DATABRK
// for records of unknown kind and job orders that cannot be built; CES_MALLOC
// with the exit status MALLOC_EXIT when memory runs out. Error dumps name the
// source "orva_tasn_rec". Paths longer than JOBSCH_PATH_MAX (255) bytes are
// refused with CEA_BADARG before anything is opened.
//
// Ownership: a list belongs to the holder of its first element, which
// releases it with tasn_rec_dispose (all job nets and all their jobs). The
// readers never hand out a partial list: whatever they built is released
// when they fail, and a file they opened themselves is closed again.
//
// `fd` arguments: the handle of the job net file, opened (and locked) by the
// caller through db/orva_io.h, which the operation uses and leaves open; or
// ORVA_INVALID_HANDLE (in the POSIX build any negative value), in which case
// the operation opens the project's file itself and closes it before
// returning.
//
// The list operations are those of the group file's lists too
// (db/orva_rec_list.h); a name that no job net has leaves a list as it was
// and returns it, in both files.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "db/orva_build_layout.h"
#include "db/orva_file.h"
#include "platform/orva_handle.h"

class orva_file_view;
struct db_runs;

// Bytes after the links of an in-memory record: zero, unused here.
inline constexpr int TASN_MEM_RESERVE = 32;

// A job in memory: the record image followed by the link to the next job of
// the same job net.
struct tast_rec : tast_image {
    tast_rec* next;
    unsigned char mem_reserve[TASN_MEM_RESERVE];
};

// A job net in memory: the record image followed by its jobs, the next job
// net of the list and a scratch link that only tasn_rec_get_free_number uses.
struct tasn_rec : tasn_image {
    tast_rec* task;
    tasn_rec* next;
    tasn_rec* free_link;
    unsigned char mem_reserve[TASN_MEM_RESERVE];
};

// Record cursor over one job net file, opened with mode "r" (locked) from
// net_db_lock to net_db_unlock. The buffer holds the record read last
// (a job record uses the first 1000 bytes); the file position stands just
// after it.
struct net_db_handle {
    JOBSCH_FILE* file;
    union {
        tasn_image net;
        tast_image job;
        unsigned char raw[TASN_REC_SIZE];
    } buf;
};

// Names of the status values (tasknet_status, prev_tasknet_status,
// task_status, prev_task_status).
inline constexpr std::array<const char*, 16> status_output = {
    "normal_end", "abnormal_end",
    "",           "not_executed",
    "executing",  "canceled",
    "",           "",
    "",           "",
    "",           "",
    "paused",     "disabled",
    "warning",    "pseudo-normal",
};

// The process-wide file of tasn_rec_file_open / tasn_rec_get (nullptr when
// none is open).
extern JOBSCH_FILE* tasn_rec_file;

// ---- Reading a whole file ----
// Each returns the head of a new list in file order, or nullptr: on failure
// (last error code set), and for an empty file (error code untouched).

// Every job net with all its jobs. Tag "TSK" before the first "NET", any
// other tag, a record cut short, or a job count other than task_num:
// CEA_FILEBRK.
tasn_rec* get_net_info(const char* db_path, const char* project, orva_handle fd);
// Every job net without its jobs (task == nullptr, task_num as stored): the
// jobs are skipped by position. A negative task_num is a broken file
// (CEA_FILEBRK).
tasn_rec* get_net_info2(const char* db_path, const char* project, orva_handle fd);
// The same read with the same checks and results, without a list: each job
// net record is handed to visit in turn, in one node that the next record
// overwrites (task == nullptr). Once visit returns false it sees no more
// records, but the rest of the file is still read and checked. true when
// get_net_info2 would have returned a list: the file is whole and holds at
// least one job net.
bool visit_net_info2(const char* db_path, const char* project, orva_handle fd,
                     const std::function<bool(const tasn_rec&)>& visit);
// The same read, checks and results as visit_net_info2 for a visitor that
// looks only at the first head bytes of each job net record: only those are
// read, the rest of the record and its jobs are passed by position, and the
// rest of the node reads as zero. A record cut short after its head is found
// by the file's length (taken once, by a seek to its end). head is at least
// TASN_HEAD_MIN (the tag to task_num); a whole record reads as
// visit_net_info2. A failed seek is dumped as one and sets CES_LSEEK.
// view (when given and mapped): a view of fd's file as it is now, which the
// heads are copied from instead of being read (platform/orva_file_view.h);
// the results are the same. fields (when given; db/orva_block_io.h): of the
// head (a whole record too) only these runs and the tag to task_num are
// handed out, the rest reads as zero; from a view only they are copied.
inline constexpr std::size_t TASN_HEAD_MIN =
    offsetof(tasn_image, task_num) + sizeof(tasn_image::task_num);
bool visit_net_heads(const char* db_path, const char* project, orva_handle fd, std::size_t head,
                     const std::function<bool(const tasn_rec&)>& visit,
                     const orva_file_view* view = nullptr, const db_runs* fields = nullptr);
// Every job net; only the one named net_name gets its jobs and is stored in
// *target (set to nullptr first). No job net of that name: nullptr without an
// error code.
tasn_rec* get_net_info_target(const char* db_path, const char* project, orva_handle fd,
                              const char* net_name, tasn_rec** target);

// ---- The process-wide file ----
// 1 when "<db_path>/<project>.dbx" is open in tasn_rec_file with the given
// mode letter (db/orva_file.h), else 0 (CEA_BADARG for a missing argument).
// A file already open there is closed first.
int tasn_rec_file_open(const char* db_path, const char* project, const char* mode);
void tasn_rec_file_close();
long tasn_rec_file_size();
// Reads from the current position of tasn_rec_file to its end, like
// get_net_info but without the job count check.
tasn_rec* tasn_rec_get();

// ---- Records ----
// A new job net: tag "NET", rec_version 400, rec_size 4000, status 3,
// exec_ymd_year the current execution year, msg_flag.and_flag set; or nullptr
// (CES_TIME, CES_MALLOC).
tasn_rec* tasn_rec_new();
// Releases every job net of the chain with all its jobs; nullptr is allowed.
void tasn_rec_dispose(tasn_rec* list);
// A new job: tag "TSK", rec_size 1000, status 3; or nullptr (CES_MALLOC).
tast_rec* tast_rec_new();
void tast_rec_dispose(tast_rec* list);

// ---- Searches: the element found stays in its list ----
tasn_rec* tasn_rec_search(tasn_rec* list, const char* name);
tasn_rec* tasn_rec_search_by_number(tasn_rec* list, int number);
tast_rec* tast_rec_search(tast_rec* list, int number);
tast_rec* tast_rec_search_by_childjobnetname(tast_rec* list, const char* name);
tast_rec* tast_rec_search_by_jobname(tast_rec* list, const char* name);

// ---- Dumps on standard output ----
tasn_rec* tasn_rec_print(tasn_rec* list);
tast_rec* tast_rec_print(tast_rec* list);

// ---- Writing ----
// Each returns list on success and nullptr on failure. After a failed write
// the file ends where writing stopped.

// Rewrites the job net file in place from its start and cuts it after the
// last record (same file, owner and lock; no temporary file).
tasn_rec* set_net_info(tasn_rec* list, const char* db_path, const char* project, orva_handle fd);
// Rewrites the backup copy, then (only when that worked) the job net file.
tasn_rec* set_net_info_jobsch(tasn_rec* list, const char* db_path, const char* project,
                              orva_handle fd);
// Appends list at the end of the backup copy, then at the end of the job net
// file (fd is used from its end whatever its position).
tasn_rec* set_net_info2(tasn_rec* list, const char* db_path, const char* project, orva_handle fd);
// Writes list from the current position of fd and cuts the file there. An
// empty list writes nothing, cuts, and returns nullptr.
tasn_rec* tasn_rec_write(tasn_rec* list, orva_handle fd);
// The rewrite of set_net_info for job nets without their jobs, in one pass
// over the file held at fd and without a list: each job net record, read
// and checked as get_net_info2 reads it, is handed to edit (in one node that
// the next record overwrites; task == nullptr), which must leave task_num 0
// (else CEA_DATABRK); the record is then written back without its jobs,
// behind the read position, and the file is cut after the last one. nets is
// the number of job nets the file holds (counted by a pass before, under the
// same lock); a file with another number fails with CEA_FILEBRK. true when
// every record is written and the file cut. Reported as set_net_info: after
// any failure, a failed read included, the file is as it was or ends after
// the last whole job net written, and the dump says which. head (at least
// TASN_HEAD_MIN): edit is handed only the first head bytes of each record
// (the rest of the node reads as zero) and only those are written back from
// the node; the rest of the record is written as it was read. view (when
// given and mapped): a view of fd's file as the pass before found it, which
// the records are copied from instead of being read, with the same results.
bool rewrite_net_info2(const char* db_path, const char* project, orva_handle fd, long nets,
                       const std::function<void(tasn_rec&)>& edit, std::size_t head = TASN_REC_SIZE,
                       const orva_file_view* view = nullptr);

// ---- Record cursor ----
// Opens the job net file with mode "r" and, when net_name is given, reads on
// to the job net record of that name (none: nullptr, CEA_NOTFOUND).
net_db_handle* net_db_lock(const char* db_path, const char* project, const char* net_name);
// Reads the next record into the buffer: 1, or 0 at the end of the file
// (CEA_NOTFOUND) or on failure.
int net_db_read(net_db_handle* cursor);
// Writes the buffer back over the record it was read from: 1 or 0.
int net_db_write(net_db_handle* cursor);
// Writes back first when write_back is nonzero, then always closes and
// releases the cursor. 1, or 0 when cursor is nullptr or the write failed.
int net_db_unlock(net_db_handle* cursor, int write_back);

// ---- List editing; each returns the head of the resulting list ----
// Numbers the job nets whose tasknet_number is below 1 with successive free
// numbers and recounts nonrecovery_task_num.
tasn_rec* tasn_rec_formalize(tasn_rec* list);
// The smallest number >= 1 that no job net of list has.
int tasn_rec_get_free_number(tasn_rec* list);
// A copy of rec with a copy of its jobs, not linked; nullptr on failure (also
// for a job net without jobs). A failed copy releases what it made.
tasn_rec* tasn_rec_1dup(tasn_rec* rec);
// Replaces the job net of the same name as the first record of recs by a copy
// of it (recs stays with the caller), or links the whole chain recs to the
// end (the list owns it then); numbers clashing with the list, or with an
// earlier job net of the chain itself, are cleared and given anew. nullptr when the copy fails
// (list unchanged).
tasn_rec* tasn_rec_append(tasn_rec* list, tasn_rec* recs);
// Takes the job net named name out of list (the caller owns it then; it is
// found beforehand with tasn_rec_search). No such job net: list unchanged.
// name nullptr: CEA_BADARG, nullptr.
tasn_rec* tasn_rec_unlink(tasn_rec* list, const char* name);
// Takes the job net named name out and releases it. No such job net: list
// unchanged.
tasn_rec* tasn_rec_delete(tasn_rec* list, const char* name);
// Puts the jobs of one job net in execution order and numbers them 1, 2, ...;
// order (an entry per job; may be nullptr) receives the old numbers in the
// new order. nullptr with CEA_DATABRK when no order can be built (the chain
// still holds all jobs and starts with the same element), when a job number
// is outside 0 to 255 or held by two jobs, a predecessor count is above 256,
// or the chain holds more than 255 jobs.
tast_rec* tast_rec_formalize(tast_rec* jobs, std::int32_t* order);
// A copy of a chain of jobs; nullptr for none or when memory runs out (the
// copies made so far are released).
tast_rec* tast_rec_dup(tast_rec* jobs);
// Appends job, or overwrites the content of the job of the same number with
// job's (job stays with the caller then).
tast_rec* tast_rec_append(tast_rec* jobs, tast_rec* job);
// Takes the job of that number out of the chain (the caller owns it then).
// No such job: the chain unchanged.
tast_rec* tast_rec_unlink(tast_rec* jobs, int number);
