// Relayed messages (kinds 2 and 3) reach the named member or group and never the sender;
// forged senders are dropped; heartbeats over TCP and UDP; the UDP probe reflector.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "server_fixture.h"
#include "transport/CUDPCastSocket.h"
#include "transport/TransportSettings.h"

using namespace srvtest;

namespace {

class RelayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start(TestConfig()));
        In(t, "teacher", "tpw");
        In(a, "s1", "p1");
        In(b, "s2", "p2");
        In(c, "s3", "p3");
        for (Member* m : {&t, &a, &b, &c})
            m->inbox().Clear();
    }
    void In(Member& m, const char* login, const char* password) {
        ASSERT_TRUE(m.Connect(server.TcpPort()));
        ASSERT_EQ(0, m.Login({login, password}));
        ASSERT_TRUE(m.Enter(kClassroomId));
    }
    static std::function<bool(const Bytes&)> IsRelay(const Bytes& sent) {
        return [sent](const Bytes& m) { return m == sent; };
    }
    ServerProcess server;
    Member t, a, b, c;
};

TEST_F(RelayTest, ToOneMemberArrivesIntactThereOnly) {
    const Bytes msg = Relay(2, kStudent2Id, kTeacherId, kChatWord, kTeacherId, {'h', 'i', 0});
    ASSERT_TRUE(t.Send(msg));
    EXPECT_TRUE(b.inbox().Take(IsRelay(msg), nullptr, kWaitMs));
    EXPECT_EQ(0, a.inbox().CountAfter(IsRelay(msg), kQuietMs));
    EXPECT_EQ(0, c.inbox().CountAfter(IsRelay(msg), 0));
    EXPECT_EQ(0, t.inbox().CountAfter(IsRelay(msg), 0));
}

TEST_F(RelayTest, ToTheWholeClassReachesEveryoneButTheSender) {
    const Bytes msg = Relay(3, 0xFFFFFFFD, kStudent1Id, kChatWord, kStudent1Id, {'x', 0});
    ASSERT_TRUE(a.Send(msg));
    for (Member* m : {&t, &b, &c})
        EXPECT_TRUE(m->inbox().Take(IsRelay(msg), nullptr, kWaitMs));
    EXPECT_EQ(0, a.inbox().CountAfter(IsRelay(msg), kQuietMs));
}

TEST_F(RelayTest, ToAGroupFollowsItsMembership) {
    const DWORD group = (kTeacherId << 24) | 3;
    ASSERT_TRUE(t.Send(Command(6, {group, 3, kTeacherId, kStudent1Id, kStudent3Id})));
    ASSERT_TRUE(t.Send(Command(9, {group, 1, kStudent3Id})));
    ASSERT_TRUE(t.Send(Command(8, {group, 1, kStudent2Id})));
    const Bytes msg = Relay(3, group, kTeacherId, kChatWord, kTeacherId, {'g', 0});
    ASSERT_TRUE(t.Send(msg));
    EXPECT_TRUE(a.inbox().Take(IsRelay(msg), nullptr, kWaitMs));
    EXPECT_TRUE(b.inbox().Take(IsRelay(msg), nullptr, kWaitMs));
    EXPECT_EQ(0, c.inbox().CountAfter(IsRelay(msg), kQuietMs));
    EXPECT_EQ(0, t.inbox().CountAfter(IsRelay(msg), 0));  // a member of its own group

    ASSERT_TRUE(t.Send(Command(7, {group})));
    const Bytes after = Relay(3, group, kTeacherId, kChatWord, kTeacherId, {'h', 0});
    ASSERT_TRUE(t.Send(after));
    EXPECT_EQ(0, a.inbox().CountAfter(IsRelay(after), kQuietMs));
}

TEST_F(RelayTest, TheKickGroupReachesOnlyTheMembersSentOut) {
    // The kick-out's group 5: opened with one student, told, closed.
    ASSERT_TRUE(t.Send(Command(6, {5, 1, kStudent1Id})));
    const Bytes kicked = Relay(3, 5, kTeacherId, 0x01341700, kTeacherId, {20, 0, 0, 0});
    ASSERT_TRUE(t.Send(kicked));
    EXPECT_TRUE(a.inbox().Take(IsRelay(kicked), nullptr, kWaitMs));
    EXPECT_EQ(0, b.inbox().CountAfter(IsRelay(kicked), kQuietMs));
    EXPECT_EQ(0, c.inbox().CountAfter(IsRelay(kicked), 0));
    EXPECT_EQ(0, t.inbox().CountAfter(IsRelay(kicked), 0));
    ASSERT_TRUE(t.Send(Command(7, {5})));
    const Bytes late = Relay(3, 5, kTeacherId, 0x01341700, kTeacherId, {21, 0, 0, 0});
    ASSERT_TRUE(t.Send(late));
    EXPECT_EQ(0, a.inbox().CountAfter(IsRelay(late), kQuietMs));
}

TEST_F(RelayTest, ForgedSenderIsDropped) {
    const Bytes forgedFirst = Relay(2, kStudent2Id, kTeacherId, kChatWord, kStudent1Id, {'f'});
    const Bytes forgedSecond = Relay(2, kStudent2Id, kStudent1Id, kChatWord, kTeacherId, {'f'});
    const Bytes toSelf = Relay(2, kStudent1Id, kStudent1Id, kChatWord, kStudent1Id, {'s'});
    ASSERT_TRUE(a.Send(forgedFirst));
    ASSERT_TRUE(a.Send(forgedSecond));
    ASSERT_TRUE(a.Send(toSelf));
    // The link still works: a true message after them gets through.
    const Bytes honest = Relay(2, kStudent2Id, kStudent1Id, kChatWord, kStudent1Id, {'o'});
    ASSERT_TRUE(a.Send(honest));
    EXPECT_TRUE(b.inbox().Take(IsRelay(honest), nullptr, kWaitMs));
    EXPECT_EQ(0, b.inbox().CountAfter(IsRelay(forgedFirst), kQuietMs));
    EXPECT_EQ(0, b.inbox().CountAfter(IsRelay(forgedSecond), 0));
    EXPECT_EQ(0, a.inbox().CountAfter(IsRelay(toSelf), 0));
}

// A member that has fallen behind a sender's screen frames (video pictures, media-file
// stream) gets the sender's stop notice only after them, or the page they ended comes back;
// a chat line from the same sender still passes the frames queued before it.
TEST_F(RelayTest, AStopNoticeStaysBehindQueuedMediaButAChatLineDoesNot) {
    struct Case {
        const char* name;
        DWORD data;
        DWORD stop;
    };
    const Case cases[] = {{"screen frames, cast stopped", 0x01040500, 0x01340A00},
                          {"video pictures, cast ended", 0x01040200, 0x01340800},
                          {"media-file stream, broadcast closed", 0x01141300, 0x01341200}};
    // Far more than the kernel buffers of a link that is not read: most wait at the server.
    constexpr int kFrames = 200;
    constexpr size_t kFrameBytes = 32 * 1024;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto isData = [&k](const Bytes& m) { return Get32(m, 12) == k.data; };
        b.Hold();
        for (int n = 0; n < kFrames; ++n)
            ASSERT_TRUE(t.SendWhole(Relay(2, kStudent2Id, kTeacherId, k.data, kTeacherId,
                                          Bytes(kFrameBytes, static_cast<BYTE>(n)))));
        const Bytes stop = Relay(2, kStudent2Id, kTeacherId, k.stop, kTeacherId, {});
        const Bytes chat = Relay(2, kStudent2Id, kTeacherId, kChatWord, kTeacherId, {'c', 0});
        ASSERT_TRUE(t.Send(stop));
        ASSERT_TRUE(t.Send(chat));
        ASSERT_TRUE(t.Sync());
        b.Release();
        // By the order they came in, not by what had come when this thread looked.
        const int beforeChat = b.inbox().CountBefore(isData, IsRelay(chat), kWaitMs);
        EXPECT_GE(beforeChat, 0);
        EXPECT_LT(beforeChat, kFrames);
        EXPECT_EQ(kFrames, b.inbox().CountBefore(isData, IsRelay(stop), kWaitMs));
        ASSERT_TRUE(b.inbox().Take(IsRelay(chat), nullptr, kWaitMs));
        ASSERT_TRUE(b.inbox().Take(IsRelay(stop), nullptr, kWaitMs));
        for (int n = 0; n < kFrames; ++n)
            ASSERT_TRUE(b.inbox().Take(isData, nullptr, kWaitMs));
    }
}

TEST_F(RelayTest, HeartbeatOverTcp) {
    ASSERT_TRUE(a.Send(Command(17, {kStudent1Id})));
    Bytes answer;
    ASSERT_TRUE(a.inbox().Take(IsServer(18), &answer, kWaitMs));
    EXPECT_EQ(0x01211200u, Get32(answer, 0));
    // Not for another member's id.
    ASSERT_TRUE(a.Send(Command(17, {kStudent2Id})));
    EXPECT_EQ(0, a.inbox().CountAfter(IsServer(18), kQuietMs));
}

TEST_F(RelayTest, HeartbeatOverUdpIsAnsweredAndTheAddressAnnounced) {
    CUDPCastSocket udp;
    ASSERT_TRUE(OpenUdp(udp, &UdpDeliver<1>));
    UdpInbox(1).Clear();
    const Bytes hb = Command(17, {kStudent1Id});
    ASSERT_GT(udp.Send(Loopback(), htons(static_cast<uint16_t>(server.UdpPort())), hb.data(),
                       static_cast<int>(hb.size()), 1, 1, 0),
              0);
    ASSERT_TRUE(UdpInbox(1).Take(IsServer(18), nullptr, kWaitMs));
    Bytes address;
    ASSERT_TRUE(t.inbox().Take(IsServer(16), &address, kWaitMs));
    ASSERT_EQ(4u + 10u, address.size());
    EXPECT_EQ(kStudent1Id, Get32(address, 4));
    EXPECT_EQ(Loopback(), Get32(address, 8));
    EXPECT_EQ(udp.GetLocalPort(), Get16(address, 12));
    EXPECT_EQ(0, a.inbox().CountAfter(IsServer(16), kQuietMs));

    // A relay over UDP from that endpoint is passed on; the same from elsewhere is not.
    const Bytes msg = Relay(2, kStudent2Id, kStudent1Id, kChatWord, kStudent1Id, {'u'});
    udp.Send(Loopback(), htons(static_cast<uint16_t>(server.UdpPort())), msg.data(),
             static_cast<int>(msg.size()), 1, 1, 0);
    EXPECT_TRUE(b.inbox().Take(IsRelay(msg), nullptr, kWaitMs));
    CUDPCastSocket stranger;
    ASSERT_TRUE(OpenUdp(stranger, &UdpDeliver<2>));
    const Bytes spoof = Relay(2, kStudent2Id, kStudent1Id, kChatWord, kStudent1Id, {'x'});
    stranger.Send(Loopback(), htons(static_cast<uint16_t>(server.UdpPort())), spoof.data(),
                  static_cast<int>(spoof.size()), 1, 1, 0);
    EXPECT_EQ(0, b.inbox().CountAfter(IsRelay(spoof), kQuietMs));
}

TEST_F(RelayTest, UdpReceiverGetsRelaysOverUdp) {
    Member u;
    ASSERT_TRUE(u.Connect(server.TcpPort()));
    ASSERT_EQ(0, u.Login({"udp", "pu"}));  // account forces receive protocol UDP
    ASSERT_TRUE(u.Enter(kClassroomId));
    CUDPCastSocket udp;
    ASSERT_TRUE(OpenUdp(udp, &UdpDeliver<3>));
    UdpInbox(3).Clear();
    const Bytes hb = Command(17, {22});
    udp.Send(Loopback(), htons(static_cast<uint16_t>(server.UdpPort())), hb.data(),
             static_cast<int>(hb.size()), 1, 1, 0);
    ASSERT_TRUE(UdpInbox(3).Take(IsServer(18), nullptr, kWaitMs));
    const Bytes msg = Relay(2, 22, kTeacherId, kChatWord, kTeacherId, Bytes(3000, 7));
    ASSERT_TRUE(t.Send(msg));
    EXPECT_TRUE(UdpInbox(3).Take(IsRelay(msg), nullptr, kWaitMs));
    EXPECT_EQ(0, u.inbox().CountAfter(IsRelay(msg), kQuietMs));
}

TEST_F(RelayTest, AStrangersHeartbeatNeverBecomesAnUnknownEndpoint) {
    // The member receives by UDP and its login reported no port: its endpoint is unknown.
    Member u;
    ASSERT_TRUE(u.Connect(server.TcpPort()));
    ASSERT_EQ(0, u.Login({"udp", "pu"}));
    ASSERT_TRUE(u.Enter(kClassroomId));
    t.inbox().Clear();
    // Another computer: a second loopback address stands for it.
    CUDPCastSocket stranger;
    stranger.SetBindIP("127.0.0.2");
    if (!stranger.Create(&UdpDeliver<5>, nullptr, 0, nullptr, CUDPSocket::kModeDirect, "", 0, "",
                         "", 1))
        GTEST_SKIP() << "no second loopback address";
    UdpInbox(5).Clear();
    const DWORD serverPort = htons(static_cast<uint16_t>(server.UdpPort()));
    const Bytes hb = Command(17, {22});
    stranger.Send(Loopback(), serverPort, hb.data(), static_cast<int>(hb.size()), 1, 1, 0);
    EXPECT_EQ(0, UdpInbox(5).CountAfter(IsServer(18), kQuietMs));
    EXPECT_EQ(0, t.inbox().CountAfter(IsServer(16), 0));
    // Relays meant for the member do not go to the stranger.
    const Bytes msg = Relay(2, 22, kTeacherId, kChatWord, kTeacherId, {'s', 0});
    ASSERT_TRUE(t.Send(msg));
    EXPECT_EQ(0, UdpInbox(5).CountAfter(IsRelay(msg), kQuietMs));

    // The member's own first heartbeat, from its link's address, is what teaches the endpoint
    // (it would count as another port had the stranger's been taken).
    CUDPCastSocket own;
    ASSERT_TRUE(OpenUdp(own, &UdpDeliver<6>));
    UdpInbox(6).Clear();
    own.Send(Loopback(), serverPort, hb.data(), static_cast<int>(hb.size()), 1, 1, 0);
    ASSERT_TRUE(UdpInbox(6).Take(IsServer(18), nullptr, kWaitMs));
    Bytes notice;
    ASSERT_TRUE(t.inbox().Take(IsServer(16), &notice, kWaitMs));
    EXPECT_EQ(22u, Get32(notice, 4));
    EXPECT_EQ(Loopback(), Get32(notice, 8));
    EXPECT_EQ(own.GetLocalPort(), Get16(notice, 12));
    ASSERT_TRUE(t.Send(msg));
    EXPECT_TRUE(UdpInbox(6).Take(IsRelay(msg), nullptr, kWaitMs));
    EXPECT_EQ(0, UdpInbox(5).CountAfter(IsRelay(msg), kQuietMs));
}

TEST_F(RelayTest, ProbeIsReflectedAndTeachesTheServerTheAddress) {
    // The probe carries the process-wide own id: make it the student's.
    bmnet::SetOwnId(kStudent1Id);
    CUDPCastSocket udp;
    ASSERT_TRUE(OpenUdp(udp, &UdpDeliver<4>));
    const DWORD serverPort = htons(static_cast<uint16_t>(server.UdpPort()));
    udp.AddUser({0, 0, Loopback(), serverPort, Loopback(), serverPort});
    EXPECT_TRUE(udp.CallUser(0));
    EXPECT_EQ(Loopback(), udp.GetPublicIP());
    Bytes address;
    ASSERT_TRUE(t.inbox().Take(IsServer(16), &address, kWaitMs));
    EXPECT_EQ(kStudent1Id, Get32(address, 4));
    EXPECT_EQ(udp.GetLocalPort(), Get16(address, 12));
    bmnet::SetOwnId(bmnet::kDefaultOwnId);
}

}  // namespace

namespace {

constexpr DWORD kVideoFrameWord = 0x01040200;  // peer command 2, class 0

// A link that never logs in carries its member's video frames to his group, and nothing else.
TEST_F(RelayTest, VideoLinkCarriesOnlyItsMembersFrames) {
    const DWORD group = kTeacherId << 8;
    ASSERT_TRUE(t.Send(Command(6, {group, 2, kStudent1Id, kStudent2Id})));
    ASSERT_TRUE(t.Sync());
    Member link;
    ASSERT_TRUE(link.Connect(server.TcpPort()));
    const Bytes frame =
        Relay(3, group, kTeacherId, kVideoFrameWord, kTeacherId, {1, 0xB0, 0, 0x90, 0, 7, 7});
    ASSERT_TRUE(link.Send(frame));
    EXPECT_TRUE(a.inbox().Take(IsRelay(frame), nullptr, kWaitMs));
    EXPECT_TRUE(b.inbox().Take(IsRelay(frame), nullptr, kWaitMs));
    EXPECT_EQ(0, c.inbox().CountAfter(IsRelay(frame), 0));
    // The link is the teacher's now: a chat line or another member's frame is not carried.
    const Bytes chat = Relay(3, 0xFFFFFFFD, kTeacherId, kChatWord, kTeacherId, {'x', 0});
    const Bytes other =
        Relay(3, kStudent3Id << 8, kStudent3Id, kVideoFrameWord, kStudent3Id, {1, 0, 0, 0, 0, 1});
    ASSERT_TRUE(link.Send(chat));
    ASSERT_TRUE(link.Send(other));
    const Bytes again =
        Relay(3, group, kTeacherId, kVideoFrameWord, kTeacherId, {1, 0xB0, 0, 0x90, 0, 8, 8});
    ASSERT_TRUE(link.Send(again));
    EXPECT_TRUE(a.inbox().Take(IsRelay(again), nullptr, kWaitMs));
    EXPECT_EQ(0, a.inbox().CountAfter(IsRelay(chat), kQuietMs));
    EXPECT_EQ(0, b.inbox().CountAfter(IsRelay(chat), 0));
}

TEST_F(RelayTest, VideoLinkOfAMemberWhoIsNotThereIsRefused) {
    Member link;
    ASSERT_TRUE(link.Connect(server.TcpPort()));
    const Bytes frame = Relay(3, 0xFFFFFFFD, 99, kVideoFrameWord, 99, {1, 0xB0, 0, 0x90, 0, 7});
    ASSERT_TRUE(link.Send(frame));
    for (Member* m : {&t, &a, &b, &c})
        EXPECT_EQ(0, m->inbox().CountAfter(IsRelay(frame), m == &t ? kQuietMs : 0));
}

// A screen link: a TCP link that never logs in carries relays of the member it names from
// his address; it may not speak for another member, nor for a member not logged in.
TEST_F(RelayTest, ScreenLinkRelaysForTheMemberItNamesOnly) {
    constexpr DWORD kFrameWord = 0x01040500;  // peer command 5, class 0
    Member link;
    ASSERT_TRUE(link.Connect(server.TcpPort()));
    const Bytes frame = Relay(3, 0xFFFFFFFD, kTeacherId, kFrameWord, kTeacherId, {1, 2, 3});
    ASSERT_TRUE(link.Send(frame));
    for (Member* m : {&a, &b, &c})
        EXPECT_TRUE(m->inbox().Take(IsRelay(frame), nullptr, kWaitMs));
    // The same link naming another member: dropped.
    const Bytes forged = Relay(3, 0xFFFFFFFD, kStudent1Id, kFrameWord, kStudent1Id, {4});
    ASSERT_TRUE(link.Send(forged));
    EXPECT_EQ(0, b.inbox().CountAfter(IsRelay(forged), kQuietMs));
    // A fresh link naming a member who is not logged in: dropped.
    Member stranger;
    ASSERT_TRUE(stranger.Connect(server.TcpPort()));
    const Bytes ghost = Relay(3, 0xFFFFFFFD, 99, kFrameWord, 99, {5});
    ASSERT_TRUE(stranger.Send(ghost));
    EXPECT_EQ(0, a.inbox().CountAfter(IsRelay(ghost), kQuietMs));
}

}  // namespace
