// The deletion requests over the daemons' named pipes, against the Windows
// daemon stand-in: the request served and answered on the pipes of the
// table's subsystem, a daemon that does not listen, a short answer, and
// busy pipe instances.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "daemon/orva_delreq.h"
#include "daemon/orva_freetsct.h"
#include "daemon/orva_gettsct.h"
#include "util/orva_process.h"
#include "win_standin.h"
#include "windows/orva_msgq.h"

namespace {

using win_standin::Standin;

std::string dump() { return win_standin::read_text(win_standin::dump_path()); }

del_request request_for(const char* project) {
    del_request r{};
    r.type = DEL_REQUEST_TYPE;
    std::strcpy(r.text, project);
    return r;
}

class MsgqTest : public ::testing::Test {
protected:
    void SetUp() override {
        DeleteFileA(win_standin::dump_path().c_str());
        global_system_num = 0;
    }
    void TearDown() override { global_system_num = 0; }
};

TEST_F(MsgqTest, ARequestGoesToThePipeOfTheTablesSubsystemAndIsAnswered) {
    for (int sys : {0, 3}) {
        SCOPED_TRACE(sys);
        Standin s;
        ASSERT_TRUE(s.start("--sys " + std::to_string(sys)));
        global_system_num = sys;
        TSCT* t = GetTsct(nullptr);
        ASSERT_NE(t, TSCT_NONE);
        EXPECT_EQ(jobsch_request_delete(t, del_daemon::group, "PRJ1"), 0);
        EXPECT_EQ(jobsch_request_delete(t, del_daemon::net, "PRJ1"), 0);
        FreeTsct(t);
        // The whole 1028-byte block reached each daemon.
        const auto log = s.log();
        EXPECT_TRUE(win_standin::has_line(log, "group PRJ1 1028 absent"));
        EXPECT_TRUE(win_standin::has_line(log, "net PRJ1 1028 absent"));
    }
    // Subsystem 3's pipes carry the number; subsystem 0's do not.
    Standin three;
    ASSERT_TRUE(three.start("--sys 3"));
    del_request r = request_for("PRJ1");
    EXPECT_EQ(nt_msgqsnd("V8OZE_MSG_GRSRV3", &r), 0);
    EXPECT_EQ(dump(), "");
}

TEST_F(MsgqTest, ADaemonNotListeningIsTriedTwiceTwoSecondsApart) {
    Standin s;
    ASSERT_TRUE(s.start("--not-listening"));
    del_request r = request_for("PRJ1");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(nt_msgqsnd("V8OZE_MSG_GRSRV", &r), -1);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    // Two tries, each followed by its pause: the failure is never sooner.
    EXPECT_GE(ms, 2 * static_cast<long long>(ORVA_MSGQ_RETRY_MS) - 100);
    const std::string d = dump();
    EXPECT_NE(d.find("orva_msgq"), std::string::npos) << d;
    EXPECT_NE(d.find("cln_msgget"), std::string::npos) << d;
    EXPECT_NE(d.find("WaitNamedPipe"), std::string::npos) << d;
    EXPECT_NE(d.find("Failed to Connection of The Pipe."), std::string::npos) << d;
    EXPECT_TRUE(s.log().empty());
}

TEST_F(MsgqTest, AShortAnswerIsAFailureAlthoughTheRequestWasDelivered) {
    Standin s;
    ASSERT_TRUE(s.start("--answer-short 100"));
    del_request r = request_for("PRJ1");
    EXPECT_EQ(nt_msgqsnd("V8OZE_MSG_USSRV", &r), -1);
    EXPECT_TRUE(win_standin::has_line(s.log(), "net PRJ1 1028 absent"));
    const std::string d = dump();
    EXPECT_NE(d.find("cln_msgsnd"), std::string::npos) << d;
    EXPECT_NE(d.find("ReadFile"), std::string::npos) << d;
    EXPECT_NE(d.find("Failed to ReadFile."), std::string::npos) << d;
}

TEST_F(MsgqTest, BusyPipeInstancesAreWaitedFor) {
    // One instance per pipe, each request held for a while: the clients
    // after the first find the instance busy and must wait their turn.
    Standin s;
    ASSERT_TRUE(s.start("--delay-ms 1500"));
    constexpr int kClients = 3;
    std::atomic<int> sent{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([i, &sent] {
            del_request r = request_for(("PRJ" + std::to_string(i)).c_str());
            if (nt_msgqsnd("V8OZE_MSG_GRSRV", &r) == 0) ++sent;
        });
    }
    for (auto& c : clients) c.join();
    EXPECT_EQ(sent.load(), kClients);
    const auto log = s.log();
    EXPECT_EQ(log.size(), static_cast<std::size_t>(kClients));
    for (int i = 0; i < kClients; ++i)
        EXPECT_TRUE(win_standin::has_line(log, "group PRJ" + std::to_string(i) + " 1028 absent"));
    EXPECT_EQ(dump(), "");
}

}  // namespace
