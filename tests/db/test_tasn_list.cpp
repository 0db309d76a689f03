// Job net and job lists in memory: new records, searches, numbering,
// appending and removing job nets, copies, and the execution order of jobs.
#include <malloc.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/orva_tasn_rec.h"
#include "fixture_bytes.h"
#include "platform/posix/orva_sys.h"
#include "util/cmd_status.h"
#include "util/orva_time.h"

namespace {

namespace net_off = fixture::net_off;

// The returned record belongs to the caller and is not yet in a list. Whatever is not set here
// keeps the defaults from tasn_rec_new, so a net made this way has no jobs and no follower.
tasn_rec* net(const char* name, int number) {
    tasn_rec* n = tasn_rec_new();
    std::strcpy(n->tasknet_name, name);
    n->tasknet_number = number;
    return n;
}

// Links the records in vector order and hands back the head. The last record is not touched and
// keeps the null next it was created with, which ends the list. The test is written i + 1 < size()
// because size() - 1 is unsigned and would wrap on an empty vector; an empty vector gives nullptr,
// the empty list.
tasn_rec* chain(const std::vector<tasn_rec*>& v) {
    for (std::size_t i = 0; i + 1 < v.size(); ++i) v[i]->next = v[i + 1];
    return v.empty() ? nullptr : v[0];
}

// Predecessors are stored as one byte each, while task_number takes the full int, so a test can
// give a job the number 300 but cannot name it as a predecessor. The count is a field of its own
// beside the array, and a test may overwrite it afterwards to make the two disagree.
tast_rec* job(int number, std::vector<int> preds = {}) {
    tast_rec* j = tast_rec_new();
    j->task_number = number;
    j->previous_task_number = static_cast<std::uint32_t>(preds.size());
    for (std::size_t i = 0; i < preds.size(); ++i)
        j->previous_task_num[i] = static_cast<std::uint8_t>(preds[i]);
    return j;
}

// The counterpart of chain() for jobs. Its nullptr for an empty vector is what the "empty chain"
// case hands to tast_rec_formalize.
tast_rec* jobs(const std::vector<tast_rec*>& v) {
    for (std::size_t i = 0; i + 1 < v.size(); ++i) v[i]->next = v[i + 1];
    return v.empty() ? nullptr : v[0];
}

// Takes a copy of the numbers in list order, so that a whole list can be compared in one
// expectation and a failure prints both sequences. The walk ends at a null next.
std::vector<int> numbers(const tasn_rec* l) {
    std::vector<int> out;
    for (; l; l = l->next) out.push_back(l->tasknet_number);
    return out;
}

std::vector<std::string> names(const tasn_rec* l) {
    std::vector<std::string> out;
    for (; l; l = l->next) out.emplace_back(l->tasknet_name);
    return out;
}

std::vector<int> job_numbers(const tast_rec* j) {
    std::vector<int> out;
    for (; j; j = j->next) out.push_back(j->task_number);
    return out;
}

// The error code, the exit code and the orva_sys function table outlive a single test. Each test
// therefore starts from a cleared code, and the table is restored in TearDown, which also runs
// when an ASSERT has left the test early with a failing malloc still installed.
class TasnList : public ::testing::Test {
protected:
    void SetUp() override { cmd_error_init(); }
    void TearDown() override { orva_sys_reset(); }
};

TEST_F(TasnList, NewRecordsCarryTheirDefaultsAtTheTableOffsets) {
    tasn_rec* n = tasn_rec_new();
    ASSERT_NE(n, nullptr);
    // The cast to tasn_image selects the part of the record that has the file layout. The links
    // task and next are no part of that image and are checked separately below.
    const auto* raw = reinterpret_cast<const unsigned char*>(static_cast<tasn_image*>(n));
    // The expected bytes come from the fixture writer, which places fields at literal offsets. A
    // member that moved within the struct would therefore show as a difference. Only the execution
    // year and bit 0 of msg_flag differ from the plain fixture record.
    fixture::bytes expected = fixture::net_record("", 0, 0);
    expected.s32(net_off::exec_ymd_year, current_exec_year_get()).flag(net_off::msg_flag, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw), TASN_REC_SIZE), expected.str());
    EXPECT_EQ(n->task, nullptr);
    EXPECT_EQ(n->next, nullptr);
    tasn_rec_dispose(n);

    tast_rec* j = tast_rec_new();
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(static_cast<tast_image*>(j)), TAST_REC_SIZE),
        fixture::job_record(0).str());
    tast_rec_dispose(j);
    // Both dispose functions must accept null; other tests rely on it when they release the result
    // of a refused read.
    tasn_rec_dispose(nullptr);
    tast_rec_dispose(nullptr);
}

TEST_F(TasnList, MemoryExhaustionFollowsTheMallocExitPath) {
    // A lambda without captures converts to the plain function pointer that the table holds.
    orva_sys.malloc = [](size_t) -> void* { return nullptr; };
    EXPECT_EQ(tasn_rec_new(), nullptr);
    EXPECT_EQ(cmd_error_get(), CES_MALLOC);
    EXPECT_EQ(cmd_exit_get(), MALLOC_EXIT);
    // Clears the code left by the job net, so that the next check can only be met by tast_rec_new
    // setting it itself.
    cmd_error_init();
    EXPECT_EQ(tast_rec_new(), nullptr);
    EXPECT_EQ(cmd_error_get(), CES_MALLOC);
}

TEST_F(TasnList, Searches) {
    tasn_rec* l = chain({net("A", 3), net("B", 5), net("B", 6)});
    // Two nets are called B, and the search gives the first in list order. The comparison is case
    // sensitive, as the lookup of "b" shows.
    EXPECT_EQ(tasn_rec_search(l, "B"), l->next);
    EXPECT_EQ(tasn_rec_search(l, "b"), nullptr);
    EXPECT_EQ(tasn_rec_search(l, ""), nullptr);
    EXPECT_EQ(tasn_rec_search_by_number(l, 6), l->next->next);
    EXPECT_EQ(tasn_rec_search_by_number(l, 7), nullptr);
    // A null name returns nullptr just as a miss does; the error code is what tells a bad argument
    // from a name that is not there.
    EXPECT_EQ(tasn_rec_search(l, nullptr), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);

    tast_rec* j = jobs({job(1), job(2), job(3), job(4)});
    tast_rec* j2 = j->next;
    tast_rec* j3 = j2->next;
    tast_rec* j4 = j3->next;
    std::strcpy(j->task_command, "CHILD");  // icon 0: not a child job net
    std::strcpy(j2->task_command, "CHILD");
    // The first job has the same command but icon 0, so the search by child job net must pass over
    // it and stop at this one, whose icon is 23.
    j2->icon = 23;
    std::strcpy(j->Velq_id, "job");
    // Three jobs carry the id "job". Those with icon 21 and 22 are not taken for jobs of that
    // name, so the search has to go on to the fourth, whose icon was left at its default.
    j->icon = 21;
    std::strcpy(j3->Velq_id, "job");
    j3->icon = 22;
    std::strcpy(j4->Velq_id, "job");
    EXPECT_EQ(tast_rec_search(j, 3), j3);
    EXPECT_EQ(tast_rec_search_by_childjobnetname(j, "CHILD"), j2);
    EXPECT_EQ(tast_rec_search_by_jobname(j, "job"), j4);
    // CEA_BADARG is still set from the null name above; without this reset the following checks
    // would pass on the old value.
    cmd_error_init();
    EXPECT_EQ(tast_rec_search_by_jobname(j, nullptr), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
    cmd_error_init();
    EXPECT_EQ(tast_rec_search_by_childjobnetname(j, nullptr), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
    tast_rec_dispose(j);
    tasn_rec_dispose(l);
}

// Numbers count from 1, and neither the order of the list nor values below 1 matter: {3, 1, 2}
// gives 4, and {0, -1, 2} gives 1 because 0 and -1 occupy nothing. The empty case passes a null
// list and gets 1.
TEST_F(TasnList, FreeNumberIsTheSmallestUnused) {
    const std::vector<std::pair<std::vector<int>, int>> cases = {
        {{1, 2, 4}, 3}, {{2, 3}, 1}, {{}, 1}, {{3, 1, 2}, 4}, {{0, -1, 2}, 1}, {{5, 4, 3, 2, 1}, 6},
    };
    for (const auto& [nums, want] : cases) {
        std::vector<tasn_rec*> v;
        for (int n : nums) v.push_back(net("N", n));
        tasn_rec* l = chain(v);
        EXPECT_EQ(tasn_rec_get_free_number(l), want);
        tasn_rec_dispose(l);
    }
}

// B keeps its 2. A has 0 and takes the smallest free number, 1; C has -4 and takes 3. Numbers of
// zero or less count as "not numbered yet".
TEST_F(TasnList, FormalizeNumbersUnnumberedAndCountsNonrecoveryJobs) {
    tasn_rec* l = chain({net("A", 0), net("B", 2), net("C", -4)});
    tast_rec* j = jobs({job(1), job(2), job(3)});
    // One of A's three jobs is a recovery job, so its count must come out as 2.
    j->next->job_flag.set(job_flag_bits::recovery);
    l->task = j;
    // A stale count on a net without jobs. The function has to recompute it to 0, not add to it or
    // leave it.
    l->next->nonrecovery_task_num = 9;
    EXPECT_EQ(tasn_rec_formalize(l), l);
    EXPECT_EQ(numbers(l), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(l->nonrecovery_task_num.get(), 2);
    EXPECT_EQ(l->next->nonrecovery_task_num.get(), 0);
    EXPECT_EQ(tasn_rec_formalize(nullptr), nullptr);
    tasn_rec_dispose(l);
}

// C arrives with 1, which A holds, and gets 3, the smallest number not in use; D's 5 clashes with
// nothing and stays. No copies are made for new names: the appended records become part of the
// list and are released with it.
TEST_F(TasnList, AppendingAChainRenumbersClashingNumbers) {
    tasn_rec* l = chain({net("A", 1), net("B", 2)});
    tasn_rec* add = chain({net("C", 1), net("D", 5)});
    l = tasn_rec_append(l, add);
    EXPECT_EQ(names(l), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(numbers(l), (std::vector<int>{1, 2, 3, 5}));
    EXPECT_EQ(tasn_rec_append(l, nullptr), l);
    tasn_rec_dispose(l);

    tasn_rec* alone = net("X", 4);
    // Appending to an empty list gives back the appended record itself, so there is one record to
    // dispose of.
    EXPECT_EQ(tasn_rec_append(nullptr, alone), alone);
    tasn_rec_dispose(alone);

    // Two job nets of the appended chain with one number: the later one gives
    // it up, so that no two job nets of the file share a number.
    tasn_rec* one = net("A", 1);
    // E keeps 7 as the first to claim it. F gives up its 7 and takes 2, the smallest free beside 1
    // and 7. G clashes with A and then takes 3.
    one = tasn_rec_append(one, chain({net("E", 7), net("F", 7), net("G", 1)}));
    EXPECT_EQ(names(one), (std::vector<std::string>{"A", "E", "F", "G"}));
    EXPECT_EQ(numbers(one), (std::vector<int>{1, 7, 2, 3}));
    tasn_rec_dispose(one);
}

TEST_F(TasnList, AppendingAKnownNameReplacesItByACopy) {
    tasn_rec* l = chain({net("A", 1), net("B", 2), net("C", 3)});
    tasn_rec* b2 = net("B", 2);
    // The jobs are needed: the replacement is made by copying, and a net without jobs cannot be
    // copied.
    b2->task = jobs({job(1), job(2)});
    std::strcpy(b2->tasknet_comment, "new");

    // With a known name the list receives a copy in the old place. The caller still owns b2, which
    // is why it is disposed of separately at the end.
    tasn_rec* r = tasn_rec_append(l, b2);
    ASSERT_EQ(r, l);
    EXPECT_EQ(names(r), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(numbers(r), (std::vector<int>{1, 2, 3}));  // its old number was free again
    tasn_rec* b = r->next;
    EXPECT_NE(b, b2);
    EXPECT_STREQ(b->tasknet_comment, "new");
    EXPECT_EQ(job_numbers(b->task), (std::vector<int>{1, 2}));
    // The jobs are copied too. If both nets shared one job chain, disposing of them would release
    // it twice.
    EXPECT_NE(b->task, b2->task);
    EXPECT_EQ(b->nonrecovery_task_num.get(), 2);

    // A smaller free number wins over the old one.
    tasn_rec* a2 = net("C", 3);
    // The old C, number 3, leaves the list first, so 2 is the only number in use. The copy gets 1
    // although the appended record asks for 3 and 3 is free.
    a2->task = job(1);
    tasn_rec* l2 = chain({net("A", 2), net("C", 3)});
    l2 = tasn_rec_append(l2, a2);
    EXPECT_EQ(numbers(l2), (std::vector<int>{2, 1}));

    // A job net without jobs cannot be copied: the append fails and the list
    // stays as it was.
    tasn_rec* bare = net("A", 7);
    // The failure is reported by nullptr while l2 still holds its nets, so the result must not be
    // assigned to l2 here, or the list could no longer be reached.
    EXPECT_EQ(tasn_rec_append(l2, bare), nullptr);
    EXPECT_EQ(names(l2), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(numbers(l2), (std::vector<int>{2, 1}));

    tasn_rec_dispose(bare);
    tasn_rec_dispose(a2);
    tasn_rec_dispose(l2);
    tasn_rec_dispose(b2);
    tasn_rec_dispose(r);
}

// Removing the head changes the list pointer, so callers have to go on with the returned value.
// The rest is formalized as well: B had no number and gets 1, which is free once A is out.
TEST_F(TasnList, UnlinkAndDelete) {
    tasn_rec* l = chain({net("A", 1), net("B", 0), net("C", 3)});
    // Unlinking does not release the record. The test keeps its own pointer to A, since the
    // returned list no longer leads to it.
    tasn_rec* a = l;
    tasn_rec* r = tasn_rec_unlink(l, "A");
    EXPECT_EQ(names(r), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(numbers(r), (std::vector<int>{1, 3}));  // put in order again
    // The removed record must not point into the list any more; otherwise disposing of it would
    // take B and C along.
    EXPECT_EQ(a->next, nullptr);
    tasn_rec_dispose(a);

    // A name that is not there leaves the list as it is.
    EXPECT_EQ(tasn_rec_unlink(r, "Z"), r);
    EXPECT_EQ(tasn_rec_delete(r, "Z"), r);
    EXPECT_EQ(names(r), (std::vector<std::string>{"B", "C"}));
    // A null name gives nullptr, unlike an unknown name, which gives the list back. Assigning this
    // result would lose the list.
    EXPECT_EQ(tasn_rec_unlink(r, nullptr), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);

    r = tasn_rec_delete(r, "C");
    EXPECT_EQ(names(r), (std::vector<std::string>{"B"}));
    // Deleting the last net also yields nullptr. Here it means an empty list, and there is nothing
    // left to dispose of.
    EXPECT_EQ(tasn_rec_delete(r, "B"), nullptr);
}

TEST_F(TasnList, JobsArePutInExecutionOrder) {
    // 10 first, 20 after 30, 30 after 10.
    tast_rec* j = jobs({job(10), job(20, {30}), job(30, {10})});
    // Receives the old number of the job at each new place: {10, 30, 20} says that new job 1 was
    // 10, new job 2 was 30 and new job 3 was 20.
    std::int32_t order[3] = {};
    tast_rec* r = tast_rec_formalize(j, order);
    ASSERT_EQ(r, j);
    EXPECT_EQ(job_numbers(r), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(std::vector<int>(order, order + 3), (std::vector<int>{10, 30, 20}));
    // Predecessors are rewritten to the new numbers. Old job 30 waited for 10, now 1; old job 20
    // waited for 30, now 2.
    EXPECT_EQ(r->next->previous_task_num[0], 1);
    EXPECT_EQ(r->next->next->previous_task_num[0], 2);
    tast_rec_dispose(r);

    // The first job without predecessors is moved to the front by content;
    // predecessors come out sorted.
    j = jobs({job(5, {7, 3}), job(7, {3}), job(3)});
    // Kept to show that the head pointer stays the same although the record behind it now holds
    // old job 3. A pointer to a record therefore does not keep pointing to the same job across
    // this call.
    tast_rec* head = j;
    std::int32_t order2[3] = {};
    r = tast_rec_formalize(j, order2);
    ASSERT_EQ(r, head);
    EXPECT_EQ(std::vector<int>(order2, order2 + 3), (std::vector<int>{3, 7, 5}));
    EXPECT_EQ(r->next->next->previous_task_number.get(), 2u);
    // Old job 5 named {7, 3}. With 3 becoming 1 and 7 becoming 2 this translates to {2, 1}, which
    // is stored as {1, 2}.
    EXPECT_EQ(r->next->next->previous_task_num[0], 1);
    EXPECT_EQ(r->next->next->previous_task_num[1], 2);
    tast_rec_dispose(r);
}

TEST_F(TasnList, JobOrdersThatCannotBeBuiltAreRefused) {
    // Two jobs waiting for each other beside one without predecessors.
    tast_rec* j = jobs({job(1, {2}), job(2, {1}), job(3)});
    tast_rec* head = j;
    EXPECT_EQ(tast_rec_formalize(j, nullptr), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_DATABRK);
    // Only the number of jobs is checked, not their order. What matters is that the caller can
    // still release the full chain from its old head.
    EXPECT_EQ(job_numbers(head).size(), 3u);  // every job still in the chain
    tast_rec_dispose(head);

    struct bad {
        const char* what;
        std::vector<tast_rec*> chain;
    };
    std::vector<tast_rec*> many;
    // Numbers 0 to 255 are distinct and none is above 255, so the number of jobs is the only
    // reason for refusal: counted from 1, the last of 256 jobs would need the number 256.
    for (int i = 0; i < 256; ++i) many.push_back(job(i));
    tast_rec* over = job(0);
    // One more than the 256 predecessor entries a record has room for.
    over->previous_task_number = 257;
    const std::vector<bad> cases = {
        {"no job without predecessors", {job(1, {2}), job(2, {1})}},
        {"missing predecessor", {job(1), job(2, {9})}},
        {"number above 255", {job(1), job(300, {1})}},
        {"negative number", {job(-1), job(2)}},
        // Numbers are the jobs' keys: with two jobs of one number the new
        // numbers (and the predecessors naming it) could not be told apart.
        {"two jobs of one number", {job(0), job(0)}},
        {"number shared behind a predecessor", {job(4), job(2, {4}), job(4)}},
        {"predecessor count above the array", {job(1), over}},
        {"more jobs than numbers", many},
        {"empty chain", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tast_rec* h = jobs(c.chain);
        // In these cases the refusal must leave both the numbers and the order untouched, which is
        // a stricter demand than the one on the cycle above.
        const std::vector<int> before = job_numbers(h);
        cmd_error_init();
        EXPECT_EQ(tast_rec_formalize(h, nullptr), nullptr);
        EXPECT_EQ(cmd_error_get(), CEA_DATABRK);
        EXPECT_EQ(job_numbers(h), before);
        tast_rec_dispose(h);
    }
}

TEST_F(TasnList, JobAppendUnlinkAndDup) {
    tast_rec* j = jobs({job(1), job(2)});
    tast_rec* other = job(2);
    std::strcpy(other->Velq_id, "over");
    // A job with a known number is overwritten by content. The record passed in is not linked and
    // remains the caller's, as its later use and disposal show.
    EXPECT_EQ(tast_rec_append(j, other), j);
    EXPECT_STREQ(j->next->Velq_id, "over");
    EXPECT_EQ(j->next->next, nullptr);  // overwritten in place, link kept
    tast_rec* three = job(3);
    // A number not yet in the chain links the record itself at the end, so it now belongs to j and
    // is not disposed of alone.
    EXPECT_EQ(tast_rec_append(j, three), j);
    EXPECT_EQ(job_numbers(j), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(tast_rec_append(nullptr, other), other);
    EXPECT_EQ(tast_rec_append(j, nullptr), j);

    tast_rec* copy = tast_rec_dup(j);
    EXPECT_EQ(job_numbers(copy), (std::vector<int>{1, 2, 3}));
    EXPECT_NE(copy, j);
    EXPECT_STREQ(copy->next->Velq_id, "over");
    EXPECT_EQ(tast_rec_dup(nullptr), nullptr);

    // The head is about to be unlinked and the returned pointer skips it, so it is remembered for
    // disposal.
    tast_rec* first = copy;
    copy = tast_rec_unlink(copy, 1);
    EXPECT_EQ(first->next, nullptr);
    EXPECT_EQ(job_numbers(copy), (std::vector<int>{2, 3}));
    EXPECT_EQ(tast_rec_unlink(copy, 9), copy);
    tast_rec* last = copy->next;
    copy = tast_rec_unlink(copy, 3);
    EXPECT_EQ(job_numbers(copy), (std::vector<int>{2}));
    // The two unlinked records are out of the chain, so each needs its own disposal besides that
    // of the remaining copy.
    tast_rec_dispose(last);
    tast_rec_dispose(first);
    tast_rec_dispose(copy);
    tast_rec_dispose(other);
    tast_rec_dispose(j);
}

// Lets the first `allowed` allocations through, then fails.
int allowed;
// The counter is tested before it is lowered: with 3 allowed, the calls seeing 3, 2 and 1 succeed
// and the fourth sees 0 and fails. It stands outside the function because the hook receives
// nothing but the size. The real malloc is called directly, as going through the table would call
// this function again.
void* limited_malloc(size_t n) {
    if (allowed-- <= 0) return nullptr;
    return std::malloc(n);
}

TEST_F(TasnList, FailedCopiesReleaseWhatTheyMade) {
    tasn_rec* src = net("A", 1);
    src->task = jobs({job(1), job(2), job(3), job(4), job(5)});

    // Bytes currently in use in the heap, taken once the source is complete. Anything allocated
    // and kept between here and the second reading would spoil the comparison, so additions to
    // this stretch must release what they take.
    const std::size_t before = mallinfo2().uordblks;
    orva_sys.malloc = limited_malloc;
    // Three of the five jobs are copied before the fourth allocation fails, so there is a partial
    // chain to release.
    allowed = 3;
    EXPECT_EQ(tast_rec_dup(src->task), nullptr);
    EXPECT_EQ(cmd_error_get(), CES_MALLOC);
    allowed = 4;  // the job net and three of its jobs
    EXPECT_EQ(tasn_rec_1dup(src), nullptr);
    orva_sys_reset();
    // Equal figures mean that both failed copies gave back what they had already made: three jobs
    // in the first, the net and three jobs in the second.
    EXPECT_EQ(mallinfo2().uordblks, before);

    tasn_rec* copy = tasn_rec_1dup(src);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(job_numbers(copy->task), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(copy->next, nullptr);
    EXPECT_EQ(tasn_rec_1dup(nullptr), nullptr);
    tasn_rec_dispose(copy);
    tasn_rec_dispose(src);
}

}  // namespace
