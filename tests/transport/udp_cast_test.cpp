// Sending and receiving whole messages with CUDPCastSocket on loopback: packets, repeats,
// address lists, reassembly and what is dropped.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "base/ByteOrder.h"
#include "transport/CUDPCastSocket.h"
#include "transport/TransportSettings.h"
#include "transport/internal/CMemCellPool.h"
#include "transport/internal/PeerDatagram.h"
#include "transport/internal/WireFormat.h"
#include "udp_peer_fixture.h"

using namespace udptest;

namespace {

constexpr int P = 1024;

class UdpCastTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CUDPSocket::Init(7);
        CUDPSocket::SetPackSize(P);
        CUDPSocket::SetBandWidth(0);
        for (DeliveryInbox* i : {&InboxOf<1>(), &InboxOf<2>(), &InboxOf<3>(), &InboxOf<4>(),
                                 &InboxOf<5>(), &InboxOf<11>()})
            i->Clear();
    }

    // The packets a message is cut into, one datagram each.
    static std::vector<std::vector<BYTE>> PacketsOf(const std::vector<BYTE>& message) {
        int length = 0;
        CellRef cell(bmnet::Packetize(message.data(), static_cast<int>(message.size()), &length,
                                      CMemCellPool::Library(), 1, P));
        std::vector<std::vector<BYTE>> packets;
        for (int offset = 0; cell.get() && offset < length; offset += P) {
            const int n = std::min(P, length - offset);
            packets.emplace_back(cell.get()->data + offset, cell.get()->data + offset + n);
        }
        return packets;
    }

    // A packet with its message id blanked: ids differ from one cut to the next.
    static std::vector<BYTE> WithoutId(std::vector<BYTE> packet) {
        if (packet.size() >= 9) std::fill(packet.begin() + 5, packet.begin() + 9, 0);
        return packet;
    }
};

TEST_F(UdpCastTest, MessagesOfEverySizeArriveWholeWithTheSenderAsContext) {
    CUDPCastSocket sender;
    CUDPCastSocket receiver;
    ASSERT_TRUE(OpenOnLoopback(sender, CUDPSocket::kModeDirect));
    ASSERT_TRUE(OpenOnLoopback(receiver, CUDPSocket::kModeDirect, Deliver<1>, DeliverRaw<11>));
    sender.SetSendSpeed(5);
    // One byte; the largest single packet; the smallest two-fragment message; exactly two
    // full fragments; 64 KB; 200 KB.
    const int sizes[] = {1, P - 9, P - 8, 2 * (P - 19), 65536, 200000};
    int seed = 0;
    for (int size : sizes) {
        SCOPED_TRACE(size);
        const std::vector<BYTE> message = Pattern(size, ++seed);
        const auto packets = PacketsOf(message);
        int expectedBytes = 0;
        for (const auto& p : packets)
            expectedBytes += static_cast<int>(p.size());
        EXPECT_EQ(sender.Send(Loopback(), receiver.GetLocalPort(), message.data(), size, 1, 1, 0),
                  expectedBytes);
        ASSERT_TRUE(InboxOf<1>().WaitFor(1, kUdpWaitMs));
        const auto got = InboxOf<1>().Take();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].data, message);
        EXPECT_EQ(got[0].from.sin_addr.s_addr, Loopback());
        EXPECT_EQ(got[0].from.sin_port, sender.GetLocalPort());

        // The raw callback saw every packet, headers included, before the message.
        ASSERT_TRUE(InboxOf<11>().WaitFor(packets.size(), kUdpWaitMs));
        const auto raw = InboxOf<11>().Take();
        ASSERT_EQ(raw.size(), packets.size());
        for (size_t i = 0; i < raw.size(); ++i) {
            EXPECT_EQ(raw[i].single, packets.size() == 1 ? 1 : 0);
            EXPECT_EQ(raw[i].from.sin_port, sender.GetLocalPort());
            EXPECT_EQ(raw[i].data.size(), packets[i].size());
        }
    }
}

TEST_F(UdpCastTest, RepeatSendsTheWholeMessageOverAgain) {
    CUDPCastSocket sender;
    RawUdpEndpoint target;
    ASSERT_TRUE(OpenOnLoopback(sender, CUDPSocket::kModeDirect));
    const std::vector<BYTE> message = Pattern(5000);
    const auto packets = PacketsOf(message);
    ASSERT_EQ(packets.size(), 5u);
    EXPECT_EQ(sender.Send(Loopback(), target.Port(), message.data(), 5000, 3, 1, 0),
              3 * (5000 + 5 * 19));
    const auto got = target.ReceiveAll(kUdpQuietMs);
    ASSERT_EQ(got.size(), 15u);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(WithoutId(got[i]), WithoutId(packets[i % 5])) << i;
        // The same cut goes out again: one message, one id.
        EXPECT_EQ(got[i], got[i % 5]) << i;
    }
}

TEST_F(UdpCastTest, UnpacketizedSendIsOneDatagramHoldingTheData) {
    CUDPCastSocket sender;
    RawUdpEndpoint target;
    const std::vector<BYTE> data = Pattern(3000);
    // Not running: nothing.
    EXPECT_EQ(sender.Send(Loopback(), target.Port(), data.data(), 3000, 1, 0, 0), 0);
    EXPECT_EQ(sender.Send(Loopback(), target.Port(), data.data(), 3000, 1, 1, 0), 0);
    ASSERT_TRUE(OpenOnLoopback(sender, CUDPSocket::kModeDirect));
    EXPECT_EQ(sender.Send(Loopback(), target.Port(), data.data(), 3000, 3, 0, 0), 3000);
    const auto got = target.ReceiveAll(kUdpQuietMs);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], data);
}

TEST_F(UdpCastTest, ListSendReachesEveryAddress) {
    constexpr RECEIVE_CALLBACK callbacks[] = {Deliver<1>, Deliver<2>, Deliver<3>, Deliver<4>,
                                              Deliver<5>};
    DeliveryInbox* inboxes[] = {&InboxOf<1>(), &InboxOf<2>(), &InboxOf<3>(), &InboxOf<4>(),
                                &InboxOf<5>()};
    CUDPCastSocket sender;
    ASSERT_TRUE(OpenOnLoopback(sender, CUDPSocket::kModeDirect));
    std::vector<std::unique_ptr<CUDPCastSocket>> receivers;
    std::vector<DWORD> ips, ports;
    for (RECEIVE_CALLBACK cb : callbacks) {
        receivers.push_back(std::make_unique<CUDPCastSocket>());
        ASSERT_TRUE(OpenOnLoopback(*receivers.back(), CUDPSocket::kModeDirect, cb));
        ips.push_back(Loopback());
        ports.push_back(receivers.back()->GetLocalPort());
    }
    for (int size : {100, 20000}) {
        const std::vector<BYTE> message = Pattern(size, size);
        for (int packetize : {0, 1}) {
            // Unpacketized data is delivered too when it is a single packet already.
            const std::vector<BYTE> sent = packetize ? message : PacketsOf(message).front();
            if (!packetize && size > P - 9) continue;
            sender.Send(ips, ports, sent.data(), static_cast<int>(sent.size()), 1, packetize, 0);
            for (DeliveryInbox* inbox : inboxes) {
                ASSERT_TRUE(inbox->WaitFor(1, kUdpWaitMs));
                const auto got = inbox->Take();
                ASSERT_EQ(got.size(), 1u);
                EXPECT_EQ(got[0].data, message);
                EXPECT_EQ(got[0].from.sin_port, sender.GetLocalPort());
            }
        }
    }
    // A port list shorter than the address list leaves the unpaired addresses out.
    std::vector<DWORD> fewerPorts(ports.begin(), ports.begin() + 2);
    const std::vector<BYTE> message = Pattern(50);
    sender.Send(ips, fewerPorts, message.data(), 50, 1, 1, 0);
    ASSERT_TRUE(inboxes[0]->WaitFor(1, kUdpWaitMs));
    ASSERT_TRUE(inboxes[1]->WaitFor(1, kUdpWaitMs));
    for (int i = 2; i < 5; ++i)
        EXPECT_FALSE(inboxes[i]->WaitFor(1, kUdpQuietMs)) << i;
}

TEST_F(UdpCastTest, ListSendGivesEachPacketToEveryPairBeforeTheNext) {
    CUDPCastSocket sender;
    RawUdpEndpoint a;
    RawUdpEndpoint b;
    ASSERT_TRUE(OpenOnLoopback(sender, CUDPSocket::kModeDirect));
    // The same endpoint twice, so that one socket sees the order of the whole list.
    const std::vector<DWORD> ips = {Loopback(), Loopback(), Loopback()};
    const std::vector<DWORD> ports = {a.Port(), a.Port(), b.Port()};
    const std::vector<BYTE> message = Pattern(3500);
    const auto packets = PacketsOf(message);
    ASSERT_EQ(packets.size(), 4u);
    sender.Send(ips, ports, message.data(), 3500, 2, 1, 0);
    const auto atA = a.ReceiveAll(kUdpQuietMs);
    const auto atB = b.ReceiveAll(kUdpQuietMs);
    ASSERT_EQ(atA.size(), 16u);
    ASSERT_EQ(atB.size(), 8u);
    for (size_t i = 0; i < atA.size(); ++i)
        EXPECT_EQ(WithoutId(atA[i]), WithoutId(packets[(i / 2) % 4])) << i;
    for (size_t i = 0; i < atB.size(); ++i)
        EXPECT_EQ(WithoutId(atB[i]), WithoutId(packets[i % 4])) << i;
}

TEST_F(UdpCastTest, FragmentsInAnyOrderWithDuplicatesMakeOneMessage) {
    CUDPCastSocket receiver;
    RawUdpEndpoint sender;
    ASSERT_TRUE(OpenOnLoopback(receiver, CUDPSocket::kModeDirect, Deliver<1>));
    const std::vector<BYTE> message = Pattern(4000);
    const auto packets = PacketsOf(message);
    ASSERT_EQ(packets.size(), 4u);
    for (int index : {2, 0, 2, 3, 0, 1, 1, 3})
        sender.SendTo(Loopback(), receiver.GetLocalPort(), packets[index].data(),
                      static_cast<int>(packets[index].size()));
    ASSERT_TRUE(InboxOf<1>().WaitFor(1, kUdpWaitMs));
    EXPECT_FALSE(InboxOf<1>().WaitFor(2, kUdpQuietMs));
    const auto got = InboxOf<1>().Take();
    EXPECT_EQ(got[0].data, message);
    EXPECT_EQ(got[0].from.sin_port, sender.Port());
}

// Datagrams that break the rules leave no trace: no delivery, and the socket goes on.
TEST_F(UdpCastTest, MalformedDatagramsAreDropped) {
    CUDPCastSocket receiver;
    RawUdpEndpoint sender;
    ASSERT_TRUE(OpenOnLoopback(receiver, CUDPSocket::kModeDirect, Deliver<1>, DeliverRaw<11>));
    const std::vector<BYTE> message = Pattern(2500);
    const auto fragments = PacketsOf(message);
    const std::vector<BYTE> single = PacketsOf(Pattern(20)).front();
    auto edited = [](std::vector<BYTE> p, size_t offset, std::vector<BYTE> bytes) {
        std::copy(bytes.begin(), bytes.end(), p.begin() + static_cast<long>(offset));
        return p;
    };
    auto cut = [](std::vector<BYTE> p, size_t n) {
        p.resize(n);
        return p;
    };
    struct Case {
        const char* name;
        std::vector<BYTE> datagram;
        bool rawSeesIt;
    };
    const Case cases[] = {
        {"single packet header only", cut(single, 9), false},
        {"no magic", edited(single, 0, {0xAE}), false},
        {"unknown type", edited(single, 4, {0x32}), false},
        {"fragment header cut short", cut(fragments[0], 18), false},
        {"fragment count 0", edited(fragments[0], 13, {0, 0}), true},
        {"fragment count 4097", edited(fragments[0], 13, {0x01, 0x10}), true},
        {"index equal to count", edited(fragments[0], 15, {3, 0}), true},
        {"data size above the limit", edited(fragments[0], 17, {0x01, 0x10}), true},
        {"total beyond what the fragments hold", edited(fragments[0], 9, {0xFF, 0xFF, 0, 0}), true},
        {"fragment with missing data", cut(fragments[1], 500), true},
        {"probe answer nobody asked for", Probe(0x42, 7, 0, 0, 0, 0), false},
        {"bare keep-alive echo", {0x44, 0x43, 0, 0, 0}, false},
        {"empty-looking datagram", {0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sender.SendTo(Loopback(), receiver.GetLocalPort(), c.datagram.data(),
                                  static_cast<int>(c.datagram.size())));
        // A good single packet behind it shows that the bad one was handled.
        ASSERT_TRUE(sender.SendTo(Loopback(), receiver.GetLocalPort(), single.data(),
                                  static_cast<int>(single.size())));
        ASSERT_TRUE(InboxOf<1>().WaitFor(1, kUdpWaitMs));
        const auto got = InboxOf<1>().Take();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].data, Pattern(20));
        const auto raw = InboxOf<11>().Take();
        ASSERT_EQ(raw.size(), c.rawSeesIt ? 2u : 1u);
        EXPECT_EQ(raw.back().data, single);
    }
    // The rejected fragments left nothing behind that spoils the real message.
    for (const auto& f : fragments)
        sender.SendTo(Loopback(), receiver.GetLocalPort(), f.data(), static_cast<int>(f.size()));
    ASSERT_TRUE(InboxOf<1>().WaitFor(1, kUdpWaitMs));
    EXPECT_EQ(InboxOf<1>().Take()[0].data, message);
    EXPECT_TRUE(sender.ReceiveAll(kUdpQuietMs).empty());
}

// A callback may close or even destroy the socket it was called from.
CUDPCastSocket* g_victim = nullptr;
std::atomic<int> g_calls{0};

void DestroyFromCallback(BYTE*, int, void*) {
    ++g_calls;
    delete g_victim;
    g_victim = nullptr;
    InboxOf<2>().Push(nullptr, 0, nullptr, -1);
}

void DestroyFromRawCallback(BYTE*, int, void*, int) {
    DestroyFromCallback(nullptr, 0, nullptr);
}

TEST_F(UdpCastTest, SocketMayBeDestroyedFromItsOwnCallbacks) {
    RawUdpEndpoint sender;
    const std::vector<BYTE> message = Pattern(3000);
    const auto fragments = PacketsOf(message);
    for (bool raw : {false, true}) {
        SCOPED_TRACE(raw);
        g_calls = 0;
        g_victim = new CUDPCastSocket;
        ASSERT_TRUE(OpenOnLoopback(*g_victim, CUDPSocket::kModeDirect,
                                   raw ? nullptr : DestroyFromCallback,
                                   raw ? DestroyFromRawCallback : nullptr));
        const UINT port = g_victim->GetLocalPort();
        for (const auto& f : fragments)
            sender.SendTo(Loopback(), port, f.data(), static_cast<int>(f.size()));
        ASSERT_TRUE(InboxOf<2>().WaitFor(1, kUdpWaitMs));
        InboxOf<2>().Clear();
        EXPECT_EQ(g_calls.load(), 1);
    }
    // The port is free again and a new socket works.
    CUDPCastSocket next;
    ASSERT_TRUE(OpenOnLoopback(next, CUDPSocket::kModeDirect, Deliver<1>));
    sender.SendTo(Loopback(), next.GetLocalPort(), fragments[0].data(), P);
    for (size_t i = 1; i < fragments.size(); ++i)
        sender.SendTo(Loopback(), next.GetLocalPort(), fragments[i].data(),
                      static_cast<int>(fragments[i].size()));
    ASSERT_TRUE(InboxOf<1>().WaitFor(1, kUdpWaitMs));
}

TEST_F(UdpCastTest, CreateRefusesWhileOpenAndAfterCloseOpensAgain) {
    CUDPCastSocket s;
    ASSERT_TRUE(OpenOnLoopback(s, CUDPSocket::kModeDirect));
    const UINT first = s.GetLocalPort();
    EXPECT_FALSE(OpenOnLoopback(s, CUDPSocket::kModeDirect));
    EXPECT_EQ(s.GetLocalPort(), first);
    s.Close();
    EXPECT_FALSE(s.IsRunning());
    EXPECT_EQ(s.Close(), 1);
    ASSERT_TRUE(OpenOnLoopback(s, CUDPSocket::kModeDirect));
    // A bind address that is no address fails.
    CUDPCastSocket bad;
    bad.SetBindIP("not-an-address");
    EXPECT_FALSE(bad.Create(nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, 1));
}

// One sender flooding first fragments of large messages is held to its own share: the
// message another sender had begun before the flood still completes.
TEST_F(UdpCastTest, FloodingSenderIsHeldToItsShareWhileOthersComplete) {
    CUDPCastSocket receiver;
    RawUdpEndpoint polite;
    RawUdpEndpoint flooder;
    ASSERT_TRUE(OpenOnLoopback(receiver, CUDPSocket::kModeDirect, Deliver<1>, DeliverRaw<11>));
    const std::vector<BYTE> message = Pattern(8000);
    const auto packets = PacketsOf(message);
    ASSERT_GT(packets.size(), 4u);
    const std::size_t half = packets.size() / 2;
    for (std::size_t i = 0; i < half; ++i)
        polite.SendTo(Loopback(), receiver.GetLocalPort(), packets[i].data(),
                      static_cast<int>(packets[i].size()));
    std::size_t seen = half;
    ASSERT_TRUE(InboxOf<11>().WaitFor(seen, kUdpWaitMs));

    // First fragments of messages of 400 fragments, 80 MB announced in all: more than the
    // socket's bound, which alone would push the polite sender's entry out. Sent in small batches,
    // each seen by the receiver before the next, so that none is lost on the way.
    std::vector<BYTE> first(packets[0].begin(), packets[0].begin() + 5);
    first.resize(P, 0x5A);
    PutU32(first.data() + 9, 400 * (P - bmnet::kFragmentHeaderBytes));
    PutU16(first.data() + 13, 400);
    PutU16(first.data() + 15, 0);
    PutU16(first.data() + 17, P - bmnet::kFragmentHeaderBytes);
    for (DWORD id = 1; id <= 200; ++id) {
        PutU32(first.data() + 5, 0x70000000u + id);
        flooder.SendTo(Loopback(), receiver.GetLocalPort(), first.data(),
                       static_cast<int>(first.size()));
        ++seen;
        if (id % 8 == 0) {
            ASSERT_TRUE(InboxOf<11>().WaitFor(seen, kUdpWaitMs));
        }
    }

    for (std::size_t i = half; i < packets.size(); ++i)
        polite.SendTo(Loopback(), receiver.GetLocalPort(), packets[i].data(),
                      static_cast<int>(packets[i].size()));
    ASSERT_TRUE(InboxOf<1>().WaitFor(1, kUdpWaitMs));
    const auto got = InboxOf<1>().Take();
    EXPECT_EQ(got[0].data, message);
    EXPECT_EQ(got[0].from.sin_port, polite.Port());
}

}  // namespace
