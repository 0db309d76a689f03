// Group file record layer: the lists of groups and of their job net
// entries in memory (creating, copying, editing, numbering, ordering).
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "db/orva_db_dump.h"
#include "db/orva_db_os.h"
#include "db/orva_grp_core.h"
#include "db/orva_io.h"

using db_list::traits;

namespace grp_core {

// Builds and edits the in-memory chains of groups and of their job net entries. Nodes are made
// zero-filled with their tag, or copied from a record image, and much of the chain handling is
// handed to the shared db_list templates. The numbering functions first load a chain into a
// bounded position table and check it, then rewrite numbers or names in the nodes. Predecessor
// links exist twice, as names and as numbers: one function derives the numbers from the names,
// another the names from the numbers, and formalizing orders the entries and renumbers both sides
// together.
void fail_sys(int code) { db_fail(code, JOBSCH_dbfile_get_errno()); }

// The caller passes its own function name and line, so the dump points at the place that needed
// the memory. On failure the error code and the exit code are both set here, so callers just
// return null.
void* alloc(std::size_t size, const char* function, int line) {
    void* p = db_alloc(size);
    if (p == nullptr) {
        // Saved at once, because the dump may itself change errno before db_fail needs it.
        const int err = errno;
        db_dump(SOURCE, line, function, "malloc", db_malloc_error(err),
                "Failed in the acquisition of the memory. \n size=%d\n malloc error.",
                static_cast<int>(size));
        db_fail(CES_MALLOC, err);
        cmd_exit_set(MALLOC_EXIT);
    }
    return p;
}

// Takes an image of at least sizeof rec bytes, including the bytes kept as read. The entries are
// not attached: netinfo starts null even if grp_net_count is above zero. The tag and counts are
// not checked here.
grp_rec* group_from_image(const void* image) {
    auto* g = static_cast<grp_rec*>(alloc(sizeof(grp_rec), "grp_rec_new", __LINE__));
    if (g == nullptr) return nullptr;
    std::memcpy(&g->rec, image, sizeof g->rec);
    // The copy covers the record alone, so the links have to be set by hand.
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

}  // namespace grp_core

using namespace grp_core;

// ---- lists of groups ---------------------------------------------------

grp_rec* grp_rec_new() {
    auto* g = static_cast<grp_rec*>(alloc(sizeof(grp_rec), "grp_rec_new", __LINE__));
    if (g == nullptr) return nullptr;
    // Clears links, texts and reserved bytes alike, which leaves grp_id at 0, a value that means
    // not numbered.
    std::memset(g, 0, sizeof *g);
    std::memcpy(g->rec.tag, GRP_REC_TAG, GRP_TAG_SIZE);
    g->rec.rec_version = GRP_REC_VERSION;
    g->rec.grp_status = 3;
    return g;
}

void grp_rec_dispose(grp_rec* list) { db_list::dispose(list); }
grp_rec* grp_rec_formalize(grp_rec* list) { return db_list::formalize(list); }
int grp_rec_get_free_number(grp_rec* list) { return db_list::free_number(list); }
grp_rec* grp_rec_1dup(const grp_rec* rec) { return db_list::dup_one(rec); }
grp_rec* grp_rec_append(grp_rec* list, grp_rec* recs) { return db_list::append(list, recs); }
grp_rec* grp_rec_unlink(grp_rec* list, const char* name) { return db_list::unlink(list, name); }
grp_rec* grp_rec_delete(grp_rec* list, const char* name) { return db_list::remove(list, name); }
grp_rec* grp_rec_search(grp_rec* list, const char* name) { return db_list::search(list, name); }
grp_rec* grp_rec_search_by_number(grp_rec* list, int number) {
    return db_list::search_by_number(list, number);
}

// Selection sort on the start time text: each round takes the earliest group out of the remaining
// chain and appends it to the result. Times 09, 08, 07 first become 07, 08, 09 by swapping the
// contents of head and last node; the later rounds then find the order already right.
grp_rec* grp_rec_sort_by_start_time(grp_rec* list) {
    if (list == nullptr) return nullptr;
    auto earlier = [](const grp_rec* a, const grp_rec* b) {
        // Plain byte order, so blanks sort before digits. The size bound matters because a field
        // read from a file may lack its terminating zero.
        return std::strncmp(a->rec.grp_start_time, b->rec.grp_start_time, GRP_TIME_SIZE) < 0;
    };
    // Swaps record and entry list together, so a group keeps its entries, but leaves next alone so
    // that both nodes keep their places. After this, a pointer held to either node shows the other
    // group.
    auto swap_groups = [](grp_rec* a, grp_rec* b) {
        if (a == b) return;
        grp_record tmp;
        std::memcpy(&tmp, &a->rec, sizeof tmp);
        std::memcpy(&a->rec, &b->rec, sizeof tmp);
        std::memcpy(&b->rec, &tmp, sizeof tmp);
        grp_netinfo* n = a->netinfo;
        a->netinfo = b->netinfo;
        b->netinfo = n;
    };
    db_list::chain<grp_rec> sorted;
    grp_rec* remaining = list;
    bool first_pass = true;
    while (remaining != nullptr) {
        grp_rec* min = remaining;
        // Null means that the minimum is the head of the remaining chain; otherwise this is the
        // node whose next must be bridged.
        grp_rec* min_prev = nullptr;
        for (grp_rec *prev = remaining, *g = remaining->next; g != nullptr; prev = g, g = g->next) {
            if (earlier(g, min)) {
                min = g;
                min_prev = prev;
            }
        }
        if (first_pass) {
            // The head node of the list stays the head of the result.
            swap_groups(min, remaining);
            // The earliest contents now sit in the head node, so that node is the one to take out.
            min = remaining;
            min_prev = nullptr;
            first_pass = false;
        }
        (min_prev ? min_prev->next : remaining) = min->next;
        sorted.push(min);
    }
    return sorted.release();
}

// ---- lists of job net entries ------------------------------------------

grp_netinfo* grp_netinfo_new() {
    auto* e = static_cast<grp_netinfo*>(alloc(sizeof(grp_netinfo), "grp_netinfo_new", __LINE__));
    if (e == nullptr) return nullptr;
    std::memset(e, 0, sizeof *e);
    std::memcpy(e->rec.tag, GRP_NETINFO_TAG, GRP_TAG_SIZE);
    return e;
}

void grp_netinfo_dispose(grp_netinfo* list) { db_list::dispose(list); }
grp_netinfo* grp_netinfo_dup(const grp_netinfo* list) { return db_list::dup_chain(list); }

grp_netinfo* grp_netinfo_append(grp_netinfo* list, grp_netinfo* entry) {
    // Entries count as the same when their net_name texts are equal, the name being the key within
    // a group.
    return db_list::put(list, entry, [](const grp_netinfo* a, const grp_netinfo* b) {
        return db_text(a->rec.net_name) == db_text(b->rec.net_name);
    });
}

grp_netinfo* grp_netinfo_unlink(grp_netinfo* list, const char* name) {
    if (name == nullptr) {
        db_fail(CEA_BADARG);
        return nullptr;
    }
    grp_netinfo* taken;
    return db_list::unlink_if(
        list, [name](const grp_netinfo* e) { return db_text_equals(e->rec.net_name, name); },
        &taken);
}

grp_netinfo* grp_netinfo_unlink_by_number(grp_netinfo* list, int number) {
    grp_netinfo* taken;
    return db_list::unlink_if(
        list, [number](const grp_netinfo* e) { return e->rec.net_number.get() == number; }, &taken);
}

grp_netinfo* grp_netinfo_search(grp_netinfo* list, const char* name) {
    return db_list::search(list, name);
}
grp_netinfo* grp_netinfo_search_by_number(grp_netinfo* list, int number) {
    return db_list::search_by_number(list, number);
}

namespace {

// The counts come from file data and bound loops over arrays of 255 elements, so 0 and 255 pass
// while -1 and 256 do not.
bool count_in_range(std::int32_t count) { return count >= 0 && count <= GRP_PREV_NET_MAX; }

// The entries of a chain by position, for the numbering operations. false
// (CEA_DATABRK) when the chain is longer than the numbers an entry can take
// or an entry's prev_net_count is out of its array.
struct entry_table {
    grp_netinfo* at[GRP_NET_NUMBER_MAX];
    int size = 0;

    bool load(grp_netinfo* list) {
        for (grp_netinfo* e = list; e != nullptr; e = e->next) {
            // Tested before storing: a chain of 255 entries loads, and a 256th fails. An empty
            // chain loads with size 0.
            if (size == GRP_NET_NUMBER_MAX || !count_in_range(e->rec.prev_net_count.get())) {
                db_fail(CEA_DATABRK);
                return false;
            }
            at[size++] = e;
        }
        return true;
    }
};

// Position of the first entry named like a prev_net_name entry, or -1.
int index_of_name(const entry_table& t, const char (&name)[GRP_PREV_NAME_SIZE]) {
    const std::string_view want = db_text(name);
    for (int k = 0; k < t.size; ++k)
        if (db_text(t.at[k]->rec.net_name) == want) return k;
    return -1;
}

// Gives a position, not a number: with net_numbers 4, 7, 9, looking for 7 returns 1. The first
// match wins.
int index_of_number(const entry_table& t, std::int32_t number) {
    for (int k = 0; k < t.size; ++k)
        if (t.at[k]->rec.net_number.get() == number) return k;
    return -1;
}

// The entries placed so far by grp_netinfo_formalize: old[k] is the number
// the k-th entry of the ordered chain had before.
struct placed_entries {
    std::int32_t old[GRP_NET_NUMBER_MAX];
    int count = 0;

    bool has(std::int32_t number) const {
        for (int k = 0; k < count; ++k)
            if (old[k] == number) return true;
        return false;
    }
    bool starts(const grp_netinfo* e) const { return e->rec.prev_net_count.get() == 0; }
    // True once the old numbers of all predecessors are placed, and at once for an entry without
    // any. The loop relies on prev_net_count having passed entry_table::load.
    bool ready(const grp_netinfo* e) const {
        const grp_net_record& r = e->rec;
        for (int i = 0; i < r.prev_net_count.get(); ++i)
            if (!has(r.prev_net_number[i].get())) return false;
        return true;
    }
    // Must run before the entry is renumbered, since the old number is what predecessors still
    // refer to.
    void add(const grp_netinfo* e) { old[count++] = e->rec.net_number.get(); }
    // With old numbers 5, 2, 9, number 2 gives position 1 and so becomes the new number 2. The
    // number must have been placed, as the search has no other end.
    int position(std::int32_t number) const {
        int j = 0;
        while (old[j] != number) ++j;  // found: every predecessor is placed
        return j;
    }
};

}  // namespace

// Numbers the entries 1, 2, 3 in chain order and derives prev_net_number from prev_net_name. An
// empty chain also returns null, but without setting an error.
grp_netinfo* grp_netinfo_set_number(grp_netinfo* list) {
    entry_table t;
    if (!t.load(list)) return nullptr;
    // Every name is resolved before anything is changed, so a failure leaves
    // the chain as it was.
    for (int k = 0; k < t.size; ++k) {
        const grp_net_record& r = t.at[k]->rec;
        for (int i = 0; i < r.prev_net_count.get(); ++i) {
            if (index_of_name(t, r.prev_net_name[i]) < 0) {
                db_fail(CEA_DATABRK);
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

// The reverse of grp_netinfo_set_number: fills prev_net_name from the numbers. The first pass only
// checks, so a failure leaves the names unchanged.
grp_netinfo* grp_netinfo_set_name(grp_netinfo* list) {
    entry_table t;
    if (!t.load(list)) return nullptr;
    for (int k = 0; k < t.size; ++k) {
        const grp_net_record& r = t.at[k]->rec;
        for (int i = 0; i < r.prev_net_count.get(); ++i) {
            // The size test keeps room for the terminating zero: in a 9-byte field, 8 bytes fit
            // and 9 fail.
            const int j = index_of_number(t, r.prev_net_number[i].get());
            // A name that does not fit a prev_net_name entry would be cut and
            // then name another job net, or none.
            if (j < 0 || db_text(t.at[j]->rec.net_name).size() >= GRP_PREV_NAME_SIZE) {
                db_fail(CEA_DATABRK);
                return nullptr;
            }
        }
    }
    for (int k = 0; k < t.size; ++k) {
        grp_net_record& r = t.at[k]->rec;
        for (int i = 0; i < r.prev_net_count.get(); ++i) {
            const int j = index_of_number(t, r.prev_net_number[i].get());
            db_set_text(r.prev_net_name[i], db_text(t.at[j]->rec.net_name));
        }
    }
    return list;
}

// Orders the chain so that predecessors come first, then renumbers it from 1 and translates the
// predecessor numbers.
grp_netinfo* grp_netinfo_formalize(grp_netinfo* list) {
    if (list == nullptr) return nullptr;
    entry_table t;
    // Beyond checking the counts, this limits the chain to 255 entries, the capacity of
    // placed.old.
    if (!t.load(list)) return nullptr;
    placed_entries placed;
    if (db_list::order_by_predecessors(list, placed) == nullptr) return nullptr;

    int k = 0;
    for (grp_netinfo* e = list; e != nullptr; e = e->next, ++k) {
        grp_net_record& r = e->rec;
        // Safe to overwrite during the walk, because predecessors are translated through the old
        // numbers saved in placed, not through the nodes.
        r.net_number = k + 1;
        const int n = r.prev_net_count.get();
        for (int i = 0; i < n; ++i)
            r.prev_net_number[i] = placed.position(r.prev_net_number[i].get()) + 1;
        // Ascending predecessor numbers, each name moving with its number so
        // that prev_net_name[i] still names prev_net_number[i].
        for (int i = 1; i < n; ++i) {
            // Insertion sort step. Number and name are saved first, since shifting overwrites slot
            // i. Predecessors 2, 1 named B, A become 1, 2 named A, B.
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
