// Group file record layer (POSIX build).
//
// The group file is shared with the scheduler daemons, which read it with the
// same layout and take the same whole-file locks (db/orva_io). What they rely
// on here:
//  - a group record is followed by exactly grp_net_count entries; nothing
//    else separates or orders the records, so a writer never leaves a group
//    whose count disagrees with the entries that follow it;
//  - the file is rewritten in place and cut after the last record, so it
//    keeps its identity, owner, permissions and the caller's lock;
//  - the bytes this system does not interpret are carried over untouched,
//    because every record is read and written as one image.
//
// Records read from the file may hold text fields without their terminating
// zero and counts that are out of range; every access here is bounded by the
// field or array size.
#include "db/orva_grp_rec.h"

#include "db/orva_block_io.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "db/orva_io.h"
#include "log/ORVA_detail_errlog.h"
#include "util/cmd_status.h"
#include "util/orva_strtype.h"
#include "util/orva_sys.h"

JOBSCH_FILE* grp_rec_file = nullptr;

namespace {

constexpr const char* SOURCE = "orva_grp_rec";

// What the last failed grp_rec_write left of its file, for the report of the
// writer that called it.
db_left last_left = db_left::untouched;
long last_size = -1;

// ---- small helpers -----------------------------------------------------

void dump(int line, const char* function, const char* call, int err, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));

void dump(int line, const char* function, const char* call, int err, const char* fmt, ...) {
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    detail_errlog(SOURCE, line, function, call, 0, err, text);
}

// Sets the last error code with the system error number `err` saved beside it.
void fail_with(int code, int err) {
    errno = err;
    cmd_error_set(code);
}

// Sets the last error code for a failed call of the access layer, whose own
// dump may have run since the call failed.
void fail_sys(int code) { fail_with(code, JOBSCH_dbfile_get_errno()); }

void* alloc(std::size_t size, const char* function, int line) {
    void* p = orva_sys.malloc(size);
    if (p == nullptr) {
        const int err = errno;
        dump(line, function, "malloc", err,
             "Failed in the acquisition of the memory. \n size=%d\n malloc error.",
             static_cast<int>(size));
        fail_with(CES_MALLOC, err);
        cmd_exit_set(MALLOC_EXIT);
    }
    return p;
}

// A text field as a string: up to its terminating zero, never past the field.
template <std::size_t N>
std::string_view text(const char (&field)[N]) {
    return std::string_view(field, strnlen(field, N));
}

template <std::size_t N>
bool text_equals(const char (&field)[N], const char* name) {
    return text(field) == std::string_view(name);
}

// Copies s into a text field, zero-filling the rest; s must fit with its zero.
template <std::size_t N>
void set_text(char (&field)[N], std::string_view s) {
    std::memset(field, 0, N);
    std::memcpy(field, s.data(), s.size() < N ? s.size() : N - 1);
}

bool has_tag(const char (&tag)[GRP_TAG_SIZE], const char (&want)[GRP_TAG_SIZE]) {
    return std::memcmp(tag, want, GRP_TAG_SIZE) == 0;
}

// Used entries of a prev name/number array, bounded by the array: a count
// out of range in a broken record never reads past it.
int bounded_count(std::int32_t count) {
    if (count < 0) return 0;
    return count > GRP_PREV_NET_MAX ? GRP_PREV_NET_MAX : count;
}

bool count_in_range(std::int32_t count) { return count >= 0 && count <= GRP_PREV_NET_MAX; }

// "<db_path><middle><project>.grp" into buf (GRP_PATH_SIZE bytes); false when
// it would not fit (CEA_BADARG), so a long database directory never writes
// past the buffer or opens a cut-off name.
bool group_path(char (&buf)[GRP_PATH_SIZE], const char* db_path, const char* middle,
                const char* project) {
    const int n = std::snprintf(buf, sizeof buf, "%s%s%s.grp", db_path, middle, project);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof buf) {
        buf[0] = '\0';
        fail_with(CEA_BADARG, ENAMETOOLONG);
        return false;
    }
    return true;
}

bool valid_project(const char* project) { return project != nullptr && isprojectnamestr(project); }

// A JOBSCH_FILE opened by the operation itself, closed when the operation
// ends (closing releases the lock of the letters "r" and "c").
struct own_file {
    JOBSCH_FILE* file = nullptr;
    own_file() = default;
    own_file(const own_file&) = delete;
    own_file& operator=(const own_file&) = delete;
    ~own_file() {
        if (file != nullptr) jobsch_file_close(file);
    }
};

// Builds a chain in order; releases it unless it is handed over.
struct grp_chain {
    grp_rec* head = nullptr;
    grp_rec* tail = nullptr;
    grp_chain() = default;
    grp_chain(const grp_chain&) = delete;
    grp_chain& operator=(const grp_chain&) = delete;
    ~grp_chain() { grp_rec_dispose(head); }
    void push(grp_rec* g) {
        g->next = nullptr;
        (tail ? tail->next : head) = g;
        tail = g;
    }
    grp_rec* release() {
        grp_rec* h = head;
        head = tail = nullptr;
        return h;
    }
};

std::size_t chain_length(const grp_netinfo* list) {
    std::size_t n = 0;
    for (; list != nullptr; list = list->next) ++n;
    return n;
}

// Read one record image; classifies the count like every reader here does.
enum class read_result { full, end, failed, short_read };

read_result read_image(int fd, void* buf, std::size_t size) {
    const ssize_t n = JOBSCH_dbfile_read(fd, buf, size);
    if (n == static_cast<ssize_t>(size)) return read_result::full;
    if (n == 0) return read_result::end;
    return n < 0 ? read_result::failed : read_result::short_read;
}

// Sets the code of an incomplete cursor read: end of file, failure, short.
void cursor_read_failed(read_result r) {
    if (r == read_result::end)
        fail_with(CEA_NOTFOUND, 0);
    else if (r == read_result::failed)
        fail_sys(CES_READ);
    else
        fail_with(CEA_FILEBRK, 0);
}

// Exchanges the record images (and, for groups, the entry lists) of two
// nodes; each keeps its own links in the chain.
void swap_contents(grp_rec* a, grp_rec* b) {
    if (a == b) return;
    grp_record tmp;
    std::memcpy(&tmp, &a->rec, sizeof tmp);
    std::memcpy(&a->rec, &b->rec, sizeof tmp);
    std::memcpy(&b->rec, &tmp, sizeof tmp);
    grp_netinfo* n = a->netinfo;
    a->netinfo = b->netinfo;
    b->netinfo = n;
}

void swap_contents(grp_netinfo* a, grp_netinfo* b) {
    if (a == b) return;
    grp_net_record tmp;
    std::memcpy(&tmp, &a->rec, sizeof tmp);
    std::memcpy(&a->rec, &b->rec, sizeof tmp);
    std::memcpy(&b->rec, &tmp, sizeof tmp);
}

bool number_used(const grp_rec* list, std::int32_t number, const grp_rec* stop = nullptr) {
    for (; list != nullptr && list != stop; list = list->next)
        if (list->rec.grp_id.get() == number) return true;
    return false;
}

// A node holding a copy of a record image, links cleared. The image is
// copied straight into the new node (no zero-fill first: the whole image is
// overwritten), which spares a pass over every record of a large file. A
// failure is reported as by grp_rec_new / grp_netinfo_new.
grp_rec* group_from_image(const void* image) {
    auto* g = static_cast<grp_rec*>(alloc(sizeof(grp_rec), "grp_rec_new", __LINE__));
    if (g == nullptr) return nullptr;
    std::memcpy(&g->rec, image, sizeof g->rec);
    g->next = nullptr;
    g->netinfo = nullptr;
    g->free_next = nullptr;
    return g;
}

grp_netinfo* entry_from_image(const void* image) {
    auto* e = static_cast<grp_netinfo*>(alloc(sizeof(grp_netinfo), "grp_netinfo_new", __LINE__));
    if (e == nullptr) return nullptr;
    std::memcpy(&e->rec, image, sizeof e->rec);
    e->next = nullptr;
    return e;
}

// ---- whole-file reading in blocks ------------------------------------

// One record from the block reader, judged as the single read of that record
// would have been: a short record is used up by it.
read_result fill_record(db_block_reader& reader, std::size_t size) {
    const ssize_t got = reader.fill(size);
    if (got < 0) return read_result::failed;
    if (static_cast<std::size_t>(got) == size) return read_result::full;
    if (got == 0) return read_result::end;
    reader.consume(static_cast<std::size_t>(got));
    return read_result::short_read;
}

// ---- dump lines --------------------------------------------------------

// A value line: label (with its indentation and colon) padded to column 22.
void print_number(const char* label, long value) { std::printf("%-22s%ld\n", label, value); }

template <std::size_t N>
void print_text(const char* label, const char (&field)[N]) {
    const std::string_view s = text(field);
    std::printf("%-22s[%.*s]\n", label, static_cast<int>(s.size()), s.data());
}

void print_flag(const char* label, std::uint8_t byte, std::uint8_t bit) {
    std::printf("%-22s%d\n", label, (byte & bit) != 0 ? 1 : 0);
}

void print_names(const char* lead, const char (&names)[GRP_PREV_NET_MAX][GRP_PREV_NAME_SIZE],
                 std::int32_t count) {
    std::fputs(lead, stdout);
    const int n = bounded_count(count);
    for (int i = 0; i < n; ++i) {
        const std::string_view s = text(names[i]);
        std::printf("[%.*s] ", static_cast<int>(s.size()), s.data());
    }
    std::fputc('\n', stdout);
}

void print_entry(const grp_netinfo* e) {
    const grp_net_record& r = e->rec;
    std::puts("---------- NET ----------");
    print_text("   net_name:", r.net_name);
    print_number("   prev_net_count:", r.prev_net_count.get());
    print_names("   prev_net_name:     ", r.prev_net_name, r.prev_net_count.get());
    std::puts("   attrib_flag:");
    print_flag("     scheduling:", r.attrib_flag, NETG_ATTRIB_SCHEDULING);
    print_flag("     no_exec_mode:", r.attrib_flag, NETG_ATTRIB_NO_EXEC_MODE);
    print_flag("     exec_mode:", r.attrib_flag, NETG_ATTRIB_EXEC_MODE);
    std::puts("   oper_flag:");
    print_flag("     operation:", r.oper_flag, NETG_OPER_OPERATION);
    print_flag("     pause:", r.oper_flag, NETG_OPER_PAUSE);
    print_flag("     liberate:", r.oper_flag, NETG_OPER_LIBERATE);
    print_flag("     disable:", r.oper_flag, NETG_OPER_DISABLE);
    print_flag("     enable:", r.oper_flag, NETG_OPER_ENABLE);
    print_text("   execute_day:", r.execute_day);
    std::printf("   sch_prev_net_count:%d\n", static_cast<int>(r.sch_prev_net_count.get()));
    print_names("   sch_prev_net_name: ", r.sch_prev_net_name, r.sch_prev_net_count.get());
}

void print_group(const grp_rec* g) {
    const grp_record& r = g->rec;
    std::puts("********** GROUP **********");
    print_number("  grp_id:", r.grp_id.get());
    print_text("  grp_name:", r.grp_name);
    print_text("  grp_comment:", r.grp_comment);
    print_text("  grp_plan_time:", r.grp_plan_time);
    print_text("  grp_start_time:", r.grp_start_time);
    print_text("  grp_end_time:", r.grp_end_time);
    print_number("  grp_elapse_time:", r.grp_elapse_time.get());
    print_number("  grp_status:", r.grp_status.get());
    print_number("  grp_prev_status:", r.grp_prev_status.get());
    print_number("  grp_code:", r.grp_code.get());
    print_number("  grp_net_count:", r.grp_net_count.get());
    print_number("  grp_sch_net_count:", r.grp_sch_net_count.get());
    std::puts("  attrib_flag:");
    print_flag("    scheduling:", r.attrib_flag, GRP_ATTRIB_SCHEDULING);
    print_flag("    poff_start:", r.attrib_flag, GRP_ATTRIB_POFF_START);
    std::puts("  oper_flag:");
    print_flag("    operation:", r.oper_flag, GRP_OPER_OPERATION);
    print_flag("    hold:", r.oper_flag, GRP_OPER_HOLD);
    print_flag("    release:", r.oper_flag, GRP_OPER_RELEASE);
    print_flag("    cancel:", r.oper_flag, GRP_OPER_CANCEL);
    print_flag("    start:", r.oper_flag, GRP_OPER_START);
    print_flag("    rerun:", r.oper_flag, GRP_OPER_RERUN);
    print_flag("    cope:", r.oper_flag, GRP_OPER_COPE);
    std::puts("  save_mode:");
    print_flag("    operation:", r.save_mode, GRP_SAVE_OPERATION);
    print_flag("    addition:", r.save_mode, GRP_SAVE_ADDITION);
    print_flag("    change:", r.save_mode, GRP_SAVE_CHANGE);
    print_flag("    delete:", r.save_mode, GRP_SAVE_DELETE);
}

// Moves the cursor's file back onto the record at `offset`, writes `size`
// bytes of `image` there and returns to where the position stood, so that a
// later grp_db_read continues where the search or the last read left off.
int cursor_write(grp_db_handle* cursor, long offset, const void* image, std::size_t size,
                 const char* function) {
    if (offset < 0) {
        fail_with(CEA_BADARG, 0);
        return 0;
    }
    const int fd = cursor->file->fd;
    const long here = JOBSCH_dbfile_get_position(fd);
    const long back = here < 0 ? -1 : JOBSCH_dbfile_lseek(fd, offset - here, SEEK_CUR);
    if (back < 0) {
        const int err = JOBSCH_dbfile_get_errno();
        dump(__LINE__, function, "lseek", err,
             "Failed in the operation of the file. \n fd=%d\n seek(SEEK_CUR) error.", fd);
        fail_with(CES_LSEEK, err);
        return 0;
    }
    const ssize_t n = JOBSCH_dbfile_write(fd, image, size);
    if (n != static_cast<ssize_t>(size)) {
        if (n < 0)
            fail_sys(CES_WRITE);
        else
            fail_with(CEA_FILEBRK, 0);
        return 0;
    }
    const long after = offset + static_cast<long>(size);
    if (after != here && JOBSCH_dbfile_lseek(fd, here - after, SEEK_CUR) < 0) {
        const int err = JOBSCH_dbfile_get_errno();
        dump(__LINE__, function, "lseek", err,
             "Failed in the operation of the file. \n fd=%d\n seek(SEEK_CUR) error.", fd);
        fail_with(CES_LSEEK, err);
        return 0;
    }
    return 1;
}

}  // namespace

// ---- reading and writing the whole file --------------------------------

grp_rec* get_grp_info(const char* db_path, const char* project, int fd) {
    own_file own;
    if (fd >= 0) {
        if (JOBSCH_dbfile_rewind(fd) < 0) {
            const int err = JOBSCH_dbfile_get_errno();
            dump(__LINE__, "get_grp_info", "lseek", err,
                 "Failed in the operation of the file. \n fd=%d\n seek(SEEK_SET) error.", fd);
            fail_with(CES_LSEEK, err);
            return nullptr;
        }
    } else {
        if (db_path == nullptr) {
            fail_with(CES_GETENV, 0);
            return nullptr;
        }
        if (!valid_project(project)) {
            fail_with(CEA_BADUSER, 0);
            return nullptr;
        }
        char path[GRP_PATH_SIZE];
        if (!group_path(path, db_path, "/", project)) return nullptr;
        own.file = jobsch_file_open(path, "v");
        if (own.file == nullptr) return nullptr;
        fd = own.file->fd;
    }

    grp_chain list;
    db_block_reader reader(fd);
    read_result last;
    // Each group's entries are counted as they are read, so that the check
    // at the end needs no second walk over every entry; a wrong count is
    // reported only there, after whatever else the rest of the file holds.
    bool counts_agree = true;
    for (;;) {
        last = fill_record(reader, sizeof(grp_record));
        if (last != read_result::full) break;
        const unsigned char* image = reader.data();
        if (std::memcmp(image, GRP_REC_TAG, GRP_TAG_SIZE) != 0) {
            fail_with(CEA_FILEBRK, 0);
            return nullptr;
        }
        grp_rec* g = group_from_image(image);
        if (g == nullptr) return nullptr;
        reader.consume(sizeof(grp_record));
        list.push(g);

        grp_netinfo* tail = nullptr;
        const std::int32_t count = g->rec.grp_net_count.get();
        std::int32_t entries = 0;
        for (; entries < count; ++entries) {
            const read_result r = fill_record(reader, sizeof(grp_net_record));
            if (r == read_result::failed) {
                // The position after a failed read is not known: reading on
                // could take any bytes for the next record.
                fail_sys(CES_READ);
                return nullptr;
            }
            // End of file or a short entry: the count check below (or the
            // next group read) reports the broken file.
            if (r != read_result::full) break;
            const unsigned char* entry = reader.data();
            if (std::memcmp(entry, GRP_NETINFO_TAG, GRP_TAG_SIZE) != 0) {
                fail_with(CEA_FILEBRK, 0);
                return nullptr;
            }
            grp_netinfo* e = entry_from_image(entry);
            if (e == nullptr) return nullptr;
            reader.consume(sizeof(grp_net_record));
            (tail ? tail->next : g->netinfo) = e;
            tail = e;
        }
        if (entries != count) counts_agree = false;
    }

    if (last == read_result::failed) {
        fail_sys(CES_READ);
        return nullptr;
    }
    if (last == read_result::short_read) {
        fail_with(CEA_FILEBRK, 0);
        return nullptr;
    }
    if (!counts_agree) {
        fail_with(CEA_FILEBRK, 0);
        return nullptr;
    }
    return list.release();
}

grp_rec* grp_rec_write(grp_rec* list, int fd) {
    if (fd < 0) {
        fail_with(CEA_BADARG, 0);
        return nullptr;
    }
    // A group whose count disagrees with its entries would make the whole
    // file unreadable for the daemons and for get_grp_info: refuse it before
    // the first byte is written.
    for (const grp_rec* g = list; g != nullptr; g = g->next) {
        if (static_cast<long>(chain_length(g->netinfo)) != g->rec.grp_net_count.get()) {
            fail_with(CEA_DATABRK, 0);
            return nullptr;
        }
    }

    // A group and its entries are one unit: the readers take a group only
    // with all the entries its count announces.
    std::uint64_t total = 0;
    for (const grp_rec* g = list; g != nullptr; g = g->next) {
        const std::uint64_t unit =
            sizeof g->rec + chain_length(g->netinfo) * sizeof(grp_net_record);
        total += unit;
    }

    db_block_writer out(fd);
    bool ok = out.begin(total);
    if (!ok) {
        last_left = out.settle();
        last_size = out.size();
        return nullptr;
    }
    ok = list != nullptr;
    for (const grp_rec* g = list; g != nullptr && ok; g = g->next) {
        ok = out.put(&g->rec, sizeof g->rec);
        for (const grp_netinfo* e = g->netinfo; e != nullptr && ok; e = e->next)
            ok = out.put(&e->rec, sizeof e->rec);
        out.end_unit();
    }
    ok = ok && out.flush();

    if (ok || list == nullptr) {
        if (JOBSCH_dbfile_get_position(fd) < 0) {
            const int err = JOBSCH_dbfile_get_errno();
            dump(__LINE__, "grp_rec_write", "lseek", err,
                 "Failed in the operation of the file. \n fd=%d\n seek(SEEK_CUR) error.", fd);
            fail_with(CES_LSEEK, err);
        } else if (JOBSCH_dbfile_truncate(fd) != 0) {
            fail_sys(CES_FTRUNCATE);
        } else {
            last_left = db_left::complete;
            // An empty list has cut the file and still counts as a failure.
            return list;
        }
    }
    // The file ends after the last whole group written, or stays as it was
    // when none of its bytes changed.
    last_left = out.settle();
    last_size = out.size();
    return nullptr;
}

namespace {

// After a failed rewrite of a group file: says in the error dump what the
// file was left as, so that whoever looks at it knows whether the daemons
// can still read it.
void report_left(int line, const char* function, const char* db_path, const char* dir,
                 const char* project) {
    if (last_left == db_left::untouched) return;
    const int code = cmd_error_get();
    const int err = cmd_error_get_errno();
    char path[GRP_PATH_SIZE];
    const bool named = group_path(path, db_path, dir, project);
    fail_with(code, err);  // group_path may have set its own
    if (!named) return;
    dump(line, function, "grp_rec_write", err,
         "Failed in writing the file: %s. \n file_name=%s, size=%ld", db_left_text(last_left), path,
         last_size);
}

// The checks that set_grp_info and set_grp_info_jobsch share.
bool writer_args_ok(const grp_rec* list, const char* db_path, const char* project) {
    if (list == nullptr) {
        fail_with(CEA_BADARG, 0);
        return false;
    }
    if (db_path == nullptr) {
        fail_with(CES_GETENV, 0);
        return false;
    }
    if (!valid_project(project)) {
        fail_with(CEA_BADUSER, 0);
        return false;
    }
    return true;
}

// Writes list into the group file: through fd from its start, or through a
// file opened here with "c". `dump_seek` says whether a failed rewind of fd
// writes a dump.
grp_rec* write_group_file(grp_rec* list, const char* db_path, const char* project, int fd,
                          const char* function, bool dump_seek) {
    own_file own;
    if (fd >= 0) {
        if (JOBSCH_dbfile_rewind(fd) < 0) {
            const int err = JOBSCH_dbfile_get_errno();
            if (dump_seek)
                dump(__LINE__, function, "lseek", err,
                     "Failed in the operation of the file. \n fd=%d\n seek(SEEK_SET) error.", fd);
            fail_with(CES_LSEEK, err);
            return nullptr;
        }
    } else {
        char path[GRP_PATH_SIZE];
        if (!group_path(path, db_path, "/", project)) return nullptr;
        own.file = jobsch_file_open(path, "c");
        if (own.file == nullptr) return nullptr;
        fd = own.file->fd;
    }
    last_left = db_left::untouched;
    if (grp_rec_write(list, fd) != nullptr) return list;
    report_left(__LINE__, function, db_path, "/", project);
    return nullptr;
}

}  // namespace

grp_rec* set_grp_info(grp_rec* list, const char* db_path, const char* project, int fd) {
    if (!writer_args_ok(list, db_path, project)) return nullptr;
    return write_group_file(list, db_path, project, fd, "set_grp_info", true);
}

grp_rec* set_grp_info_jobsch(grp_rec* list, const char* db_path, const char* project, int fd) {
    if (!writer_args_ok(list, db_path, project)) return nullptr;
    {
        char path[GRP_PATH_SIZE];
        if (!group_path(path, db_path, "/jobschbackup/", project)) return nullptr;
        own_file backup;
        backup.file = jobsch_file_open(path, "c");
        if (backup.file == nullptr) return nullptr;
        last_left = db_left::untouched;
        if (grp_rec_write(list, backup.file->fd) == nullptr) {
            report_left(__LINE__, "set_grp_info_jobsch", db_path, "/jobschbackup/", project);
            return nullptr;
        }
    }
    return write_group_file(list, db_path, project, fd, "set_grp_info_jobsch", false);
}

int grp_rec_file_open(const char* db_path, const char* project, const char* mode) {
    if (db_path == nullptr || project == nullptr || mode == nullptr) {
        fail_with(CEA_BADARG, 0);
        return 0;
    }
    if (!isprojectnamestr(project)) {
        fail_with(CEA_BADUSER, 0);
        return 0;
    }
    char path[GRP_PATH_SIZE];
    if (!group_path(path, db_path, "/", project)) return 0;
    // A second descriptor of a file would lose this process's lock on it as
    // soon as the first one is closed: never keep two.
    grp_rec_file_close();
    grp_rec_file = jobsch_file_open(path, mode);
    return grp_rec_file != nullptr ? 1 : 0;
}

void grp_rec_file_close() {
    if (grp_rec_file != nullptr) {
        jobsch_file_close(grp_rec_file);
        grp_rec_file = nullptr;
    }
}

// ---- record cursor -----------------------------------------------------

grp_db_handle* grp_db_lock(const char* db_path, const char* project, const char* grp_name,
                           const char* net_name) {
    if (db_path == nullptr) {
        fail_with(CES_GETENV, 0);
        return nullptr;
    }
    if (project == nullptr) {
        fail_with(CES_GETPWUID, 0);
        return nullptr;
    }
    if (!isprojectnamestr(project)) {
        fail_with(CEA_BADUSER, 0);
        return nullptr;
    }
    char path[GRP_PATH_SIZE];
    if (!group_path(path, db_path, "/", project)) return nullptr;

    auto* cursor = static_cast<grp_db_handle*>(alloc(sizeof(grp_db_handle), "grp_db_lock", __LINE__));
    if (cursor == nullptr) return nullptr;
    std::memset(cursor, 0, sizeof *cursor);
    cursor->grp_offset = -1;
    cursor->net_offset = -1;
    cursor->file = jobsch_file_open(path, "r");
    if (cursor->file == nullptr) {
        std::free(cursor);
        return nullptr;
    }
    if (grp_name == nullptr && net_name == nullptr) return cursor;

    // The search reads from the start of the freshly opened file, so the
    // offsets of the records are counted here.
    const int fd = cursor->file->fd;
    long pos = 0;
    for (;;) {
        read_result r = read_image(fd, &cursor->grp.rec, sizeof cursor->grp.rec);
        if (r != read_result::full) {
            cursor->grp_offset = -1;
            cursor_read_failed(r);
            break;
        }
        cursor->grp_offset = pos;
        pos += static_cast<long>(sizeof cursor->grp.rec);
        const bool match = has_tag(cursor->grp.rec.tag, GRP_REC_TAG) &&
                           (grp_name == nullptr || text_equals(cursor->grp.rec.grp_name, grp_name));
        if (match && net_name == nullptr) return cursor;

        // A group without its tag never matches; its entries are skipped by
        // its count like any other.
        const std::int32_t count = cursor->grp.rec.grp_net_count.get();
        for (std::int32_t i = 0; i < count; ++i) {
            r = read_image(fd, &cursor->net.rec, sizeof cursor->net.rec);
            if (r != read_result::full) break;
            cursor->net_offset = pos;
            pos += static_cast<long>(sizeof cursor->net.rec);
            if (match && has_tag(cursor->net.rec.tag, GRP_NETINFO_TAG) &&
                text_equals(cursor->net.rec.net_name, net_name))
                return cursor;
        }
        if (r != read_result::full) {
            cursor->net_offset = -1;
            cursor_read_failed(r);
            break;
        }
    }
    // Closing does not touch the last error code of the failed search.
    jobsch_file_close(cursor->file);
    std::free(cursor);
    return nullptr;
}

int grp_db_read(grp_db_handle* cursor) {
    if (cursor == nullptr) {
        fail_with(CEA_BADARG, 0);
        return 0;
    }
    const int fd = cursor->file->fd;
    const long offset = JOBSCH_dbfile_get_position(fd);
    const read_result r = read_image(fd, &cursor->grp.rec, sizeof cursor->grp.rec);
    if (r != read_result::full) {
        // The buffer may hold part of the next record now: never write it
        // back over the record read before.
        cursor->grp_offset = -1;
        cursor_read_failed(r);
        return 0;
    }
    cursor->grp_offset = offset;
    return 1;
}

int grp_db_write(grp_db_handle* cursor) {
    if (cursor == nullptr) {
        fail_with(CEA_BADARG, 0);
        return 0;
    }
    return cursor_write(cursor, cursor->grp_offset, &cursor->grp.rec, sizeof cursor->grp.rec,
                        "grp_db_write");
}

int grp_db_write_net(grp_db_handle* cursor) {
    if (cursor == nullptr) {
        fail_with(CEA_BADARG, 0);
        return 0;
    }
    return cursor_write(cursor, cursor->net_offset, &cursor->net.rec, sizeof cursor->net.rec,
                        "grp_db_write_net");
}

int grp_db_unlock(grp_db_handle* cursor, int write_back) {
    if (cursor == nullptr) {
        fail_with(CEA_BADARG, 0);
        return 0;
    }
    int ok = 1;
    if (write_back == 1)
        ok = grp_db_write(cursor);
    else if (write_back == 2)
        ok = grp_db_write_net(cursor);
    jobsch_file_close(cursor->file);
    std::free(cursor);
    return ok;
}

// ---- lists of groups ---------------------------------------------------

grp_rec* grp_rec_new() {
    auto* g = static_cast<grp_rec*>(alloc(sizeof(grp_rec), "grp_rec_new", __LINE__));
    if (g == nullptr) return nullptr;
    std::memset(g, 0, sizeof *g);
    std::memcpy(g->rec.tag, GRP_REC_TAG, GRP_TAG_SIZE);
    g->rec.rec_version = GRP_REC_VERSION;
    g->rec.grp_status = 3;
    return g;
}

void grp_rec_dispose(grp_rec* list) {
    while (list != nullptr) {
        grp_rec* next = list->next;
        grp_netinfo_dispose(list->netinfo);
        std::free(list);
        list = next;
    }
}

grp_rec* grp_rec_formalize(grp_rec* list) {
    for (grp_rec* g = list; g != nullptr; g = g->next)
        if (g->rec.grp_id.get() < 1) g->rec.grp_id = grp_rec_get_free_number(list);
    return list;
}

int grp_rec_get_free_number(grp_rec* list) {
    // The groups that may still hold a candidate are chained through their
    // scratch links; a group found with the candidate leaves the chain, and
    // the walk starts over with the next candidate.
    grp_rec* chain = list;
    for (grp_rec* g = list; g != nullptr; g = g->next) g->free_next = g->next;
    int candidate = 1;
    bool restart = true;
    while (restart) {
        restart = false;
        grp_rec** link = &chain;
        for (grp_rec* g = chain; g != nullptr; g = g->free_next) {
            if (g->rec.grp_id.get() == candidate) {
                ++candidate;
                *link = g->free_next;
                restart = true;
                break;
            }
            link = &g->free_next;
        }
    }
    for (grp_rec* g = list; g != nullptr; g = g->next) g->free_next = nullptr;
    return candidate;
}

grp_rec* grp_rec_1dup(const grp_rec* rec) {
    if (rec == nullptr) return nullptr;
    grp_rec* d = grp_rec_new();
    if (d == nullptr) return nullptr;
    std::memcpy(&d->rec, &rec->rec, sizeof d->rec);
    if (rec->netinfo != nullptr) {
        d->netinfo = grp_netinfo_dup(rec->netinfo);
        if (d->netinfo == nullptr) {
            std::free(d);
            return nullptr;
        }
    }
    return d;
}

grp_rec* grp_rec_append(grp_rec* list, grp_rec* recs) {
    if (recs == nullptr) return list;
    const std::string_view name = text(recs->rec.grp_name);
    grp_rec* prev = nullptr;
    grp_rec* found = list;
    for (; found != nullptr; prev = found, found = found->next)
        if (text(found->rec.grp_name) == name) break;

    if (found != nullptr) {
        grp_rec* d = grp_rec_1dup(recs);
        if (d == nullptr) return nullptr;
        const std::int32_t id = d->rec.grp_id.get();
        if (id > 0 && number_used(list, id)) d->rec.grp_id = 0;
        d->next = found->next;
        (prev ? prev->next : list) = d;
        found->next = nullptr;
        grp_rec_dispose(found);
    } else {
        // A number already taken, in the list or by an earlier group of the
        // chain itself, is given up so that numbers stay unique in the file.
        for (grp_rec* r = recs; r != nullptr; r = r->next) {
            const std::int32_t id = r->rec.grp_id.get();
            if (id > 0 && (number_used(list, id) || number_used(recs, id, r))) r->rec.grp_id = 0;
        }
        if (list == nullptr) {
            list = recs;
        } else {
            grp_rec* tail = list;
            while (tail->next != nullptr) tail = tail->next;
            tail->next = recs;
        }
    }
    return grp_rec_formalize(list);
}

grp_rec* grp_rec_unlink(grp_rec* list, const char* name) {
    if (name == nullptr) {
        fail_with(CEA_BADARG, 0);
        return nullptr;
    }
    grp_rec* prev = nullptr;
    for (grp_rec* g = list; g != nullptr; prev = g, g = g->next) {
        if (!text_equals(g->rec.grp_name, name)) continue;
        (prev ? prev->next : list) = g->next;
        g->next = nullptr;
        return grp_rec_formalize(list);
    }
    return nullptr;
}

grp_rec* grp_rec_delete(grp_rec* list, const char* name) {
    grp_rec* g = grp_rec_search(list, name);
    if (g == nullptr) return nullptr;
    grp_rec* head = grp_rec_unlink(list, name);
    grp_rec_dispose(g);
    return head;
}

grp_rec* grp_rec_search(grp_rec* list, const char* name) {
    if (name == nullptr) {
        fail_with(CEA_BADARG, 0);
        return nullptr;
    }
    for (; list != nullptr; list = list->next)
        if (text_equals(list->rec.grp_name, name)) return list;
    return nullptr;
}

grp_rec* grp_rec_search_by_number(grp_rec* list, int number) {
    for (; list != nullptr; list = list->next)
        if (list->rec.grp_id.get() == number) return list;
    return nullptr;
}

grp_rec* grp_rec_sort_by_start_time(grp_rec* list) {
    if (list == nullptr) return nullptr;
    auto earlier = [](const grp_rec* a, const grp_rec* b) {
        return std::strncmp(a->rec.grp_start_time, b->rec.grp_start_time, GRP_TIME_SIZE) < 0;
    };
    grp_chain sorted;
    grp_rec* remaining = list;
    bool first_pass = true;
    while (remaining != nullptr) {
        grp_rec* min = remaining;
        grp_rec* min_prev = nullptr;
        for (grp_rec *prev = remaining, *g = remaining->next; g != nullptr; prev = g, g = g->next) {
            if (earlier(g, min)) {
                min = g;
                min_prev = prev;
            }
        }
        if (first_pass) {
            // The head node of the list stays the head of the result.
            swap_contents(min, remaining);
            min = remaining;
            min_prev = nullptr;
            first_pass = false;
        }
        (min_prev ? min_prev->next : remaining) = min->next;
        sorted.push(min);
    }
    return sorted.release();
}

grp_rec* grp_rec_print(grp_rec* list) {
    for (const grp_rec* g = list; g != nullptr; g = g->next) {
        print_group(g);
        for (const grp_netinfo* e = g->netinfo; e != nullptr; e = e->next) print_entry(e);
    }
    std::fflush(stdout);
    return list;
}

// ---- lists of job net entries ------------------------------------------

grp_netinfo* grp_netinfo_new() {
    auto* e = static_cast<grp_netinfo*>(alloc(sizeof(grp_netinfo), "grp_netinfo_new", __LINE__));
    if (e == nullptr) return nullptr;
    std::memset(e, 0, sizeof *e);
    std::memcpy(e->rec.tag, GRP_NETINFO_TAG, GRP_TAG_SIZE);
    return e;
}

void grp_netinfo_dispose(grp_netinfo* list) {
    while (list != nullptr) {
        grp_netinfo* next = list->next;
        std::free(list);
        list = next;
    }
}

grp_netinfo* grp_netinfo_dup(const grp_netinfo* list) {
    grp_netinfo* head = nullptr;
    grp_netinfo* tail = nullptr;
    for (; list != nullptr; list = list->next) {
        grp_netinfo* e = entry_from_image(&list->rec);
        if (e == nullptr) {
            grp_netinfo_dispose(head);
            return nullptr;
        }
        (tail ? tail->next : head) = e;
        tail = e;
    }
    return head;
}

grp_netinfo* grp_netinfo_append(grp_netinfo* list, grp_netinfo* entry) {
    if (entry == nullptr) return list;
    const std::string_view name = text(entry->rec.net_name);
    grp_netinfo* tail = nullptr;
    for (grp_netinfo* e = list; e != nullptr; tail = e, e = e->next) {
        if (text(e->rec.net_name) == name) {
            if (e != entry) std::memcpy(&e->rec, &entry->rec, sizeof e->rec);
            return list;
        }
    }
    if (tail == nullptr) return entry;
    tail->next = entry;
    return list;
}

grp_netinfo* grp_netinfo_unlink(grp_netinfo* list, const char* name) {
    if (name == nullptr) {
        fail_with(CEA_BADARG, 0);
        return nullptr;
    }
    grp_netinfo* prev = nullptr;
    for (grp_netinfo* e = list; e != nullptr; prev = e, e = e->next) {
        if (!text_equals(e->rec.net_name, name)) continue;
        (prev ? prev->next : list) = e->next;
        e->next = nullptr;
        return list;
    }
    return nullptr;
}

grp_netinfo* grp_netinfo_unlink_by_number(grp_netinfo* list, int number) {
    grp_netinfo* prev = nullptr;
    for (grp_netinfo* e = list; e != nullptr; prev = e, e = e->next) {
        if (e->rec.net_number.get() != number) continue;
        (prev ? prev->next : list) = e->next;
        e->next = nullptr;
        return list;
    }
    return nullptr;
}

grp_netinfo* grp_netinfo_search(grp_netinfo* list, const char* name) {
    if (name == nullptr) {
        fail_with(CEA_BADARG, 0);
        return nullptr;
    }
    for (; list != nullptr; list = list->next)
        if (text_equals(list->rec.net_name, name)) return list;
    return nullptr;
}

grp_netinfo* grp_netinfo_search_by_number(grp_netinfo* list, int number) {
    for (; list != nullptr; list = list->next)
        if (list->rec.net_number.get() == number) return list;
    return nullptr;
}

namespace {

// The entries of a chain by position, for the numbering operations. false
// (CEA_DATABRK) when the chain is longer than the numbers an entry can take
// or an entry's prev_net_count is out of its array.
struct entry_table {
    grp_netinfo* at[GRP_NET_NUMBER_MAX];
    int size = 0;

    bool load(grp_netinfo* list) {
        for (grp_netinfo* e = list; e != nullptr; e = e->next) {
            if (size == GRP_NET_NUMBER_MAX || !count_in_range(e->rec.prev_net_count.get())) {
                fail_with(CEA_DATABRK, 0);
                return false;
            }
            at[size++] = e;
        }
        return true;
    }
};

// Position of the first entry named like a prev_net_name entry, or -1.
int index_of_name(const entry_table& t, const char (&name)[GRP_PREV_NAME_SIZE]) {
    const std::string_view want = text(name);
    for (int k = 0; k < t.size; ++k)
        if (text(t.at[k]->rec.net_name) == want) return k;
    return -1;
}

int index_of_number(const entry_table& t, std::int32_t number) {
    for (int k = 0; k < t.size; ++k)
        if (t.at[k]->rec.net_number.get() == number) return k;
    return -1;
}

}  // namespace

grp_netinfo* grp_netinfo_set_number(grp_netinfo* list) {
    entry_table t;
    if (!t.load(list)) return nullptr;
    // Every name is resolved before anything is changed, so a failure leaves
    // the chain as it was.
    for (int k = 0; k < t.size; ++k) {
        const grp_net_record& r = t.at[k]->rec;
        for (int i = 0; i < r.prev_net_count.get(); ++i) {
            if (index_of_name(t, r.prev_net_name[i]) < 0) {
                fail_with(CEA_DATABRK, 0);
                return nullptr;
            }
        }
    }
    for (int k = 0; k < t.size; ++k) t.at[k]->rec.net_number = k + 1;
    for (int k = 0; k < t.size; ++k) {
        grp_net_record& r = t.at[k]->rec;
        for (int i = 0; i < r.prev_net_count.get(); ++i)
            r.prev_net_number[i] = index_of_name(t, r.prev_net_name[i]) + 1;
    }
    return list;
}

grp_netinfo* grp_netinfo_set_name(grp_netinfo* list) {
    entry_table t;
    if (!t.load(list)) return nullptr;
    for (int k = 0; k < t.size; ++k) {
        const grp_net_record& r = t.at[k]->rec;
        for (int i = 0; i < r.prev_net_count.get(); ++i) {
            const int j = index_of_number(t, r.prev_net_number[i].get());
            // A name that does not fit a prev_net_name entry would be cut and
            // then name another job net, or none.
            if (j < 0 || text(t.at[j]->rec.net_name).size() >= GRP_PREV_NAME_SIZE) {
                fail_with(CEA_DATABRK, 0);
                return nullptr;
            }
        }
    }
    for (int k = 0; k < t.size; ++k) {
        grp_net_record& r = t.at[k]->rec;
        for (int i = 0; i < r.prev_net_count.get(); ++i) {
            const int j = index_of_number(t, r.prev_net_number[i].get());
            set_text(r.prev_net_name[i], text(t.at[j]->rec.net_name));
        }
    }
    return list;
}

grp_netinfo* grp_netinfo_formalize(grp_netinfo* list) {
    if (list == nullptr) return nullptr;
    entry_table t;
    if (!t.load(list)) return nullptr;
    grp_netinfo* start = nullptr;
    for (grp_netinfo* e = list; e != nullptr && start == nullptr; e = e->next)
        if (e->rec.prev_net_count.get() == 0) start = e;
    if (start == nullptr) {
        fail_with(CEA_DATABRK, 0);
        return nullptr;
    }
    swap_contents(start, list);

    // old[k]: the number the k-th entry of the ordered chain had before.
    std::int32_t old[GRP_NET_NUMBER_MAX];
    int ordered_count = 0;
    grp_netinfo* remaining = list->next;
    grp_netinfo* tail = list;
    list->next = nullptr;
    old[ordered_count++] = list->rec.net_number.get();

    auto ordered = [&](std::int32_t number) {
        for (int k = 0; k < ordered_count; ++k)
            if (old[k] == number) return true;
        return false;
    };
    while (remaining != nullptr) {
        grp_netinfo* prev = nullptr;
        grp_netinfo* ready = remaining;
        for (; ready != nullptr; prev = ready, ready = ready->next) {
            const grp_net_record& r = ready->rec;
            bool all = true;
            for (int i = 0; i < r.prev_net_count.get() && all; ++i)
                all = ordered(r.prev_net_number[i].get());
            if (all) break;
        }
        if (ready == nullptr) {
            // A cycle, or a predecessor that is not in the group.
            tail->next = remaining;
            fail_with(CEA_DATABRK, 0);
            return nullptr;
        }
        (prev ? prev->next : remaining) = ready->next;
        ready->next = nullptr;
        tail->next = ready;
        tail = ready;
        old[ordered_count++] = ready->rec.net_number.get();
    }

    int k = 0;
    for (grp_netinfo* e = list; e != nullptr; e = e->next, ++k) {
        grp_net_record& r = e->rec;
        r.net_number = k + 1;
        const int n = r.prev_net_count.get();
        for (int i = 0; i < n; ++i) {
            const std::int32_t p = r.prev_net_number[i].get();
            int j = 0;
            while (old[j] != p) ++j;  // found: every predecessor is ordered
            r.prev_net_number[i] = j + 1;
        }
        // Ascending predecessor numbers, each name moving with its number so
        // that prev_net_name[i] still names prev_net_number[i].
        for (int i = 1; i < n; ++i) {
            const std::int32_t num = r.prev_net_number[i].get();
            char name[GRP_PREV_NAME_SIZE];
            std::memcpy(name, r.prev_net_name[i], sizeof name);
            int j = i;
            for (; j > 0 && r.prev_net_number[j - 1].get() > num; --j) {
                r.prev_net_number[j] = r.prev_net_number[j - 1].get();
                std::memcpy(r.prev_net_name[j], r.prev_net_name[j - 1], sizeof name);
            }
            r.prev_net_number[j] = num;
            std::memcpy(r.prev_net_name[j], name, sizeof name);
        }
    }
    return list;
}

grp_netinfo* grp_netinfo_print(grp_netinfo* list) {
    for (const grp_netinfo* e = list; e != nullptr; e = e->next) print_entry(e);
    std::fflush(stdout);
    return list;
}
