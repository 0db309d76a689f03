// Support of the Windows tests that run under wine (tools/wine-run.sh): owned
// handles, a second process of the same test program, and the meeting points
// of two test programs that run at the same time in two sandbox prefixes
// (tests/windows/run_pair.sh).
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>

namespace wine_test {

// A kernel handle closed when it goes out of scope.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& o) noexcept : h_(o.release()) {}
    Handle& operator=(Handle&& o) noexcept {
        reset(o.release());
        return *this;
    }
    ~Handle() { reset(); }
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
    HANDLE release() {
        HANDLE h = h_;
        h_ = nullptr;
        return h;
    }
    void reset(HANDLE h = nullptr) {
        if (valid()) CloseHandle(h_);
        h_ = h;
    }

private:
    HANDLE h_ = nullptr;
};

// A second process of this test program, started with "--child NAME ARG...".
// It runs the child body registered under NAME and exits with its result.
// Destroying a Child that still runs terminates it, so that a failed
// assertion never leaves a process blocked in a lock behind the test.
class Child {
public:
    Child() = default;
    Child(Child&&) = default;
    Child& operator=(Child&&) = default;
    ~Child();
    // Starts the child; false (with the system error in GetLastError) when the
    // process cannot be created.
    bool start(const std::string& name, const std::string& args = {});
    // WAIT_OBJECT_0 when the child has ended within ms, WAIT_TIMEOUT if not.
    DWORD wait(DWORD ms) const;
    // The exit code of an ended child (STILL_ACTIVE while it runs).
    DWORD exit_code() const;
    // Waits until event is set: false when the child ends first, or after ms.
    bool wait_for_event(HANDLE event, DWORD ms) const;

private:
    Handle process_;
};

using ChildBody = std::function<int(int argc, char** argv)>;
// Registers a child body; used through WINE_TEST_CHILD.
bool register_child(const char* name, ChildBody body);

#define WINE_TEST_CHILD(name)                                  \
    static int child_body_##name(int argc, char** argv);       \
    static const bool child_registered_##name =                \
        ::wine_test::register_child(#name, child_body_##name); \
    static int child_body_##name([[maybe_unused]] int argc, [[maybe_unused]] char** argv)

// The text of a system error number, for failure messages.
std::string error_text(DWORD error);

// --- Two programs at once, in two prefixes ----------------------------------
// run_pair.sh starts two copies of one test program, each through
// tools/wine-run.sh and so each in a prefix of its own, with ORVA_PAIR_ROLE
// "a" or "b" and ORVA_PAIR_DIR naming a host directory both reach (drive Z:
// of every prefix is the host's root). They meet there through marker files,
// the one channel that does not depend on what the prefixes share.
struct Pair {
    std::string role;  // "a" or "b"
    std::string peer;  // the other one
    std::string dir;   // the meeting directory as a Windows path
};
// The pair this program runs in; false when it was not started by run_pair.sh.
bool pair_from_environment(Pair& pair);
// Tells the peer that this side has reached step.
bool pair_signal(const Pair& pair, const std::string& step);
// Waits until the peer has reached step: false when the peer has ended
// without reaching it, or after two minutes.
bool pair_wait(const Pair& pair, const std::string& step);

}  // namespace wine_test
