// What the units of the group file record layer share: the list core's
// traits of groups and entries, the record reads and the allocation of
// nodes. Internal to src/db/orva_grp_*.cpp.
#pragma once
#include <cstddef>
#include <cstring>

#include "db/orva_db_texts.h"
#include "db/orva_grp_rec.h"
#include "db/orva_rec_list.h"

namespace grp_core {

inline constexpr const char* SOURCE = ORVA_DB_SOURCE("orva_grp_rec");

// The codes the group operations report for a missing directory / project.
inline constexpr db_name_rules NAMES{CES_GETENV, CEA_BADUSER, db_name_order::path_first};

// Sets the last error code for a failed call of the access layer, whose own
// dump may have run since the call failed.
void fail_sys(int code);

// Memory for a node, or nullptr with a dump, CES_MALLOC and MALLOC_EXIT.
void* alloc(std::size_t size, const char* function, int line);

// A node holding a copy of a record image, links cleared. The image is
// copied straight into the new node (no zero-fill first: the whole image is
// overwritten), which spares a pass over every record of a large file. A
// failure is reported as by grp_rec_new / grp_netinfo_new.
grp_rec* group_from_image(const void* image);
grp_netinfo* entry_from_image(const void* image);

inline bool has_tag(const char (&tag)[GRP_TAG_SIZE], const char (&want)[GRP_TAG_SIZE]) {
    return std::memcmp(tag, want, GRP_TAG_SIZE) == 0;
}

// Used entries of a prev name/number array, bounded by the array: a count
// out of range in a broken record never reads past it.
inline int bounded_count(std::int32_t count) {
    if (count < 0) return 0;
    return count > GRP_PREV_NET_MAX ? GRP_PREV_NET_MAX : count;
}

inline std::size_t chain_length(const grp_netinfo* list) {
    std::size_t n = 0;
    for (; list != nullptr; list = list->next) ++n;
    return n;
}

// One record read, classified like every reader here does.
enum class read_result { full, end, failed, short_read };

}  // namespace grp_core

template <>
struct db_list::traits<grp_netinfo> {
    static constexpr std::size_t image_size = sizeof(grp_net_record);
    static grp_netinfo*& next(grp_netinfo* n) { return n->next; }
    static void release(grp_netinfo*) {}
    static const auto& name(const grp_netinfo* n) { return n->rec.net_name; }
    static std::int32_t number(const grp_netinfo* n) { return n->rec.net_number.get(); }
    static const void* image(const grp_netinfo* n) { return &n->rec; }
    static void copy_image(grp_netinfo* d, const grp_netinfo* s) {
        std::memcpy(&d->rec, &s->rec, sizeof d->rec);
    }
    static void swap_contents(grp_netinfo* a, grp_netinfo* b) {
        grp_net_record tmp;
        std::memcpy(&tmp, &a->rec, sizeof tmp);
        std::memcpy(&a->rec, &b->rec, sizeof tmp);
        std::memcpy(&b->rec, &tmp, sizeof tmp);
    }
    static grp_netinfo* copy_of(const grp_netinfo* n) {
        return grp_core::entry_from_image(&n->rec);
    }
};

template <>
struct db_list::traits<grp_rec> {
    static constexpr std::size_t image_size = sizeof(grp_record);
    static constexpr bool children_required = false;
    static grp_rec*& next(grp_rec* g) { return g->next; }
    static grp_rec*& free_link(grp_rec* g) { return g->free_next; }
    static void release(grp_rec* g) { grp_netinfo_dispose(g->netinfo); }
    static const auto& name(const grp_rec* g) { return g->rec.grp_name; }
    static std::int32_t number(const grp_rec* g) { return g->rec.grp_id.get(); }
    static void set_number(grp_rec* g, std::int32_t v) { g->rec.grp_id = v; }
    static void after_number(grp_rec*) {}
    static const void* image(const grp_rec* g) { return &g->rec; }
    static grp_rec* make() { return grp_rec_new(); }
    static void copy_image(grp_rec* d, const grp_rec* s) {
        std::memcpy(&d->rec, &s->rec, sizeof d->rec);
    }
    static grp_netinfo*& children(grp_rec* g) { return g->netinfo; }
    static grp_netinfo* dup_children(const grp_netinfo* list) { return grp_netinfo_dup(list); }
};
