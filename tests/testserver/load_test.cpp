// The server under a full classroom: 200 members log in, enter and relay to the whole class,
// and every reply, member list, entry notice and relay reaches every member without a link
// being closed. A member that stops reading is logged out and the server's memory returns.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <dirent.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "proc_fixture.h"
#include "server_fixture.h"
#include "tcp_peer_fixture.h"
#include "transport/CConnectSocket.h"
#include "transport/TransportSettings.h"

using namespace srvtest;

namespace {

constexpr int kMembers = 200;
constexpr int kRounds = 3;
constexpr int kRoundGapMs = 200;
constexpr int kAllArriveMs = 20000;
constexpr DWORD kBigRoomId = 9;
constexpr DWORD kFirstLoadId = 1000;
constexpr DWORD kWholeClass = 0xFFFFFFFD;
std::string LoadConfig() {
    std::ostringstream c;
    c << TestConfig("MaxUsers=400") << "[Classroom9]\nId=9\nName=Big Room\nTeacher=teacher\n"
      << "Capacity=400\n";
    for (int k = 0; k < kMembers; ++k)
        c << "[AccountL" << k << "]\nLogin=l" << k << "\nPassword=x\nId=" << kFirstLoadId + k
          << "\n";
    return c.str();
}

// A member that counts what it receives instead of keeping it.
class CountingMember {
  public:
    CountingMember() : socket_(std::make_unique<CConnectSocket>()) { socket_->SetUserData(this); }
    ~CountingMember() { socket_->Close(); }

    bool Connect(UINT port) {
        return socket_->Create(&CountingMember::OnReceive, Loopback(),
                               htons(static_cast<uint16_t>(port)), 0, 0, 0, "", "", 0) != 0;
    }
    bool Send(const Bytes& m) {
        return socket_->Send(m.data(), static_cast<int>(m.size()), 1, 0, 1) > 0;
    }
    // The message as one frame holding one packet: not cut, so not paced by the sender.
    bool SendWhole(const Bytes& m) {
        const Bytes packet = SinglePacket(m);
        return socket_->Send(packet.data(), static_cast<int>(packet.size()), 0, 0, 1) > 0;
    }
    // A heartbeat answered: everything sent before it has been handled.
    bool Sync(DWORD id) {
        int before = 0;
        {
            std::lock_guard<std::mutex> guard(lock_);
            before = heartbeats;
        }
        return Send(Command(17, {id})) && WaitFor([&] { return heartbeats > before; }, kWaitMs);
    }
    // Waits until done() holds, under the member's lock.
    template <typename Done>
    bool WaitFor(Done done, int timeoutMs) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), done);
    }

    std::mutex lock_;
    std::condition_variable changed_;
    int loginReplies = 0;
    int classroomLists = 0;
    int enterReplies = 0;
    int memberLists = 0;
    DWORD lastListCount = 0;
    int joins = 0;
    int relays = 0;
    int heartbeats = 0;
    int losses = 0;
    std::vector<DWORD> departed;

  private:
    static void OnReceive(BYTE* data, int length, void* context) {
        auto* socket = static_cast<CConnectSocket*>(context);
        if (!socket) return;
        auto* self = static_cast<CountingMember*>(socket->GetUserData());
        std::lock_guard<std::mutex> guard(self->lock_);
        if (!data) {
            ++self->losses;
        } else {
            const Bytes m(data, data + length);
            if (KindOf(m) == 3) {
                ++self->relays;
            } else if (KindOf(m) == 1) {
                switch (CommandOf(m)) {
                    case 1:
                        ++self->loginReplies;
                        break;
                    case 11:
                        ++self->classroomLists;
                        break;
                    case 4:
                        ++self->enterReplies;
                        break;
                    case 13:
                        ++self->memberLists;
                        self->lastListCount = Get32(m, 8);
                        break;
                    case 3:
                        ++self->joins;
                        break;
                    case 18:
                        ++self->heartbeats;
                        break;
                    case 5:
                        self->departed.push_back(Get32(m, 4));
                        break;
                    default:
                        break;
                }
            }
        }
        self->changed_.notify_all();
    }
    std::unique_ptr<CConnectSocket> socket_;
};

void RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

TEST(LoadTest, TwoHundredMembersRelayingToTheClassLoseNothing) {
    RaiseDescriptorLimit();
    ServerProcess server;
    ASSERT_TRUE(server.Start(LoadConfig()));
    std::vector<std::unique_ptr<CountingMember>> members;
    for (int k = 0; k < kMembers; ++k) {
        SCOPED_TRACE(k);
        auto m = std::make_unique<CountingMember>();
        ASSERT_TRUE(m->Connect(server.TcpPort()));
        ASSERT_TRUE(m->Send(LoginRequest({"l" + std::to_string(k), "x"})));
        ASSERT_TRUE(m->WaitFor([&] { return m->classroomLists == 1; }, kWaitMs));
        ASSERT_TRUE(m->Send(Command(3, {kBigRoomId})));
        ASSERT_TRUE(m->WaitFor([&] { return m->memberLists == 1; }, kWaitMs));
        EXPECT_EQ(1, m->loginReplies);
        EXPECT_EQ(1, m->enterReplies);
        EXPECT_EQ(static_cast<DWORD>(k + 1), m->lastListCount);
        members.push_back(std::move(m));
    }
    // Each member hears of everyone who came after it: 19,900 notices in all.
    for (int k = 0; k < kMembers; ++k) {
        SCOPED_TRACE(k);
        CountingMember& m = *members[k];
        EXPECT_TRUE(m.WaitFor([&] { return m.joins == kMembers - 1 - k; }, kAllArriveMs));
    }

    for (int round = 0; round < kRounds; ++round) {
        for (int k = 0; k < kMembers; ++k) {
            const DWORD id = kFirstLoadId + static_cast<DWORD>(k);
            Bytes payload(64, static_cast<BYTE>(round));
            ASSERT_TRUE(members[k]->Send(Relay(3, kWholeClass, id, kChatWord, id, payload)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kRoundGapMs));
    }
    const int expected = kRounds * (kMembers - 1);
    for (int k = 0; k < kMembers; ++k) {
        SCOPED_TRACE(k);
        CountingMember& m = *members[k];
        EXPECT_TRUE(m.WaitFor([&] { return m.relays >= expected; }, kAllArriveMs));
    }
    for (int k = 0; k < kMembers; ++k) {
        SCOPED_TRACE(k);
        CountingMember& m = *members[k];
        const DWORD id = kFirstLoadId + static_cast<DWORD>(k);
        ASSERT_TRUE(m.Send(Command(17, {id})));
        EXPECT_TRUE(m.WaitFor([&] { return m.heartbeats == 1; }, kWaitMs));
        std::lock_guard<std::mutex> guard(m.lock_);
        EXPECT_EQ(expected, m.relays);
        EXPECT_EQ(0, m.losses);
    }
    EXPECT_TRUE(server.Alive());
}

// ---- a member that never reads ----

// The one child process of this test program: the server.
pid_t ServerPid() {
    std::ifstream children("/proc/self/task/" + std::to_string(getpid()) + "/children");
    pid_t pid = -1;
    children >> pid;
    return pid;
}

using testproc::ResidentKb;

// A connection with a tiny receive buffer that is never read.
testpeer::RawConnection DeafConnection(UINT port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = Loopback();
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return testpeer::RawConnection();
    }
    return testpeer::RawConnection(fd);
}

TEST(LoadTest, AMemberThatNeverReadsIsLoggedOutAndItsMemoryReturned) {
    constexpr int kRelayBytes = 400 * 1000;
    constexpr int kMostRelays = 200;
    constexpr long kReturnMarginKb = 8 * 1024;
    constexpr int kReturnWaitMs = 5000;
    ServerProcess server;
    ASSERT_TRUE(server.Start(TestConfig()));
    const pid_t pid = ServerPid();
    ASSERT_GT(pid, 0);
    CountingMember t;
    ASSERT_TRUE(t.Connect(server.TcpPort()));
    ASSERT_TRUE(t.Send(LoginRequest({"teacher", "tpw"})));
    ASSERT_TRUE(t.Send(Command(3, {kClassroomId})));
    ASSERT_TRUE(t.WaitFor([&] { return t.memberLists == 1; }, kWaitMs));

    testpeer::RawConnection deaf = DeafConnection(server.TcpPort());
    ASSERT_TRUE(deaf.valid());
    ASSERT_TRUE(deaf.SendFrame(SinglePacket(LoginRequest({"s1", "p1"}))));
    ASSERT_TRUE(deaf.SendFrame(SinglePacket(Command(3, {kClassroomId}))));
    ASSERT_TRUE(t.WaitFor([&] { return t.joins == 1; }, kWaitMs));
    ASSERT_TRUE(t.Sync(kTeacherId));
    const long startKb = ResidentKb(pid);
    ASSERT_GT(startKb, 0);

    const Bytes big =
        Relay(2, kStudent1Id, kTeacherId, kChatWord, kTeacherId, Bytes(kRelayBytes, 0x5A));
    long peakKb = startKb;
    int sent = 0;
    const auto gone = [&] { return !t.departed.empty(); };
    for (; sent < kMostRelays && !t.WaitFor(gone, 0); ++sent) {
        ASSERT_TRUE(t.SendWhole(big));
        ASSERT_TRUE(t.Sync(kTeacherId));
        peakKb = std::max(peakKb, ResidentKb(pid));
    }
    ASSERT_TRUE(t.WaitFor(gone, kWaitMs)) << "after " << sent << " relays";
    {
        std::lock_guard<std::mutex> guard(t.lock_);
        EXPECT_EQ(std::vector<DWORD>{kStudent1Id}, t.departed);
    }
    EXPECT_TRUE(deaf.WaitClosed(kWaitMs));

    long endKb = ResidentKb(pid);
    for (int waited = 0; waited < kReturnWaitMs && endKb > startKb + kReturnMarginKb;
         waited += 100) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        endKb = ResidentKb(pid);
    }
    std::printf("server resident: %ld kB at start, %ld kB at most, %ld kB after, %d relays\n",
                startKb, peakKb, endKb, sent);
    EXPECT_GT(peakKb, startKb + kReturnMarginKb);  // the queue really grew
    EXPECT_LE(endKb, startKb + kReturnMarginKb);
    // The others are still served.
    EXPECT_TRUE(t.Sync(kTeacherId));
    EXPECT_EQ(0, t.losses);
    EXPECT_TRUE(server.Alive());
}

}  // namespace
