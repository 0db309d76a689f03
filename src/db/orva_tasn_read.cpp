// Job net file record layer: reading a project's whole job net file into a
// list (all of it, the job nets only, or the job nets with the jobs of one),
// and the process-wide job net file.
//
// The file is shared byte for byte with the scheduler daemons: each job net
// record is followed by exactly task_num job records; nothing else
// separates them.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "db/orva_block_io.h"
#include "db/orva_db_dump.h"
#include "db/orva_db_os.h"
#include "db/orva_io.h"
#include "db/orva_tasn_core.h"

using namespace tasn_core;

JOBSCH_FILE* tasn_rec_file = nullptr;

namespace {

void append_job(tasn_rec* net, tast_rec*& tail, tast_rec* job) {
    if (tail != nullptr)
        tail->next = job;
    else
        net->task = job;
    tail = job;
}

int count_jobs(const tasn_rec* net) {
    int n = 0;
    for (const tast_rec* j = net->task; j != nullptr; j = j->next) ++n;
    return n;
}

static_assert(TASN_REC_SIZE <= DB_FALLBACK_SIZE, "a record must fit the fallback buffer");

// The first step of the three readers: either rewind the caller's
// handle or open the project's file read-only (mode "v", no lock).
// Returns the handle to read, or ORVA_INVALID_HANDLE with the last error
// code set.
orva_handle reader_open(int line, const char* function, const char* db_path, const char* project,
                        orva_handle fd, db_owned_file& own) {
    if (db_is_handle(fd)) {
        if (db_seek(fd, 0, SEEK_SET) < 0) {
            db_dump(SOURCE, line, function, ORVA_DB_CALL_SEEK_SET, errno,
                    "Failed in the operation of the file. \n fd=" ORVA_DB_FD "\n " ORVA_DB_SEEK_SET
                    " error.",
                    db_handle_shown(fd));
            cmd_error_set(CES_LSEEK);
            return ORVA_INVALID_HANDLE;
        }
        return fd;
    }
    if (!db_names_ok(db_path, project, READ)) return ORVA_INVALID_HANDLE;
    return db_open_own(own, db_path, orva_db_place::top, project, orva_db_file::net, "v");
}

// A job net record of an unknown tag: dumped under function's name.
void report_broken(const char* function) {
    db_dump(SOURCE, __LINE__, function, "", 0, "%s", "Database file is broken.");
    db_fail(CEA_FILEBRK);
}

// A failed relative seek of a reader: dumped, CES_LSEEK; false.
bool skip_failed(int line, const char* function, orva_handle fd) {
    db_dump(SOURCE, line, function, ORVA_DB_CALL_SEEK_REL, errno,
            "Failed in the operation of the file. \n fd=" ORVA_DB_FD "\n " ORVA_DB_SEEK_CUR
            " error.",
            db_handle_shown(fd));
    cmd_error_set(CES_LSEEK);
    return false;
}

// Skips the job records of one job net. A negative count would move the
// position backwards onto the record just read (and loop): it is a broken
// file, like any other impossible count.
bool skip_jobs(int line, const char* function, orva_handle fd, std::int32_t task_num,
               db_block_reader& reader) {
    if (task_num < 0) {
        db_fail(CEA_FILEBRK);
        return false;
    }
    const long long n = static_cast<long long>(task_num) * TAST_REC_SIZE;
    return reader.skip(n) || skip_failed(line, function, fd);
}

// Reads job nets with their jobs tag by tag to the end of the file
// (get_net_info and tasn_rec_get). check_counts: every job net must have
// exactly task_num jobs.
tasn_rec* read_tagged(orva_handle fd, bool check_counts) {
    db_list::chain<tasn_rec> list;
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
        if (current != nullptr && jobs_of_current != current->task_num) counts_agree = false;
    };
    for (;;) {
        auto r = reader.fill(4);
        if (r == 0) break;
        if (r != 4) {
            set_read_error(r);
            return nullptr;
        }
        if (has_tag(reader.data(), NET_TAG)) {
            r = reader.fill(TASN_REC_SIZE);
            if (r != static_cast<long>(TASN_REC_SIZE)) {
                set_read_error(r);
                return nullptr;
            }
            tasn_rec* net = maker.make(reader.data());
            if (net == nullptr) return nullptr;
            reader.consume(TASN_REC_SIZE);
            list.push(net);
            close_current();
            current = net;
            job_tail = nullptr;
            jobs_of_current = 0;
        } else if (has_tag(reader.data(), TSK_TAG) && current != nullptr) {
            r = reader.fill(TAST_REC_SIZE);
            if (r != static_cast<long>(TAST_REC_SIZE)) {
                set_read_error(r);
                return nullptr;
            }
            tast_rec* job = job_from_image(reader.data());
            if (job == nullptr) return nullptr;
            reader.consume(TAST_REC_SIZE);
            append_job(current, job_tail, job);
            ++jobs_of_current;
        } else {
            db_fail(CEA_FILEBRK);
            return nullptr;
        }
    }
    close_current();
    if (check_counts && !counts_agree) {
        db_fail(CEA_FILEBRK);
        return nullptr;
    }
    return list.release();
}

}  // namespace

// ---------------------------------------------------------------- readers

tasn_rec* get_net_info(const char* db_path, const char* project, orva_handle fd) {
    db_owned_file own;
    const orva_handle use = reader_open(__LINE__, "get_net_info", db_path, project, fd, own);
    if (!db_is_handle(use)) return nullptr;
    return read_tagged(use, true);
}

// The deletion command's read: the job net records only, the jobs skipped
// by position (inside the block already read, or by a seek when they reach
// beyond it).
namespace {

// The loop of get_net_info2: each job net record, checked, goes to take
// (which returns the node it was copied into, or nullptr when that failed:
// the error is set), and its jobs are passed over. false on any failure.
template <class Take>
bool each_net_record(orva_handle fd, const char* db_path, const char* project, Take&& take) {
    db_owned_file own;
    const orva_handle use = reader_open(__LINE__, "get_net_info2", db_path, project, fd, own);
    if (!db_is_handle(use)) return false;
    db_block_reader reader(use);
    for (;;) {
        const unsigned char* image = nullptr;
        const int r = next_net_record(reader, "get_net_info2", &image);
        if (r <= 0) return r == 0;
        const tasn_rec* net = take(image);
        if (net == nullptr) return false;
        if (!pass_net_jobs(reader, "get_net_info2", use, net->task_num)) return false;
    }
}

}  // namespace

int tasn_core::next_net_record(db_block_reader& reader, const char* function,
                               const unsigned char** image) {
    const auto r = reader.fill(TASN_REC_SIZE);
    if (r == 0) return 0;
    if (r != static_cast<long>(TASN_REC_SIZE)) {
        set_read_error(r);
        return -1;
    }
    if (!has_tag(reader.data(), NET_TAG)) {
        report_broken(function);
        return -1;
    }
    *image = reader.data();
    return 1;
}

int tasn_core::read_net_record(db_block_reader& reader, const char* function,
                               unsigned char* record) {
    const auto r = reader.read(record, TASN_REC_SIZE);
    if (r == 0) return 0;
    if (r != static_cast<long>(TASN_REC_SIZE)) {
        set_read_error(r);
        return -1;
    }
    if (!has_tag(record, NET_TAG)) {
        report_broken(function);
        return -1;
    }
    return 1;
}

bool tasn_core::pass_jobs(db_block_reader& reader, const char* function, orva_handle fd,
                          std::int32_t task_num) {
    return skip_jobs(__LINE__, function, fd, task_num, reader);
}

bool tasn_core::pass_net_jobs(db_block_reader& reader, const char* function, orva_handle fd,
                              std::int32_t task_num) {
    reader.consume(TASN_REC_SIZE);
    return skip_jobs(__LINE__, function, fd, task_num, reader);
}

tasn_rec* get_net_info2(const char* db_path, const char* project, orva_handle fd) {
    db_list::chain<tasn_rec> list;
    net_maker maker;
    const bool ok = each_net_record(fd, db_path, project, [&](const unsigned char* image) {
        tasn_rec* net = maker.make(image);
        if (net != nullptr) list.push(net);
        return net;
    });
    return ok ? list.release() : nullptr;
}

bool visit_net_info2(const char* db_path, const char* project, orva_handle fd,
                     const std::function<bool(const tasn_rec&)>& visit) {
    net_maker maker;
    // One node for every record, made like the first node of the list (the
    // clock asked, the node allocated) and overwritten by each next image.
    tasn_rec* node = nullptr;
    bool stopped = false;
    const bool ok = each_net_record(fd, db_path, project, [&](const unsigned char* image) {
        if (node == nullptr) {
            node = maker.make(image);
        } else {
            std::memcpy(static_cast<tasn_image*>(node), image, TASN_REC_SIZE);
        }
        if (node != nullptr && !stopped) stopped = !visit(*node);
        return node;
    });
    const bool any = node != nullptr;
    tasn_rec_dispose(node);
    return ok && any;
}

namespace {

// Dumps a failed seek of the head reader under get_net_info2's name.
bool seek_failed(int line, orva_handle fd, const char* seek) {
    db_dump(SOURCE, line, "get_net_info2", ORVA_DB_CALL_SEEK_SET, errno,
            "Failed in the operation of the file. \n fd=" ORVA_DB_FD "\n %s error.",
            db_handle_shown(fd), seek);
    cmd_error_set(CES_LSEEK);
    return false;
}

}  // namespace

bool visit_net_heads(const char* db_path, const char* project, orva_handle fd, std::size_t head,
                     const std::function<bool(const tasn_rec&)>& visit, const orva_file_view* view,
                     const db_runs* fields) {
    if (head >= TASN_REC_SIZE && fields == nullptr)
        return visit_net_info2(db_path, project, fd, visit);
    head = std::clamp<std::size_t>(head, TASN_HEAD_MIN, TASN_REC_SIZE);
    db_owned_file own;
    const orva_handle use = reader_open(__LINE__, "get_net_info2", db_path, project, fd, own);
    if (!db_is_handle(use)) return false;
    // The head alone cannot show a record cut short after it: the length
    // of the file, taken once (the caller's lock keeps it), can.
    const jobsch_off size = db_seek(use, 0, SEEK_END);
    if (size < 0) return seek_failed(__LINE__, use, ORVA_DB_SEEK_END);
    if (db_seek(use, 0, SEEK_SET) < 0) return seek_failed(__LINE__, use, ORVA_DB_SEEK_SET);
    db_block_reader reader(use);
    // A view of another length is not of the file as it is now.
    if (view != nullptr && use == fd && view->size() == static_cast<long long>(size))
        reader.use_view(view, 0);
    // The caller's runs, with the ones the reader itself needs.
    db_runs runs;
    if (fields != nullptr) {
        runs = *fields;
        if (runs.count == db_runs::MAX) {
            db_fail(CEA_BADARG);
            return false;
        }
        runs.add(0, TASN_HEAD_MIN);
    }
    net_maker maker;
    // The first head goes into a zeroed image that the node is made from,
    // the next ones straight into the node: what lies after the head reads
    // as zero in every record handed out.
    unsigned char first[TASN_REC_SIZE] = {};
    tasn_rec* node = nullptr;
    bool stopped = false;
    bool ok = true;
    long long at = 0;  // file position of the record read next
    for (;;) {
        unsigned char* into =
            node == nullptr ? first
                            : reinterpret_cast<unsigned char*>(static_cast<tasn_image*>(node));
        const auto r =
            fields != nullptr ? reader.read_runs(into, head, runs) : reader.read(into, head);
        if (r == 0) break;
        if (r != static_cast<long>(head) || at + static_cast<long long>(TASN_REC_SIZE) > size) {
            set_read_error(r);
            ok = false;
            break;
        }
        if (!has_tag(into, NET_TAG)) {
            report_broken("get_net_info2");
            ok = false;
            break;
        }
        if (node == nullptr && (node = maker.make(first)) == nullptr) {
            ok = false;
            break;
        }
        if (!stopped) stopped = !visit(*node);
        const std::int32_t jobs = node->task_num;
        if (jobs < 0) {
            db_fail(CEA_FILEBRK);
            ok = false;
            break;
        }
        // The rest of the record goes by position, with the jobs: one seek.
        const long long pass = static_cast<long long>(TASN_REC_SIZE - head) +
                               static_cast<long long>(jobs) * TAST_REC_SIZE;
        if (!reader.skip(pass)) {
            ok = skip_failed(__LINE__, "get_net_info2", use);
            break;
        }
        at += static_cast<long long>(head) + pass;
    }
    const bool any = node != nullptr;
    tasn_rec_dispose(node);
    return ok && any;
}

tasn_rec* get_net_info_target(const char* db_path, const char* project, orva_handle fd,
                              const char* net_name, tasn_rec** target) {
    if (target != nullptr) *target = nullptr;
    db_owned_file own;
    const orva_handle use = reader_open(__LINE__, "get_net_info_target", db_path, project, fd, own);
    if (!db_is_handle(use)) return nullptr;
    db_list::chain<tasn_rec> list;
    tasn_rec* found = nullptr;
    net_maker maker;
    db_block_reader reader(use);
    long r;
    for (;;) {
        r = reader.fill(TASN_REC_SIZE);
        if (r != static_cast<long>(TASN_REC_SIZE)) break;
        tasn_rec* net = maker.make(reader.data());
        if (net == nullptr) return nullptr;
        reader.consume(TASN_REC_SIZE);
        list.push(net);
        if (found == nullptr && net_name != nullptr &&
            db_text_equals(net->tasknet_name, net_name)) {
            found = net;
            tast_rec* tail = nullptr;
            for (std::int32_t i = 0; i < net->task_num; ++i) {
                const auto j = reader.fill(TAST_REC_SIZE);
                if (j == 0) break;
                if (j != static_cast<long>(TAST_REC_SIZE)) {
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
    if (r != 0) {
        set_read_error(r);
        return nullptr;
    }
    if (found == nullptr) return nullptr;  // no error code: the name is not there
    if (count_jobs(found) != found->task_num) {
        db_fail(CEA_FILEBRK);
        return nullptr;
    }
    if (target != nullptr) *target = found;
    return list.release();
}

// ---------------------------------------------------------------- process-wide file

int tasn_rec_file_open(const char* db_path, const char* project, const char* mode) {
    if (db_path == nullptr || project == nullptr || mode == nullptr) {
        db_fail(CEA_BADARG);
        return 0;
    }
    return db_slot_open(tasn_rec_file, db_path, project, orva_db_file::net, mode);
}

void tasn_rec_file_close() { db_slot_close(tasn_rec_file); }

long tasn_rec_file_size() { return jobsch_file_size(tasn_rec_file); }

tasn_rec* tasn_rec_get() {
    if (tasn_rec_file == nullptr) {
        db_fail(CEA_BADARG);
        return nullptr;
    }
    return read_tagged(tasn_rec_file->fd, false);
}
