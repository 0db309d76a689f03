// Job net file record layer: the lists of job nets and of their jobs in
// memory (creating, searching, copying, editing, numbering, ordering).
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "db/orva_db_dump.h"
#include "db/orva_db_os.h"
#include "db/orva_tasn_core.h"
#include "util/orva_time.h"

namespace tasn_core {

void fail_malloc(int line, const char* function, std::size_t size) {
    db_dump(SOURCE, line, function, "malloc", db_malloc_error(errno),
            "Failed in the acquisition of the memory. \n size=%d\n malloc error.",
            static_cast<int>(size));
    cmd_error_set(CES_MALLOC);
    cmd_exit_set(MALLOC_EXIT);
}

// Zeroes what follows the record image in a node: the links and the
// in-memory area, as tasn_rec_new and tast_rec_new leave them.
template <typename Node, typename Image>
void clear_after_image(Node* node) {
    auto* tail = reinterpret_cast<unsigned char*>(node) + sizeof(Image);
    std::memset(tail, 0, sizeof(Node) - sizeof(Image));
}

tast_rec* job_from_image(const unsigned char* image) {
    auto* rec = static_cast<tast_rec*>(db_alloc(sizeof(tast_rec)));
    if (rec == nullptr) {
        cmd_error_set(CES_MALLOC);
        cmd_exit_set(MALLOC_EXIT);
        return nullptr;
    }
    std::memcpy(static_cast<tast_image*>(rec), image, TAST_REC_SIZE);
    clear_after_image<tast_rec, tast_image>(rec);
    return rec;
}

tasn_rec* net_maker::make(const unsigned char* image) {
    if (!clock_ok_) {
        if (current_exec_year_get() < 0) return nullptr;  // CES_TIME stands
        clock_ok_ = true;
    }
    auto* rec = static_cast<tasn_rec*>(db_alloc(sizeof(tasn_rec)));
    if (rec == nullptr) {
        fail_malloc(__LINE__, "tasn_rec_new", sizeof(tasn_rec));
        return nullptr;
    }
    std::memcpy(static_cast<tasn_image*>(rec), image, TASN_REC_SIZE);
    clear_after_image<tasn_rec, tasn_image>(rec);
    return rec;
}

}  // namespace tasn_core

using namespace tasn_core;

namespace {

void* alloc_zeroed(std::size_t size) {
    void* p = db_alloc(size);
    if (p != nullptr) std::memset(p, 0, size);
    return p;
}

}  // namespace

// ---------------------------------------------------------------- records

tasn_rec* tasn_rec_new() {
    const int year = current_exec_year_get();
    if (year < 0) return nullptr;  // CES_TIME stands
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

void tasn_rec_dispose(tasn_rec* list) { db_list::dispose(list); }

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

void tast_rec_dispose(tast_rec* list) { db_list::dispose(list); }

// ---------------------------------------------------------------- searches

tasn_rec* tasn_rec_search(tasn_rec* list, const char* name) { return db_list::search(list, name); }
tasn_rec* tasn_rec_search_by_number(tasn_rec* list, int number) {
    return db_list::search_by_number(list, number);
}
tast_rec* tast_rec_search(tast_rec* list, int number) {
    return db_list::search_by_number(list, number);
}

tast_rec* tast_rec_search_by_childjobnetname(tast_rec* list, const char* name) {
    if (name == nullptr) {
        db_fail(CEA_BADARG);
        return nullptr;
    }
    return db_list::find_if(list, [name](const tast_rec* j) {
        return j->icon == TAST_ICON_CHILD_NET && db_text_equals(j->task_command, name);
    });
}

tast_rec* tast_rec_search_by_jobname(tast_rec* list, const char* name) {
    if (name == nullptr) {
        db_fail(CEA_BADARG);
        return nullptr;
    }
    return db_list::find_if(list, [name](const tast_rec* j) {
        const int icon = j->icon;
        return icon != TAST_ICON_NO_NAME_1 && icon != TAST_ICON_NO_NAME_2 &&
               db_text_equals(j->Velq_id, name);
    });
}

// ---------------------------------------------------------------- list editing

tasn_rec* tasn_rec_formalize(tasn_rec* list) { return db_list::formalize(list); }
int tasn_rec_get_free_number(tasn_rec* list) { return db_list::free_number(list); }
tasn_rec* tasn_rec_1dup(tasn_rec* rec) { return db_list::dup_one(rec); }
tasn_rec* tasn_rec_append(tasn_rec* list, tasn_rec* recs) { return db_list::append(list, recs); }
tasn_rec* tasn_rec_unlink(tasn_rec* list, const char* name) { return db_list::unlink(list, name); }
tasn_rec* tasn_rec_delete(tasn_rec* list, const char* name) { return db_list::remove(list, name); }

namespace {

// The jobs placed so far by tast_rec_formalize: map[n] is the new number of
// the job whose old number is n; 0 means that job is not placed yet.
struct placed_jobs {
    static constexpr int MAP_SIZE = 256;
    int map[MAP_SIZE] = {};
    int next_number = 1;

    bool starts(const tast_rec* j) const { return j->previous_task_number == 0u; }
    bool ready(const tast_rec* j) const {
        const std::uint32_t n = j->previous_task_number;
        for (std::uint32_t k = 0; k < n; ++k)
            if (map[j->previous_task_num[k]] == 0) return false;
        return true;
    }
    void add(const tast_rec* j) { map[j->task_number] = next_number++; }
};

}  // namespace

// Predecessor numbers are single bytes, so job numbers must stay within 0
// to 255 before and after: a chain that breaks that is refused before
// anything is changed.
tast_rec* tast_rec_formalize(tast_rec* jobs, std::int32_t* order) {
    int count = 0;
    // The numbers are the jobs' keys, and the map goes from old number to
    // new: a number two jobs hold would give both the same new number.
    bool taken[placed_jobs::MAP_SIZE] = {};
    for (const tast_rec* j = jobs; j != nullptr; j = j->next) {
        ++count;
        const std::int32_t num = j->task_number;
        if (num < 0 || num >= placed_jobs::MAP_SIZE || taken[num] ||
            j->previous_task_number.get() > TAST_PREV_MAX || count > placed_jobs::MAP_SIZE - 1) {
            db_fail(CEA_DATABRK);
            return nullptr;
        }
        taken[num] = true;
    }
    placed_jobs placed;
    if (db_list::order_by_predecessors(jobs, placed) == nullptr) return nullptr;

    int i = 0;
    for (tast_rec* j = jobs; j != nullptr; j = j->next) {
        const std::int32_t old = j->task_number;
        if (order != nullptr) order[i++] = old;
        j->task_number = placed.map[old];
        const std::uint32_t n = j->previous_task_number;
        for (std::uint32_t k = 0; k < n; ++k)
            j->previous_task_num[k] =
                static_cast<std::uint8_t>(placed.map[j->previous_task_num[k]]);
        std::sort(j->previous_task_num, j->previous_task_num + n);
    }
    return jobs;
}

tast_rec* tast_rec_dup(tast_rec* jobs) { return db_list::dup_chain(jobs); }

tast_rec* tast_rec_append(tast_rec* jobs, tast_rec* job) {
    return db_list::put(jobs, job, [](const tast_rec* a, const tast_rec* b) {
        return a->task_number == b->task_number;
    });
}

tast_rec* tast_rec_unlink(tast_rec* jobs, int number) {
    tast_rec* taken;
    return db_list::unlink_if(
        jobs, [number](const tast_rec* j) { return j->task_number == number; }, &taken);
}
