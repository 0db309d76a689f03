// Byte-range locks between two processes of one prefix, as the database
// layer takes them: the whole 64-bit range, a waiting lock, exclusive for the
// database opens and shared for the file opens. The second process must wait
// until the first unlocks; two shared locks must not wait for each other.
#include "wine_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* kFile = "C:\\Brenfold\\Corvex.JM\\JOBDB\\lockprobe.dbz";
// Named events of the prefix: the child says when it is about to block, the
// parent says when it is about to unlock.
constexpr const char* kChildWaits = "orva_lockprobe_child_waits";
constexpr const char* kParentUnlocks = "orva_lockprobe_parent_unlocks";

// Child exit codes.
enum : int {
    kGotAfterUnlock = 0,
    kGotAtOnce = 1,        // the non-waiting attempt succeeded at once
    kGotBeforeUnlock = 2,  // the waiting lock returned while the parent held its lock
    kRefusedAtOnce = 3,    // the non-waiting attempt failed although no wait was expected
    kSetupFailed = 4,
};

HANDLE open_probe(const char* path) {
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool lock_whole(HANDLE h, bool exclusive, bool wait) {
    OVERLAPPED ov{};  // offset 0
    DWORD flags =
        (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    return LockFileEx(h, flags, 0, MAXDWORD, MAXDWORD, &ov) != 0;
}

bool unlock_whole(HANDLE h) {
    OVERLAPPED ov{};
    return UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &ov) != 0;
}

// argv: "x" or "s" (the child's lock), "wait" or "free" (what is expected).
WINE_TEST_CHILD(lock) {
    if (argc != 2) return kSetupFailed;
    const bool exclusive = std::string(argv[0]) == "x";
    const bool expect_wait = std::string(argv[1]) == "wait";
    wine_test::Handle waits(OpenEventA(EVENT_MODIFY_STATE, FALSE, kChildWaits));
    wine_test::Handle unlocks(OpenEventA(SYNCHRONIZE, FALSE, kParentUnlocks));
    wine_test::Handle file(open_probe(kFile));
    if (!waits.valid() || !unlocks.valid() || !file.valid()) return kSetupFailed;

    bool got = lock_whole(file.get(), exclusive, false);
    if (!expect_wait) return got ? kGotAtOnce : kRefusedAtOnce;
    if (got) return kGotAtOnce;
    if (GetLastError() != ERROR_LOCK_VIOLATION) return kSetupFailed;
    SetEvent(waits.get());
    if (!lock_whole(file.get(), exclusive, true)) return kSetupFailed;
    // The parent raises the event before it unlocks: a lock granted while the
    // event is still down was granted while the parent held its own.
    return WaitForSingleObject(unlocks.get(), 0) == WAIT_OBJECT_0 ? kGotAfterUnlock
                                                                  : kGotBeforeUnlock;
}

struct LockCase {
    const char* name;
    bool parent_exclusive;
    bool child_exclusive;
    bool child_waits;
};

TEST(ByteRangeLock, SecondProcessWaitsUntilTheFirstUnlocks) {
    const LockCase cases[] = {
        {"exclusive then exclusive (two database opens)", true, true, true},
        {"exclusive then shared", true, false, true},
        {"shared then exclusive", false, true, true},
        {"shared then shared (two file opens)", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wine_test::Handle waits(CreateEventA(nullptr, TRUE, FALSE, kChildWaits));
        wine_test::Handle unlocks(CreateEventA(nullptr, TRUE, FALSE, kParentUnlocks));
        ASSERT_TRUE(waits.valid() && unlocks.valid()) << wine_test::error_text(GetLastError());
        wine_test::Handle file(open_probe(kFile));
        ASSERT_TRUE(file.valid()) << wine_test::error_text(GetLastError());
        ASSERT_TRUE(lock_whole(file.get(), c.parent_exclusive, true))
            << wine_test::error_text(GetLastError());

        wine_test::Child child;
        ASSERT_TRUE(child.start("lock", std::string(c.child_exclusive ? "x" : "s") +
                                            (c.child_waits ? " wait" : " free")))
            << wine_test::error_text(GetLastError());
        if (c.child_waits) {
            ASSERT_TRUE(child.wait_for_event(waits.get(), 60000))
                << "the child never reached its waiting lock (exit code " << child.exit_code()
                << ")";
            // It stays blocked while the lock is held.
            EXPECT_EQ(child.wait(1000), static_cast<DWORD>(WAIT_TIMEOUT));
            ASSERT_TRUE(SetEvent(unlocks.get()));
        }
        ASSERT_TRUE(unlock_whole(file.get())) << wine_test::error_text(GetLastError());
        ASSERT_EQ(child.wait(60000), WAIT_OBJECT_0) << "the child still waits after the unlock";
        EXPECT_EQ(child.exit_code(),
                  static_cast<DWORD>(c.child_waits ? kGotAfterUnlock : kGotAtOnce));
    }
}

// Closing the handle releases its locks: a process that ends or closes its
// file never keeps the daemons out.
TEST(ByteRangeLock, ClosingTheHandleReleasesTheLock) {
    wine_test::Handle waits(CreateEventA(nullptr, TRUE, FALSE, kChildWaits));
    wine_test::Handle unlocks(CreateEventA(nullptr, TRUE, FALSE, kParentUnlocks));
    wine_test::Handle file(open_probe(kFile));
    ASSERT_TRUE(file.valid()) << wine_test::error_text(GetLastError());
    ASSERT_TRUE(lock_whole(file.get(), true, true));
    wine_test::Child child;
    ASSERT_TRUE(child.start("lock", "x wait"));
    ASSERT_TRUE(child.wait_for_event(waits.get(), 60000));
    ASSERT_TRUE(SetEvent(unlocks.get()));
    file.reset();
    ASSERT_EQ(child.wait(60000), WAIT_OBJECT_0);
    EXPECT_EQ(child.exit_code(), static_cast<DWORD>(kGotAfterUnlock));
}

}  // namespace
