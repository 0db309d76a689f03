// A read-only view of an open file, for readers that pick
// scattered records out of a large file: each record is copied out of the
// view, without the seek and the read a record would cost otherwise, while
// the file stays where it is (its pages are the system's file cache, not the
// program's memory).
//
// A copy that meets a page the system cannot give (the file cut short under
// the view by a program that ignores the lock, or a read error of the disk)
// fails with errno EIO instead of ending the program; the reader then reads
// the same bytes through the descriptor, which reports the failure as any
// read would. A fault anywhere else is left to whatever handles it without a
// view.
//
// The view writes nothing. Writes through the descriptor behind the copies
// are seen by them, as they would be by reads. Where the system cannot map
// (or the Windows build, which never maps: it has no way here to turn a
// failed page into a failed copy), map() is false and the caller reads.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/orva_handle.h"

class orva_file_view {
public:
    orva_file_view() = default;
    ~orva_file_view() { unmap(); }
    orva_file_view(const orva_file_view&) = delete;
    orva_file_view& operator=(const orva_file_view&) = delete;

    // Maps the whole regular file open for reading at fd, as long as it is
    // now (a view held already is dropped first). false, with nothing
    // mapped and nothing reported, for an empty file or one that is not
    // regular, or when the system cannot map it.
    bool map(orva_handle fd);
    void unmap();
    bool mapped() const { return base_ != nullptr; }
    long long size() const { return size_; }

    // Copies up to n bytes from offset into dst: n, fewer at the end of the
    // view, 0 at or past it; -1 with errno EIO when a page cannot be read
    // (what was copied before the page may be in dst).
    std::ptrdiff_t copy(long long offset, void* dst, std::size_t n) const;
    // copy(offset, dst, n) of only some runs of the n bytes: run i is the
    // bytes at[i] to at[i] + size[i] (cut at n, and at the end of the view),
    // copied to the same place in dst; the other bytes of dst stay as they
    // are. The result is copy's.
    std::ptrdiff_t copy_runs(long long offset, unsigned char* dst, std::size_t n,
                             const std::uint16_t* at, const std::uint16_t* size,
                             std::size_t count) const;

private:
    const unsigned char* base_ = nullptr;
    long long size_ = 0;
};
