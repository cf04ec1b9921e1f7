#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "base/ByteOrder.h"
#include "tcp_peer_fixture.h"
#include "transport/CConnectSocket.h"
#include "transport/TransportSettings.h"
#include "transport/internal/CMemCellPool.h"
#include "transport/internal/FragmentAssembler.h"
#include "transport/internal/WireFormat.h"

namespace {

using namespace testpeer;

class ConnectSocketTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bmnet::SetPacketSize(1024);
        bmnet::SetBandWidth(0);
    }

    // Connects the socket to the listener and returns the server's end.
    RawConnection Connect(CConnectSocket& socket, Inbox& inbox, int usePool) {
        socket.SetUserData(&inbox);
        EXPECT_TRUE(socket.Create(CollectInto, Loopback(), listener.netPort(), 0, 0, 0, nullptr,
                                  nullptr, usePool));
        return listener.Accept();
    }

    // Reads one message the client sent, putting packets together as a server would.
    std::optional<Bytes> ReadMessage(RawConnection& peer) {
        for (int frames = 0; frames < 100000; ++frames) {
            auto payload = peer.ReadFrame();
            if (!payload) return std::nullopt;
            if (payload->size() < 9 || !bmnet::HasMagic(payload->data(), 9)) return payload;
            if ((*payload)[4] == bmnet::kTypeSingle)
                return Bytes(payload->begin() + 9, payload->end());
            sockaddr_in none{};
            bmnet::FragmentAssembly* done =
                bmnet::AssembleFragment(payload->data() + 5, static_cast<int>(payload->size()) - 5,
                                        &none, &assembly, nullptr, 0);
            if (done) {
                Bytes msg(done->message->data, done->message->data + done->total);
                assembly.Remove(done);
                return msg;
            }
        }
        return std::nullopt;
    }

    // Sends a message to the client cut into packets, one frame each.
    bool SendPacketized(RawConnection& peer, const Bytes& msg) {
        int len = 0;
        MemCell* packets =
            bmnet::Packetize(msg.data(), static_cast<int>(msg.size()), &len, nullptr, 0, 1024);
        bool ok = packets != nullptr;
        for (int off = 0; ok && off < len; off += 1024) {
            const int n = std::min(1024, len - off);
            ok = peer.SendFrame(Bytes(packets->data + off, packets->data + off + n));
        }
        if (packets) packets->Release(1);
        return ok;
    }

    LoopbackListener listener;
    bmnet::CAssemblyList assembly;
};

TEST_F(ConnectSocketTest, MessagesOfEverySizeTravelBothWays) {
    struct Case {
        size_t size;
        int packetize;
        int usePool;
    };
    const Case cases[] = {
        {1, 0, 1},       {1, 1, 1},     {8, 1, 1},      {1015, 1, 1},   {1016, 1, 1},
        {65536, 1, 1},   {65536, 0, 1}, {500000, 1, 1}, {500000, 0, 0}, {2 * 1024 * 1024, 0, 0},
        {1500000, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.size << " packetize " << c.packetize << " pool " << c.usePool);
        Inbox inbox;
        CConnectSocket socket;
        RawConnection peer = Connect(socket, inbox, c.usePool);
        ASSERT_TRUE(peer.valid());
        const Bytes up = Pattern(c.size, 3);
        ASSERT_EQ(socket.Send(up.data(), static_cast<int>(up.size()), c.packetize, 0, 0),
                  static_cast<int>(up.size()));
        auto got = ReadMessage(peer);
        ASSERT_TRUE(got);
        EXPECT_TRUE(*got == up);

        const Bytes down = Pattern(c.size, 4);
        if (c.packetize)
            ASSERT_TRUE(SendPacketized(peer, down));
        else
            ASSERT_TRUE(peer.SendFrame(down));
        ASSERT_TRUE(inbox.WaitCount(1));
        EXPECT_TRUE(inbox.Messages()[0] == down);
    }
}

TEST_F(ConnectSocketTest, PayloadsAreSortedIntoMessagesAndPackets) {
    Inbox inbox;
    CConnectSocket socket;
    RawConnection peer = Connect(socket, inbox, 1);
    ASSERT_TRUE(peer.valid());
    const Bytes plain = {'h', 'e', 'l', 'l', 'o'};
    Bytes single = {0xAD, 0x55, 0, 0, 0x30, 1, 0, 0, 0, 'x', 'y'};
    Bytes unknown = {0xAD, 0x55, 0, 0, 0x39, 1, 0, 0, 0, 'z'};
    Bytes magicOnly = {0xAD, 0x55, 0, 0};  // shorter than a packet: a plain message
    for (const Bytes& p : {plain, unknown, single, magicOnly})
        ASSERT_TRUE(peer.SendFrame(p));
    ASSERT_TRUE(inbox.WaitCount(3));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto msgs = inbox.Messages();
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[0], plain);
    EXPECT_EQ(msgs[1], (Bytes{'x', 'y'}));
    EXPECT_EQ(msgs[2], magicOnly);
}

TEST_F(ConnectSocketTest, BadHeadersAreSkippedAndTheStreamResynchronises) {
    Inbox inbox;
    CConnectSocket socket;
    RawConnection peer = Connect(socket, inbox, 1);
    ASSERT_TRUE(peer.valid());
    const Bytes garbage = {1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes keepAlive = {0x43, 0, 0, 0, 0, 0, 0, 0};
    Bytes overCap = {0xAD, 0x55, 0, 0, 0, 0, 0, 0};
    PutU32(overCap.data() + 4, 0x7FFFFFFF);
    ASSERT_TRUE(peer.SendBytes(garbage));
    ASSERT_TRUE(peer.SendBytes(keepAlive));
    ASSERT_TRUE(peer.SendBytes(overCap));
    ASSERT_TRUE(peer.SendFrame({9, 9, 9}));
    ASSERT_TRUE(inbox.WaitCount(1));
    EXPECT_EQ(inbox.Messages()[0], (Bytes{9, 9, 9}));
    EXPECT_EQ(inbox.Losses(), 0);
    EXPECT_TRUE(socket.IsConnected());
}

TEST_F(ConnectSocketTest, ImpossibleHeadersEndTheLink) {
    struct Case {
        const char* what;
        DWORD length;
        int usePool;
    };
    for (const Case& c : {Case{"zero length", 0, 1}, Case{"600000 on pool cells", 600000, 1}}) {
        SCOPED_TRACE(c.what);
        Inbox inbox;
        CConnectSocket socket;
        RawConnection peer = Connect(socket, inbox, c.usePool);
        ASSERT_TRUE(peer.valid());
        Bytes header = {0xAD, 0x55, 0, 0, 0, 0, 0, 0};
        PutU32(header.data() + 4, c.length);
        ASSERT_TRUE(peer.SendBytes(header));
        ASSERT_TRUE(inbox.WaitLoss());
        EXPECT_FALSE(socket.IsConnected());
        EXPECT_EQ(socket.Send(header.data(), 8, 0, 0, 0), 0);
    }
}

TEST_F(ConnectSocketTest, LargeFrameOnPrivateCellsIsAccepted) {
    Inbox inbox;
    CConnectSocket socket;
    RawConnection peer = Connect(socket, inbox, 0);
    ASSERT_TRUE(peer.valid());
    const Bytes big = Pattern(600000);
    ASSERT_TRUE(peer.SendFrame(big));
    ASSERT_TRUE(inbox.WaitCount(1));
    EXPECT_TRUE(inbox.Messages()[0] == big);
}

TEST_F(ConnectSocketTest, PeerCloseIsReportedAsLossOnce) {
    Inbox inbox;
    CConnectSocket socket;
    RawConnection peer = Connect(socket, inbox, 1);
    ASSERT_TRUE(peer.valid());
    peer.Close();
    ASSERT_TRUE(inbox.WaitLoss());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(inbox.Losses(), 1);
    EXPECT_FALSE(socket.IsConnected());
    socket.Close();
    EXPECT_EQ(inbox.Losses(), 1);
}

TEST_F(ConnectSocketTest, QueueLimitRefusesUnforcedMessagesOnly) {
    Inbox inbox;
    CConnectSocket socket;
    RawConnection peer = Connect(socket, inbox, 0);  // the peer never reads
    ASSERT_TRUE(peer.valid());
    socket.SetTempBufSize(2);
    const Bytes msg = Pattern(1024 * 1024);
    const int len = static_cast<int>(msg.size());
    for (int i = 0; i < 200 && socket.GetRemainSize() <= 2; ++i) {
        ASSERT_EQ(socket.Send(msg.data(), len, 0, 0, 1), len);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(socket.GetRemainSize(), 2);
    EXPECT_EQ(socket.Send(msg.data(), len, 0, 0, 0), 0);
    EXPECT_EQ(socket.Send(msg.data(), len, 0, 0, 1), len);
    socket.SetTempBufSize(100000);
    EXPECT_EQ(socket.Send(msg.data(), len, 0, 0, 0), len);
}

TEST_F(ConnectSocketTest, CloseFromInsideTheCallbackReturnsPromptly) {
    struct State {
        Inbox inbox;
        std::atomic<bool> closedInside{false};
    } state;
    auto closeOnFirst = [](BYTE* data, int length, void* context) {
        auto* socket = static_cast<CConnectSocket*>(context);
        auto* s = static_cast<State*>(socket->GetUserData());
        if (!data) {
            s->inbox.AddLoss();
            return;
        }
        socket->Close();
        s->closedInside = !socket->IsConnected();
        s->inbox.Add(data, length);
    };
    Inbox again;  // for the second connection, after the socket was closed from inside
    CConnectSocket socket;
    socket.SetUserData(&state);
    ASSERT_TRUE(
        socket.Create(closeOnFirst, Loopback(), listener.netPort(), 0, 0, 0, nullptr, nullptr, 1));
    RawConnection peer = listener.Accept();
    ASSERT_TRUE(peer.valid());
    ASSERT_TRUE(peer.SendFrame({1}));
    ASSERT_TRUE(peer.SendFrame({2}));
    ASSERT_TRUE(state.inbox.WaitCount(1));
    EXPECT_TRUE(state.closedInside);
    EXPECT_TRUE(peer.WaitClosed());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(state.inbox.Messages().size(), 1u);
    EXPECT_EQ(state.inbox.Losses(), 0);
    // The socket is usable again afterwards.
    RawConnection second = Connect(socket, again, 1);
    ASSERT_TRUE(second.valid());
    ASSERT_TRUE(second.SendFrame({3}));
    ASSERT_TRUE(again.WaitCount(1));
}

TEST_F(ConnectSocketTest, SocketDestroyedFromInsideItsCallbackIsSound) {
    struct State {
        std::unique_ptr<CConnectSocket> socket;
        Inbox inbox;
    } state;
    state.socket = std::make_unique<CConnectSocket>();
    state.socket->SetUserData(&state);
    auto destroy = [](BYTE* data, int length, void* context) {
        auto* s = static_cast<State*>(static_cast<CConnectSocket*>(context)->GetUserData());
        s->socket.reset();
        if (data) s->inbox.Add(data, length);
    };
    ASSERT_TRUE(state.socket->Create(destroy, Loopback(), listener.netPort(), 0, 0, 0, nullptr,
                                     nullptr, 1));
    RawConnection peer = listener.Accept();
    ASSERT_TRUE(peer.SendFrame({5}));
    ASSERT_TRUE(state.inbox.WaitCount(1));
    EXPECT_TRUE(peer.WaitClosed());
}

TEST_F(ConnectSocketTest, RefusedConnectFailsAndNothingIsSent) {
    CConnectSocket socket;
    std::uint16_t closedPort;
    {
        LoopbackListener gone;
        closedPort = gone.port();
    }
    EXPECT_EQ(
        socket.Create(CollectInto, Loopback(), htons(closedPort), 0, 0, 0, nullptr, nullptr, 1), 0);
    EXPECT_FALSE(socket.IsConnected());
    const BYTE b = 1;
    EXPECT_EQ(socket.Send(&b, 1, 0, 0, 0), 0);
    EXPECT_EQ(socket.GetRemainSize(), 0);
    EXPECT_EQ(socket.Create(CollectInto, "127.0.0.1", htons(closedPort), 0, "", 0, "", "", 1), 0);
}

TEST_F(ConnectSocketTest, DottedHostFormConnects) {
    Inbox inbox;
    CConnectSocket socket;
    socket.SetUserData(&inbox);
    ASSERT_TRUE(socket.Create(CollectInto, "127.0.0.1", listener.netPort(), 0, "", 0, "", "", 1));
    RawConnection peer = listener.Accept();
    ASSERT_TRUE(peer.valid());
    const Bytes msg = {4, 5, 6};
    ASSERT_EQ(socket.Send(msg.data(), 3, 0, 0, 0), 3);
    auto got = peer.ReadFrame();
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, msg);
}

TEST_F(ConnectSocketTest, MessagesKeepTheirOrderAcrossThreads) {
    Inbox inbox;
    CConnectSocket socket;
    RawConnection peer = Connect(socket, inbox, 1);
    ASSERT_TRUE(peer.valid());
    constexpr int kThreads = 4, kEach = 200;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&socket, t] {
            for (int i = 0; i < kEach; ++i) {
                Bytes msg = Pattern(3000, t);
                msg[0] = static_cast<BYTE>(t);
                PutU32(msg.data() + 1, i);
                socket.Send(msg.data(), static_cast<int>(msg.size()), 1, 0, 1);
            }
        });
    }
    std::vector<int> next(kThreads, 0);
    for (int n = 0; n < kThreads * kEach; ++n) {
        auto msg = ReadMessage(peer);
        ASSERT_TRUE(msg);
        ASSERT_EQ(msg->size(), 3000u);
        const int t = (*msg)[0];
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(GetU32(msg->data() + 1), static_cast<DWORD>(next[t]++));
    }
    for (auto& s : senders)
        s.join();
}

}  // namespace
