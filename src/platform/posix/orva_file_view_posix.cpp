#include "platform/orva_file_view.h"

#if defined(_WIN32)
#error "the POSIX file view has no Windows form here: use windows/orva_file_view_windows.cpp"
#endif

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/posix/orva_sys.h"

// A page of a shared file mapping past the file's end, or one the disk
// cannot read, is a SIGBUS on the instruction that touches it. While views
// exist the process has a handler for it that ends the copy of this thread
// that touched a view and, for any other fault, puts the handler found
// before back and returns, so that the fault happens again under it.
namespace {

struct copy_guard {
    sigjmp_buf back;
    const unsigned char* low;
    const unsigned char* high;
};

thread_local copy_guard* volatile active_copy = nullptr;

struct sigaction earlier_action {};
int views_held = 0;  // views of the process; the handler is in place while > 0

void on_bus_error(int, siginfo_t* info, void*) {
    copy_guard* guard = active_copy;
    const auto* at = static_cast<const unsigned char*>(info->si_addr);
    if (guard != nullptr && at >= guard->low && at < guard->high) siglongjmp(guard->back, 1);
    ::sigaction(SIGBUS, &earlier_action, nullptr);
}

bool hold_handler() {
    if (views_held++ != 0) return true;
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    // Not blocked while handled: the jump back leaves the mask as the copy
    // found it.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGBUS, &action, &earlier_action) == 0) return true;
    --views_held;
    return false;
}

void release_handler() {
    if (--views_held == 0) ::sigaction(SIGBUS, &earlier_action, nullptr);
}

// The bytes of the view [base, base + size) from offset, n of them or fewer
// at its end, handed to copy_out under the guard: the bytes there, 0 at or
// past the end, -1 with errno EIO when a page of them cannot be read.
template <typename CopyOut>
std::ptrdiff_t guarded_copy(const unsigned char* base, long long size, long long offset,
                            std::size_t n, const CopyOut& copy_out) {
    if (base == nullptr || offset < 0 || offset >= size) return 0;
    const auto left = static_cast<unsigned long long>(size - offset);
    if (n > left) n = static_cast<std::size_t>(left);
    copy_guard guard;
    guard.low = base;
    guard.high = base + size;
    if (sigsetjmp(guard.back, 0) != 0) {
        active_copy = nullptr;
        errno = EIO;
        return -1;
    }
    active_copy = &guard;
    copy_out(base + offset, n);
    active_copy = nullptr;
    return static_cast<std::ptrdiff_t>(n);
}

}  // namespace

bool orva_file_view::map(orva_handle fd) {
    unmap();
    const int saved = errno;
    struct stat st {};
    if (fd < 0 || orva_sys.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        static_cast<unsigned long long>(st.st_size) > SIZE_MAX) {
        errno = saved;
        return false;
    }
    const long long size = st.st_size;
    void* base =
        orva_sys.mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) {
        errno = saved;
        return false;
    }
    if (!hold_handler()) {
        orva_sys.munmap(base, static_cast<std::size_t>(size));
        errno = saved;
        return false;
    }
    base_ = static_cast<const unsigned char*>(base);
    size_ = size;
    return true;
}

void orva_file_view::unmap() {
    if (base_ == nullptr) return;
    const int saved = errno;
    orva_sys.munmap(const_cast<unsigned char*>(base_), static_cast<std::size_t>(size_));
    release_handler();
    errno = saved;
    base_ = nullptr;
    size_ = 0;
}

std::ptrdiff_t orva_file_view::copy(long long offset, void* dst, std::size_t n) const {
    return guarded_copy(base_, size_, offset, n, [dst](const unsigned char* from, std::size_t k) {
        std::memcpy(dst, from, k);
    });
}

std::ptrdiff_t orva_file_view::copy_runs(long long offset, unsigned char* dst, std::size_t n,
                                         const std::uint16_t* at, const std::uint16_t* size,
                                         std::size_t count) const {
    // One guard for every run: the jump back costs little, but it is paid
    // for each copy.
    return guarded_copy(base_, size_, offset, n, [&](const unsigned char* from, std::size_t k) {
        for (std::size_t i = 0; i < count; ++i)
            if (at[i] < k)
                std::memcpy(dst + at[i], from + at[i], std::min<std::size_t>(size[i], k - at[i]));
    });
}
