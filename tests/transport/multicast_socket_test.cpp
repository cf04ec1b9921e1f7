// The multicast socket on loopback: every socket sends through 127.0.0.1 only, with a TTL of
// 0 or 1, so nothing leaves the machine.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "listen_fixture.h"
#include "transport/CMultiCastSocket.h"
#include "transport/TransportSettings.h"

using namespace listentest;

namespace {

constexpr const char* kLoopback = "127.0.0.1";

std::string RandomGroup() {
    std::random_device rd;
    return "239.255." + std::to_string(rd() % 256) + "." + std::to_string(1 + rd() % 254);
}

DWORD GroupAddress(const std::string& group) {
    in_addr a{};
    inet_pton(AF_INET, group.c_str(), &a);
    return a.s_addr;
}

class MulticastTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ClearInboxes();
        group_ = RandomGroup();
        port_ = FreeUdpPort();
        ASSERT_NE(port_, 0u);
    }
    void TearDown() override { ClearInboxes(); }

    // A member that receives into inbox index.
    bool Join(CMultiCastSocket& s, int index, UINT port = 0) {
        return s.Create(AddressCallback(index), group_.c_str(), port ? port : port_, kLoopback, 1,
                        1, 1);
    }
    bool OpenSender(CMultiCastSocket& s, UINT port = 0) {
        return s.Create(nullptr, group_.c_str(), port ? port : port_, kLoopback, 0, 0, 1);
    }
    // Sends one raw datagram to the group.
    void SendRaw(const std::vector<BYTE>& datagram, UINT port = 0) {
        const int fd = LoopbackMulticastSender(0);
        ASSERT_GE(fd, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = GroupAddress(group_);
        to.sin_port = static_cast<in_port_t>(port ? port : port_);
        EXPECT_EQ(::sendto(fd, datagram.data(), datagram.size(), 0,
                           reinterpret_cast<sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(datagram.size()));
        ::close(fd);
    }

    std::string group_;
    UINT port_ = 0;
};

TEST_F(MulticastTest, EveryMemberReceivesEveryMessageWhole) {
    CMultiCastSocket a, b, sender;
    ASSERT_TRUE(Join(a, 0));
    ASSERT_TRUE(Join(b, 1));
    ASSERT_TRUE(OpenSender(sender));

    // A single packet, the largest single packet, the smallest fragmented message, many
    // fragments.
    const int P = bmnet::PacketSize();
    const std::vector<int> sizes = {1, P - 9, P - 8, 50000};
    for (size_t i = 0; i < sizes.size(); ++i) {
        const std::vector<BYTE> message = PlainMessage(sizes[i], static_cast<int>(i));
        EXPECT_GT(sender.Send(0, message.data(), sizes[i], 1, 1), sizes[i]);
        for (int inbox : {0, 1}) {
            ASSERT_TRUE(GetInbox(inbox).WaitForCount(i + 1)) << "size " << sizes[i];
            const Received got = GetInbox(inbox).Snapshot()[i];
            EXPECT_EQ(got.data, message) << "size " << sizes[i];
            EXPECT_EQ(got.sender.sin_addr.s_addr, LoopbackAddress());
        }
    }
}

TEST_F(MulticastTest, AMemberThatRelaysReachesTheOthersAndHearsItself) {
    CMultiCastSocket relay, other;
    ASSERT_TRUE(Join(relay, 0));
    ASSERT_TRUE(Join(other, 1));
    const std::vector<BYTE> message = PlainMessage(3000, 11);
    EXPECT_GT(relay.Send(0, message.data(), 3000, 1, 1), 3000);
    ASSERT_TRUE(GetInbox(1).WaitForCount(1));
    EXPECT_EQ(GetInbox(1).Snapshot()[0].data, message);
    // Members keep multicast loopback on, so the relaying member gets its own message too.
    ASSERT_TRUE(GetInbox(0).WaitForCount(1));
    EXPECT_EQ(GetInbox(0).Snapshot()[0].data, message);
}

TEST_F(MulticastTest, PortZeroSendsToTheCreatePortAndAnotherPortReachesItsMembers) {
    const UINT otherPort = FreeUdpPort();
    ASSERT_NE(otherPort, port_);
    CMultiCastSocket here, there, sender;
    ASSERT_TRUE(Join(here, 0));
    ASSERT_TRUE(Join(there, 1, otherPort));
    ASSERT_TRUE(OpenSender(sender));

    const std::vector<BYTE> first = PlainMessage(100, 1);
    const std::vector<BYTE> second = PlainMessage(200, 2);
    sender.Send(0, first.data(), 100, 1, 1);
    sender.Send(otherPort, second.data(), 200, 1, 1);
    ASSERT_TRUE(GetInbox(0).WaitForCount(1));
    ASSERT_TRUE(GetInbox(1).WaitForCount(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(kQuietMs));
    ASSERT_EQ(GetInbox(0).Count(), 1u);
    ASSERT_EQ(GetInbox(1).Count(), 1u);
    EXPECT_EQ(GetInbox(0).Snapshot()[0].data, first);
    EXPECT_EQ(GetInbox(1).Snapshot()[0].data, second);
}

TEST_F(MulticastTest, UnpacketizedSendGoesRepeatTimesAsOneDatagram) {
    CMultiCastSocket member, sender;
    ASSERT_TRUE(Join(member, 0));
    ASSERT_TRUE(OpenSender(sender));
    const std::vector<BYTE> packet = SinglePacket(PlainMessage(40, 3));
    EXPECT_EQ(sender.Send(0, packet.data(), static_cast<int>(packet.size()), 2, 0),
              static_cast<int>(packet.size()));
    EXPECT_EQ(sender.Send(0, packet.data(), static_cast<int>(packet.size())),
              static_cast<int>(packet.size()));
    ASSERT_TRUE(GetInbox(0).WaitForCount(3));
    for (const Received& r : GetInbox(0).Snapshot())
        EXPECT_EQ(r.data, PlainMessage(40, 3));
}

TEST_F(MulticastTest, ShortForeignAndUnknownDatagramsAreDropped) {
    CMultiCastSocket member;
    ASSERT_TRUE(Join(member, 0));
    std::vector<BYTE> noMagic = SinglePacket(PlainMessage(20, 4));
    noMagic[0] ^= 0xFF;
    std::vector<BYTE> unknownType = SinglePacket(PlainMessage(20, 5));
    unknownType[4] = 0x32;
    std::vector<BYTE> shortFragment = SinglePacket(PlainMessage(5, 6));
    shortFragment[4] = 0x31;
    const std::vector<std::vector<BYTE>> dropped = {
        {},      SinglePacket({}),  // 9 bytes: nothing after the header
        noMagic, unknownType,      shortFragment, PlainMessage(300, 7),
    };
    for (const auto& datagram : dropped)
        SendRaw(datagram);
    // Datagrams of one sender arrive in order on loopback: the marker comes last.
    const std::vector<BYTE> marker = {0x42};
    SendRaw(SinglePacket(marker));  // 10 bytes: the smallest that counts
    ASSERT_TRUE(GetInbox(0).WaitForCount(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(kQuietMs));
    ASSERT_EQ(GetInbox(0).Count(), 1u);
    EXPECT_EQ(GetInbox(0).Snapshot()[0].data, marker);
}

TEST_F(MulticastTest, DatagramLargerThanTheReceiveBufferIsCut) {
    const int saved = bmnet::PacketSize();
    bmnet::SetPacketSize(300);
    CMultiCastSocket member;  // receive buffer: 100 packets of 300 bytes
    bmnet::SetPacketSize(saved);
    ASSERT_EQ(member.GetReceiveBufferSize(), 30000);
    ASSERT_TRUE(Join(member, 0));
    const std::vector<BYTE> message = PlainMessage(40000, 8);
    SendRaw(SinglePacket(message));
    ASSERT_TRUE(GetInbox(0).WaitForCount(1));
    const std::vector<BYTE> got = GetInbox(0).Snapshot()[0].data;
    ASSERT_EQ(got.size(), 30000u - 9);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), message.begin()));
}

TEST(MulticastSpeed, IsClampedAndResetByEveryNewSocket) {
    struct Case {
        int set;
        int expected;
    };
    for (const Case c : {Case{-4, 0}, Case{0, 0}, Case{3, 3}, Case{5, 5}, Case{9, 5}}) {
        CMultiCastSocket::SetSendSpeed(c.set);
        EXPECT_EQ(CMultiCastSocket::GetSendSpeed(), c.expected) << c.set;
    }
    CMultiCastSocket::SetSendSpeed(5);
    CMultiCastSocket another;
    EXPECT_EQ(CMultiCastSocket::GetSendSpeed(), CMultiCastSocket::kDefaultSendSpeed);
}

TEST(MulticastSpeed, PausesAfterEverySpeedPlusOnePackets) {
    struct Case {
        int speed;
        std::vector<int> pauses;  // within packets 0..18
    };
    const Case cases[] = {
        {0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
        {2, {3, 6, 9, 12, 15, 18}},
        {5, {6, 12, 18}},
    };
    for (const Case& c : cases) {
        std::vector<int> pauses;
        for (int j = 0; j <= 18; ++j)
            if (CMultiCastSocket::PausesAfter(j, c.speed)) pauses.push_back(j);
        EXPECT_EQ(pauses, c.pauses) << "speed " << c.speed;
    }
}

TEST_F(MulticastTest, CreateFailsAndSaysWhyWithoutShowingAnything) {
    CMultiCastSocket s;
    EXPECT_FALSE(s.Create(nullptr, "not an address", port_, kLoopback, 1, 1, 1));
    EXPECT_NE(s.LastError(), 0);
    EXPECT_FALSE(s.Create(nullptr, group_.c_str(), port_, "nowhere", 1, 1, 1));
    EXPECT_NE(s.LastError(), 0);
    // A unicast address cannot be joined.
    EXPECT_FALSE(s.Create(nullptr, kLoopback, port_, kLoopback, 1, 1, 1));
    EXPECT_NE(s.LastError(), 0);
    EXPECT_FALSE(s.IsRunning());
    const BYTE byte = 1;
    EXPECT_EQ(s.Send(0, &byte, 1, 1, 1), 0);
    EXPECT_EQ(s.Send(0, &byte, 1), 0);
    ASSERT_TRUE(Join(s, 0));
    EXPECT_EQ(s.LastError(), 0);
}

TEST_F(MulticastTest, CreateAgainLeavesThePreviousGroup) {
    CMultiCastSocket member, sender;
    ASSERT_TRUE(Join(member, 0));
    ASSERT_TRUE(OpenSender(sender));
    // The next group: the last octet moved on by one.
    in_addr next{};
    inet_pton(AF_INET, group_.c_str(), &next);
    BYTE* octets = reinterpret_cast<BYTE*>(&next.s_addr);
    octets[3] = static_cast<BYTE>(octets[3] % 254 + 1);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &next, text, sizeof text);
    group_ = text;
    ASSERT_TRUE(Join(member, 0));
    CMultiCastSocket newSender;
    ASSERT_TRUE(OpenSender(newSender));

    const std::vector<BYTE> old = PlainMessage(10, 9);
    const std::vector<BYTE> fresh = PlainMessage(10, 10);
    sender.Send(0, old.data(), 10, 1, 1);
    newSender.Send(0, fresh.data(), 10, 1, 1);
    ASSERT_TRUE(GetInbox(0).WaitForCount(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(kQuietMs));
    ASSERT_EQ(GetInbox(0).Count(), 1u);
    EXPECT_EQ(GetInbox(0).Snapshot()[0].data, fresh);
}

CMultiCastSocket* g_closeFromCallback = nullptr;
std::atomic<int> g_closeCalls{0};

void CloseGroupInCallback(BYTE*, int, void*) {
    ++g_closeCalls;
    g_closeFromCallback->Close();
}

TEST_F(MulticastTest, CloseFromInsideTheCallbackEndsReceiving) {
    g_closeCalls = 0;
    auto member = std::make_unique<CMultiCastSocket>();
    g_closeFromCallback = member.get();
    ASSERT_TRUE(member->Create(&CloseGroupInCallback, group_.c_str(), port_, kLoopback, 1, 1, 1));
    CMultiCastSocket sender;
    ASSERT_TRUE(OpenSender(sender));
    const BYTE byte = 7;
    for (int i = 0; i < 50 && g_closeCalls.load() == 0; ++i) {
        sender.Send(0, &byte, 1, 1, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(g_closeCalls.load(), 1);
    EXPECT_FALSE(member->IsRunning());
    sender.Send(0, &byte, 1, 1, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(kQuietMs));
    EXPECT_EQ(g_closeCalls.load(), 1);
    member.reset();  // destroying after a close from the callback is sound
    member = std::make_unique<CMultiCastSocket>();
    member->Close();
    member->Close();
}

}  // namespace
