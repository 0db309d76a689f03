// In-process fixture for the group and job net deletions: a sandbox, a
// control table in plain memory (the deletions only read words of it), two
// real System V queues standing for the daemons, and readers of the fields
// the deletions change, taken from the file bytes at their offsets.
#pragma once
#include <sys/ipc.h>
#include <sys/msg.h>

#include <cstdint>
#include <memory>
#include <string>

#include "daemon/orva_gettsct.h"
#include "orva_project_builder.h"
#include "orva_test_support.h"

namespace orva_test {

class DeletionFixture {
public:
    DeletionFixture() : table_mem_(new std::uint64_t[(tsct_layout.size + 7) / 8]()) {
        sandbox_.use();
        gr_q_ = ::msgget(IPC_PRIVATE, IPC_CREAT | 0600);
        us_q_ = ::msgget(IPC_PRIVATE, IPC_CREAT | 0600);
        set_word(tsct_layout.gr_msqid, gr_q_);
        set_word(tsct_layout.us_msqid, us_q_);
    }
    ~DeletionFixture() {
        ::msgctl(gr_q_, IPC_RMID, nullptr);
        ::msgctl(us_q_, IPC_RMID, nullptr);
    }

    TSCT* table() { return reinterpret_cast<TSCT*>(table_mem_.get()); }
    void set_word(std::size_t offset, std::int32_t v) { tsct_write_word(table(), offset, v); }
    void set_carry(std::uint32_t option, std::uint32_t option2) {
        set_word(tsct_layout.carry_option, static_cast<std::int32_t>(option));
        set_word(tsct_layout.carry_option2, static_cast<std::int32_t>(option2));
    }
    // Makes the queue id of one daemon invalid, so that the send fails.
    void break_queue(bool group_daemon) {
        set_word(group_daemon ? tsct_layout.gr_msqid : tsct_layout.us_msqid, -1);
    }

    std::string db() const { return sandbox_.db_dir(0); }
    std::string errdump() const { return sandbox_.common_dir() + "/log/errdump.log"; }
    // The trace of the command before it is pointed at a subsystem.
    std::string trace() const { return sandbox_.common_dir() + "/log/orvaSchDelete.log"; }
    std::string file(const std::string& rel) const { return db() + "/" + rel; }

    void write(const orva_project::project_desc& p) {
        std::string err = orva_project::write_project(db(), p);
        if (!err.empty()) throw std::runtime_error(err);
    }

    // The request waiting on a queue: the text and the size sent, or size -1.
    struct request {
        long size = -1;
        std::string text;
    };
    request take(bool group_daemon) {
        struct {
            long type;
            char text[1024];
        } msg{};
        request r;
        r.size = ::msgrcv(group_daemon ? gr_q_ : us_q_, &msg, sizeof msg.text, 0, IPC_NOWAIT);
        if (r.size >= 0) r.text.assign(msg.text, static_cast<std::size_t>(r.size));
        return r;
    }

private:
    Sandbox sandbox_;
    std::unique_ptr<std::uint64_t[]> table_mem_;
    int gr_q_ = -1;
    int us_q_ = -1;
};

// Big-endian words and bytes of a record image.
inline std::uint32_t be32_at(const std::string& bytes, std::size_t off) {
    auto b = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(off + i)));
    };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}
inline unsigned byte_at(const std::string& bytes, std::size_t off) {
    return static_cast<unsigned char>(bytes.at(off));
}

}  // namespace orva_test
