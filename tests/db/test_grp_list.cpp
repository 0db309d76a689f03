// Group lists in memory: numbering, append/unlink/delete, sorting, the entry
// operations with their numbering and ordering, copies and the dumps.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/orva_grp_rec.h"
#include "platform/posix/orva_sys.h"
#include "util/cmd_status.h"

namespace {

// Copies a string into a fixed-size record field. The length must be below N, so at least one
// terminating zero stays. Clearing the whole field first leaves no stale bytes behind the text,
// which matters where whole records are compared with memcmp. The fatal assertion returns from
// this helper only: the field is then untouched and the calling test runs on.
template <std::size_t N>
void put(char (&field)[N], const std::string& s) {
    ASSERT_LT(s.size(), N);
    std::memset(field, 0, N);
    std::memcpy(field, s.data(), s.size());
}

// Builds one unlinked group; the caller owns it and releases it with grp_rec_dispose. Returns null
// if the allocation fails.
grp_rec* group(const std::string& name, int id, const std::string& start = "") {
    grp_rec* g = grp_rec_new();
    if (g == nullptr) return nullptr;
    put(g->rec.grp_name, name);
    put(g->rec.grp_start_time, start);
    g->rec.grp_id = id;
    return g;
}

// A chain of groups "name:id" in order.
grp_rec* groups(const std::vector<std::pair<std::string, int>>& specs) {
    grp_rec* head = nullptr;
    // link always addresses the pointer to be filled next, first head and then the last node's
    // next, so the first group needs no special case.
    grp_rec** link = &head;
    for (const auto& [name, id] : specs) {
        *link = group(name, id);
        link = &(*link)->next;
    }
    return head;
}

// Each item ends with a blank, so expected texts do too: groups A and B give "A:1 B:2 ". A null
// list gives an empty text.
std::string describe(const grp_rec* list) {
    std::string s;
    for (; list; list = list->next)
        s += std::string(list->rec.grp_name) + ":" + std::to_string(list->rec.grp_id.get()) + " ";
    return s;
}

// Describes one entry. The two predecessor lists may differ in length, which lets a test supply
// only names or only numbers and have the code under test derive the other.
struct entry_spec {
    std::string name;
    int number;
    std::vector<std::string> prev_names;
    std::vector<int> prev_numbers;
};

grp_netinfo* entries(const std::vector<entry_spec>& specs) {
    grp_netinfo* head = nullptr;
    grp_netinfo** link = &head;
    for (const auto& s : specs) {
        grp_netinfo* e = grp_netinfo_new();
        put(e->rec.net_name, s.name);
        e->rec.net_number = s.number;
        // The longer list sets the count: names {"C", "A"} with no numbers give 2. The side not
        // supplied stays as grp_netinfo_new left it.
        const std::size_t n = std::max(s.prev_names.size(), s.prev_numbers.size());
        e->rec.prev_net_count = static_cast<int>(n);
        for (std::size_t i = 0; i < s.prev_names.size(); ++i)
            put(e->rec.prev_net_name[i], s.prev_names[i]);
        for (std::size_t i = 0; i < s.prev_numbers.size(); ++i)
            e->rec.prev_net_number[i] = s.prev_numbers[i];
        *link = e;
        link = &e->next;
    }
    return head;
}

// "name=number(prev names/prev numbers)" for each entry.
std::string describe(const grp_netinfo* list) {
    std::string s;
    for (; list; list = list->next) {
        const grp_net_record& r = list->rec;
        s += std::string(r.net_name) + "=" + std::to_string(r.net_number.get()) + "(";
        // The loop trusts prev_net_count, so this must not be called on an entry whose count was
        // deliberately set outside the array.
        for (int i = 0; i < r.prev_net_count.get(); ++i)
            s += std::string(i ? "," : "") + r.prev_net_name[i] + "/" +
                 std::to_string(r.prev_net_number[i].get());
        s += ") ";
    }
    return s;
}

// Resets the error and exit codes before each test, so a code left by one test cannot satisfy a
// check in the next. TearDown restores the system functions even when a fatal assertion ends a
// test before its own reset.
class GrpList : public ::testing::Test {
protected:
    void SetUp() override {
        cmd_error_init();
        cmd_exit_init();
    }
    void TearDown() override { orva_sys_reset(); }
};

TEST_F(GrpList, NewRecordsCarryTheirDefaults) {
    grp_rec* g = grp_rec_new();
    ASSERT_NE(g, nullptr);
    // Four bytes take in the terminating zero of "GRP". For "NETG" below, the same length covers
    // just the four letters, so no terminator is required there.
    EXPECT_EQ(std::memcmp(g->rec.tag, "GRP", 4), 0);
    EXPECT_EQ(g->rec.rec_version.get(), 400);
    EXPECT_EQ(g->rec.grp_status.get(), 3);
    EXPECT_EQ(g->rec.grp_id.get(), 0);
    EXPECT_EQ(g->next, nullptr);
    EXPECT_EQ(g->netinfo, nullptr);
    grp_netinfo* e = grp_netinfo_new();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::memcmp(e->rec.tag, "NETG", 4), 0);
    EXPECT_EQ(e->rec.net_number.get(), 0);
    // The group now owns the entry, so the single dispose of g releases both.
    g->netinfo = e;
    grp_rec_dispose(g);
    grp_rec_dispose(nullptr);
    grp_netinfo_dispose(nullptr);
}

TEST_F(GrpList, FreeNumberAndFormalize) {
    struct {
        std::vector<int> ids;
        // The expected answer is the smallest positive number no group holds: {1, 2, 4} gives 3,
        // {2, 3} gives 1. Zero and negative numbers do not count as used, so {0, -1, 1} gives 2.
        int free;
    } cases[] = {{{1, 2, 4}, 3}, {{2, 3}, 1}, {{}, 1}, {{4, 3, 2, 1}, 5}, {{0, -1, 1}, 2}};
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, int>> specs;
        for (int id : c.ids) specs.push_back({"G" + std::to_string(specs.size()), id});
        grp_rec* list = groups(specs);
        EXPECT_EQ(grp_rec_get_free_number(list), c.free) << describe(list);
        grp_rec_dispose(list);
    }
    grp_rec* list = groups({{"A", 0}, {"B", 2}, {"C", -5}, {"D", 0}});
    // Positive numbers stay and the others are filled in chain order with the smallest free one. B
    // keeps 2, so A gets 1, C gets 3 and D gets 4.
    EXPECT_EQ(grp_rec_formalize(list), list);
    EXPECT_EQ(describe(list), "A:1 B:2 C:3 D:4 ");
    grp_rec_dispose(list);
    EXPECT_EQ(grp_rec_formalize(nullptr), nullptr);
}

TEST_F(GrpList, AppendAddsOrReplacesAndKeepsNumbersUnique) {
    // New names: numbers already used are given up and renumbered.
    grp_rec* list = groups({{"A", 1}, {"B", 2}});
    // Appended groups with new names become part of the list, so this test never disposes of them
    // separately. C asks for 1, which A holds, and gets 3; D keeps its free 5.
    list = grp_rec_append(list, groups({{"C", 1}, {"D", 5}}));
    EXPECT_EQ(describe(list), "A:1 B:2 C:3 D:5 ");
    // Within the appended chain too.
    list = grp_rec_append(list, groups({{"E", 7}, {"F", 7}}));
    // E comes first and keeps 7. F then finds 7 taken, and with 1, 2, 3, 5 and 7 in use the
    // smallest free number is 4.
    EXPECT_EQ(describe(list), "A:1 B:2 C:3 D:5 E:7 F:4 ");

    // Same name: replaced in place by a copy; the caller keeps its chain.
    grp_rec* repl = groups({{"C", 3}, {"X", 9}});
    // The entry shows that replacement copies deeply: the list must end up with its own N1 node,
    // not a pointer into repl.
    repl->netinfo = entries({{"N1", 1, {}, {}}});
    repl->rec.grp_net_count = 1;
    // Kept for its address alone. After the append this node is no longer in the list and must not
    // be dereferenced.
    grp_rec* old_c = list->next->next;
    list = grp_rec_append(list, repl);
    EXPECT_EQ(describe(list), "A:1 B:2 C:3 D:5 E:7 F:4 ");
    grp_rec* c = grp_rec_search(list, "C");
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, repl);
    EXPECT_NE(c, old_c);
    ASSERT_NE(c->netinfo, nullptr);
    EXPECT_NE(c->netinfo, repl->netinfo);
    EXPECT_EQ(std::string(c->netinfo->rec.net_name), "N1");
    // When the first group of the passed chain matches by name, the groups behind it are ignored,
    // so X is not added. Disposing of repl releases both C and X.
    EXPECT_EQ(grp_rec_search(list, "X"), nullptr);
    grp_rec_dispose(repl);

    // A replacement whose number another group holds gets the smallest free.
    repl = groups({{"A", 5}});
    list = grp_rec_append(list, repl);
    // A asks for 5, which D holds. The number of the A being replaced does not count as used, so
    // among 2, 3, 5, 7 and 4 the smallest free one is 1 again.
    EXPECT_EQ(describe(list), "A:1 B:2 C:3 D:5 E:7 F:4 ");
    grp_rec_dispose(repl);

    EXPECT_EQ(grp_rec_append(list, nullptr), list);
    grp_rec* only = groups({{"Z", 0}});
    EXPECT_EQ(grp_rec_append(nullptr, only), only);
    // Numbering also applies when there is no list yet: the chain becomes the list and its 0 turns
    // into 1.
    EXPECT_EQ(only->rec.grp_id.get(), 1);
    grp_rec_dispose(only);
    grp_rec_dispose(list);
}

TEST_F(GrpList, UnlinkAndDelete) {
    struct {
        const char* name;
        const char* rest;  // the list after the call
        bool found;
    } cases[] = {
        {"A", "B:2 C:3 ", true},
        {"B", "A:1 C:3 ", true},
        {"C", "A:1 B:2 ", true},
        {"Q", "A:1 B:2 C:3 ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        grp_rec* list = groups({{"A", 1}, {"B", 2}, {"C", 3}});
        // The node has to be looked up first, because unlink returns the remaining head and not
        // the node it took out.
        grp_rec* target = grp_rec_search(list, c.name);
        grp_rec* head = grp_rec_unlink(list, c.name);
        if (c.found) {
            ASSERT_NE(target, nullptr);
            // The taken node is cut off from its former successors. Otherwise disposing of it
            // would release the rest of the list as well, and the second dispose would free those
            // nodes twice.
            EXPECT_EQ(target->next, nullptr);
            EXPECT_EQ(describe(head), c.rest);
            grp_rec_dispose(target);
            grp_rec_dispose(head);
        } else {
            // A missing name keeps the list: storing the result loses nothing.
            EXPECT_EQ(head, list);
            EXPECT_EQ(describe(head), c.rest);
            grp_rec_dispose(list);
        }
    }
    grp_rec* one = groups({{"A", 1}});
    // Null here means the list became empty, not that the call failed. The node still exists and
    // is released through one.
    EXPECT_EQ(grp_rec_unlink(one, "A"), nullptr);
    grp_rec_dispose(one);
    EXPECT_EQ(grp_rec_unlink(nullptr, "A"), nullptr);
    EXPECT_EQ(grp_rec_unlink(nullptr, nullptr), nullptr);
    // A null name and an emptied list both return null; the error code tells them apart.
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);

    grp_rec* list = groups({{"A", 1}, {"B", 2}, {"C", 3}});
    list->next->netinfo = entries({{"N1", 1, {}, {}}, {"N2", 2, {}, {}}});
    list = grp_rec_delete(list, "B");  // released with its entries (leak check)
    EXPECT_EQ(describe(list), "A:1 C:3 ");
    EXPECT_EQ(grp_rec_delete(list, "B"), list);
    EXPECT_EQ(describe(list), "A:1 C:3 ");
    // The result is deliberately not stored in list. A null name yields null but releases nothing,
    // and the pointer is still needed for the dispose at the end.
    EXPECT_EQ(grp_rec_delete(list, nullptr), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
    grp_rec_dispose(list);
}

TEST_F(GrpList, SearchesCompareWholeNames) {
    grp_rec* list = groups({{"AB", 4}, {"A", 5}, {"A", 6}});
    // "AB" at the head must not match its prefix "A", and of the two groups named "A" the first in
    // the chain is returned.
    EXPECT_EQ(grp_rec_search(list, "A"), list->next);
    EXPECT_EQ(grp_rec_search(list, "ABC"), nullptr);
    EXPECT_EQ(grp_rec_search_by_number(list, 6), list->next->next);
    EXPECT_EQ(grp_rec_search_by_number(list, 7), nullptr);
    EXPECT_EQ(grp_rec_search(list, nullptr), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
    // A name field without its terminating zero is compared within its 12 bytes.
    std::memset(list->rec.grp_name, 'N', sizeof list->rec.grp_name);
    EXPECT_EQ(grp_rec_search(list, "NNNNNNNNNNNN"), list);
    // The field is full, so its 12 bytes equal the start of this 13-character name. The search
    // must also notice that the name is longer than the field.
    EXPECT_EQ(grp_rec_search(list, "NNNNNNNNNNNNN"), nullptr);
    grp_rec_dispose(list);
}

TEST_F(GrpList, SortByStartTime) {
    grp_rec* single = group("S", 1, "B");
    EXPECT_EQ(grp_rec_sort_by_start_time(single), single);
    EXPECT_EQ(std::string(single->rec.grp_name), "S");
    grp_rec_dispose(single);
    EXPECT_EQ(grp_rec_sort_by_start_time(nullptr), nullptr);

    // X (B), Z (B), Y (A): Y, Z, X, headed by the node that held X; each
    // group's entries travel with it.
    grp_rec* x = group("X", 1, "2024/01/02 00:00:00");
    grp_rec* z = group("Z", 2, "2024/01/02 00:00:00");
    grp_rec* y = group("Y", 3, "2024/01/01 00:00:00");
    x->next = z;
    z->next = y;
    y->netinfo = entries({{"NY", 1, {}, {}}});
    x->netinfo = entries({{"NX", 1, {}, {}}});
    // Contents are exchanged between nodes while the links stay. After the sort x is still the
    // head but holds group Y, so pointers taken before the call may denote other groups.
    grp_rec* sorted = grp_rec_sort_by_start_time(x);
    EXPECT_EQ(sorted, x);
    // Equal times do not keep their order: Y's contents go into the first node and X's into the
    // last, which puts X behind Z.
    EXPECT_EQ(describe(sorted), "Y:3 Z:2 X:1 ");
    EXPECT_EQ(std::string(sorted->netinfo->rec.net_name), "NY");
    EXPECT_EQ(std::string(sorted->next->next->netinfo->rec.net_name), "NX");
    grp_rec_dispose(sorted);

    grp_rec* a = group("A", 1, "3");
    a->next = group("B", 2, "1");
    a->next->next = group("C", 3, "2");
    a->next->next->next = group("D", 4, "1");
    sorted = grp_rec_sort_by_start_time(a);
    // Here the two groups with start time "1", B and D, do keep their order, so callers should not
    // rely on either outcome for ties.
    EXPECT_EQ(describe(sorted), "B:2 D:4 C:3 A:1 ");
    grp_rec_dispose(sorted);
}

TEST_F(GrpList, CopiesAreIndependentAndFailedCopiesLeaveNothing) {
    grp_rec* g = group("G", 3);
    g->netinfo = entries({{"N1", 1, {}, {}}, {"N2", 2, {"N1"}, {1}}});
    // A second group in the chain checks that grp_rec_1dup copies one group with its entries and
    // does not follow next.
    g->next = group("H", 4);
    grp_rec* d = grp_rec_1dup(g);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->next, nullptr);
    // Compares the whole record byte by byte, so a field missed by the copy shows up here.
    EXPECT_EQ(std::memcmp(&d->rec, &g->rec, sizeof d->rec), 0);
    EXPECT_EQ(describe(d->netinfo), describe(g->netinfo));
    EXPECT_NE(d->netinfo, g->netinfo);
    EXPECT_NE(d->netinfo->next, g->netinfo->next);
    grp_rec_dispose(d);
    EXPECT_EQ(grp_rec_1dup(nullptr), nullptr);
    EXPECT_EQ(grp_netinfo_dup(nullptr), nullptr);

    // The third allocation (the second entry copy) fails: no copy survives
    // (the leak checker of the sanitizer build sees the rest).
    static int calls;
    // The counter is static because a lambda used as a plain function pointer cannot capture a
    // local. It therefore keeps its value if the test is repeated in one process and has to be set
    // back here.
    calls = 0;
    orva_sys.malloc = [](size_t n) -> void* {
        // Call 1 is the group, call 2 the copy of N1 and call 3 the copy of N2. Failing the third
        // means a half-built copy with one finished entry has to be cleaned up.
        if (++calls == 3) {
            errno = ENOMEM;
            return nullptr;
        }
        return std::malloc(n);
    };
    EXPECT_EQ(grp_rec_1dup(g), nullptr);
    orva_sys_reset();
    EXPECT_EQ(cmd_error_get(), CES_MALLOC);
    // An allocation failure sets the process exit code as well as the error code.
    EXPECT_EQ(cmd_exit_get(), MALLOC_EXIT);
    grp_rec_dispose(g);
}

TEST_F(GrpList, EntryAppendUnlinkAndSearch) {
    grp_netinfo* list = entries({{"A", 1, {}, {}}, {"B", 2, {}, {}}});
    grp_netinfo* c = entries({{"C", 3, {}, {}}});
    EXPECT_EQ(grp_netinfo_append(list, c), list);
    // An entry with a new name is linked in as the node itself, so the list owns c from here on.
    EXPECT_EQ(list->next->next, c);
    // A duplicate name takes the other path: the record is copied over the existing entry, so 2
    // becomes 9 while the node and its link to C stay. b2 is not taken over and remains the
    // caller's to release.
    grp_netinfo* b2 = entries({{"B", 9, {}, {}}});
    grp_netinfo* old_b = list->next;
    EXPECT_EQ(grp_netinfo_append(list, b2), list);
    EXPECT_EQ(list->next, old_b) << "overwritten in place";
    EXPECT_EQ(old_b->rec.net_number.get(), 9);
    EXPECT_EQ(old_b->next, c);
    grp_netinfo_dispose(b2);
    EXPECT_EQ(grp_netinfo_append(list, nullptr), list);
    grp_netinfo* first = entries({{"F", 1, {}, {}}});
    EXPECT_EQ(grp_netinfo_append(nullptr, first), first);
    grp_netinfo_dispose(first);

    EXPECT_EQ(grp_netinfo_search(list, "C"), c);
    EXPECT_EQ(grp_netinfo_search_by_number(list, 9), old_b);
    EXPECT_EQ(grp_netinfo_search(list, nullptr), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);

    struct {
        const char* name;  // nullptr: by number
        int number;
        const char* rest;
    } cases[] = {{"A", 0, "B=9() C=3() "},
                 {"B", 0, "A=1() C=3() "},
                 {nullptr, 3, "A=1() B=9() "},
                 {nullptr, 7, "A=1() B=9() C=3() "},
                 {"Q", 0, "A=1() B=9() C=3() "}};
    for (const auto& k : cases) {
        // Unlinking changes the chain, so each case works on its own copy and list stays intact
        // for the next one.
        grp_netinfo* l = grp_netinfo_dup(list);
        grp_netinfo* target =
            k.name ? grp_netinfo_search(l, k.name) : grp_netinfo_search_by_number(l, k.number);
        grp_netinfo* rest =
            k.name ? grp_netinfo_unlink(l, k.name) : grp_netinfo_unlink_by_number(l, k.number);
        EXPECT_EQ(describe(rest), k.rest);
        // After a hit there are two separate chains to release, the single target and the rest.
        // After a miss there is one.
        if (target) {
            EXPECT_EQ(target->next, nullptr);
            grp_netinfo_dispose(target);
            grp_netinfo_dispose(rest);
        } else {
            EXPECT_EQ(rest, l);  // none taken: the chain as it was
            grp_netinfo_dispose(l);
        }
    }
    grp_netinfo* one = entries({{"A", 1, {}, {}}});
    EXPECT_EQ(grp_netinfo_unlink(one, "A"), nullptr);
    grp_netinfo_dispose(one);
    // A null name returns null with an error but leaves the chain alone, so list is still valid
    // and is released below.
    EXPECT_EQ(grp_netinfo_unlink(list, nullptr), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
    grp_netinfo_dispose(list);
}

TEST_F(GrpList, SetNumberAndSetName) {
    grp_netinfo* list = entries({{"A", 7, {}, {}}, {"B", 3, {"C", "A"}, {}}, {"C", 5, {"A"}, {}}});
    EXPECT_EQ(grp_netinfo_set_number(list), list);
    // Entries are numbered by their position in the chain, then each predecessor name is looked up
    // for its new number: A 7, B 3, C 5 become 1, 2, 3, and B's predecessors C and A get 3 and 1.
    // The order of predecessors is kept.
    EXPECT_EQ(describe(list), "A=1() B=2(C/3,A/1) C=3(A/1) ");

    // Names derived back from numbers.
    grp_netinfo* byn =
        entries({{"A", 1, {}, {}}, {"BB", 2, {"x", "y"}, {3, 1}}, {"C", 3, {"z"}, {2}}});
    // The opposite direction: numbers are the source, and the stale names x, y and z are
    // overwritten by those of the entries holding numbers 3, 1 and 2.
    EXPECT_EQ(grp_netinfo_set_name(byn), byn);
    EXPECT_EQ(describe(byn), "A=1() BB=2(C/3,A/1) C=3(BB/2) ");
    grp_netinfo_dispose(byn);

    // Failures leave the chain as it was.
    struct {
        const char* what;
        std::vector<entry_spec> specs;
        bool by_name;  // set_number, else set_name
    } bad[] = {
        {"unknown name", {{"A", 7, {}, {}}, {"B", 3, {"Q"}, {}}}, true},
        {"unknown number", {{"A", 1, {}, {}}, {"B", 2, {"A"}, {5}}}, false},
        {"name too long for a predecessor entry",
         {{"ABCDEFGHIJ", 1, {}, {}}, {"B", 2, {"x"}, {1}}},
         false},
    };
    // The long-name case uses 10 characters: it fits net_name but not the 9 bytes of a predecessor
    // name, so it must be refused and not cut short.
    for (const auto& c : bad) {
        SCOPED_TRACE(c.what);
        grp_netinfo* l = entries(c.specs);
        const std::string before = describe(l);
        // Each case expects the same code, so the one left by the previous case has to be cleared
        // first.
        cmd_error_init();
        EXPECT_EQ(c.by_name ? grp_netinfo_set_number(l) : grp_netinfo_set_name(l), nullptr);
        EXPECT_EQ(cmd_error_get(), CEA_DATABRK);
        EXPECT_EQ(describe(l), before);
        grp_netinfo_dispose(l);
    }

    // prev_net_count out of its array is broken data, never read past.
    list->next->rec.prev_net_count = 256;
    // The predecessor arrays hold 255 elements, so 256 is the first count too large. The negative
    // count below tests the other end through set_name.
    EXPECT_EQ(grp_netinfo_set_number(list), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_DATABRK);
    list->next->rec.prev_net_count = -1;
    EXPECT_EQ(grp_netinfo_set_name(list), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_DATABRK);
    grp_netinfo_dispose(list);
}

TEST_F(GrpList, MoreThan255EntriesCannotBeNumbered) {
    for (int n : {255, 256}) {
        std::vector<entry_spec> specs;
        for (int i = 0; i < n; ++i) specs.push_back({"N" + std::to_string(i), 0, {}, {}});
        grp_netinfo* l = entries(specs);
        cmd_error_init();
        grp_netinfo* r = grp_netinfo_set_number(l);
        if (n == 255) {
            EXPECT_EQ(r, l);
            grp_netinfo* last = l;
            while (last->next) last = last->next;
            EXPECT_EQ(last->rec.net_number.get(), 255);
        } else {
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(cmd_error_get(), CEA_DATABRK);
            // The first entry still has number 0, so the length is checked before any number is
            // written.
            EXPECT_EQ(l->rec.net_number.get(), 0) << "chain unchanged";
            EXPECT_EQ(grp_netinfo_set_name(l), nullptr);
            EXPECT_EQ(grp_netinfo_formalize(l), nullptr);
        }
        grp_netinfo_dispose(l);
    }
}

TEST_F(GrpList, FormalizePutsEntriesInExecutionOrder) {
    // A (none), B (after C), C (after A): A 1, C 2, B 3.
    grp_netinfo* l = entries({{"A", 1, {}, {}}, {"B", 2, {"C"}, {3}}, {"C", 3, {"A"}, {1}}});
    grp_netinfo* head = l;
    // As with the sort, the caller's head pointer stays valid because entries are rearranged
    // behind or within the head node.
    EXPECT_EQ(grp_netinfo_formalize(l), head);
    EXPECT_EQ(describe(head), "A=1() C=2(A/1) B=3(C/2) ");
    grp_netinfo_dispose(head);

    // The first entry without predecessors is moved to the head by exchange;
    // predecessor numbers are sorted and each name stays with its number.
    l = entries({{"D", 40, {"A", "C"}, {10, 30}}, {"C", 30, {"A"}, {10}}, {"A", 10, {}, {}}});
    head = l;
    EXPECT_EQ(grp_netinfo_formalize(l), head);
    // A has no predecessors and goes first, C needs only A, and D needs both. Then 10, 30 and 40
    // become 1, 2 and 3, and the predecessor numbers follow.
    EXPECT_EQ(describe(head), "A=1() C=2(A/1) D=3(A/1,C/2) ");
    grp_netinfo_dispose(head);
    l = entries({{"A", 10, {}, {}}, {"C", 30, {}, {}}, {"D", 40, {"C", "A"}, {30, 10}}});
    EXPECT_EQ(grp_netinfo_formalize(l), l);
    // C has no predecessors either and keeps its place. D lists C before A; sorting by number
    // swaps the pairs, names included, to A/1,C/2.
    EXPECT_EQ(describe(l), "A=1() C=2() D=3(A/1,C/2) ");
    grp_netinfo_dispose(l);

    // Every entry has predecessors: nothing changes.
    l = entries({{"A", 1, {"B"}, {2}}, {"B", 2, {"A"}, {1}}});
    const std::string before = describe(l);
    cmd_error_init();
    // With no entry free to start, the failure is found before anything is moved or numbered.
    EXPECT_EQ(grp_netinfo_formalize(l), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_DATABRK);
    EXPECT_EQ(describe(l), before);
    grp_netinfo_dispose(l);

    // A cycle behind a free entry: all entries stay in the chain, same head,
    // not renumbered.
    l = entries(
        {{"S", 5, {}, {}}, {"A", 6, {"B"}, {7}}, {"B", 7, {"A"}, {6}}, {"T", 8, {"S"}, {5}}});
    head = l;
    cmd_error_init();
    EXPECT_EQ(grp_netinfo_formalize(l), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_DATABRK);
    // S is free and T needs only S, so T moves ahead. A and B wait for each other and are put back
    // at the end. Unlike set_number, a failed formalize can thus reorder the chain, and since it
    // returns null the caller must keep its own head to release it.
    EXPECT_EQ(describe(head), "S=5() T=8(S/5) A=6(B/7) B=7(A/6) ");
    grp_netinfo_dispose(head);
    EXPECT_EQ(grp_netinfo_formalize(nullptr), nullptr);
}

// Takes a plain function pointer, so only lambdas without captures fit. A fatal assertion inside
// fn returns here, which keeps the start and end of the capture paired.
std::string capture(void (*fn)()) {
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

TEST_F(GrpList, DumpGoldenText) {
    const std::string out = capture([] {
        grp_rec* g = group("G1", 7, "2024/05/01 10:00:05");
        put(g->rec.grp_comment, "comment");
        put(g->rec.grp_plan_time, "                   ");
        g->rec.grp_elapse_time = -1;
        g->rec.grp_status = 14;
        g->rec.grp_prev_status = 1;
        g->rec.grp_code = 2;
        g->rec.grp_net_count = 2;
        g->rec.grp_sch_net_count = 1;
        g->rec.attrib_flag = GRP_ATTRIB_SCHEDULING;
        // Each flag word is printed as one line per bit, so this combination must give 1 for hold
        // and cope and 0 for the other operations.
        g->rec.oper_flag = GRP_OPER_HOLD | GRP_OPER_COPE;
        g->rec.save_mode = GRP_SAVE_OPERATION | GRP_SAVE_DELETE;
        // Set although the expected text has no line for it: the dump leaves busy_flag out.
        g->rec.busy_flag = GRP_BUSY;
        // NC is not an entry of this group. The dump prints predecessor names as stored, without
        // looking them up in the chain.
        g->netinfo = entries({{"NA", 1, {}, {}}, {"NB", 2, {"NA", "NC"}, {1, 3}}});
        grp_netinfo* b = g->netinfo->next;
        b->rec.attrib_flag = NETG_ATTRIB_NO_EXEC_MODE;
        b->rec.oper_flag = NETG_OPER_OPERATION | NETG_OPER_ENABLE;
        put(b->rec.execute_day, "20240501");
        b->rec.sch_prev_net_count = 1;
        put(b->rec.sch_prev_net_name[0], "NA");
        EXPECT_EQ(grp_rec_print(g), g);
        grp_rec_dispose(g);
    });
    // With a count of 0 the name lines still appear and end in the blanks after the label.
    const std::string net_a =
        "---------- NET ----------\n"
        "   net_name:          [NA]\n"
        "   prev_net_count:    0\n"
        "   prev_net_name:     \n"
        "   attrib_flag:\n"
        "     scheduling:      0\n"
        "     no_exec_mode:    0\n"
        "     exec_mode:       0\n"
        "   oper_flag:\n"
        "     operation:       0\n"
        "     pause:           0\n"
        "     liberate:        0\n"
        "     disable:         0\n"
        "     enable:          0\n"
        "   execute_day:       []\n"
        "   sch_prev_net_count:0\n"
        "   sch_prev_net_name: \n";
    const std::string want =
        "********** GROUP **********\n"
        "  grp_id:             7\n"
        "  grp_name:           [G1]\n"
        "  grp_comment:        [comment]\n"
        "  grp_plan_time:      [                   ]\n"
        "  grp_start_time:     [2024/05/01 10:00:05]\n"
        "  grp_end_time:       []\n"
        "  grp_elapse_time:    -1\n"
        "  grp_status:         14\n"
        "  grp_prev_status:    1\n"
        "  grp_code:           2\n"
        "  grp_net_count:      2\n"
        "  grp_sch_net_count:  1\n"
        "  attrib_flag:\n"
        "    scheduling:       1\n"
        "    poff_start:       0\n"
        "  oper_flag:\n"
        "    operation:        0\n"
        "    hold:             1\n"
        "    release:          0\n"
        "    cancel:           0\n"
        "    start:            0\n"
        "    rerun:            0\n"
        "    cope:             1\n"
        "  save_mode:\n"
        "    operation:        1\n"
        "    addition:         0\n"
        "    change:           0\n"
        "    delete:           1\n" +
        net_a +
        "---------- NET ----------\n"
        "   net_name:          [NB]\n"
        "   prev_net_count:    2\n"
        "   prev_net_name:     [NA] [NC] \n"
        "   attrib_flag:\n"
        "     scheduling:      0\n"
        "     no_exec_mode:    1\n"
        "     exec_mode:       0\n"
        "   oper_flag:\n"
        "     operation:       1\n"
        "     pause:           0\n"
        "     liberate:        0\n"
        "     disable:         0\n"
        "     enable:          1\n"
        "   execute_day:       [20240501]\n"
        "   sch_prev_net_count:1\n"
        "   sch_prev_net_name: [NA] \n";
    // The text is compared exactly, so any change to labels, order, padding or trailing blanks in
    // the dump fails here.
    EXPECT_EQ(out, want);

    // Counts beyond the arrays print at most 255 names; unterminated names
    // stop at their 9 bytes.
    const std::string wide = capture([] {
        grp_netinfo* e = grp_netinfo_new();
        e->rec.prev_net_count = 100000;
        e->rec.sch_prev_net_count = -3;
        // Fills each name to its last byte, leaving no terminator to stop the output.
        for (auto& n : e->rec.prev_net_name) std::memset(n, 'x', sizeof n);
        EXPECT_EQ(grp_netinfo_print(e), e);
        grp_netinfo_dispose(e);
    });
    std::string names;
    for (int i = 0; i < 255; ++i) names += "[xxxxxxxxx] ";
    // The count is printed as stored, while the list stops at 255 names. The line break right
    // after them shows that no further name follows.
    EXPECT_NE(wide.find("   prev_net_count:    100000\n   prev_net_name:     " + names + "\n"),
              std::string::npos);
    // A negative count is also printed as it is and yields no names.
    EXPECT_NE(wide.find("   sch_prev_net_count:-3\n   sch_prev_net_name: \n"), std::string::npos);
}

}  // namespace
