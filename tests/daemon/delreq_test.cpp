// Deletion requests: what arrives on the queue.
#include <sys/ipc.h>
#include <sys/msg.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "daemon/orva_delreq.h"

namespace {

struct Queue {
    // IPC_PRIVATE gives each object a queue of its own. System V queues outlive the process, so
    // the destructor has to remove it.
    int id = ::msgget(IPC_PRIVATE, IPC_CREAT | 0600);
    ~Queue() {
        if (id >= 0) ::msgctl(id, IPC_RMID, nullptr);
    }
};

struct received {
    ssize_t size;
    long type;
    std::string text;  // all bytes received
};

received receive(int q) {
    struct {
        long type;
        char text[2048];
    } m;
    // The fill keeps bytes that msgrcv did not write from passing for a terminator or a type of 1.
    std::memset(&m, 0x55, sizeof m);
    received r;
    // Type 0 takes the first message of any type, and IPC_NOWAIT makes an empty queue return -1
    // instead of blocking.
    r.size = ::msgrcv(q, &m, sizeof m.text, 0, IPC_NOWAIT);
    r.type = m.type;
    if (r.size > 0) r.text.assign(m.text, static_cast<std::size_t>(r.size));
    return r;
}

TEST(DeleteRequestTest, SendsTypeOneAndTheNameWithItsTerminatorOnly) {
    Queue q;
    ASSERT_GE(q.id, 0);
    struct case_t {
        // The last name sits on the limit: 1023 characters and the terminator make 1024 bytes. The
        // next test expects one character more to be refused.
        std::string name;
    } cases[] = {{"P"}, {"PROJECT_NAME_20_CHAR"}, {"ab+0101"}, {std::string(1023, 'x')}};
    for (const auto& c : cases) {
        ASSERT_EQ(jobsch_send_delete_request(q.id, c.name.c_str()), 0) << c.name;
        received r = receive(q.id);
        EXPECT_EQ(r.size, static_cast<ssize_t>(c.name.size() + 1)) << c.name;
        EXPECT_EQ(r.type, 1);
        EXPECT_EQ(r.text, c.name + std::string(1, '\0'));
    }
}

TEST(DeleteRequestTest, RefusesWhatDoesNotFitAndReportsTheSendError) {
    Queue q;
    ASSERT_GE(q.id, 0);
    std::string too_long(1024, 'x');
    errno = 0;
    EXPECT_EQ(jobsch_send_delete_request(q.id, too_long.c_str()), -1);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(jobsch_send_delete_request(q.id, nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(receive(q.id).size, -1);  // nothing was sent

    int gone = q.id;
    ::msgctl(gone, IPC_RMID, nullptr);
    // The queue is already removed, so the destructor must not remove this id again.
    q.id = -1;
    errno = 0;
    EXPECT_EQ(jobsch_send_delete_request(gone, "P1"), -1);
    EXPECT_TRUE(errno == EINVAL || errno == EIDRM) << errno;
}

}  // namespace
