#include "db/orva_block_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db/orva_db_os.h"
#include "db/orva_io.h"
#include "util/cmd_status.h"

namespace {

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

db_block_reader::db_block_reader(orva_handle fd) : fd_(fd) { buf_ = block_or(fallback_, &cap_); }

db_block_reader::~db_block_reader() {
    if (buf_ != fallback_) std::free(buf_);
}

std::ptrdiff_t db_block_reader::transfer(unsigned char* dst, std::size_t n) {
    if (view_ != nullptr) {
        const std::ptrdiff_t c = view_->copy(at_, dst, n);
        if (c >= 0) {
            at_ += c;
            return c;
        }
        if (!leave_view()) return -1;
    }
    if (shared_ != nullptr && shared_->at != at_) {
        if (db_seek(fd_, static_cast<jobsch_off>(at_), SEEK_SET) < 0) {
            shared_->at = -1;
            return -1;
        }
        shared_->at = at_;
    }
    const std::ptrdiff_t r = JOBSCH_dbfile_read(fd_, dst, n);
    if (shared_ != nullptr) shared_->at = r < 0 ? -1 : at_ += r;
    return r;
}

std::ptrdiff_t db_block_reader::fill(std::size_t n) {
    if (len_ - pos_ >= n) return static_cast<std::ptrdiff_t>(n);
    // Keep the start of a record cut by the end of the block.
    const std::size_t keep = len_ - pos_;
    if (keep != 0 && pos_ != 0) std::memmove(buf_, buf_ + pos_, keep);
    pos_ = 0;
    len_ = keep;
    while (len_ < n) {
        // After a skip only the record itself is read: the next one is
        // probably as far away again, and reading through what lies between
        // would copy bytes nobody keeps. From a view only what is asked for
        // is copied: copying is cheap, but not free.
        const std::size_t want = seeking_ || view_ != nullptr ? n - len_ : cap_ - len_;
        const std::ptrdiff_t r = transfer(buf_ + len_, want);
        if (r < 0) return -1;
        if (r == 0) break;
        len_ += static_cast<std::size_t>(r);
    }
    return static_cast<std::ptrdiff_t>(std::min(n, len_));
}

std::ptrdiff_t db_block_reader::read(void* dst, std::size_t n) {
    auto* out = static_cast<unsigned char*>(dst);
    if ((!seeking_ && view_ == nullptr) || len_ - pos_ >= n) {
        const std::ptrdiff_t r = fill(n);
        if (r > 0) {
            std::memcpy(out, data(), static_cast<std::size_t>(r));
            consume(static_cast<std::size_t>(r));
        }
        return r;
    }
    std::size_t got = len_ - pos_;
    if (got != 0) std::memcpy(out, buf_ + pos_, got);
    pos_ = len_ = 0;
    while (got < n) {
        const std::ptrdiff_t r = transfer(out + got, n - got);
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<std::ptrdiff_t>(got);
}

std::ptrdiff_t db_block_reader::read_runs(unsigned char* dst, std::size_t n, const db_runs& runs) {
    if (view_ != nullptr && len_ == pos_) {
        const std::ptrdiff_t c = view_->copy_runs(at_, dst, n, runs.at, runs.size, runs.count);
        if (c >= 0) {
            at_ += c;
            return c;
        }
        // The bytes of the failed copy are read again.
        if (!leave_view()) return -1;
    }
    const std::ptrdiff_t r = fill(n);
    if (r <= 0) return r;
    const auto got = static_cast<std::size_t>(r);
    for (std::size_t i = 0; i < runs.count; ++i)
        if (runs.at[i] < got)
            std::memcpy(dst + runs.at[i], data() + runs.at[i],
                        std::min<std::size_t>(runs.size[i], got - runs.at[i]));
    consume(got);
    return r;
}

bool db_block_reader::skip(long long n) {
    const std::size_t left = len_ - pos_;
    // Any skip at all marks the file as one whose records are read apart:
    // from here on a block is filled only with what is asked for.
    if (n > 0) seeking_ = true;
    if (static_cast<std::uint64_t>(n) <= left) {
        pos_ += static_cast<std::size_t>(n);
        return true;
    }
    const long long rest = n - static_cast<long long>(left);
    pos_ = len_ = 0;
    if (shared_ != nullptr || view_ != nullptr) {
        // The offset may be the writer's: the next fill seeks, absolutely.
        at_ += rest;
        return true;
    }
    return db_seek(fd_, static_cast<jobsch_off>(rest), SEEK_CUR) >= 0;
}

void db_block_reader::share(db_shared_offset* offset, long long start) {
    shared_ = offset;
    at_ = start + static_cast<long long>(len_ - pos_);
}

void db_block_reader::use_view(const orva_file_view* view, long long start) {
    if (view == nullptr || !view->mapped()) return;
    view_ = view;
    pos_ = len_ = 0;
    at_ = start;
}

bool db_block_reader::leave_view() {
    view_ = nullptr;
    // A reader sharing its descriptor seeks before its next read anyway.
    if (shared_ != nullptr) {
        shared_->at = -1;
        return true;
    }
    return db_seek(fd_, static_cast<jobsch_off>(at_), SEEK_SET) >= 0;
}

const char* db_left_text(db_left left) {
    switch (left) {
        case db_left::untouched:
        case db_left::unchanged: return "the file is unchanged";
        case db_left::complete: return "every record is written and the file ends after them";
        case db_left::cut: return "the file was cut after its last whole record";
        case db_left::uncut:
            return "the file could be neither put back nor cut after a whole record";
    }
    return "";
}

db_block_writer::db_block_writer(orva_handle fd) : fd_(fd) { buf_ = block_or(fallback_, &cap_); }

db_block_writer::~db_block_writer() {
    if (buf_ != fallback_) std::free(buf_);
    std::free(kept_);
}

bool db_block_writer::begin(std::uint64_t total) {
    start_ = JOBSCH_dbfile_get_position(fd_);
    old_size_ = start_ < 0 ? -1 : JOBSCH_dbfile_get_size(fd_);
    if (start_ < 0 || old_size_ < 0) {
        errno = JOBSCH_dbfile_get_errno();
        cmd_error_set(CES_LSEEK);
        return false;
    }
    total_ = total;
    begun_ = true;
    // The bytes the first block will be written over, so that a failure
    // before the second block can put them back: a file cut after the last
    // whole unit is readable, but has lost what followed. One block covers
    // the whole rewrite of most projects at the cost of one block of memory;
    // a failure after it, or without the memory, cuts.
    const jobsch_off there = old_size_ > start_ ? old_size_ - start_ : 0;
    over_ = std::min<std::uint64_t>(total, static_cast<std::uint64_t>(there));
    const auto keep = static_cast<std::size_t>(std::min<std::uint64_t>(over_, DB_BLOCK_SIZE));
    // A descriptor open for writing only cannot read them (and would dump
    // the failed read of a rewrite that may well succeed).
    const bool readable = db_readable(fd_);
    if (keep != 0 && readable &&
        (kept_ = static_cast<unsigned char*>(std::malloc(keep))) != nullptr) {
        while (kept_len_ < keep) {
            const std::ptrdiff_t r = JOBSCH_dbfile_read(fd_, kept_ + kept_len_, keep - kept_len_);
            if (r <= 0) break;
            kept_len_ += static_cast<std::size_t>(r);
        }
        if (JOBSCH_dbfile_lseek(fd_, start_, SEEK_SET) < 0) {
            errno = JOBSCH_dbfile_get_errno();
            cmd_error_set(CES_LSEEK);
            return false;
        }
        if (kept_len_ != keep) {
            std::free(kept_);
            kept_ = nullptr;
            kept_len_ = 0;
        }
    }
    // Reserve before the first byte changes: a file system without the
    // space fails here, with the file as it was.
    if (JOBSCH_dbfile_reserve(fd_, static_cast<jobsch_off>(total)) != 0) {
        errno = JOBSCH_dbfile_get_errno();
        cmd_error_set(CES_WRITE);
        return false;
    }
    ready_ = true;
    // The copy was read and the space reserved through the same offset.
    if (shared_ != nullptr) shared_->at = -1;
    return true;
}

bool db_block_writer::seek_to(long long position) {
    if (shared_->at == position) return true;
    if (JOBSCH_dbfile_lseek(fd_, static_cast<jobsch_off>(position), SEEK_SET) < 0) {
        errno = JOBSCH_dbfile_get_errno();
        shared_->at = -1;
        return false;
    }
    shared_->at = position;
    return true;
}

bool db_block_writer::seat() {
    if (shared_ == nullptr || seek_to(start_ + static_cast<long long>(reached_))) return true;
    cmd_error_set(CES_LSEEK);
    return false;
}

bool db_block_writer::put(const void* image, std::size_t size) {
    unsigned char* at = room(size);
    if (at == nullptr) return false;
    std::memcpy(at, image, size);
    keep(size);
    return true;
}

unsigned char* db_block_writer::room(std::size_t size) {
    if ((len_ + size > cap_ || ends_count_ == ends_.size()) && !flush()) return nullptr;
    return buf_ + len_;
}

void db_block_writer::keep(std::size_t size) {
    len_ += size;
    ends_[ends_count_++] = {len_, false};
}

void db_block_writer::end_unit() {
    if (ends_count_ != 0) ends_[ends_count_ - 1].unit = true;
}

bool db_block_writer::flush() {
    std::size_t done = 0;
    std::size_t next_end = 0;
    // What reached the file of this block: its whole units count as written.
    const auto account = [&] {
        for (std::size_t i = 0; i < ends_count_ && ends_[i].end <= done; ++i)
            if (ends_[i].unit) committed_ = reached_ + ends_[i].end;
        reached_ += done;
    };
    while (done < len_) {
        // Shared with a reader that has read on since: back to where the
        // records go.
        if (shared_ != nullptr && !seek_to(start_ + static_cast<long long>(reached_ + done))) {
            const int err = errno;
            account();
            errno = err;
            cmd_error_set(CES_LSEEK);
            return false;
        }
        const std::ptrdiff_t w = JOBSCH_dbfile_write(fd_, buf_ + done, len_ - done);
        if (shared_ != nullptr) shared_->at = w < 0 ? -1 : shared_->at + w;
        if (w < 0) {
            // The access layer's dump may have run since the call failed.
            const int err = JOBSCH_dbfile_get_errno();
            account();
            errno = err;
            cmd_error_set(CES_WRITE);
            return false;
        }
        done += static_cast<std::size_t>(w);
        if (done == len_) break;
        while (ends_[next_end].end < done) ++next_end;
        if (w == 0 || ends_[next_end].end != done) {
            account();
            errno = 0;
            cmd_error_set(CEA_FILEBRK);
            return false;
        }
    }
    account();
    len_ = 0;
    ends_count_ = 0;
    return true;
}

bool db_block_writer::cut_at(std::uint64_t offset) {
    return JOBSCH_dbfile_lseek(fd_, start_ + static_cast<jobsch_off>(offset), SEEK_SET) >= 0 &&
           JOBSCH_dbfile_truncate(fd_) == 0;
}

// Writes the kept bytes back from start_ and cuts a file that grew to its
// old length.
db_block_writer::restored db_block_writer::restore() {
    // The old bytes under what was written must all be in the copy.
    const std::uint64_t n = std::min(reached_, over_);
    if (n > kept_len_ || JOBSCH_dbfile_lseek(fd_, start_, SEEK_SET) < 0) return restored::none;
    for (std::size_t done = 0; done < n;) {
        const std::ptrdiff_t w =
            JOBSCH_dbfile_write(fd_, kept_ + done, static_cast<std::size_t>(n) - done);
        if (w <= 0) return done == 0 ? restored::none : restored::partly;
        done += static_cast<std::size_t>(w);
    }
    // Bytes written past the old end are cut off again.
    if (start_ + static_cast<jobsch_off>(reached_) > old_size_ &&
        (JOBSCH_dbfile_lseek(fd_, old_size_, SEEK_SET) < 0 || JOBSCH_dbfile_truncate(fd_) != 0))
        return n == 0 ? restored::none : restored::partly;
    return restored::all;
}

db_left db_block_writer::settle() {
    if (shared_ != nullptr) shared_->at = -1;  // cut and put back by absolute seeks
    if (!begun_) return db_left::untouched;
    size_ = old_size_;
    if (!ready_) return db_left::unchanged;
    const int saved = errno;
    db_left left;
    if (reached_ == total_ &&
        (JOBSCH_dbfile_get_size(fd_) == start_ + static_cast<jobsch_off>(total_) ||
         cut_at(total_))) {
        // Everything was there (an empty list included) and only the cut
        // after it had failed, or the file needed none.
        left = db_left::complete;
    } else if (reached_ == 0) {
        left = db_left::unchanged;
    } else {
        // Put the old bytes back; when that cannot even start, the file
        // ends after the last whole unit written.
        switch (restore()) {
            case restored::all: left = db_left::unchanged; break;
            case restored::none: left = cut_at(committed_) ? db_left::cut : db_left::uncut; break;
            default: left = db_left::uncut; break;
        }
    }
    size_ = JOBSCH_dbfile_get_size(fd_);
    errno = saved;
    return left;
}
