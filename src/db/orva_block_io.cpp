#include "db/orva_block_io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "db/orva_io.h"
#include "util/cmd_status.h"
#include "util/orva_sys.h"

namespace {

// A skip longer than this is made by a seek: reading through it would copy
// more than the seek and a separate read of the next record cost.
constexpr off_t SEEK_SKIP = 32 * 1024;

// The I/O blocks use the plain allocator: the record allocations alone go
// through orva_sys.malloc, which tests count and fail.
unsigned char* block_or(unsigned char* fallback, std::size_t* cap) {
    auto* block = static_cast<unsigned char*>(std::malloc(DB_BLOCK_SIZE));
    // Without memory for the block the transfer still works, in smaller
    // steps through the object's own buffer.
    *cap = block != nullptr ? DB_BLOCK_SIZE : DB_FALLBACK_SIZE;
    return block != nullptr ? block : fallback;
}

}  // namespace

db_block_reader::db_block_reader(int fd) : fd_(fd) { buf_ = block_or(fallback_, &cap_); }

db_block_reader::~db_block_reader() {
    if (buf_ != fallback_) std::free(buf_);
}

ssize_t db_block_reader::fill(std::size_t n) {
    if (len_ - pos_ >= n) return static_cast<ssize_t>(n);
    // Keep the start of a record cut by the end of the block.
    const std::size_t keep = len_ - pos_;
    if (keep != 0 && pos_ != 0) std::memmove(buf_, buf_ + pos_, keep);
    pos_ = 0;
    len_ = keep;
    while (len_ < n) {
        // After a long skip only the record itself is read: the next one is
        // probably as far away again.
        const std::size_t want = seeking_ ? n - len_ : cap_ - len_;
        const ssize_t r = JOBSCH_dbfile_read(fd_, buf_ + len_, want);
        if (r < 0) return -1;
        if (r == 0) break;
        len_ += static_cast<std::size_t>(r);
    }
    return static_cast<ssize_t>(std::min(n, len_));
}

bool db_block_reader::skip(off_t n) {
    const std::size_t left = len_ - pos_;
    seeking_ = n > SEEK_SKIP;
    if (static_cast<std::uint64_t>(n) <= left) {
        pos_ += static_cast<std::size_t>(n);
        return true;
    }
    const off_t rest = n - static_cast<off_t>(left);
    pos_ = len_ = 0;
    return orva_sys.lseek(fd_, rest, SEEK_CUR) != static_cast<off_t>(-1);
}

db_block_writer::db_block_writer(int fd) : fd_(fd) { buf_ = block_or(fallback_, &cap_); }

db_block_writer::~db_block_writer() {
    if (buf_ != fallback_) std::free(buf_);
}

bool db_block_writer::put(const void* image, std::size_t size) {
    if ((len_ + size > cap_ || ends_count_ == ends_.size()) && !flush()) return false;
    std::memcpy(buf_ + len_, image, size);
    len_ += size;
    ends_[ends_count_++] = len_;
    return true;
}

bool db_block_writer::flush() {
    std::size_t done = 0;
    std::size_t next_end = 0;
    while (done < len_) {
        const ssize_t w = JOBSCH_dbfile_write(fd_, buf_ + done, len_ - done);
        if (w < 0) {
            // The access layer's dump may have run since the call failed.
            errno = JOBSCH_dbfile_get_errno();
            cmd_error_set(CES_WRITE);
            return false;
        }
        done += static_cast<std::size_t>(w);
        if (done == len_) break;
        while (ends_[next_end] < done) ++next_end;
        if (w == 0 || ends_[next_end] != done) {
            errno = 0;
            cmd_error_set(CEA_FILEBRK);
            return false;
        }
    }
    len_ = 0;
    ends_count_ = 0;
    return true;
}
