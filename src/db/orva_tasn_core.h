// What the units of the job net file record layer share: the list core's
// traits of job nets and jobs, the record tags and the allocation of nodes.
// Internal to src/db/orva_tasn_*.cpp.
#pragma once
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "db/orva_block_io.h"
#include "db/orva_db_texts.h"
#include "db/orva_rec_list.h"
#include "db/orva_tasn_rec.h"

namespace tasn_core {

inline constexpr const char* SOURCE = ORVA_DB_SOURCE("orva_tasn_rec");
inline constexpr char NET_TAG[4] = {'N', 'E', 'T', '\0'};
inline constexpr char TSK_TAG[4] = {'T', 'S', 'K', '\0'};

// The codes the job net readers (READ) and writers (WRITE) report for a
// missing directory / project.
inline constexpr db_name_rules READ{CES_GETENV, CEA_BADUSER, db_name_order::project_first};
inline constexpr db_name_rules WRITE{CES_GETENV, CEA_BADARG, db_name_order::missing_project_first};

inline bool has_tag(const void* rec, const char (&tag)[4]) { return std::memcmp(rec, tag, 4) == 0; }

// A failed read: CES_READ, or CEA_FILEBRK for a record cut short.
inline void set_read_error(long r) { db_fail(r < 0 ? CES_READ : CEA_FILEBRK, errno); }

// The allocation of a node failed: dump, CES_MALLOC, MALLOC_EXIT.
void fail_malloc(int line, const char* function, std::size_t size);

// tast_rec_new without its defaults (the image overwrites them all), failing
// the same way.
tast_rec* job_from_image(const unsigned char* image);

// Makes the job nets of one read. A record read from the file replaces every
// default of tasn_rec_new, so the clock (whose failure still fails the read,
// as through tasn_rec_new) is asked once per read instead of once per record,
// and the image is copied into the node without clearing it first.
class net_maker {
public:
    tasn_rec* make(const unsigned char* image);

private:
    bool clock_ok_ = false;
};

// The read of get_net_info2, one job net at a time, over a reader of the
// file fd standing at a job net record. next_net_record: 1 with *image the
// next record (TASN_REC_SIZE bytes, valid until the reader moves), 0 at the
// end of the file, -1 when the read failed, was cut short or met another tag
// (error code set; the broken tag dumped under function's name).
// pass_net_jobs: moves past that record and its task_num jobs; false with
// the error code set (a negative count is a broken file).
int next_net_record(db_block_reader& reader, const char* function, const unsigned char** image);
bool pass_net_jobs(db_block_reader& reader, const char* function, orva_handle fd,
                   std::int32_t task_num);
// The same two steps for a record read into the caller's record
// (TASN_REC_SIZE bytes) instead of handed out from the reader's block:
// read_net_record reads it whole and judges it as next_net_record does;
// pass_jobs moves past its task_num jobs.
int read_net_record(db_block_reader& reader, const char* function, unsigned char* record);
bool pass_jobs(db_block_reader& reader, const char* function, orva_handle fd,
               std::int32_t task_num);

}  // namespace tasn_core

template <>
struct db_list::traits<tast_rec> {
    static constexpr std::size_t image_size = TAST_REC_SIZE;
    static tast_rec*& next(tast_rec* j) { return j->next; }
    static void release(tast_rec*) {}
    static std::int32_t number(const tast_rec* j) { return j->task_number; }
    static const void* image(const tast_rec* j) { return static_cast<const tast_image*>(j); }
    static void copy_image(tast_rec* d, const tast_rec* s) {
        static_cast<tast_image&>(*d) = static_cast<const tast_image&>(*s);
    }
    static void swap_contents(tast_rec* a, tast_rec* b) {
        const tast_image tmp = *a;
        static_cast<tast_image&>(*a) = *b;
        static_cast<tast_image&>(*b) = tmp;
    }
    static tast_rec* copy_of(const tast_rec* j) {
        tast_rec* c = tast_rec_new();
        if (c != nullptr) copy_image(c, j);
        return c;
    }
};

template <>
struct db_list::traits<tasn_rec> {
    static constexpr std::size_t image_size = TASN_REC_SIZE;
    // A copy of a job net without jobs fails, as it always has.
    static constexpr bool children_required = true;
    static tasn_rec*& next(tasn_rec* n) { return n->next; }
    static tasn_rec*& free_link(tasn_rec* n) { return n->free_link; }
    static void release(tasn_rec* n) { tast_rec_dispose(n->task); }
    static const auto& name(const tasn_rec* n) { return n->tasknet_name; }
    static std::int32_t number(const tasn_rec* n) { return n->tasknet_number; }
    static void set_number(tasn_rec* n, std::int32_t v) { n->tasknet_number = v; }
    // formalize also recounts the jobs that are not recovery jobs.
    static void after_number(tasn_rec* n) {
        int nonrecovery = 0;
        for (const tast_rec* j = n->task; j != nullptr; j = j->next)
            if (!j->job_flag.test(job_flag_bits::recovery)) ++nonrecovery;
        n->nonrecovery_task_num = nonrecovery;
    }
    static const void* image(const tasn_rec* n) { return static_cast<const tasn_image*>(n); }
    static tasn_rec* make() { return tasn_rec_new(); }
    static void copy_image(tasn_rec* d, const tasn_rec* s) {
        static_cast<tasn_image&>(*d) = static_cast<const tasn_image&>(*s);
    }
    static tast_rec*& children(tasn_rec* n) { return n->task; }
    static tast_rec* dup_children(const tast_rec* jobs) { return db_list::dup_chain(jobs); }
};
