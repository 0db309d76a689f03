// Whole database files read and written in large blocks.
//
// The record layers read a project's whole group or job net file, and write
// it back, record after record. Doing that with one system call per record
// costs more than the copying; these two classes move the bytes in blocks of
// DB_BLOCK_SIZE instead, while the record layers still see one record at a
// time and judge every short or failed transfer exactly as they would judge
// the single call for that record.
//
// Both go through the access layer (JOBSCH_dbfile_read / JOBSCH_dbfile_write),
// which writes the error dump of a failed call.
#pragma once
#include <sys/types.h>

#include <array>
#include <cstddef>

inline constexpr std::size_t DB_BLOCK_SIZE = std::size_t{1} << 20;
// The smallest record either file holds (a job record).
inline constexpr std::size_t DB_MIN_RECORD_SIZE = 1000;
// Buffer used when the block cannot be allocated; every record fits.
inline constexpr std::size_t DB_FALLBACK_SIZE = 16384;

// Reads a file front to back. fill(n) makes n bytes available at data() and
// returns n, fewer only at the end of the file (0 there), or -1 when a read
// failed; consume(n) moves past them; skip(n) moves forward without handing
// the bytes out (a long skip is a seek). The descriptor's position runs ahead
// of the reader by what the buffer holds.
class db_block_reader {
public:
    explicit db_block_reader(int fd);
    ~db_block_reader();
    db_block_reader(const db_block_reader&) = delete;
    db_block_reader& operator=(const db_block_reader&) = delete;

    ssize_t fill(std::size_t n);
    const unsigned char* data() const { return buf_ + pos_; }
    void consume(std::size_t n) { pos_ += n; }
    // false when the seek failed (errno set); the caller dumps it.
    bool skip(off_t n);

private:
    int fd_;
    unsigned char* buf_ = nullptr;
    std::size_t cap_ = 0, pos_ = 0, len_ = 0;
    bool seeking_ = false;
    unsigned char fallback_[DB_FALLBACK_SIZE];
};

// Gathers record images and writes them in as few calls as the system
// allows, in the order put. Each call's result is judged as if the records
// had been written one by one: a failed call sets CES_WRITE (with the failed
// call's errno); a short one that stopped on a record boundary is followed by
// a call for the rest (the next record would have had its own call); one that
// stopped inside a record, or wrote nothing, sets CEA_FILEBRK. Either way the
// descriptor's position is where the system stopped and nothing after the
// failure is written. put and flush return false once that happened.
class db_block_writer {
public:
    explicit db_block_writer(int fd);
    ~db_block_writer();
    db_block_writer(const db_block_writer&) = delete;
    db_block_writer& operator=(const db_block_writer&) = delete;

    bool put(const void* image, std::size_t size);
    bool flush();

private:
    int fd_;
    unsigned char* buf_ = nullptr;
    std::size_t cap_ = 0, len_ = 0;
    // End offset in the block of each record put there since the last flush.
    std::array<std::size_t, DB_BLOCK_SIZE / DB_MIN_RECORD_SIZE + 1> ends_{};
    std::size_t ends_count_ = 0;
    unsigned char fallback_[DB_FALLBACK_SIZE];
};
