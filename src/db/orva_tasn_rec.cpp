// Job net file: reading the file into lists of job nets and jobs, searching
// and dumping them, writing them back, the record cursor and the list
// editing. The file is shared byte for byte with the scheduler daemons; the
// layout of the build is chosen in db/orva_build_layout.h.
#include "db/orva_tasn_rec.h"

#include "db/orva_block_io.h"
#include "db/orva_calendar.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db/orva_io.h"
#include "log/ORVA_detail_errlog.h"
#include "util/cmd_status.h"
#include "util/orva_strtype.h"
#include "util/orva_sys.h"
#include "util/orva_time.h"

// Converts between a project's job net file and linked lists in memory, where a job net node owns
// the chain of its jobs. Reads go from reader_open through a db_block_reader to net_maker and
// job_from_image, and a list_builder holds the nodes until the whole read has succeeded. Writes
// end in tasn_rec_write, with the backup copy going first in two of the three rewriting functions.
// The net_db functions instead move through an open file record by record, and a write there
// overwrites the record just read. The open handle below and the pair last_left and last_size are
// process-wide state that outlives a call.
JOBSCH_FILE* tasn_rec_file = nullptr;

namespace {

constexpr const char* SOURCE = "orva_tasn_rec";
// The terminating zero belongs to the tag: has_tag compares four bytes, so a record starting with
// "NETX" does not match.
constexpr char NET_TAG[4] = {'N', 'E', 'T', '\0'};
constexpr char TSK_TAG[4] = {'T', 'S', 'K', '\0'};
// One byte more than the longest path, for the terminating zero.
constexpr std::size_t PATH_SIZE = JOBSCH_PATH_MAX + 1;

// What the last failed tasn_rec_write left of its file, for the report of the
// writer that called it.
db_left last_left = db_left::untouched;
// File size that goes with last_left. It is set on the failure path of tasn_rec_write, after
// settle, and stays -1 until that has happened once.
long last_size = -1;

// Writes one error dump; keeps errno as it was, so that the cmd_error_set
// that follows saves the error of the failed call.
[[gnu::format(printf, 5, 6)]] void dump(int line, const char* function, const char* call,
                                        int err, const char* fmt, ...) {
    // vsnprintf cuts a longer message at 511 characters and still terminates it, so a long path in
    // report_left can shorten the dump but not overrun the buffer.
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    detail_errlog(SOURCE, line, function, call, 0, err, text);
    errno = err;
}

// Builds "<db_path>/<project><suffix>" (suffix with its own separators).
// A path that does not fit the 256-byte buffer is refused (CEA_BADARG)
// rather than cut: a cut path would name another file.
bool build_path(char (&buf)[PATH_SIZE], const char* db_path, const char* middle,
                const char* project) {
    // snprintf returns the length the full text would need, which is how a cut is noticed. With
    // db_path "/d", middle "jobschbackup/" and project "p1" the result is
    // "/d/jobschbackup/p1.dbx"; with an empty middle it is "/d/p1.dbx". The middle part must bring
    // its own trailing slash.
    const int n = std::snprintf(buf, sizeof buf, "%s/%s%s.dbx", db_path, middle, project);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof buf) {
        // The buffer is emptied so that the cut path cannot be used by mistake.
        buf[0] = '\0';
        cmd_error_set(CEA_BADARG);
        return false;
    }
    return true;
}

// rec must have at least four readable bytes; the block readers ensure this by checking the result
// of fill before they ask for the tag.
bool has_tag(const void* rec, const char (&tag)[4]) { return std::memcmp(rec, tag, 4) == 0; }

// Exact comparison of a zero-terminated name with a text field, never
// reading past the field (a field read from a file need not be terminated).
template <std::size_t N>
bool text_equals(const char (&field)[N], const char* name) {
    // name must not be null. The test len < N comes first because it keeps both the memcmp and
    // field[len] inside the array. With N = 4, the name "abcd" has length 4 and is refused even if
    // the field holds those four bytes unterminated; the name "ab" matches a field that holds 'a',
    // 'b' and then a zero.
    const std::size_t len = std::strlen(name);
    return len < N && std::memcmp(field, name, len) == 0 && field[len] == '\0';
}

// Closes a handle this unit opened when it goes out of scope.
struct owned_file {
    // Stays null when the caller passed in its own descriptor, so the destructor then closes
    // nothing and the caller keeps its file open.
    JOBSCH_FILE* h = nullptr;
    owned_file() = default;
    owned_file(const owned_file&) = delete;
    owned_file& operator=(const owned_file&) = delete;
    ~owned_file() { close(); }
    void close() {
        if (h != nullptr) jobsch_file_close(h);
        // The handle is forgotten after closing, so an explicit close followed by the destructor
        // closes it once.
        h = nullptr;
    }
};

// A list under construction: released with everything in it unless the
// caller takes it.
struct list_builder {
    // head and tail are both null or both set; append and take keep it so.
    tasn_rec* head = nullptr;
    tasn_rec* tail = nullptr;
    list_builder() = default;
    list_builder(const list_builder&) = delete;
    list_builder& operator=(const list_builder&) = delete;
    // Frees the job nets together with the jobs already hung on them, which is why the readers can
    // return in the middle of a record without any cleanup of their own.
    ~list_builder() { tasn_rec_dispose(head); }
    // Takes ownership of rec. Its next link must be null, because rec becomes the tail as it
    // stands and the list is later walked until a null link.
    void append(tasn_rec* rec) {
        if (tail != nullptr) tail->next = rec;
        else head = rec;
        tail = rec;
    }
    tasn_rec* take() {
        tasn_rec* h = head;
        // Emptying the builder hands the ownership over: the destructor that runs next finds a
        // null head and frees nothing.
        head = tail = nullptr;
        return h;
    }
};

// tail is the caller's variable and makes appending constant in time. It must be set back to null
// when a new job net begins, or the next job would be hung behind the last job of the previous net
// instead of becoming net->task.
void append_job(tasn_rec* net, tast_rec*& tail, tast_rec* job) {
    if (tail != nullptr) tail->next = job;
    else net->task = job;
    tail = job;
}

int count_jobs(const tasn_rec* net) {
    int n = 0;
    for (const tast_rec* j = net->task; j != nullptr; j = j->next) ++n;
    return n;
}

static_assert(TASN_REC_SIZE <= DB_FALLBACK_SIZE, "a record must fit the fallback buffer");

// The first step of the three readers: either rewind the caller's
// descriptor or open the project's file read-only (mode "v", no lock).
// Returns the descriptor to read, or -1 with the last error code set.
int reader_open(int line, const char* function, const char* db_path, const char* project,
                int fd, owned_file& own) {
    // A negative fd asks for the project's file to be opened here. A caller's descriptor is
    // rewound, so reading starts at the first record wherever the caller left the position.
    if (fd >= 0) {
        if (orva_sys.lseek(fd, 0, SEEK_SET) == static_cast<off_t>(-1)) {
            dump(line, function, "lseek", errno,
                 "Failed in the operation of the file. \n fd=%d\n seek(SEEK_SET) error.", fd);
            cmd_error_set(CES_LSEEK);
            return -1;
        }
        return fd;
    }
    // The project name is checked before the path, so when both are unusable the code reported is
    // CEA_BADUSER and not CES_GETENV.
    if (project == nullptr || !isprojectnamestr(project)) {
        cmd_error_set(CEA_BADUSER);
        return -1;
    }
    if (db_path == nullptr) {
        cmd_error_set(CES_GETENV);
        return -1;
    }
    char path[PATH_SIZE];
    if (!build_path(path, db_path, "", project)) return -1;
    // The handle is kept in the caller's owned_file, and the descriptor returned is valid only as
    // long as that object lives. The readers therefore declare it before the db_block_reader that
    // uses the descriptor.
    own.h = jobsch_file_open(path, "v");
    return own.h != nullptr ? own.h->fd : -1;
}

// Skips the job records of one job net. A negative count would move the
// position backwards onto the record just read (and loop): it is a broken
// file, like any other impossible count.
bool skip_jobs(int line, const char* function, int fd, std::int32_t task_num,
               db_block_reader& reader) {
    if (task_num < 0) {
        cmd_error_set(CEA_FILEBRK);
        return false;
    }
    // The cast comes before the multiplication, so the product is not computed in the 32 bits of
    // the count. A count of 0 gives a skip of 0 bytes: the next job net record follows directly.
    const off_t n = static_cast<off_t>(task_num) * TAST_REC_SIZE;
    if (!reader.skip(n)) {
        dump(line, function, "lseek", errno,
             "Failed in the operation of the file. \n fd=%d\n seek(SEEK_CUR) error.", fd);
        cmd_error_set(CES_LSEEK);
        return false;
    }
    return true;
}

// A negative result is a failed system read, while a short one means the file ends inside a
// record: 3 bytes where 4 were wanted gives CEA_FILEBRK. Callers for which 0 is a normal end of
// file must test for it first, since here 0 counts as broken too.
void set_read_error(ssize_t r) { cmd_error_set(r < 0 ? CES_READ : CEA_FILEBRK); }

// Returns null without setting an error code; reporting is left to the caller, because the callers
// report differently.
void* alloc_zeroed(std::size_t size) {
    void* p = orva_sys.malloc(size);
    if (p != nullptr) std::memset(p, 0, size);
    return p;
}

// Sets the exit status of the command as well as the error code. The dump comes first and puts
// errno back, so cmd_error_set still sees the value malloc left.
void fail_malloc(int line, const char* function, std::size_t size) {
    dump(line, function, "malloc", errno,
         "Failed in the acquisition of the memory. \n size=%d\n malloc error.",
         static_cast<int>(size));
    cmd_error_set(CES_MALLOC);
    cmd_exit_set(MALLOC_EXIT);
}

// Zeroes what follows the record image in a node: the links and the
// in-memory area, as tasn_rec_new and tast_rec_new leave them.
template <typename Node, typename Image>
void clear_after_image(Node* node) {
    // The record image is the first part of a node, so the rest starts at sizeof(Image). If a node
    // had 120 bytes and its image 100, bytes 100 to 119 would be cleared. The nodes come from
    // plain malloc: without this step next and task would hold leftover bytes and the dispose
    // functions would follow them.
    auto* tail = reinterpret_cast<unsigned char*>(node) + sizeof(Image);
    std::memset(tail, 0, sizeof(Node) - sizeof(Image));
}

// Makes the job nets of one read. A record read from the file replaces every
// default of tasn_rec_new, so the clock (whose failure still fails the read,
// as through tasn_rec_new) is asked once per read instead of once per record,
// and the image is copied into the node without clearing it first.
class net_maker {
public:
    // image must point to TASN_REC_SIZE readable bytes. They are copied, so the reader may move on
    // afterwards, and the new node belongs to the caller.
    tasn_rec* make(const unsigned char* image) {
        if (!clock_ok_) {
            if (current_exec_year_get() < 0) return nullptr;  // CES_TIME stands
            clock_ok_ = true;
        }
        auto* rec = static_cast<tasn_rec*>(orva_sys.malloc(sizeof(tasn_rec)));
        if (rec == nullptr) {
            // Reported under the name tasn_rec_new, so that a failed allocation looks the same in
            // the dump whichever way the node was made.
            fail_malloc(__LINE__, "tasn_rec_new", sizeof(tasn_rec));
            return nullptr;
        }
        std::memcpy(static_cast<tasn_image*>(rec), image, TASN_REC_SIZE);
        clear_after_image<tasn_rec, tasn_image>(rec);
        return rec;
    }

private:
    // Belongs to one net_maker and so to one read: the next read asks the clock again. It stays
    // false after a failure, so an empty file, for which make is not called, does not depend on
    // the clock at all.
    bool clock_ok_ = false;
};

// tast_rec_new without its defaults (the image overwrites them all), failing
// the same way.
tast_rec* job_from_image(const unsigned char* image) {
    // Unlike net_maker::make this writes no dump on failure, matching tast_rec_new; just the error
    // code and the exit status are set.
    auto* rec = static_cast<tast_rec*>(orva_sys.malloc(sizeof(tast_rec)));
    if (rec == nullptr) {
        cmd_error_set(CES_MALLOC);
        cmd_exit_set(MALLOC_EXIT);
        return nullptr;
    }
    std::memcpy(static_cast<tast_image*>(rec), image, TAST_REC_SIZE);
    clear_after_image<tast_rec, tast_image>(rec);
    return rec;
}

// Reads job nets with their jobs tag by tag to the end of the file
// (get_net_info and tasn_rec_get). check_counts: every job net must have
// exactly task_num jobs.
tasn_rec* read_tagged(int fd, bool check_counts) {
    list_builder list;
    tasn_rec* current = nullptr;
    tast_rec* job_tail = nullptr;
    net_maker maker;
    db_block_reader reader(fd);
    // The jobs are counted as they are read, so that the check at the end
    // needs no second walk over every job; a wrong count is reported only
    // there, after whatever else the rest of the file turns out to hold.
    std::int64_t jobs_of_current = 0;
    bool counts_agree = true;
    auto close_current = [&] {
        // Compares the job net being finished with its own count. It has to run before current and
        // jobs_of_current are replaced, or the new net would be judged by the jobs of the old one.
        // For a net announcing 3 jobs but followed by 2, the comparison 2 != 3 clears counts_agree
        // and reading goes on.
        if (current != nullptr && jobs_of_current != current->task_num) counts_agree = false;
    };
    for (;;) {
        // Looks at the tag without consuming it, because the tag decides how long the record is.
        // The larger fill that follows then delivers the record from its tag on, as the image copy
        // needs it. Here 0 means the file ended exactly on a record boundary, while 1 to 3 bytes
        // are a torn record.
        ssize_t r = reader.fill(4);
        if (r == 0) break;
        if (r != 4) {
            set_read_error(r);
            return nullptr;
        }
        if (has_tag(reader.data(), NET_TAG)) {
            r = reader.fill(TASN_REC_SIZE);
            if (r != static_cast<ssize_t>(TASN_REC_SIZE)) {
                set_read_error(r);
                return nullptr;
            }
            tasn_rec* net = maker.make(reader.data());
            if (net == nullptr) return nullptr;
            // Consumed after make has copied the image, since reader.data() points into the
            // reader's own buffer.
            reader.consume(TASN_REC_SIZE);
            // The builder takes the node before anything else can fail, so a later error frees it
            // with the rest.
            list.append(net);
            close_current();
            current = net;
            // The next job must become the first of the new net, not the successor of the previous
            // net's last job.
            job_tail = nullptr;
            jobs_of_current = 0;
        } else if (has_tag(reader.data(), TSK_TAG) && current != nullptr) {
            r = reader.fill(TAST_REC_SIZE);
            if (r != static_cast<ssize_t>(TAST_REC_SIZE)) {
                set_read_error(r);
                return nullptr;
            }
            tast_rec* job = job_from_image(reader.data());
            if (job == nullptr) return nullptr;
            reader.consume(TAST_REC_SIZE);
            append_job(current, job_tail, job);
            ++jobs_of_current;
        } else {
            // Reached for an unknown tag and also for a job record that comes before the first job
            // net, as there is nothing to hang it on.
            cmd_error_set(CEA_FILEBRK);
            return nullptr;
        }
    }
    // The last job net has no following NET record that would close it, so it is checked here.
    close_current();
    if (check_counts && !counts_agree) {
        cmd_error_set(CEA_FILEBRK);
        return nullptr;
    }
    // An empty file gives null as well, but without an error code set here; that is what sets it
    // apart from a failed read.
    return list.take();
}

}  // namespace

// ---------------------------------------------------------------- records

tasn_rec* tasn_rec_new() {
    // The year is asked for before the allocation, so a failing clock leaves nothing to free.
    const int year = current_exec_year_get();
    if (year < 0) return nullptr;  // CES_TIME stands
    // Zeroing leaves next, task and free_link null and tasknet_number 0, which tasn_rec_formalize
    // takes as "no number yet".
    auto* rec = static_cast<tasn_rec*>(alloc_zeroed(sizeof(tasn_rec)));
    if (rec == nullptr) {
        fail_malloc(__LINE__, "tasn_rec_new", sizeof(tasn_rec));
        return nullptr;
    }
    std::memcpy(rec->tag, NET_TAG, 4);
    rec->rec_version = TASN_REC_VERSION;
    rec->rec_size = TASN_REC_SIZE;
    rec->tasknet_status = 3;
    rec->exec_ymd_year = year;
    rec->msg_flag.set(msg_flag_bits::and_flag);
    return rec;
}

// Frees the node and whatever follows it. To drop a single job net, set its next to null first, as
// tasn_rec_append and tasn_rec_unlink do. A null list is accepted.
void tasn_rec_dispose(tasn_rec* list) {
    while (list != nullptr) {
        // Read before the free, because the node must not be touched afterwards.
        tasn_rec* next = list->next;
        tast_rec_dispose(list->task);
        std::free(list);
        list = next;
    }
}

// The zeroed node has no predecessors, no successor and task number 0; the caller assigns the
// number.
tast_rec* tast_rec_new() {
    auto* rec = static_cast<tast_rec*>(alloc_zeroed(sizeof(tast_rec)));
    if (rec == nullptr) {
        cmd_error_set(CES_MALLOC);
        cmd_exit_set(MALLOC_EXIT);
        return nullptr;
    }
    std::memcpy(rec->tag, TSK_TAG, 4);
    rec->rec_size = TAST_REC_SIZE;
    rec->task_status = 3;
    return rec;
}

// Frees the whole chain from list on, so a single job must be unlinked, with its next null, before
// it is passed here.
void tast_rec_dispose(tast_rec* list) {
    while (list != nullptr) {
        tast_rec* next = list->next;
        std::free(list);
        list = next;
    }
}

// ---------------------------------------------------------------- readers

tasn_rec* get_net_info(const char* db_path, const char* project, int fd) {
    // Keeps the file open until read_tagged has finished. The list holds copies of the records and
    // stays valid after the file is closed.
    owned_file own;
    const int use = reader_open(__LINE__, "get_net_info", db_path, project, fd, own);
    if (use < 0) return nullptr;
    return read_tagged(use, true);
}

// The deletion command's read: the job net records only, the jobs skipped
// by position (inside the block already read, or by a seek when they reach
// beyond it).
tasn_rec* get_net_info2(const char* db_path, const char* project, int fd) {
    owned_file own;
    const int use = reader_open(__LINE__, "get_net_info2", db_path, project, fd, own);
    if (use < 0) return nullptr;
    list_builder list;
    net_maker maker;
    db_block_reader reader(use);
    for (;;) {
        // A whole job net record is asked for at once, without looking at the tag first, because
        // after the skip nothing but a job net may stand here.
        const ssize_t r = reader.fill(TASN_REC_SIZE);
        if (r == 0) break;
        if (r != static_cast<ssize_t>(TASN_REC_SIZE)) {
            set_read_error(r);
            return nullptr;
        }
        // This is also what notices a wrong job count. If a net announces 2 jobs and 3 follow, two
        // are skipped and the third, tagged TSK, is found where NET is expected.
        if (!has_tag(reader.data(), NET_TAG)) {
            dump(__LINE__, "get_net_info2", "", 0, "%s", "Database file is broken.");
            cmd_error_set(CEA_FILEBRK);
            return nullptr;
        }
        tasn_rec* net = maker.make(reader.data());
        if (net == nullptr) return nullptr;
        reader.consume(TASN_REC_SIZE);
        list.append(net);
        // The jobs are passed over, so the nodes returned keep their task_num but have a null task
        // chain. Such a list is not fit for tasn_rec_write, which would write the counts without
        // the jobs.
        if (!skip_jobs(__LINE__, "get_net_info2", use, net->task_num, reader)) return nullptr;
    }
    return list.take();
}

tasn_rec* get_net_info_target(const char* db_path, const char* project, int fd,
                              const char* net_name, tasn_rec** target) {
    // Cleared before anything can fail, so the caller finds null in target whenever the function
    // returns null.
    if (target != nullptr) *target = nullptr;
    owned_file own;
    const int use = reader_open(__LINE__, "get_net_info_target", db_path, project, fd, own);
    if (use < 0) return nullptr;
    list_builder list;
    tasn_rec* found = nullptr;
    net_maker maker;
    db_block_reader reader(use);
    ssize_t r;
    for (;;) {
        r = reader.fill(TASN_REC_SIZE);
        if (r != static_cast<ssize_t>(TASN_REC_SIZE)) break;
        tasn_rec* net = maker.make(reader.data());
        if (net == nullptr) return nullptr;
        reader.consume(TASN_REC_SIZE);
        list.append(net);
        // The first net of that name gets its jobs. A later one with the same name is skipped like
        // the others, because found is already set.
        if (found == nullptr && net_name != nullptr && text_equals(net->tasknet_name, net_name)) {
            found = net;
            tast_rec* tail = nullptr;
            // The end of the file inside this loop is not reported at once: the chain stays
            // shorter than task_num and the count check at the end turns that into CEA_FILEBRK. A
            // negative count ends there too: the loop does not run, and 0 jobs differ from, say,
            // -1.
            for (std::int32_t i = 0; i < net->task_num; ++i) {
                const ssize_t j = reader.fill(TAST_REC_SIZE);
                if (j == 0) break;
                if (j != static_cast<ssize_t>(TAST_REC_SIZE)) {
                    set_read_error(j);
                    return nullptr;
                }
                tast_rec* job = job_from_image(reader.data());
                if (job == nullptr) return nullptr;
                reader.consume(TAST_REC_SIZE);
                append_job(net, tail, job);
            }
        } else if (!skip_jobs(__LINE__, "get_net_info_target", use, net->task_num, reader)) {
            return nullptr;
        }
    }
    // r is declared outside the loop to be judged here: 0 is the regular end of the file, anything
    // else a failed or short read.
    if (r != 0) {
        set_read_error(r);
        return nullptr;
    }
    if (found == nullptr) return nullptr;  // no error code: the name is not there
    if (count_jobs(found) != found->task_num) {
        cmd_error_set(CEA_FILEBRK);
        return nullptr;
    }
    // Points into the list returned below, so it must not be freed separately and dies with that
    // list.
    if (target != nullptr) *target = found;
    return list.take();
}

// ---------------------------------------------------------------- process-wide file

int tasn_rec_file_open(const char* db_path, const char* project, const char* mode) {
    if (db_path == nullptr || project == nullptr || mode == nullptr) {
        cmd_error_set(CEA_BADARG);
        return 0;
    }
    char path[PATH_SIZE];
    if (!build_path(path, db_path, "", project)) return 0;
    // The old handle is closed after the arguments and the path have been accepted, so a refused
    // call leaves it open. If the new file then cannot be opened, the old one is gone as well and
    // tasn_rec_file is null.
    tasn_rec_file_close();
    tasn_rec_file = jobsch_file_open(path, mode);
    return tasn_rec_file != nullptr ? 1 : 0;
}

// May be called when nothing is open, and twice in a row, because the handle is set to null here.
void tasn_rec_file_close() {
    if (tasn_rec_file != nullptr) jobsch_file_close(tasn_rec_file);
    tasn_rec_file = nullptr;
}

long tasn_rec_file_size() { return jobsch_file_size(tasn_rec_file); }

tasn_rec* tasn_rec_get() {
    if (tasn_rec_file == nullptr) {
        cmd_error_set(CEA_BADARG);
        return nullptr;
    }
    // There is no rewind: reading starts where the descriptor stands, so the caller decides the
    // position. A net whose job count disagrees with its record is accepted here, unlike in
    // get_net_info.
    return read_tagged(tasn_rec_file->fd, false);
}

// ---------------------------------------------------------------- searches

tasn_rec* tasn_rec_search(tasn_rec* list, const char* name) {
    if (name == nullptr) {
        cmd_error_set(CEA_BADARG);
        return nullptr;
    }
    for (; list != nullptr; list = list->next)
        if (text_equals(list->tasknet_name, name)) return list;
    return nullptr;
}

// Job nets not numbered yet have 0, and a search for 0 would find them; the callers in
// tasn_rec_append therefore test for a positive number first.
tasn_rec* tasn_rec_search_by_number(tasn_rec* list, int number) {
    for (; list != nullptr; list = list->next)
        if (list->tasknet_number == number) return list;
    return nullptr;
}

tast_rec* tast_rec_search(tast_rec* list, int number) {
    for (; list != nullptr; list = list->next)
        if (list->task_number == number) return list;
    return nullptr;
}

// In a job with the child net icon, task_command holds the name of a job net. Other icons are
// passed over even if their command text happens to be equal.
tast_rec* tast_rec_search_by_childjobnetname(tast_rec* list, const char* name) {
    if (name == nullptr) {
        cmd_error_set(CEA_BADARG);
        return nullptr;
    }
    for (; list != nullptr; list = list->next)
        if (list->icon == TAST_ICON_CHILD_NET && text_equals(list->task_command, name)) return list;
    return nullptr;
}

tast_rec* tast_rec_search_by_jobname(tast_rec* list, const char* name) {
    if (name == nullptr) {
        cmd_error_set(CEA_BADARG);
        return nullptr;
    }
    for (; list != nullptr; list = list->next) {
        // Jobs with one of these two icons are not matched by name, whatever their Velq_id field
        // holds.
        const int icon = list->icon;
        if (icon != TAST_ICON_NO_NAME_1 && icon != TAST_ICON_NO_NAME_2 &&
            text_equals(list->Velq_id, name))
            return list;
    }
    return nullptr;
}

// ---------------------------------------------------------------- dumps

namespace {

// A value line: indentation, label and colon, blanks up to column 28, then
// the value printed by the caller.
void label(int indent, const char* name) {
    // "%*s" with an empty string prints just the indentation. For indent 2 and "grp_name" the head
    // is 11 characters long and gets 17 blanks, so the value starts after column 28. A head longer
    // than 28 is not cut; the value then follows it directly.
    char head[64];
    std::snprintf(head, sizeof head, "%*s%s:", indent, "", name);
    std::printf("%-28s", head);
}

// The field may fill its array without a terminating zero. strnlen stops at N and the precision
// keeps printf from reading further.
template <std::size_t N>
void text_line(const char* name, const char (&field)[N]) {
    label(2, name);
    std::printf("[%.*s]\n", static_cast<int>(strnlen(field, N)), field);
}

void int_line(int indent, const char* name, long long v) {
    label(indent, name);
    std::printf("%lld\n", v);
}

void uint_line(const char* name, unsigned v) {
    label(2, name);
    std::printf("%u\n", v);
}

void flag_head(const char* name) { std::printf("  %s:\n", name); }

void flag_line(int indent, const char* name, const flag_word& w, std::uint32_t mask) {
    label(indent, name);
    std::printf("%d\n", w.test(mask) ? 1 : 0);
}

// Counts stored in a record bound the entries printed, never the arrays.
int bounded(long long count, int max) {
    // With a maximum of 10, a count of 12 gives 10, -3 gives 0 and 7 stays 7. The comparison is
    // made in long long, before the value is narrowed to int.
    return count < 0 ? 0 : (count > max ? max : static_cast<int>(count));
}

void print_net(const tasn_rec* n) {
    std::printf("********** NET **********\n");
    text_line("tasknet_name", n->tasknet_name);
    text_line("tasknet_comment", n->tasknet_comment);
    text_line("tasknet_start_time", n->tasknet_start_time);
    text_line("tasknet_end_time", n->tasknet_end_time);
    text_line("tasknet_start_plan", n->tasknet_start_plan);
    text_line("prev_tasknet_start_plan", n->prev_tasknet_start_plan);
    int_line(2, "tasknet_number", n->tasknet_number);
    int_line(2, "task_num", n->task_num);
    int_line(2, "tasknet_elapse_time", n->tasknet_elapse_time);
    int_line(2, "prev_tasknet_elapse_time", n->prev_tasknet_elapse_time);
    uint_line("tasknet_end_code", n->tasknet_end_code);
    uint_line("tasknet_status", n->tasknet_status);
    uint_line("prev_tasknet_status", n->prev_tasknet_status);

    // Prints the start data that belongs to the kind of start. The data of the other kinds is left
    // out, and an unknown kind prints nothing.
    switch (n->start_kind.get()) {
    case START_KIND_STARTTIME:
        std::printf("  starttime:                [%d %d]\n", n->starttime.hour.get(),
                    n->starttime.minute.get());
        break;
    case START_KIND_MULTITIME: {
        std::printf("  multitime:                ");
        const int count = bounded(n->multitime_count, TASN_MULTITIME_MAX);
        for (int i = 0; i < count; ++i)
            std::printf("[%d %d]", n->multitime_hour[i].get(), n->multitime_minute[i].get());
        std::printf("\n");
        break;
    }
    case START_KIND_INTERVALSTART:
        // The interval is divided by 60 in whole numbers, so a stored 5400 is shown as 90 and a
        // stored 90 as 1.
        std::printf("  intervalstart:            [%d %d][%d %d][%d]\n",
                    n->intervalstart.start_hour.get(), n->intervalstart.start_minute.get(),
                    n->intervalstart.end_hour.get(), n->intervalstart.end_minute.get(),
                    static_cast<int>(n->intervalstart_interval.get() / 60));
        break;
    case START_KIND_IPLSTART: std::printf("  iplstart:                 ON\n"); break;
    case START_KIND_MSGONLY: std::printf("  msgonly:                  ON\n"); break;
    default: break;
    }

    std::printf("  day_of_year\n");
    exec_wday_print(&n->day_of_year);
    std::printf("  every_year\n");
    exec_day_print(&n->every_year);
    std::printf("  exec_ymd\n");
    exec_ymd_print(&n->exec_ymd, n->exec_ymd_year);
    std::printf("  exec_ymd_on\n");

    int_line(2, "base_jobnet_flag", n->base_jobnet_flag);
    int_line(2, "basedate_flag", n->basedate_flag);
    text_line("model_name", n->model_name);
    text_line("base_jobnet_name", n->base_jobnet_name);
    uint_line("monthly_day", n->monthly_day);
    int_line(2, "weekly_wday", n->weekly_wday);
    for (int i = 0; i < 6; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "monthly_wday[%d]", i);
        int_line(2, name, n->monthly_wday[i]);
    }
    int_line(2, "offset_day", n->offset_day);
    int_line(2, "offset_direction", n->offset_direction);
    int_line(2, "offset_count_flag", n->offset_count_flag);

    static constexpr const char* shift_names[] = {"INVALID", "NO_SHIFT", "BEFORE_SHIFT",
                                                  "AFTER_SHIFT"};
    // The value comes from the file and serves as an index, so it is checked against the table
    // first: with four names, 0 to 3 print a line and 4 or more print none.
    if (n->holiday_shift < std::size(shift_names)) {
        label(2, "holiday_shift");
        std::printf("%s\n", shift_names[n->holiday_shift]);
    }
    int_line(2, "holiday_shift_stop", n->holiday_shift_stop);
    int_line(2, "holiday_or_flag", n->holiday_or_flag);
    const int holidays = bounded(n->holiday_count, TASN_HOLIDAY_MAX);
    for (int i = 0; i < holidays; ++i)
        std::printf("  holiday_name[%3d]:        [%.*s]\n", i,
                    static_cast<int>(strnlen(n->holiday_name[i], sizeof n->holiday_name[i])),
                    n->holiday_name[i]);

    int_line(2, "valid_period_flag", n->valid_period_flag);
    int_line(2, "valid_start_year", n->valid_start_year);
    int_line(2, "valid_start_month", n->valid_start_month);
    int_line(2, "valid_start_day", n->valid_start_day);
    int_line(2, "valid_end_year", n->valid_end_year);
    int_line(2, "valid_end_month", n->valid_end_month);
    int_line(2, "valid_end_day", n->valid_end_day);
    int_line(2, "invalid_period_flag", n->invalid_period_flag);
    int_line(2, "invalid_start_year", n->invalid_start_year);
    int_line(2, "invalid_start_month", n->invalid_start_month);
    int_line(2, "invalid_start_day", n->invalid_start_day);
    int_line(2, "invalid_end_year", n->invalid_end_year);
    int_line(2, "invalid_end_month", n->invalid_end_month);
    int_line(2, "invalid_end_day", n->invalid_end_day);

    static constexpr const char* attr_names[] = {"NORMAL", "NQS", "JES", "PRYN"};
    if (n->jobnet_attr < std::size(attr_names)) {
        label(2, "jobnet_attr");
        std::printf("%s\n", attr_names[n->jobnet_attr]);
    }
    text_line("Velq_default_hostname", n->Velq_default_hostname);

    namespace g = grp_flag_bits;
    flag_head("grp_flag");
    flag_line(4, "grp_define", n->grp_flag, g::grp_define);
    flag_line(4, "net_info_chg", n->grp_flag, g::net_info_chg);
    namespace o = tasknet_op_bits;
    flag_head("tasknet_op");
    flag_line(4, "net_control", n->tasknet_op, o::net_control);
    flag_line(4, "net_cancel", n->tasknet_op, o::net_cancel);
    flag_line(4, "start", n->tasknet_op, o::start);
    flag_line(4, "rerun", n->tasknet_op, o::rerun);
    flag_line(4, "msg_start", n->tasknet_op, o::msg_start);
    flag_line(4, "pause", n->tasknet_op, o::pause);
    flag_line(4, "liberate", n->tasknet_op, o::liberate);
    flag_line(4, "disable", n->tasknet_op, o::disable);
    flag_line(4, "enable", n->tasknet_op, o::enable);
    flag_line(4, "cope", n->tasknet_op, o::cope);
    namespace s = save_flag_bits;
    flag_head("save_flag");
    flag_line(4, "net_control", n->save_flag, s::net_control);
    flag_line(4, "net_add", n->save_flag, s::net_add);
    flag_line(4, "net_change", n->save_flag, s::net_change);
    flag_line(4, "net_delete", n->save_flag, s::net_delete);
    namespace a = attrib_flag_bits;
    flag_head("attrib_flag");
    flag_line(4, "execute", n->attrib_flag, a::execute);
    flag_line(4, "msg_start", n->attrib_flag, a::msg_start);
    flag_line(4, "alarm_start", n->attrib_flag, a::alarm_start);
    flag_line(4, "ipl_start", n->attrib_flag, a::ipl_start);
    // This bit is taken from msg_flag although it is printed under the attrib_flag heading.
    flag_line(4, "msg_and", n->msg_flag, msg_flag_bits::msg_and);

    text_line("grp_name", n->grp_name);
    int_line(2, "utc_time", n->utc_time);
    int_line(2, "ymd_utc", n->ymd_utc);
    int_line(2, "tasknet_start_gmt", n->tasknet_start_gmt);
    int_line(2, "tasknet_pgid", n->tasknet_pgid);

    std::printf("  msg_data:\n");
    const int msgs = bounded(n->msg_num, TASN_MSG_MAX);
    for (int i = 0; i < msgs; ++i) {
        std::printf("    id, accept_c, occured_flg:\n");
        std::printf("    [%2d]:%12.*s, %3d, %1d\n", i,
                    static_cast<int>(strnlen(n->msg_data_id[i], sizeof n->msg_data_id[i])),
                    n->msg_data_id[i], n->accept_c[i], occured_flg_test(*n, i) ? 1 : 0);
        // starting_c and the three flags below belong to the job net, not to the message, so they
        // appear again after each message with the same values, and not at all when msg_num is 0.
        int_line(4, "starting_c", n->starting_c);
        std::printf("    msg_flag:\n");
        flag_line(6, "and_flag", n->msg_flag, msg_flag_bits::and_flag);
        flag_line(6, "sequential", n->msg_flag, msg_flag_bits::sequential);
        flag_line(6, "starting_day", n->msg_flag, msg_flag_bits::starting_day);
    }
}

void print_job(const tast_rec* j) {
    std::printf("---------- JOB ----------\n");
    text_line("task_command", j->task_command);
    text_line("task_pathname", j->task_pathname);
    text_line("job_comment", j->job_comment);
    text_line("Velq_id", j->Velq_id);
    text_line("Velq_hostname", j->Velq_hostname);
    text_line("Velq_queue", j->Velq_queue);
    text_line("Velq_resource", j->Velq_resource);
    text_line("ryn_systemname", j->ryn_systemname);
    text_line("ryn_workunitname", j->ryn_workunitname);
    text_line("task_start_time", j->task_start_time);
    text_line("task_end_time", j->task_end_time);
    int_line(2, "task_number", j->task_number);
    uint_line("task_status", j->task_status);
    uint_line("prev_task_status", j->prev_task_status);
    uint_line("previous_task_number", j->previous_task_number);
    std::printf("  previous_task_num:        ");
    // The two names are easily confused: previous_task_number is how many predecessors there are,
    // previous_task_num the array of their numbers. The count is limited to the array before it is
    // used.
    const int prevs = bounded(j->previous_task_number.get(), TAST_PREV_MAX);
    for (int i = 0; i < prevs; ++i) std::printf("%d ", j->previous_task_num[i]);
    std::printf("\n");
    int_line(2, "normal_limit", j->normal_limit);
    uint_line("task_end_code", j->task_end_code);
    int_line(2, "time_limit", j->time_limit);
    int_line(2, "icon", j->icon);
    namespace f = job_flag_bits;
    flag_head("job_flag");
    flag_line(4, "abnormal_ignore_flag", j->job_flag, f::abnormal_ignore_flag);
    flag_line(4, "checkpoint", j->job_flag, f::checkpoint);
    flag_line(4, "nooutput", j->job_flag, f::nooutput);
    flag_line(4, "recovery", j->job_flag, f::recovery);
    flag_line(4, "retry", j->job_flag, f::retry);
    flag_head("jes_flag");
    flag_line(4, "exclusive_flag", j->jes_flag, jes_flag_bits::exclusive_flag);
    namespace o = oper_flag_bits;
    flag_head("oper_flag");
    flag_line(4, "job_control", j->oper_flag, o::job_control);
    flag_line(4, "cancel", j->oper_flag, o::cancel);
    flag_line(4, "rerun", j->oper_flag, o::rerun);
    flag_line(4, "pause", j->oper_flag, o::pause);
    flag_line(4, "liberate", j->oper_flag, o::liberate);
    flag_line(4, "disable", j->oper_flag, o::disable);
    flag_line(4, "enable", j->oper_flag, o::enable);
}

}  // namespace

tasn_rec* tasn_rec_print(tasn_rec* list) {
    for (const tasn_rec* n = list; n != nullptr; n = n->next) {
        print_net(n);
        tast_rec_print(n->task);
    }
    // Flushed so that the dump is out before whatever the process does next.
    std::fflush(stdout);
    return list;
}

tast_rec* tast_rec_print(tast_rec* list) {
    for (const tast_rec* j = list; j != nullptr; j = j->next) print_job(j);
    std::fflush(stdout);
    return list;
}

// ---------------------------------------------------------------- writers

tasn_rec* tasn_rec_write(tasn_rec* list, int fd) {
    if (fd < 0) {
        cmd_error_set(CEA_BADARG);
        return nullptr;
    }
    // A job net and its jobs are one unit: the readers take a job net only
    // with the jobs its count announces.
    std::uint64_t total = 0;
    // The size is worked out in advance because begin takes the total. It counts the jobs really
    // linked, not task_num: a net with 3 linked jobs adds TASN_REC_SIZE + 3 * TAST_REC_SIZE.
    for (const tasn_rec* n = list; n != nullptr; n = n->next) {
        std::uint64_t unit = TASN_REC_SIZE;
        for (const tast_rec* j = n->task; j != nullptr; j = j->next) unit += TAST_REC_SIZE;
        total += unit;
    }

    db_block_writer out(fd);
    bool ok = out.begin(total);
    for (tasn_rec* n = list; ok && n != nullptr; n = n->next) {
        // The cast narrows the node to its record image: the links and the in-memory area behind
        // it must not reach the file.
        ok = out.put(static_cast<const tasn_image*>(n), TASN_REC_SIZE);
        for (tast_rec* j = n->task; ok && j != nullptr; j = j->next)
            ok = out.put(static_cast<const tast_image*>(j), TAST_REC_SIZE);
        // Marks the boundary between two job nets, the places where the file may end if writing
        // fails later.
        out.end_unit();
    }
    // put may leave data in the writer's block, so success is not known before flush. After an
    // earlier failure the flush is skipped.
    ok = ok && out.flush();
    if (ok) {
        if (orva_sys.lseek(fd, 0, SEEK_CUR) == static_cast<off_t>(-1)) {
            const int err = errno;
            dump(__LINE__, "tasn_rec_write", "lseek", err,
                 "Failed in the operation of the file. \n fd=%d\n seek(SEEK_CUR) error.", fd);
            errno = err;
            cmd_error_set(CES_LSEEK);
        } else if (JOBSCH_dbfile_truncate(fd) == 0) {
            // last_size is left alone here, since report_left is called after failures only.
            last_left = db_left::complete;
            return list;
        } else {
            // The truncation keeps its own error number, so it is moved to errno for cmd_error_set
            // to pick up.
            errno = JOBSCH_dbfile_get_errno();
            cmd_error_set(CES_FTRUNCATE);
        }
    }
    // After every outcome the file ends where writing stopped, on a whole job
    // net: the cut is made once more, what follows the last whole job net
    // written is dropped, and a file none of whose bytes changed stays as it
    // was.
    last_left = out.settle();
    last_size = out.size();
    return nullptr;
}

namespace {

bool writer_args(tasn_rec* list, const char* db_path, const char* project) {
    // A null list is refused before any file is opened. tasn_rec_write returns its list on
    // success, so with null a success could not be told from a failure, and the file would have
    // been cut.
    if (list == nullptr || project == nullptr) {
        cmd_error_set(CEA_BADARG);
        return false;
    }
    if (db_path == nullptr) {
        cmd_error_set(CES_GETENV);
        return false;
    }
    if (!isprojectnamestr(project)) {
        cmd_error_set(CEA_BADUSER);
        return false;
    }
    return true;
}

// After a failed rewrite of a job net file: says in the error dump what the
// file was left as, so that whoever looks at it knows whether the daemons
// can still read it.
void report_left(int line, const char* function, const char* db_path, const char* middle,
                 const char* project) {
    // Nothing in the file changed, so the error already set says enough.
    if (last_left == db_left::untouched) return;
    // The code and errno of the failed write are saved and set again, because this report must not
    // replace the error the caller is going to read.
    const int code = cmd_error_get();
    const int err = cmd_error_get_errno();
    char path[PATH_SIZE];
    const bool named = build_path(path, db_path, middle, project);
    errno = err;
    cmd_error_set(code);  // build_path may have set its own
    if (!named) return;
    dump(line, function, "tasn_rec_write", err,
         "Failed in writing the file: %s. \n file_name=%s, size=%ld", db_left_text(last_left), path,
         last_size);
}

// Meant for SEEK_SET and SEEK_END; anything but SEEK_SET is named SEEK_END in the dump.
bool seek_to(int line, const char* function, int fd, int whence) {
    if (orva_sys.lseek(fd, 0, whence) != static_cast<off_t>(-1)) return true;
    dump(line, function, "lseek", errno, "Failed in the operation of the file. \n fd=%d\n seek(%s) error.",
         fd, whence == SEEK_SET ? "SEEK_SET" : "SEEK_END");
    cmd_error_set(CES_LSEEK);
    return false;
}

// Writes list into the job net file: the caller's fd, or the file opened
// here with mode "c" (locked for the call); from the start (whence SEEK_SET,
// rewriting) or from the end (SEEK_END, appending).
tasn_rec* write_net_file(int line, const char* function, tasn_rec* list, const char* db_path,
                         const char* project, int fd, int whence) {
    owned_file own;
    int use = fd;
    if (fd >= 0) {
        // A caller's descriptor may stand anywhere, so it is positioned for rewriting as well as
        // for appending. The file opened below is used from its start as it is and needs a seek
        // just for appending.
        if (!seek_to(line, function, fd, whence)) return nullptr;
    } else {
        char path[PATH_SIZE];
        if (!build_path(path, db_path, "", project)) return nullptr;
        own.h = jobsch_file_open(path, "c");
        if (own.h == nullptr) return nullptr;
        use = own.h->fd;
        if (whence != SEEK_SET && !seek_to(line, function, use, whence)) return nullptr;
    }
    // Reset because the variable keeps the outcome of the previous write, for example that of the
    // backup. tasn_rec_write can return before setting it, and report_left would then describe the
    // wrong file.
    last_left = db_left::untouched;
    if (tasn_rec_write(list, use) != nullptr) return list;
    report_left(line, function, db_path, "", project);
    return nullptr;
}

// The same into the backup copy, always opened here.
bool write_backup(int line, const char* function, tasn_rec* list, const char* db_path,
                  const char* project, int whence) {
    char path[PATH_SIZE];
    if (!build_path(path, db_path, "jobschbackup/", project)) return false;
    // The backup is closed when this function returns, so before the job net file is written.
    owned_file own;
    own.h = jobsch_file_open(path, "c");
    if (own.h == nullptr) return false;
    if (whence != SEEK_SET && !seek_to(line, function, own.h->fd, whence)) return false;
    last_left = db_left::untouched;
    if (tasn_rec_write(list, own.h->fd) != nullptr) return true;
    report_left(line, function, db_path, "jobschbackup/", project);
    return false;
}

}  // namespace

// The job net file is rewritten in place and cut after the last record, so
// it keeps its identity, owner and the lock the caller (or this call) holds;
// the daemons never see a second file.
tasn_rec* set_net_info(tasn_rec* list, const char* db_path, const char* project, int fd) {
    if (!writer_args(list, db_path, project)) return nullptr;
    return write_net_file(__LINE__, "set_net_info", list, db_path, project, fd, SEEK_SET);
}

// Backup first: when it cannot be written the job net file stays untouched.
tasn_rec* set_net_info_jobsch(tasn_rec* list, const char* db_path, const char* project, int fd) {
    if (!writer_args(list, db_path, project)) return nullptr;
    // The backup receives the new list, not the previous contents of the job net file: after
    // success both hold the same records. If the second write fails, the backup is already the
    // newer one.
    if (!write_backup(__LINE__, "set_net_info_jobsch", list, db_path, project, SEEK_SET))
        return nullptr;
    return write_net_file(__LINE__, "set_net_info_jobsch", list, db_path, project, fd, SEEK_SET);
}

// Appends, so list should hold just the job nets to be added, not the whole file. Names and
// numbers already in the file are not compared with it here.
tasn_rec* set_net_info2(tasn_rec* list, const char* db_path, const char* project, int fd) {
    if (!writer_args(list, db_path, project)) return nullptr;
    if (!write_backup(__LINE__, "set_net_info2", list, db_path, project, SEEK_END)) return nullptr;
    return write_net_file(__LINE__, "set_net_info2", list, db_path, project, fd, SEEK_END);
}

// ---------------------------------------------------------------- record cursor

net_db_handle* net_db_lock(const char* db_path, const char* project, const char* net_name) {
    if (project == nullptr || db_path == nullptr) {
        cmd_error_set(CES_GETENV);
        return nullptr;
    }
    if (!isprojectnamestr(project)) {
        cmd_error_set(CEA_BADUSER);
        return nullptr;
    }
    auto* cursor = static_cast<net_db_handle*>(alloc_zeroed(sizeof(net_db_handle)));
    if (cursor == nullptr) {
        fail_malloc(__LINE__, "net_db_lock", sizeof(net_db_handle));
        return nullptr;
    }
    char path[PATH_SIZE];
    // If the path is refused, file is still null from the zeroed allocation, so the check below
    // covers a bad path and a failed open alike.
    if (build_path(path, db_path, "", project)) cursor->file = jobsch_file_open(path, "r");
    if (cursor->file == nullptr) {
        std::free(cursor);
        return nullptr;
    }
    if (net_name == nullptr) return cursor;
    // Job records are read too and passed over by the tag test. When the name is not in the file,
    // the loop ends with the CEA_NOTFOUND that net_db_read sets at the end of the file.
    while (net_db_read(cursor)) {
        if (has_tag(cursor->buf.raw, NET_TAG) && text_equals(cursor->buf.net.tasknet_name, net_name))
            return cursor;
    }
    jobsch_file_close(cursor->file);
    std::free(cursor);
    return nullptr;
}

int net_db_read(net_db_handle* cursor) {
    if (cursor == nullptr) {
        cmd_error_set(CEA_BADARG);
        return 0;
    }
    const int fd = cursor->file->fd;
    // The tag is read on its own first, because it tells how many bytes the rest of the record
    // has.
    ssize_t r = JOBSCH_dbfile_read(fd, cursor->buf.raw, 4);
    if (r == 0) {
        cmd_error_set(CEA_NOTFOUND);
        return 0;
    }
    if (r != 4) {
        set_read_error(r);
        return 0;
    }
    std::size_t rest;
    if (has_tag(cursor->buf.raw, NET_TAG)) rest = TASN_REC_SIZE - 4;
    else if (has_tag(cursor->buf.raw, TSK_TAG)) rest = TAST_REC_SIZE - 4;
    else {
        cmd_error_set(CEA_FILEBRK);
        return 0;
    }
    // An end of file is no longer normal at this point: a result of 0 is reported as CEA_FILEBRK,
    // whereas 0 at the tag above meant CEA_NOTFOUND.
    r = JOBSCH_dbfile_read(fd, cursor->buf.raw + 4, rest);
    if (r != static_cast<ssize_t>(rest)) {
        set_read_error(r);
        return 0;
    }
    return 1;
}

// Overwrites the record last read, so a successful net_db_read must come directly before it. The
// tag in the buffer must not be changed in between, since the size of the step back is derived
// from it.
int net_db_write(net_db_handle* cursor) {
    if (cursor == nullptr) {
        cmd_error_set(CEA_BADARG);
        return 0;
    }
    std::size_t size;
    if (has_tag(cursor->buf.raw, NET_TAG)) size = TASN_REC_SIZE;
    else if (has_tag(cursor->buf.raw, TSK_TAG)) size = TAST_REC_SIZE;
    else {
        cmd_error_set(CEA_DATABRK);
        return 0;
    }
    const int fd = cursor->file->fd;
    // A record of size S read from offset 2S leaves the position at 3S; this goes back to 2S and
    // the write ends at 3S again. The next read therefore delivers the following record.
    if (orva_sys.lseek(fd, -static_cast<off_t>(size), SEEK_CUR) == static_cast<off_t>(-1)) {
        dump(__LINE__, "net_db_write", "lseek", errno,
             "Failed in the operation of the file. \n fd=%d, size=%d\n seek(SEEK_CUR) error.", fd,
             static_cast<int>(size));
        cmd_error_set(CES_LSEEK);
        return 0;
    }
    const ssize_t w = JOBSCH_dbfile_write(fd, cursor->buf.raw, size);
    if (w != static_cast<ssize_t>(size)) {
        // A negative result is a failed system call; a short write is reported as a broken file,
        // because the record is then partly old and partly new.
        cmd_error_set(w < 0 ? CES_WRITE : CEA_FILEBRK);
        return 0;
    }
    return 1;
}

int net_db_unlock(net_db_handle* cursor, int write_back) {
    if (cursor == nullptr) {
        cmd_error_set(CEA_BADARG);
        return 0;
    }
    // After net_db_lock without a name and without a read, the buffer is still zeroed and has no
    // tag, so writing back fails with CEA_DATABRK. The file is closed and the cursor freed
    // whatever the write returned; the cursor must not be used afterwards, even if the result is
    // 0.
    const int ok = write_back ? net_db_write(cursor) : 1;
    jobsch_file_close(cursor->file);
    std::free(cursor);
    return ok;
}

// ---------------------------------------------------------------- list editing

tasn_rec* tasn_rec_formalize(tasn_rec* list) {
    for (tasn_rec* n = list; n != nullptr; n = n->next) {
        // Numbers are given one at a time, so a number just assigned counts as taken for the next
        // net. The numbers 1, 0, 3, 0 become 1, 2, 3, 4.
        if (n->tasknet_number < 1) n->tasknet_number = tasn_rec_get_free_number(list);
        int nonrecovery = 0;
        // Counts the linked jobs that lack the recovery flag and replaces the stored value. A net
        // whose jobs were not loaded gets 0.
        for (const tast_rec* j = n->task; j != nullptr; j = j->next)
            if (!j->job_flag.test(job_flag_bits::recovery)) ++nonrecovery;
        n->nonrecovery_task_num = nonrecovery;
    }
    return list;
}

// Walks a chain of the job nets through their scratch links; each job net
// that carries the candidate leaves the chain, so every walk is shorter than
// the one before and the search ends.
int tasn_rec_get_free_number(tasn_rec* list) {
    // The scratch links are rebuilt on every call and set back to null before returning, so next
    // stays untouched while nets are taken out of the chain.
    for (tasn_rec* n = list; n != nullptr; n = n->next) n->free_link = n->next;
    tasn_rec* chain = list;
    int candidate = 1;
    bool again = true;
    while (again) {
        again = false;
        tasn_rec* prev = nullptr;
        for (tasn_rec* n = chain; n != nullptr; prev = n, n = n->free_link) {
            // With the numbers 2, 1, 4, candidate 1 is found and its net leaves the chain, then 2
            // is found among 2, 4, and then 3 is not found in what remains, so 3 is returned. A
            // net taken out cannot match again because the candidate only grows. An empty list
            // gives 1.
            if (n->tasknet_number == candidate) {
                ++candidate;
                if (prev != nullptr) prev->free_link = n->free_link;
                else chain = n->free_link;
                again = true;
                break;
            }
        }
    }
    for (tasn_rec* n = list; n != nullptr; n = n->next) n->free_link = nullptr;
    return candidate;
}

tasn_rec* tasn_rec_1dup(tasn_rec* rec) {
    if (rec == nullptr) return nullptr;
    tasn_rec* copy = tasn_rec_new();
    if (copy == nullptr) return nullptr;
    *copy = *rec;
    // The assignment above copied the links too. They are cut so that the copy does not lead into
    // the list rec belongs to.
    copy->next = nullptr;
    copy->free_link = nullptr;
    copy->task = tast_rec_dup(rec->task);
    if (copy->task == nullptr) {
        std::free(copy);
        return nullptr;
    }
    return copy;
}

// Ownership depends on the name of the first net in recs. If list already has that name, a copy of
// this one net replaces the old one and recs stays with the caller. Otherwise the whole chain recs
// is linked in and belongs to the list. The result is the new head and must be stored, since the
// first net may have been replaced.
tasn_rec* tasn_rec_append(tasn_rec* list, tasn_rec* recs) {
    if (recs == nullptr) return list;
    tasn_rec* prev = nullptr;
    tasn_rec* existing = list;
    while (existing != nullptr && !text_equals(existing->tasknet_name, recs->tasknet_name)) {
        prev = existing;
        existing = existing->next;
    }
    if (existing != nullptr) {
        tasn_rec* copy = tasn_rec_1dup(recs);
        // Nothing in list has been changed yet, so after a failed copy the caller's list is
        // intact.
        if (copy == nullptr) return nullptr;
        // The net being replaced is still in the list, so a copy with the same number loses it as
        // well. Replacing B in A = 1, B = 2 with a new B = 2 sets the copy to 0, and
        // tasn_rec_formalize then gives it the lowest free number, again 2.
        if (copy->tasknet_number > 0 && tasn_rec_search_by_number(list, copy->tasknet_number))
            copy->tasknet_number = 0;
        copy->next = existing->next;
        if (prev != nullptr) prev->next = copy;
        else list = copy;
        // Cut off first, because tasn_rec_dispose would otherwise free the rest of the list too.
        existing->next = nullptr;
        tasn_rec_dispose(existing);
    } else {
        // Done before the chains are joined: afterwards a search by number would find the new nets
        // themselves. Nets set to 0 get a free number from tasn_rec_formalize below.
        for (tasn_rec* r = recs; r != nullptr; r = r->next)
            if (r->tasknet_number > 0 && tasn_rec_search_by_number(list, r->tasknet_number))
                r->tasknet_number = 0;
        if (list == nullptr) {
            list = recs;
        } else {
            tasn_rec* tail = list;
            while (tail->next != nullptr) tail = tail->next;
            tail->next = recs;
        }
    }
    return tasn_rec_formalize(list);
}

// Takes the first net of that name out without freeing it and returns the head of what is left.
// The caller needs its own pointer to the removed net, as the result does not lead to it.
tasn_rec* tasn_rec_unlink(tasn_rec* list, const char* name) {
    if (name == nullptr) {
        cmd_error_set(CEA_BADARG);
        return nullptr;
    }
    tasn_rec* prev = nullptr;
    tasn_rec* n = list;
    while (n != nullptr && !text_equals(n->tasknet_name, name)) {
        prev = n;
        n = n->next;
    }
    // Not there: the list is what it was; handing back nullptr here would
    // make a caller that stores the result lose its whole list.
    if (n == nullptr) return list;
    if (prev != nullptr) prev->next = n->next;
    else list = n->next;
    // Lets the caller dispose of the removed net without freeing those that followed it.
    n->next = nullptr;
    return tasn_rec_formalize(list);
}

tasn_rec* tasn_rec_delete(tasn_rec* list, const char* name) {
    if (name == nullptr) {
        cmd_error_set(CEA_BADARG);
        return nullptr;
    }
    // Found before unlinking, because afterwards nothing in the list points to it. Search and
    // unlink both take the first match, so with duplicate names they mean the same net.
    tasn_rec* victim = tasn_rec_search(list, name);
    if (victim == nullptr) return list;
    tasn_rec* head = tasn_rec_unlink(list, name);
    tasn_rec_dispose(victim);
    return head;
}

namespace {

// Exchanges the record contents of two jobs; each keeps its own link.
void swap_job_contents(tast_rec* a, tast_rec* b) {
    // Exchanging contents instead of relinking keeps the caller's head pointer valid as the start
    // of the chain. A pointer held to either node refers to the other job afterwards.
    tast_rec tmp = *a;
    tast_rec* const a_next = a->next;
    tast_rec* const b_next = b->next;
    *a = *b;
    *b = tmp;
    a->next = a_next;
    b->next = b_next;
}

}  // namespace

// task_map[n] is the new number of the job whose old number is n; 0 means
// that job is not placed yet. Predecessor numbers are single bytes, so job
// numbers must stay within 0 to 255 before and after: a chain that breaks
// that is refused before anything is changed.
tast_rec* tast_rec_formalize(tast_rec* jobs, std::int32_t* order) {
    constexpr int MAP_SIZE = 256;
    int count = 0;
    for (const tast_rec* j = jobs; j != nullptr; j = j->next) {
        ++count;
        const std::int32_t num = j->task_number;
        // New numbers run from 1 to the count, so at most 255 jobs fit a predecessor byte. The old
        // number is checked because it indexes task_map, and the predecessor count because the
        // loops below run over that array.
        if (num < 0 || num >= MAP_SIZE || j->previous_task_number.get() > TAST_PREV_MAX ||
            count > MAP_SIZE - 1) {
            cmd_error_set(CEA_DATABRK);
            return nullptr;
        }
    }
    // The first job without predecessors becomes number 1. An empty chain, or one where each job
    // waits for another, is refused here.
    tast_rec* first_free = jobs;
    while (first_free != nullptr && first_free->previous_task_number != 0u)
        first_free = first_free->next;
    if (first_free == nullptr) {
        cmd_error_set(CEA_DATABRK);
        return nullptr;
    }
    if (first_free != jobs) swap_job_contents(first_free, jobs);

    int task_map[MAP_SIZE] = {};
    tast_rec* rest = jobs->next;
    tast_rec* tail = jobs;
    jobs->next = nullptr;
    // From the jobs 5 (after 9), 9 (no predecessor) and 7 (after 5), the swap makes the order 9,
    // 5, 7. The map then becomes 9 to 1, 5 to 2 and 7 to 3, the predecessor lists become empty,
    // {1} and {2}, and order receives 9, 5, 7.
    task_map[jobs->task_number] = 1;
    int next_number = 2;

    // A job may be placed once its predecessors have new numbers, which guarantees that a
    // predecessor ends up with a smaller number than its successor.
    auto ready = [&task_map](const tast_rec* j) {
        const std::uint32_t n = j->previous_task_number;
        for (std::uint32_t k = 0; k < n; ++k)
            if (task_map[j->previous_task_num[k]] == 0) return false;
        return true;
    };
    while (rest != nullptr) {
        tast_rec* prev = nullptr;
        tast_rec* j = rest;
        // Each round starts from the front of the rest, so among several ready jobs the one that
        // stood first is placed first.
        while (j != nullptr && !ready(j)) {
            prev = j;
            j = j->next;
        }
        if (j == nullptr) {
            // A cycle or a predecessor that does not exist: keep every job
            // in the chain, unnumbered.
            tail->next = rest;
            // The caller's head pointer is still good after this null result, and the task numbers
            // are the old ones, though the jobs may already stand in a different order.
            cmd_error_set(CEA_DATABRK);
            return nullptr;
        }
        if (prev != nullptr) prev->next = j->next;
        else rest = j->next;
        j->next = nullptr;
        tail->next = j;
        tail = j;
        task_map[j->task_number] = next_number++;
    }

    // Renumbering waits until the last job is placed, because ready compares old numbers. order,
    // if given, needs room for one entry per job and receives the old numbers in the new sequence.
    int i = 0;
    for (tast_rec* j = jobs; j != nullptr; j = j->next) {
        const std::int32_t old = j->task_number;
        if (order != nullptr) order[i++] = old;
        j->task_number = task_map[old];
        const std::uint32_t n = j->previous_task_number;
        for (std::uint32_t k = 0; k < n; ++k)
            j->previous_task_num[k] = static_cast<std::uint8_t>(task_map[j->previous_task_num[k]]);
        // The new numbers need not rise in the same order as the old ones: with 4 mapped to 3 and
        // 6 to 2, the list {4, 6} becomes {3, 2} and is sorted to {2, 3}.
        std::sort(j->previous_task_num, j->previous_task_num + n);
    }
    return jobs;
}

// Copies the chain in order. Null is returned for an empty chain as well as for a failed
// allocation; in the latter case tast_rec_new has set the error code.
tast_rec* tast_rec_dup(tast_rec* jobs) {
    tast_rec* head = nullptr;
    tast_rec* tail = nullptr;
    for (const tast_rec* j = jobs; j != nullptr; j = j->next) {
        tast_rec* copy = tast_rec_new();
        if (copy == nullptr) {
            tast_rec_dispose(head);
            return nullptr;
        }
        *copy = *j;
        // The assignment copied the link into the source chain. It is cut at once, so that
        // disposing of a partial copy cannot free the original jobs.
        copy->next = nullptr;
        if (tail != nullptr) tail->next = copy;
        else head = copy;
        tail = copy;
    }
    return head;
}

// If a job with that number exists, its contents are replaced and job stays the caller's to free;
// otherwise job itself is linked at the end and belongs to the chain.
tast_rec* tast_rec_append(tast_rec* jobs, tast_rec* job) {
    if (job == nullptr) return jobs;
    tast_rec* tail = nullptr;
    for (tast_rec* j = jobs; j != nullptr; j = j->next) {
        if (j->task_number == job->task_number) {
            // When job is already this very node there is nothing to copy. Otherwise the node
            // keeps its own link, since the assignment would bring in the one from job.
            if (j != job) {
                tast_rec* const link = j->next;
                *j = *job;
                j->next = link;
            }
            return jobs;
        }
        tail = j;
    }
    if (tail == nullptr) return job;
    tail->next = job;
    return jobs;
}

// The removed job is not freed and the result is the head of the remaining chain, so the caller
// needs its own pointer to it. Predecessor lists are not adjusted: a job that still names the
// removed number makes a later tast_rec_formalize fail with CEA_DATABRK.
tast_rec* tast_rec_unlink(tast_rec* jobs, int number) {
    tast_rec* prev = nullptr;
    tast_rec* j = jobs;
    while (j != nullptr && j->task_number != number) {
        prev = j;
        j = j->next;
    }
    if (j == nullptr) return jobs;
    if (prev != nullptr) prev->next = j->next;
    else jobs = j->next;
    j->next = nullptr;
    return jobs;
}
