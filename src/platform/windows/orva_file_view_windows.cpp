#include "platform/orva_file_view.h"

// The Windows build never maps: a page the system cannot give is an
// exception there that this compiler cannot turn into a failed copy, so the
// readers read every record through the handle.
bool orva_file_view::map(orva_handle) {
    unmap();
    return false;
}

void orva_file_view::unmap() {
    base_ = nullptr;
    size_ = 0;
}

std::ptrdiff_t orva_file_view::copy(long long, void*, std::size_t) const { return 0; }

std::ptrdiff_t orva_file_view::copy_runs(long long, unsigned char*, std::size_t,
                                         const std::uint16_t*, const std::uint16_t*,
                                         std::size_t) const {
    return 0;
}
