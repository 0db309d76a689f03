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
#include <array>
#include <cstddef>
#include <cstdint>

#include "db/orva_io.h"
#include "platform/orva_file_view.h"
#include "platform/orva_handle.h"

inline constexpr std::size_t DB_BLOCK_SIZE = std::size_t{1} << 20;
// The smallest record either file holds (a job record).
inline constexpr std::size_t DB_MIN_RECORD_SIZE = 1000;
// Buffer used when the block cannot be allocated; every record fits.
inline constexpr std::size_t DB_FALLBACK_SIZE = 16384;

// Where the offset of a descriptor stands when a reader and a writer take
// turns on it (a file rewritten behind its own read position): each one
// moves the offset to its own absolute position before its transfer, and
// only when the other one has moved it since. -1: not known.
struct db_shared_offset {
    long long at = -1;
};

// Runs of bytes within a record, each from an offset of the record: the
// parts a reader hands out when the rest is of no interest (the rest reads
// as zero then).
struct db_runs {
    static constexpr std::size_t MAX = 16;
    std::size_t count = 0;
    std::uint16_t at[MAX] = {};
    std::uint16_t size[MAX] = {};

    constexpr void add(std::size_t offset, std::size_t n) {
        at[count] = static_cast<std::uint16_t>(offset);
        size[count] = static_cast<std::uint16_t>(n);
        ++count;
    }
    // Just after the last byte of any run.
    constexpr std::size_t end() const {
        std::size_t e = 0;
        for (std::size_t i = 0; i < count; ++i)
            if (at[i] + size[i] > e) e = at[i] + size[i];
        return e;
    }
};

// Reads a file front to back. fill(n) makes n bytes available at data() and
// returns n, fewer only at the end of the file (0 there), or -1 when a read
// failed; consume(n) moves past them; skip(n) moves forward without handing
// the bytes out: what the buffer does not hold already is passed by a seek,
// never read through, and after the first skip the reader fills only what is
// asked for. The descriptor's position runs ahead of the reader by what the
// buffer holds.
class db_block_reader {
public:
    explicit db_block_reader(orva_handle fd);
    ~db_block_reader();
    db_block_reader(const db_block_reader&) = delete;
    db_block_reader& operator=(const db_block_reader&) = delete;

    std::ptrdiff_t fill(std::size_t n);
    const unsigned char* data() const { return buf_ + pos_; }
    void consume(std::size_t n) { pos_ += n; }
    // fill, copy into dst and consume, in one: the bytes the buffer does not
    // hold go straight into dst once the reader skips (no block is read
    // whole then), so that a record read apart is copied only once.
    // Returns what fill would.
    std::ptrdiff_t read(void* dst, std::size_t n);
    // read(dst, n) that puts only the runs (within n) into dst and leaves
    // its other bytes as they are; the same result. From a view only the
    // runs are copied.
    std::ptrdiff_t read_runs(unsigned char* dst, std::size_t n, const db_runs& runs);
    // false when the seek failed (errno set); the caller dumps it.
    bool skip(long long n);
    // From here on the reader shares its descriptor with a writer: it keeps
    // its own position (start: the descriptor's offset now) and reads from
    // there by an absolute seek whenever the offset was moved. A skip then
    // only moves that position; a failed seek is a failed fill (errno set).
    void share(db_shared_offset* offset, long long start);
    // From here on the bytes are copied out of view (mapped from fd's
    // file; nullptr or unmapped: the call changes nothing), from the file
    // position start, with the buffer empty: the descriptor is not touched
    // while the view serves. A copy that fails drops the view: the reader
    // goes on from the same position through the descriptor, where a read
    // that fails again is reported as any failed read is.
    void use_view(const orva_file_view* view, long long start);

private:
    // One transfer of at most n bytes into dst from where the reader stands:
    // a copy out of the view, or (without one, or when the copy failed) a
    // read through the descriptor, after the seek a shared one needs. What
    // came, 0 at the end of the file, -1 when the read (or seek) failed.
    std::ptrdiff_t transfer(unsigned char* dst, std::size_t n);
    // The view failed: the descriptor takes over at the view's position.
    bool leave_view();

    orva_handle fd_;
    unsigned char* buf_ = nullptr;
    std::size_t cap_ = 0, pos_ = 0, len_ = 0;
    bool seeking_ = false;
    db_shared_offset* shared_ = nullptr;
    long long at_ = 0;  // file position of the buffer's end, when shared or viewed
    const orva_file_view* view_ = nullptr;
    unsigned char fallback_[DB_FALLBACK_SIZE];
};

// What a failed rewrite left of the file (db_block_writer::settle).
enum class db_left {
    untouched,  // the writer was not started: nothing was tried
    unchanged,  // not one byte of the file changed (or the bytes written were put back)
    complete,   // every record is written and the file ends after them
    cut,        // the file ends after the last whole unit that was written
    uncut,      // neither put back nor cut: the file holds a broken record
};
const char* db_left_text(db_left left);

// Gathers record images and writes them in as few calls as the system
// allows, in the order put. The records form units (a group with its job net
// entries, a job net with its jobs) that the readers take only whole;
// end_unit() closes one.
//
// begin() comes first: it takes the position the writing starts at, keeps a
// copy of the bytes the first block will be written over and reserves the
// space the records need there, so that the writes cannot run out of space.
// When begin fails nothing of the file changed.
//
// Each call's result is judged as if the records had been written one by one:
// a failed call sets CES_WRITE (with the failed call's errno); a short one
// that stopped on a record boundary is followed by a call for the rest (the
// next record would have had its own call); one that stopped inside a record,
// or wrote nothing, sets CEA_FILEBRK. put and flush return false once that
// happened, and nothing after the failure is written. The writer counts the
// bytes that really reached the file, so that settle() can leave the file
// readable after any failure.
class db_block_writer {
public:
    explicit db_block_writer(orva_handle fd);
    ~db_block_writer();
    db_block_writer(const db_block_writer&) = delete;
    db_block_writer& operator=(const db_block_writer&) = delete;

    // total: the bytes that will be put. false with CES_LSEEK or CES_WRITE
    // set (the access layer dumped).
    bool begin(std::uint64_t total);
    // The writer shares its descriptor with a reader (before begin): each
    // block is written at the writer's own position by an absolute seek
    // when the offset was moved (a failed seek is a failed write, CES_LSEEK).
    void share(db_shared_offset* offset) { shared_ = offset; }
    // After the last flush: puts the descriptor's offset just after the
    // records written, where the file is to be cut. false with CES_LSEEK.
    bool seat();
    bool put(const void* image, std::size_t size);
    // put in two steps, for a record read straight into the block: room()
    // is where the next size bytes go (flushing first when the block is
    // full; nullptr when that failed), keep() puts what was written there.
    unsigned char* room(std::size_t size);
    void keep(std::size_t size);
    void end_unit();
    bool flush();

    // After a failed put or flush, or a failed position or cut after them:
    //  - nothing reached the file: it is left as it was;
    //  - everything reached it: the cut is made once more;
    //  - otherwise, and when that second cut fails too, the file's old bytes
    //    are written back when no more than the first block was written (and
    //    a file that grew is cut to its old length);
    //  - when they cannot be written back, the file is cut after the last
    //    whole unit written, so that the readers can still read it.
    // Never changes the last error code. Returns what the file was left as;
    // size() is then its length (-1 when that cannot be told).
    db_left settle();
    jobsch_off size() const { return size_; }

private:
    struct record_end {
        std::size_t end;  // offset in the block just after the record
        bool unit;        // the record closes a unit
    };
    bool cut_at(std::uint64_t offset);
    bool seek_to(long long position);
    enum class restored { none, partly, all };
    restored restore();

    orva_handle fd_;
    unsigned char* buf_ = nullptr;
    std::size_t cap_ = 0, len_ = 0;
    std::array<record_end, DB_BLOCK_SIZE / DB_MIN_RECORD_SIZE + 1> ends_{};
    std::size_t ends_count_ = 0;
    bool begun_ = false;             // the start and the old length are known
    bool ready_ = false;             // the space is reserved: writing may begin
    jobsch_off start_ = 0;           // position the writing started at
    jobsch_off old_size_ = 0;        // the file's length then
    std::uint64_t total_ = 0;        // bytes the caller announced
    std::uint64_t reached_ = 0;      // bytes that reached the file, from start_
    std::uint64_t committed_ = 0;    // of those, up to the end of the last whole unit
    std::uint64_t over_ = 0;         // old bytes the records will be written over
    unsigned char* kept_ = nullptr;  // a copy of the first of them, up to one block
    std::size_t kept_len_ = 0;
    jobsch_off size_ = -1;
    db_shared_offset* shared_ = nullptr;
    unsigned char fallback_[DB_FALLBACK_SIZE];
};
