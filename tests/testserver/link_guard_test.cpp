// Links the server does not keep: refused logins are closed once answered, links that do not
// log in in time or beyond their number are closed, and a UDP datagram is the member's only
// when it comes from the member's own endpoint, address and port.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "server_fixture.h"
#include "tcp_peer_fixture.h"
#include "transport/CUDPCastSocket.h"

using namespace srvtest;
using testpeer::RawConnection;

namespace {

constexpr DWORD kUdpMemberId = 22;  // receives relays over UDP
constexpr int kClosedWithinMs = 3000;
constexpr int kStillOpenMs = 300;

// The server's word from a frame payload holding a single packet; 0 when it is something else.
DWORD WordOfSingle(const std::optional<testpeer::Bytes>& payload) {
    if (!payload || payload->size() < 13 || (*payload)[4] != 0x30) return 0;
    return Get32(Bytes(payload->begin(), payload->end()), 9);
}

RawConnection RawTo(UINT port) {
    return RawConnection::ConnectTo(static_cast<std::uint16_t>(port));
}

int SendUdp(CUDPCastSocket& from, UINT serverPortHost, const Bytes& message) {
    return from.Send(Loopback(), htons(static_cast<uint16_t>(serverPortHost)), message.data(),
                     static_cast<int>(message.size()), 1, 1, 0);
}

TEST(LinkGuardTest, RefusedLoginsAreAnsweredThenClosed) {
    ServerProcess server;
    ASSERT_TRUE(server.Start(TestConfig()));
    Member first;
    ASSERT_TRUE(first.Connect(server.TcpPort()));
    ASSERT_EQ(0, first.Login({"s1", "p1"}));

    struct Case {
        const char* name;
        LoginFields fields;
        DWORD status;
    };
    const Case cases[] = {{"already logged in", {"s1", "p1"}, 2},
                          {"wrong password", {"s2", "nope"}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection raw = RawTo(server.TcpPort());
        ASSERT_TRUE(raw.valid());
        ASSERT_TRUE(raw.SendFrame(SinglePacket(LoginRequest(c.fields))));
        EXPECT_EQ(0x01210100u | c.status, WordOfSingle(raw.ReadFrame()));
        // A second try on the refused link is not heard.
        ASSERT_TRUE(raw.SendFrame(SinglePacket(LoginRequest({"s3", "p3"}))));
        EXPECT_TRUE(raw.WaitClosed(kClosedWithinMs));
    }
    // The member already in is untouched, and the logins tried again on the refused links
    // were not heard.
    EXPECT_TRUE(first.Sync());
    Member third;
    ASSERT_TRUE(third.Connect(server.TcpPort()));
    EXPECT_EQ(0, third.Login({"s3", "p3"}));
}

TEST(LinkGuardTest, ALinkThatDoesNotLogInInTimeIsClosed) {
    ServerProcess server;
    ASSERT_TRUE(server.Start(TestConfig(), {"--prelogin-ms", "300"}));
    RawConnection idle = RawTo(server.TcpPort());
    ASSERT_TRUE(idle.valid());
    Member m;
    ASSERT_TRUE(m.Connect(server.TcpPort()));
    ASSERT_EQ(0, m.Login({"s1", "p1"}));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(idle.WaitClosed(kClosedWithinMs));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    // A member that logged in is not subject to it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(m.Sync());
}

TEST(LinkGuardTest, LinksWithoutLoginBeyondTheCapAreClosedOldestFirst) {
    ServerProcess server;
    ASSERT_TRUE(server.Start(TestConfig(), {"--max-prelogin", "4", "--prelogin-ms", "60000"}));
    constexpr int kLinks = 10;
    std::vector<RawConnection> links;
    for (int k = 0; k < kLinks; ++k) {
        links.push_back(RawTo(server.TcpPort()));
        ASSERT_TRUE(links.back().valid());
        // Apart by several sweeps of the server, so that their ages differ even on a busy machine.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    for (int k = 0; k < kLinks - 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(links[k].WaitClosed(kClosedWithinMs));
    }
    for (int k = kLinks - 4; k < kLinks; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(links[k].WaitClosed(kStillOpenMs));
    }
    // A new login still gets through.
    Member m;
    ASSERT_TRUE(m.Connect(server.TcpPort()));
    EXPECT_EQ(0, m.Login({"s2", "p2"}));
    EXPECT_TRUE(m.Sync());
}

// The first fragment of a message of total bytes cut into size-byte fragments.
Bytes FirstFragment(DWORD id, DWORD total, WORD size) {
    Bytes b;
    Put32(b, 0x000055AD);
    b.push_back(0x31);
    Put32(b, id);
    Put32(b, total);
    Put16(b, static_cast<WORD>((total + size - 1) / size));
    Put16(b, 0);
    Put16(b, size);
    b.resize(b.size() + size, 0x66);
    return b;
}

TEST(LinkGuardTest, LinksFloodingFirstFragmentsBeforeLoginDoNotStarveMembers) {
    constexpr int kFlooders = 8;
    constexpr int kFragmentsEach = 256;
    constexpr DWORD kMessageBytes = 60 * 1000;
    constexpr WORD kFragmentBytes = 1024;
    constexpr int kAnswerWithinMs = 1000;
    ServerProcess server;
    ASSERT_TRUE(server.Start(TestConfig()));
    Member m;
    ASSERT_TRUE(m.Connect(server.TcpPort()));
    ASSERT_EQ(0, m.Login({"s1", "p1"}));
    ASSERT_TRUE(m.Enter(kClassroomId));

    std::vector<RawConnection> flooders;
    for (int k = 0; k < kFlooders; ++k) {
        flooders.push_back(RawTo(server.TcpPort()));
        ASSERT_TRUE(flooders.back().valid());
    }
    std::atomic<int> floods{0};
    std::thread flood([&] {
        for (int k = 0; k < kFlooders; ++k) {
            testpeer::Bytes all;
            for (int f = 0; f < kFragmentsEach; ++f) {
                const testpeer::Bytes frame = testpeer::Frame(FirstFragment(
                    static_cast<DWORD>(k * kFragmentsEach + f + 1), kMessageBytes, kFragmentBytes));
                all.insert(all.end(), frame.begin(), frame.end());
            }
            if (flooders[k].SendBytes(all)) floods.fetch_add(1);
        }
    });
    // The member's heartbeats are answered all through the flood and after it.
    for (int beat = 0; beat < 10; ++beat) {
        SCOPED_TRACE(beat);
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_TRUE(m.Send(Command(17, {kStudent1Id})));
        EXPECT_TRUE(m.inbox().Take(IsServer(18), nullptr, kAnswerWithinMs));
        EXPECT_LT(std::chrono::steady_clock::now() - sent,
                  std::chrono::milliseconds(kAnswerWithinMs));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    flood.join();
    EXPECT_EQ(kFlooders, floods.load());
    // A new login gets through while the flooders are still there.
    Member n;
    ASSERT_TRUE(n.Connect(server.TcpPort()));
    EXPECT_EQ(0, n.Login({"s2", "p2"}));
    EXPECT_TRUE(n.Enter(kClassroomId));
    EXPECT_TRUE(m.Sync());
    EXPECT_TRUE(server.Alive());
}

class UdpSourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start(TestConfig()));
        ASSERT_TRUE(t.Connect(server.TcpPort()));
        ASSERT_EQ(0, t.Login({"teacher", "tpw"}));
        ASSERT_TRUE(t.Enter(kClassroomId));
        ASSERT_TRUE(OpenUdp(own, &UdpDeliver<5>));
        ASSERT_TRUE(OpenUdp(stranger, &UdpDeliver<6>));
        UdpInbox(5).Clear();
        UdpInbox(6).Clear();
    }
    ServerProcess server;
    Member t;
    CUDPCastSocket own;
    CUDPCastSocket stranger;
};

TEST_F(UdpSourceTest, AStrangerOnAnotherPortOfTheMembersAddressChangesNothing) {
    // The member reports its UDP port at login, from the address its link comes from.
    Member u;
    ASSERT_TRUE(u.Connect(server.TcpPort()));
    LoginFields fields{"udp", "pu"};
    fields.localPortNet = own.GetLocalPort();
    ASSERT_EQ(0, u.Login(fields));
    ASSERT_TRUE(u.Enter(kClassroomId));
    ASSERT_TRUE(t.Sync());
    t.inbox().Clear();

    // A heartbeat in the member's name from another port: not answered, nothing moved.
    ASSERT_GT(SendUdp(stranger, server.UdpPort(), Command(17, {kUdpMemberId})), 0);
    // A relay in the member's name from that port: not passed on.
    const Bytes forged = Relay(2, kTeacherId, kUdpMemberId, kChatWord, kUdpMemberId, {'f'});
    ASSERT_GT(SendUdp(stranger, server.UdpPort(), forged), 0);
    ASSERT_TRUE(t.Sync());
    EXPECT_EQ(0, UdpInbox(6).CountAfter(IsServer(18), kQuietMs));
    EXPECT_EQ(0, t.inbox().CountAfter(IsServer(16), 0));
    EXPECT_EQ(0, t.inbox().CountAfter([&](const Bytes& m) { return m == forged; }, 0));

    // Relays for the member still go to its own endpoint, and only there.
    const Bytes toMember = Relay(2, kUdpMemberId, kTeacherId, kChatWord, kTeacherId, {'t'});
    ASSERT_TRUE(t.Send(toMember));
    EXPECT_TRUE(UdpInbox(5).Take([&](const Bytes& m) { return m == toMember; }, nullptr, kWaitMs));
    EXPECT_EQ(0, UdpInbox(6).CountAfter([&](const Bytes& m) { return m == toMember; }, kQuietMs));

    // The member's own datagrams are its own.
    ASSERT_GT(SendUdp(own, server.UdpPort(), Command(17, {kUdpMemberId})), 0);
    EXPECT_TRUE(UdpInbox(5).Take(IsServer(18), nullptr, kWaitMs));
    const Bytes honest = Relay(2, kTeacherId, kUdpMemberId, kChatWord, kUdpMemberId, {'h'});
    ASSERT_GT(SendUdp(own, server.UdpPort(), honest), 0);
    EXPECT_TRUE(t.inbox().Take([&](const Bytes& m) { return m == honest; }, nullptr, kWaitMs));
    EXPECT_EQ(0, t.inbox().CountAfter(IsServer(16), 0));
}

TEST_F(UdpSourceTest, NoRelayIsTakenOverUdpBeforeTheEndpointIsKnown) {
    Member s;
    ASSERT_TRUE(s.Connect(server.TcpPort()));
    ASSERT_EQ(0, s.Login({"s1", "p1"}));  // no UDP port reported
    ASSERT_TRUE(s.Enter(kClassroomId));
    ASSERT_TRUE(t.Sync());
    t.inbox().Clear();
    const Bytes forged = Relay(2, kTeacherId, kStudent1Id, kChatWord, kStudent1Id, {'f'});
    ASSERT_GT(SendUdp(stranger, server.UdpPort(), forged), 0);
    ASSERT_TRUE(t.Sync());
    EXPECT_EQ(0, t.inbox().CountAfter([&](const Bytes& m) { return m == forged; }, kQuietMs));

    // The first heartbeat teaches the endpoint; a later one from another port does not move it.
    ASSERT_GT(SendUdp(own, server.UdpPort(), Command(17, {kStudent1Id})), 0);
    EXPECT_TRUE(UdpInbox(5).Take(IsServer(18), nullptr, kWaitMs));
    Bytes address;
    ASSERT_TRUE(t.inbox().Take(IsServer(16), &address, kWaitMs));
    EXPECT_EQ(own.GetLocalPort(), Get16(address, 12));
    ASSERT_GT(SendUdp(stranger, server.UdpPort(), Command(17, {kStudent1Id})), 0);
    EXPECT_EQ(0, UdpInbox(6).CountAfter(IsServer(18), kQuietMs));
    EXPECT_EQ(0, t.inbox().CountAfter(IsServer(16), 0));
}

}  // namespace
