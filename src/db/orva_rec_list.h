// The record-list core of the two record layers (group file and job net
// file): what both do with their lists in memory, their names and their
// files, written once. Each layer specialises db_list::traits for its node
// types and keeps under its own names only what its records do differently.
//
// A list is a chain of nodes through `next`; the holder of the first node
// owns the whole chain (and every node's children). Errors follow the
// contract of the layers: nullptr or 0 with the last error code set
// (util/cmd_status.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

#include "db/orva_block_io.h"
#include "db/orva_file.h"
#include "db/orva_io.h"
#include "platform/orva_handle.h"
#include "util/cmd_status.h"
#include "util/orva_names.h"

// ---- Errors ----------------------------------------------------------------

// Sets the last error code with the system error number `err` saved beside
// it (0: the failure is not a system call's).
void db_fail(int code, int err = 0);

// ---- Text fields -----------------------------------------------------------
// A text field read from a file need not hold its terminating zero: every
// access is bounded by the field.

template <std::size_t N>
std::string_view db_text(const char (&field)[N]) {
    return std::string_view(field, strnlen(field, N));
}

template <std::size_t N>
bool db_text_equals(const char (&field)[N], const char* name) {
    return db_text(field) == std::string_view(name);
}

// Copies s into a text field, zero-filling the rest; s must fit with its zero.
template <std::size_t N>
void db_set_text(char (&field)[N], std::string_view s) {
    std::memset(field, 0, N);
    std::memcpy(field, s.data(), s.size() < N ? s.size() : N - 1);
}

// ---- Names and paths -------------------------------------------------------

inline constexpr std::size_t DB_PATH_SIZE = 256;

// The path of a project's database file (or its backup) into buf; false
// (CEA_BADARG, ENAMETOOLONG) when it does not fit, so that a long database
// directory never opens a cut-off name.
bool db_file_path(char (&buf)[DB_PATH_SIZE], const char* db_path, orva_db_place place,
                  const char* project, orva_db_file kind);

// The argument checks of the operations that name a project's file. Each
// operation keeps the codes it has always reported for a missing directory
// or project; a project name that is not one gives CEA_BADUSER.
enum class db_name_order {
    path_first,             // db_path, then the project
    project_first,          // the project (missing or not a name), then db_path
    missing_project_first,  // a missing project, then db_path, then the name
};
struct db_name_rules {
    int missing_path;     // db_path nullptr
    int missing_project;  // project nullptr
    db_name_order order;
};
bool db_names_ok(const char* db_path, const char* project, const db_name_rules& rules);

// The writers' checks: a list (CEA_BADARG), then the names.
bool db_writer_args_ok(const void* list, const char* db_path, const char* project,
                       const db_name_rules& rules);

// ---- Files -----------------------------------------------------------------

// Whether an operation was handed an open file (otherwise it opens the
// project's file itself). In the POSIX build every negative descriptor
// means "none", as it always has.
inline bool db_is_handle(orva_handle fd) {
#if defined(_WIN32)
    return fd != ORVA_INVALID_HANDLE && fd != nullptr;
#else
    return fd >= 0;
#endif
}

// A JOBSCH_FILE opened by the operation itself, closed when the operation
// ends (closing releases the lock of the letters "r" and "c").
struct db_owned_file {
    JOBSCH_FILE* file = nullptr;
    db_owned_file() = default;
    db_owned_file(const db_owned_file&) = delete;
    db_owned_file& operator=(const db_owned_file&) = delete;
    ~db_owned_file() {
        if (file != nullptr) jobsch_file_close(file);
    }
};

// Ends a record cursor: closes its file (releasing the lock) and frees it.
template <class Cursor>
void db_cursor_close(Cursor* cursor) {
    jobsch_file_close(cursor->file);
    std::free(cursor);
}

// Opens the project's file (or its backup, place) with the mode letter into
// own, for the rest of the operation: its handle, or ORVA_INVALID_HANDLE
// (the path's code, or the open's).
orva_handle db_open_own(db_owned_file& own, const char* db_path, orva_db_place place,
                        const char* project, orva_db_file kind, const char* mode);

// Opens the project's file with the mode letter into the process-wide slot,
// closing the file held there before (a second descriptor of a file would
// lose this process's lock on it as soon as the first one is closed). 1, or
// 0 (the path's code, or the open's).
int db_slot_open(JOBSCH_FILE*& slot, const char* db_path, const char* project, orva_db_file kind,
                 const char* mode);
void db_slot_close(JOBSCH_FILE*& slot);

// What the last failed whole-file write left of its file, for the report of
// the writer that called it.
struct db_write_outcome {
    db_left left = db_left::untouched;
    jobsch_off size = -1;
};

// After a failed rewrite: says in the error dump what the file was left as,
// so that whoever looks at it knows whether the daemons can still read it.
// The last error code stays as the write left it.
void db_report_left(const db_write_outcome& outcome, const char* source, int line,
                    const char* function, const char* writer, const char* db_path,
                    orva_db_place place, const char* project, orva_db_file kind);

// Writes the units of a list (a record image, then its children's images)
// from the position of fd in blocks, then cuts the file there. `tell` is the
// layer's check of the position before the cut (dump and code of its own);
// it returns false when the position cannot be had. true when every unit is
// written and the file cut; otherwise the file ends after the last whole
// unit (or is as it was) and `outcome` says which. An empty list writes
// nothing, cuts the file and returns true.
template <class Node, class Tell>
bool db_write_units(const Node* list, orva_handle fd, db_write_outcome& outcome, Tell tell);

// ---- Lists -----------------------------------------------------------------

namespace db_list {

// Specialised by the record layers. Every node type has:
//   static Node*& next(Node*);
//   static void release(Node*);            frees the node's children
// Numbered nodes: number(const Node*), set_number(Node*, std::int32_t).
// Named nodes: name(const Node*) (a text field).
// List heads (groups, job nets) besides: free_link(Node*) (scratch link of
// the free-number walk), after_number(Node*) (hook of formalize), make()
// (a new node, as the layer's _new), copy_image(Node*, const Node*),
// children(Node*) and dup_children(const Child*), children_required (a copy
// without children fails).
// Entries (group entries, jobs) besides: copy_image, swap_contents(a, b)
// (exchange of the records, each node keeping its link), copy_of(const
// Node*) (a new unlinked node holding a copy of the record).
template <class Node>
struct traits;

template <class Node>
void dispose(Node* list) {
    while (list != nullptr) {
        Node* next = traits<Node>::next(list);
        traits<Node>::release(list);
        std::free(list);
        list = next;
    }
}

// Builds a chain in order; releases it unless it is handed over.
template <class Node>
class chain {
public:
    chain() = default;
    chain(const chain&) = delete;
    chain& operator=(const chain&) = delete;
    ~chain() { dispose(head_); }
    void push(Node* n) {
        traits<Node>::next(n) = nullptr;
        (tail_ ? traits<Node>::next(tail_) : head_) = n;
        tail_ = n;
    }
    Node* release() {
        Node* h = head_;
        head_ = tail_ = nullptr;
        return h;
    }

private:
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
};

template <class Node, class Match>
Node* find_if(Node* list, Match match) {
    for (; list != nullptr; list = traits<Node>::next(list))
        if (match(list)) return list;
    return nullptr;
}

// The first node of that name; nullptr (CEA_BADARG) for a name nullptr.
template <class Node>
Node* search(Node* list, const char* name) {
    if (name == nullptr) {
        db_fail(CEA_BADARG);
        return nullptr;
    }
    return find_if(list,
                   [name](const Node* n) { return db_text_equals(traits<Node>::name(n), name); });
}

template <class Node>
Node* search_by_number(Node* list, std::int32_t number) {
    return find_if(list, [number](const Node* n) { return traits<Node>::number(n) == number; });
}

// Takes the first matching node out of the chain (the caller owns it then).
// Returns the head of the rest; *taken the node, nullptr when none matched
// (the chain is then what it was).
template <class Node, class Match>
Node* unlink_if(Node* list, Match match, Node** taken) {
    *taken = nullptr;
    Node* prev = nullptr;
    for (Node* n = list; n != nullptr; prev = n, n = traits<Node>::next(n)) {
        if (!match(n)) continue;
        (prev ? traits<Node>::next(prev) : list) = traits<Node>::next(n);
        traits<Node>::next(n) = nullptr;
        *taken = n;
        break;
    }
    return list;
}

// The smallest number >= 1 that no node of list has. The nodes that may
// still hold a candidate are chained through their scratch links; a node
// found with the candidate leaves that chain, so every walk is shorter than
// the one before and the search ends.
template <class Node>
int free_number(Node* list) {
    using T = traits<Node>;
    for (Node* n = list; n != nullptr; n = T::next(n)) T::free_link(n) = T::next(n);
    Node* pending = list;
    int candidate = 1;
    bool again = true;
    while (again) {
        again = false;
        Node** link = &pending;
        for (Node* n = pending; n != nullptr; n = T::free_link(n)) {
            if (T::number(n) == candidate) {
                ++candidate;
                *link = T::free_link(n);
                again = true;
                break;
            }
            link = &T::free_link(n);
        }
    }
    for (Node* n = list; n != nullptr; n = T::next(n)) T::free_link(n) = nullptr;
    return candidate;
}

// Gives every node numbered below 1 the smallest free number.
template <class Node>
Node* formalize(Node* list) {
    for (Node* n = list; n != nullptr; n = traits<Node>::next(n)) {
        if (traits<Node>::number(n) < 1) traits<Node>::set_number(n, free_number(list));
        traits<Node>::after_number(n);
    }
    return list;
}

// Takes the node named name out of list (the caller owns it) and returns the
// formalized rest. A name no node has leaves the list as it was and returns
// it: a caller that stores the result never loses its list. nullptr with
// CEA_BADARG for a name nullptr.
template <class Node>
Node* unlink(Node* list, const char* name) {
    if (name == nullptr) {
        db_fail(CEA_BADARG);
        return nullptr;
    }
    Node* taken;
    list = unlink_if(
        list, [name](const Node* n) { return db_text_equals(traits<Node>::name(n), name); },
        &taken);
    return taken != nullptr ? formalize(list) : list;
}

// As unlink, and releases the node taken out.
template <class Node>
Node* remove(Node* list, const char* name) {
    Node* victim = search(list, name);
    if (victim == nullptr) return name == nullptr ? nullptr : list;
    Node* head = unlink(list, name);
    dispose(victim);
    return head;
}

// A copy of every node of a chain; nullptr (nothing left allocated) when
// one copy fails.
template <class Node>
Node* dup_chain(const Node* list) {
    chain<Node> copy;
    for (; list != nullptr; list = traits<Node>::next(const_cast<Node*>(list))) {
        Node* c = traits<Node>::copy_of(list);
        if (c == nullptr) return nullptr;
        copy.push(c);
    }
    return copy.release();
}

// A copy of one list head with copies of its children, linked to nothing.
template <class Node>
Node* dup_one(const Node* rec) {
    using T = traits<Node>;
    if (rec == nullptr) return nullptr;
    Node* d = T::make();
    if (d == nullptr) return nullptr;
    T::copy_image(d, rec);
    const auto* kids = T::children(const_cast<Node*>(rec));
    if (kids != nullptr || T::children_required) {
        auto* copies = T::dup_children(kids);
        if (copies == nullptr) {
            std::free(d);
            return nullptr;
        }
        T::children(d) = copies;
    }
    return d;
}

// Adds the chain recs at the end of list (list then owns it), or, when a
// node of list has the name of the first node of recs, replaces that node by
// a copy of it (recs stays with the caller). A number already taken, in the
// list or by an earlier node of the chain itself, is given up, so that
// numbers stay unique in the file; then the list is formalized. The new
// head; nullptr when the copy failed (list unchanged).
template <class Node>
Node* append(Node* list, Node* recs) {
    using T = traits<Node>;
    if (recs == nullptr) return list;
    auto taken = [](Node* from, std::int32_t number, const Node* stop) {
        for (; from != nullptr && from != stop; from = T::next(from))
            if (T::number(from) == number) return true;
        return false;
    };
    const std::string_view name = db_text(T::name(recs));
    Node* prev = nullptr;
    Node* found = list;
    for (; found != nullptr; prev = found, found = T::next(found))
        if (db_text(T::name(found)) == name) break;

    if (found != nullptr) {
        Node* d = dup_one(recs);
        if (d == nullptr) return nullptr;
        if (T::number(d) > 0 && taken(list, T::number(d), nullptr)) T::set_number(d, 0);
        T::next(d) = T::next(found);
        (prev ? T::next(prev) : list) = d;
        T::next(found) = nullptr;
        dispose(found);
    } else {
        for (Node* r = recs; r != nullptr; r = T::next(r)) {
            const std::int32_t number = T::number(r);
            if (number > 0 && (taken(list, number, nullptr) || taken(recs, number, r)))
                T::set_number(r, 0);
        }
        if (list == nullptr) {
            list = recs;
        } else {
            Node* tail = list;
            while (T::next(tail) != nullptr) tail = T::next(tail);
            T::next(tail) = recs;
        }
    }
    return formalize(list);
}

// Appends item (the chain owns it), or, when a node is the same as item,
// overwrites that node's record with item's (item stays with the caller).
// The head.
template <class Node, class Same>
Node* put(Node* list, Node* item, Same same) {
    if (item == nullptr) return list;
    Node* tail = nullptr;
    for (Node* n = list; n != nullptr; tail = n, n = traits<Node>::next(n)) {
        if (same(n, item)) {
            if (n != item) traits<Node>::copy_image(n, item);
            return list;
        }
    }
    if (tail == nullptr) return item;
    traits<Node>::next(tail) = item;
    return list;
}

// Puts a chain in execution order, predecessors first: the first node
// without predecessors heads it (its record is exchanged with the head's, so
// the head node stays the head), then again and again the first remaining
// node whose predecessors are all placed. `placed` knows the layer's
// numbering: starts(n) (no predecessors), ready(n) (all predecessors
// placed) and add(n) (n is placed). nullptr with CEA_DATABRK when no node
// starts, or when the rest cannot be placed (a cycle, or a predecessor that
// is not in the chain): the chain then still holds every node, headed by the
// same node.
template <class Node, class Placed>
Node* order_by_predecessors(Node* list, Placed& placed) {
    using T = traits<Node>;
    Node* start = find_if(list, [&placed](const Node* n) { return placed.starts(n); });
    if (start == nullptr) {
        db_fail(CEA_DATABRK);
        return nullptr;
    }
    if (start != list) T::swap_contents(start, list);
    Node* rest = T::next(list);
    Node* tail = list;
    T::next(list) = nullptr;
    placed.add(list);
    while (rest != nullptr) {
        Node* ready;
        rest = unlink_if(
            rest, [&placed](const Node* n) { return placed.ready(n); }, &ready);
        if (ready == nullptr) {
            T::next(tail) = rest;
            db_fail(CEA_DATABRK);
            return nullptr;
        }
        T::next(tail) = ready;
        tail = ready;
        placed.add(ready);
    }
    return list;
}

// The dump of a chain on standard output, node by node; returns list.
template <class Node, class PrintOne>
Node* print(Node* list, PrintOne print_one) {
    for (const Node* n = list; n != nullptr; n = traits<Node>::next(const_cast<Node*>(n)))
        print_one(n);
    std::fflush(stdout);
    return list;
}

}  // namespace db_list

// ---- Whole-file writing ----------------------------------------------------

// A group and its entries, a job net and its jobs, are one unit: the
// readers take a record only with all the children its count announces.
template <class Node, class Tell>
bool db_write_units(const Node* list, orva_handle fd, db_write_outcome& outcome, Tell tell) {
    using T = db_list::traits<Node>;
    using Child = std::remove_pointer_t<
        std::remove_reference_t<decltype(T::children(std::declval<Node*>()))>>;
    using C = db_list::traits<Child>;
    auto next = [](const Node* n) { return T::next(const_cast<Node*>(n)); };
    auto child_next = [](const Child* c) { return C::next(const_cast<Child*>(c)); };
    auto kids = [](const Node* n) { return T::children(const_cast<Node*>(n)); };

    std::uint64_t total = 0;
    for (const Node* n = list; n != nullptr; n = next(n)) {
        total += T::image_size;
        for (const Child* c = kids(n); c != nullptr; c = child_next(c)) total += C::image_size;
    }
    db_block_writer out(fd);
    bool ok = out.begin(total);
    for (const Node* n = list; ok && n != nullptr; n = next(n)) {
        ok = out.put(T::image(n), T::image_size);
        for (const Child* c = kids(n); ok && c != nullptr; c = child_next(c))
            ok = out.put(C::image(c), C::image_size);
        out.end_unit();
    }
    ok = ok && out.flush();
    if (ok && tell(fd)) {
        if (JOBSCH_dbfile_truncate(fd) == 0) {
            outcome.left = db_left::complete;
            return true;
        }
        db_fail(CES_FTRUNCATE, JOBSCH_dbfile_get_errno());
    }
    // After every failure the file ends where writing stopped, on a whole
    // unit: what follows the last whole unit written is dropped, and a file
    // none of whose bytes changed stays as it was.
    outcome.left = out.settle();
    outcome.size = out.size();
    return false;
}
