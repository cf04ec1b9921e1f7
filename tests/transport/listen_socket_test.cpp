// The listener and its accepted connections on loopback, with CConnectSocket clients and raw
// sockets as peers.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "listen_fixture.h"
#include "transport/CClientSocket.h"
#include "transport/CConnectSocket.h"
#include "transport/CListenSocket.h"
#include "transport/TransportSettings.h"
#include "transport/internal/ClientConnection.h"
#include "transport/internal/ListenCore.h"
#include "transport/internal/MemCell.h"
#include "transport/internal/WireFormat.h"

using namespace listentest;

namespace {

constexpr int kServerInbox = 0;

// An accepted-side event: the client and whether it was a loss notice.
bool HasLossOf(const std::vector<Received>& messages, void* client) {
    return std::any_of(messages.begin(), messages.end(),
                       [client](const Received& r) { return r.lost && r.context == client; });
}

class ListenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bmnet::SetPacketSize(1024);
        bmnet::SetBandWidth(0);
        ClearInboxes();
    }
    void TearDown() override {
        clients_.clear();
        listener_.Close();
        for (int fd : raw_)
            ::close(fd);
        ClearInboxes();
    }

    void Open(int useSendThread, int usePool = 0, RAW_RECEIVE_CALLBACK raw = nullptr) {
        ASSERT_TRUE(listener_.Create(ObjectCallback(kServerInbox), 0, raw, useSendThread, usePool));
        ASSERT_NE(listener_.GetPort(), 0u);
    }

    // The accepted client whose first message was hello.
    CClientSocket* ServerSideOf(const std::vector<BYTE>& hello) {
        CClientSocket* found = nullptr;
        GetInbox(kServerInbox).WaitFor([&](const std::vector<Received>& m) {
            for (const Received& r : m)
                if (!r.lost && r.data == hello) found = static_cast<CClientSocket*>(r.context);
            return found != nullptr;
        });
        return found;
    }

    static std::vector<BYTE> Hello(int index) { return {'h', 'i', static_cast<BYTE>(index)}; }

    // A client library socket receiving into inbox index; returns the server's side of it.
    CClientSocket* Connect(int index, int usePool = 0) {
        auto socket = std::make_unique<CConnectSocket>();
        if (!socket->Create(ObjectCallback(index), LoopbackAddress(), listener_.GetPort(), 0, 0, 0,
                            nullptr, nullptr, usePool))
            return nullptr;
        const std::vector<BYTE> hello = Hello(index);
        socket->Send(hello.data(), 3, 1, 0, 1);
        clients_[index] = std::move(socket);
        return ServerSideOf(hello);
    }

    // A raw socket that says hello with one framed packet; returns the server's side.
    CClientSocket* ConnectRaw(int tag, int* fd) {
        *fd = RawConnect(listener_.GetPort());
        if (*fd < 0) return nullptr;
        raw_.push_back(*fd);
        const std::vector<BYTE> hello = Hello(tag);
        if (!WriteAll(*fd, Frame(SinglePacket(hello)))) return nullptr;
        return ServerSideOf(hello);
    }

    CConnectSocket& Client(int index) { return *clients_.at(index); }

    // The message last received in inbox index equals expected.
    static bool Receives(int index, const std::vector<BYTE>& expected, size_t count) {
        if (!GetInbox(index).WaitForCount(count)) return false;
        return GetInbox(index).Snapshot()[count - 1].data == expected;
    }

    // Messages the server received from client, loss notices left out.
    static std::vector<std::vector<BYTE>> From(const std::vector<Received>& messages,
                                               void* client) {
        std::vector<std::vector<BYTE>> out;
        for (const Received& r : messages)
            if (!r.lost && r.context == client) out.push_back(r.data);
        return out;
    }
    static std::vector<std::vector<BYTE>> From(void* client) {
        return From(GetInbox(kServerInbox).Snapshot(), client);
    }

    CListenSocket listener_;
    std::map<int, std::unique_ptr<CConnectSocket>> clients_;
    std::vector<int> raw_;
};

class ListenExchangeTest : public ListenTest, public ::testing::WithParamInterface<int> {};

TEST_P(ListenExchangeTest, MessagesFromOneByteToOneMegabyteGoBothWays) {
    Open(GetParam());
    CClientSocket* a = Connect(1);
    CClientSocket* b = Connect(2);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(listener_.GetActiveCount(), 2);

    const int P = bmnet::PacketSize();
    size_t toClient = 0;
    size_t toServer = 1;  // the hello
    for (int size : {1, P - 9, P - 8, 70000, 1048576}) {
        const std::vector<BYTE> up = PlainMessage(size, size);
        const std::vector<BYTE> down = PlainMessage(size, size + 1);
        SCOPED_TRACE(size);
        ASSERT_EQ(Client(1).Send(up.data(), size, 1, 0, 1), size);
        ++toServer;
        ASSERT_TRUE(GetInbox(kServerInbox).WaitFor([&](const std::vector<Received>& m) {
            return From(m, a).size() == toServer;
        }));
        EXPECT_EQ(From(a).back(), up);
        for (int packetize : {0, 1}) {
            ASSERT_EQ(listener_.Send(a, down.data(), size, packetize, 1), size);
            ASSERT_TRUE(Receives(1, down, ++toClient)) << "packetize " << packetize;
        }
    }
    // Every active client at once.
    const std::vector<BYTE> all = PlainMessage(3000, 99);
    ASSERT_EQ(listener_.Send(nullptr, all.data(), 3000, 1, 0), 3000);
    EXPECT_TRUE(Receives(1, all, ++toClient));
    EXPECT_TRUE(Receives(2, all, 1));
}

TEST_P(ListenExchangeTest, ALostClientIsReportedAloneAndItsObjectIsReused) {
    Open(GetParam());
    CClientSocket* a = Connect(1);
    CClientSocket* b = Connect(2);
    CClientSocket* c = Connect(3);
    ASSERT_TRUE(a && b && c);
    EXPECT_FALSE(b->IsDisconnected());

    Client(2).Close();
    ASSERT_TRUE(GetInbox(kServerInbox).WaitFor([b](const std::vector<Received>& m) {
        return HasLossOf(m, b);
    }));
    ASSERT_TRUE(Eventually([this] { return listener_.GetReusableCount() == 1; }));
    EXPECT_EQ(listener_.GetActiveCount(), 2);
    EXPECT_FALSE(HasLossOf(GetInbox(kServerInbox).Snapshot(), a));
    EXPECT_FALSE(HasLossOf(GetInbox(kServerInbox).Snapshot(), c));

    // The others go on both ways.
    const std::vector<BYTE> message = PlainMessage(5000, 5);
    ASSERT_EQ(Client(3).Send(message.data(), 5000, 1, 0, 1), 5000);
    ASSERT_TRUE(GetInbox(kServerInbox).WaitFor([&](const std::vector<Received>& m) {
        return From(m, c).size() == 2;
    }));
    EXPECT_EQ(From(c).back(), message);
    ASSERT_EQ(listener_.Send(a, message.data(), 5000, 1, 0), 5000);
    EXPECT_TRUE(Receives(1, message, 1));

    // The next connection takes the released client.
    CClientSocket* d = Connect(4);
    EXPECT_EQ(d, b);
    EXPECT_EQ(listener_.GetReusableCount(), 0);
    EXPECT_EQ(listener_.GetActiveCount(), 3);
}

TEST_P(ListenExchangeTest, ArraySendSkipsARefusingClientAndReachesTheNext) {
    Open(GetParam());
    CClientSocket* a = Connect(1);
    CClientSocket* b = Connect(2);
    CClientSocket* c = Connect(3);
    ASSERT_TRUE(a && b && c);
    b->SetTempBufSize(-1);  // refuses every unforced frame

    for (int size : {100, 5000}) {  // one frame, several frames
        SCOPED_TRACE(size);
        const std::vector<BYTE> message = PlainMessage(size, size);
        std::vector<CClientSocket*> array = {a, b, c};
        EXPECT_EQ(listener_.Send(array, message.data(), size, 1, 0), size);
        EXPECT_EQ(array, (std::vector<CClientSocket*>{a, c}));
        const size_t n = size == 100 ? 1 : 2;
        EXPECT_TRUE(Receives(1, message, n));
        EXPECT_TRUE(Receives(3, message, n));
    }
    EXPECT_EQ(listener_.Send(b, Hello(0).data(), 3, 1, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(kQuietMs));
    EXPECT_EQ(GetInbox(2).Count(), 0u);
    // Forced frames are never refused for the queue.
    EXPECT_EQ(listener_.Send(b, Hello(0).data(), 3, 1, 1), 3);
    EXPECT_TRUE(Receives(2, Hello(0), 1));
}

// A bulk message is queued for a client that does not read yet, then a short message: on another
// stream the short one goes out within a turn or two of the bulk data, on the same stream it
// waits for all of it.
TEST_P(ListenExchangeTest, AShortMessageOfAnotherStreamOvertakesQueuedBulkDataOfOneStreamNot) {
    Open(GetParam());
    struct Case {
        unsigned bulkStream;
        unsigned shortStream;
        bool overtakes;
    };
    const Case cases[] = {{1, 2, true}, {0, 5, true}, {3, 3, false}, {0, 0, false}};
    int tag = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bulkStream << " then " << c.shortStream);
        int fd = -1;
        CClientSocket* client = ConnectRaw(tag++, &fd);
        ASSERT_TRUE(client);
        // Nothing is read until both are queued: the kernel holds a little of the bulk data,
        // the queue the rest.

        const int bulkBytes = 3 * 1048576;
        const std::vector<BYTE> bulk = PlainMessage(bulkBytes, 1);
        const std::vector<BYTE> note = PlainMessage(200, 2);
        ASSERT_EQ(listener_.Send(client, bulk.data(), bulkBytes, 1,
                                 CListenSocket::StreamForce(1, c.bulkStream)),
                  bulkBytes);
        ASSERT_EQ(listener_.Send(client, note.data(), 200, 1,
                                 CListenSocket::StreamForce(1, c.shortStream)),
                  200);

        // Everything, read until the line has been quiet a while.
        std::vector<BYTE> wire;
        std::vector<BYTE> chunk(65536);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, kQuietMs) <= 0) break;
            const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
            if (n <= 0) break;
            wire.insert(wire.end(), chunk.begin(), chunk.begin() + n);
        }
        ASSERT_GT(wire.size(), static_cast<size_t>(bulkBytes));
        const auto at = std::search(wire.begin(), wire.end(), note.begin(), note.end());
        ASSERT_NE(at, wire.end());
        const size_t before = static_cast<size_t>(at - wire.begin());
        if (c.overtakes)
            EXPECT_LT(before, 512u * 1024) << "of " << wire.size();
        else
            EXPECT_GT(before, wire.size() - 400) << "of " << wire.size();
    }
}

// Two bulk messages and short ones on several streams reach a library client whole, each
// stream in its order, though their frames interleave on the wire.
TEST_P(ListenExchangeTest, MessagesOfInterleavedStreamsArriveWholeAndEachStreamInOrder) {
    Open(GetParam());
    CClientSocket* a = Connect(1);
    ASSERT_TRUE(a);
    std::vector<std::pair<unsigned, std::vector<BYTE>>> sent;
    for (int i = 0; i < 12; ++i) {
        const unsigned stream = 1 + static_cast<unsigned>(i % 3);
        const int size = i % 3 == 2 ? 60 + i : 300000 + 1000 * i;
        sent.emplace_back(stream, PlainMessage(size, 100 + i));
        ASSERT_EQ(listener_.Send(a, sent.back().second.data(), size, 1,
                                 CListenSocket::StreamForce(1, stream)),
                  size);
    }
    ASSERT_TRUE(GetInbox(1).WaitForCount(sent.size()));
    const std::vector<Received> got = GetInbox(1).Snapshot();
    for (unsigned stream = 1; stream <= 3; ++stream) {
        std::vector<std::vector<BYTE>> want, have;
        for (const auto& [s, m] : sent)
            if (s == stream) want.push_back(m);
        for (const Received& r : got)
            for (const auto& [s, m] : sent)
                if (s == stream && r.data == m) have.push_back(r.data);
        EXPECT_EQ(have, want) << "stream " << stream;
    }
}

INSTANTIATE_TEST_SUITE_P(SendThread, ListenExchangeTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param ? std::string("Own") : std::string("None");
                         });

TEST_F(ListenTest, AClientThatStopsReadingIsDroppedFromTheArrayWhenItsQueueFills) {
    Open(1);
    CClientSocket* a = Connect(1);
    int stalledFd = -1;
    CClientSocket* stalled = ConnectRaw(2, &stalledFd);
    CClientSocket* c = Connect(3);
    ASSERT_TRUE(a && stalled && c);

    constexpr int kSize = 65536;
    constexpr int kMostMessages = 2000;  // far more than the socket buffers and queue hold
    std::vector<CClientSocket*> array = {a, stalled, c};
    int sent = 0;
    while (array.size() == 3 && sent < kMostMessages) {
        const std::vector<BYTE> message = PlainMessage(kSize, sent);
        ASSERT_EQ(listener_.Send(array, message.data(), kSize, 0, 0), kSize);
        ++sent;
        // The readers keep up, so only the stalled queue grows.
        ASSERT_TRUE(GetInbox(1).WaitForCount(static_cast<size_t>(sent)));
        ASSERT_TRUE(GetInbox(3).WaitForCount(static_cast<size_t>(sent)));
    }
    EXPECT_EQ(array, (std::vector<CClientSocket*>{a, c}));
    EXPECT_GT(stalled->GetRemainSize(), CClientSocket::kDefaultQueueLimit);
    const std::vector<Received> atA = GetInbox(1).Snapshot();
    const std::vector<Received> atC = GetInbox(3).Snapshot();
    for (int i = 0; i < sent; ++i) {
        EXPECT_EQ(atA[i].data, PlainMessage(kSize, i));
        EXPECT_EQ(atC[i].data, PlainMessage(kSize, i));
    }
}

TEST_F(ListenTest, ServerSideDropsShortForeignAndUnknownPayloads) {
    Open(0);
    int fd = -1;
    CClientSocket* client = ConnectRaw(1, &fd);
    ASSERT_TRUE(client);
    std::vector<BYTE> eightBytes = SinglePacket({});
    eightBytes.pop_back();
    std::vector<BYTE> unknown = SinglePacket(PlainMessage(20, 1));
    unknown[4] = 0x32;
    std::vector<BYTE> shortFragment = SinglePacket(PlainMessage(8, 2));
    shortFragment[4] = 0x31;
    const std::vector<std::vector<BYTE>> dropped = {eightBytes, PlainMessage(100, 3), unknown,
                                                    shortFragment};
    for (const auto& payload : dropped)
        ASSERT_TRUE(WriteAll(fd, Frame(payload)));
    // A plain message from a client library socket is not a packet either.
    ASSERT_TRUE(WriteAll(fd, Frame(PlainMessage(1000, 4))));
    ASSERT_TRUE(WriteAll(fd, Frame(SinglePacket({}))));  // 9 bytes: an empty message
    ASSERT_TRUE(WriteAll(fd, Frame(SinglePacket({0x42}))));
    ASSERT_TRUE(GetInbox(kServerInbox).WaitFor([&](const std::vector<Received>& m) {
        return From(m, client).size() == 3;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(kQuietMs));
    const auto got = From(client);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1], std::vector<BYTE>{});
    EXPECT_EQ(got[2], std::vector<BYTE>{0x42});
}

TEST_F(ListenTest, GarbageFromOneClientIsSkippedOrDropsItAloneAndOthersGoOn) {
    Open(0);
    CClientSocket* a = Connect(1);
    int fd = -1;
    CClientSocket* noisy = ConnectRaw(2, &fd);
    ASSERT_TRUE(a && noisy);

    // Bytes without the magic, then headers announcing more than any frame may hold: all
    // skipped eight bytes at a time, nothing allocated, and the next good frame is read.
    std::vector<BYTE> garbage(4096, 0xEE);
    for (DWORD announced :
         {0x7FFFFFFFu, 0xFFFFFFFFu, static_cast<DWORD>(CListenSocket::kMaxFrameBytes + 1)}) {
        const std::vector<BYTE> header = Frame({});
        garbage.insert(garbage.end(), header.begin(), header.begin() + 4);
        for (int i = 0; i < 4; ++i)
            garbage.push_back(static_cast<BYTE>(announced >> (8 * i)));
    }
    ASSERT_TRUE(WriteAll(fd, garbage));
    const std::vector<BYTE> good = PlainMessage(50, 6);
    ASSERT_TRUE(WriteAll(fd, Frame(SinglePacket(good))));

    const std::vector<BYTE> meanwhile = PlainMessage(20000, 7);
    ASSERT_EQ(Client(1).Send(meanwhile.data(), 20000, 1, 0, 1), 20000);
    ASSERT_TRUE(GetInbox(kServerInbox).WaitFor([&](const std::vector<Received>& m) {
        return From(m, noisy).size() == 2 && From(m, a).size() == 2;
    }));
    EXPECT_EQ(From(noisy).back(), good);
    EXPECT_EQ(From(a).back(), meanwhile);

    // A frame announcing nothing cannot be read past: that client alone is dropped.
    std::vector<BYTE> empty = Frame({});
    ASSERT_TRUE(WriteAll(fd, empty));
    ASSERT_TRUE(GetInbox(kServerInbox).WaitFor([noisy](const std::vector<Received>& m) {
        return HasLossOf(m, noisy);
    }));
    EXPECT_FALSE(HasLossOf(GetInbox(kServerInbox).Snapshot(), a));
    ASSERT_EQ(listener_.Send(a, meanwhile.data(), 20000, 1, 0), 20000);
    EXPECT_TRUE(Receives(1, meanwhile, 1));
}

std::mutex g_rawLock;
std::vector<std::pair<int, int>> g_rawPackets;  // length, single
void* g_rawContext = nullptr;

void RecordRaw(BYTE*, int length, void* context, int single) {
    std::lock_guard<std::mutex> guard(g_rawLock);
    g_rawPackets.emplace_back(length, single);
    g_rawContext = context;
}

TEST_F(ListenTest, TheRawCallbackSeesEveryPacketFirst) {
    {
        std::lock_guard<std::mutex> guard(g_rawLock);
        g_rawPackets.clear();
    }
    Open(0, 1, &RecordRaw);
    CClientSocket* a = Connect(1, 1);
    ASSERT_TRUE(a);
    const std::vector<BYTE> message = PlainMessage(3000, 1);  // three fragments at P = 1024
    ASSERT_EQ(Client(1).Send(message.data(), 3000, 1, 0, 1), 3000);
    ASSERT_TRUE(GetInbox(kServerInbox).WaitFor([&](const std::vector<Received>& m) {
        return From(m, a).size() == 2;
    }));
    EXPECT_EQ(From(a).back(), message);
    std::lock_guard<std::mutex> guard(g_rawLock);
    const std::vector<std::pair<int, int>> expected = {
        {3 + 9, 1}, {1024, 0}, {1024, 0}, {3000 - 2 * 1005 + 19, 0}};
    EXPECT_EQ(g_rawPackets, expected);
    EXPECT_EQ(g_rawContext, a);
}

TEST_F(ListenTest, DisconnectShutsTheClientDownAndItEndsReusable) {
    Open(0);
    CClientSocket* a = Connect(1);
    CClientSocket* b = Connect(2);
    CClientSocket* c = Connect(3);
    ASSERT_TRUE(a && b && c);

    listener_.Disconnect(b);
    ASSERT_TRUE(GetInbox(2).WaitFor(
        [](const std::vector<Received>& m) { return !m.empty() && m.back().lost; }));
    ASSERT_TRUE(GetInbox(kServerInbox).WaitFor([b](const std::vector<Received>& m) {
        return HasLossOf(m, b);
    }));
    ASSERT_TRUE(Eventually([this] { return listener_.GetReusableCount() == 1; }));
    EXPECT_EQ(listener_.GetClosedCount(), 0);
    EXPECT_EQ(listener_.GetActiveCount(), 2);

    listener_.Disconnect(nullptr);
    for (int index : {1, 3})
        EXPECT_TRUE(GetInbox(index).WaitFor(
            [](const std::vector<Received>& m) { return !m.empty() && m.back().lost; }));
    ASSERT_TRUE(Eventually([this] { return listener_.GetReusableCount() == 3; }));
    EXPECT_EQ(listener_.GetActiveCount(), 0);
}

TEST_F(ListenTest, SendRefusesForeignClientsAndEmptyFrames) {
    const BYTE byte = 1;
    EXPECT_EQ(listener_.Send(nullptr, &byte, 1, 1, 1), 0);  // not running
    Open(0);
    CClientSocket* a = Connect(1);
    ASSERT_TRUE(a);
    CClientSocket stranger;
    EXPECT_EQ(listener_.Send(&stranger, &byte, 1, 1, 1), 0);
    std::vector<CClientSocket*> array = {&stranger, a};
    EXPECT_EQ(listener_.Send(array, &byte, 1, 1, 1), 1);
    EXPECT_EQ(array, std::vector<CClientSocket*>{a});
    // An empty frame would end the connection at the far end.
    EXPECT_EQ(listener_.Send(a, &byte, 0, 0, 1), 0);
    EXPECT_EQ(listener_.Send(a, &byte, 1, 0, 1), 1);
    ASSERT_TRUE(Receives(1, {byte}, 2));
    EXPECT_TRUE(Receives(1, {byte}, 1));
    EXPECT_TRUE(Client(1).IsConnected());
}

TEST_F(ListenTest, CreateFailsOnAPortInUseAndCreateAgainLeavesThePreviousPort) {
    Open(0);
    CListenSocket second;
    EXPECT_FALSE(second.Create(ObjectCallback(kServerInbox), listener_.GetPort(), nullptr, 0, 0));
    EXPECT_FALSE(second.IsRunning());
    const UINT oldPort = listener_.GetPort();
    Open(1);
    EXPECT_NE(listener_.GetPort(), oldPort);
    EXPECT_LT(RawConnect(oldPort), 0);
    EXPECT_TRUE(Connect(1));
}

TEST_F(ListenTest, CloseWaitsForARunningCallbackThenFreesEveryClient) {
    Open(1);
    ASSERT_TRUE(Connect(1));
    ASSERT_TRUE(Connect(2));
    int fd = -1;
    ASSERT_TRUE(ConnectRaw(3, &fd));

    std::mutex lock;
    std::condition_variable cv;
    bool inCallback = false;
    bool release = false;
    std::atomic<int> order{0};
    std::atomic<int> callbackEnded{0};
    std::atomic<int> closeReturned{0};
    const std::vector<BYTE> hold = {'h', 'o', 'l', 'd'};
    GetInbox(kServerInbox).SetHook([&](const Received& r) {
        if (r.data != hold) return;
        std::unique_lock<std::mutex> guard(lock);
        inCallback = true;
        cv.notify_all();
        cv.wait_for(guard, std::chrono::milliseconds(kWaitMs), [&] { return release; });
        callbackEnded = ++order;
    });
    Client(1).Send(hold.data(), 4, 1, 0, 1);
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(
            cv.wait_for(guard, std::chrono::milliseconds(kWaitMs), [&] { return inCallback; }));
    }
    std::thread closer([&] {
        listener_.Close();
        closeReturned = ++order;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(kQuietMs));
    EXPECT_EQ(closeReturned.load(), 0);
    {
        std::lock_guard<std::mutex> guard(lock);
        release = true;
    }
    cv.notify_all();
    closer.join();
    EXPECT_EQ(callbackEnded.load(), 1);
    EXPECT_EQ(closeReturned.load(), 2);
    EXPECT_FALSE(listener_.IsRunning());
    EXPECT_EQ(listener_.GetActiveCount(), 0);
    // Every connection was closed.
    for (int index : {1, 2})
        EXPECT_TRUE(GetInbox(index).WaitFor(
            [](const std::vector<Received>& m) { return !m.empty() && m.back().lost; }));
    BYTE byte = 0;
    EXPECT_EQ(::recv(fd, &byte, 1, 0), 0);
}

CListenSocket* g_listenerToClose = nullptr;

TEST_F(ListenTest, CloseFromInsideTheCallbackReturnsAndTheListenerCanOpenAgain) {
    Open(0);
    ASSERT_TRUE(Connect(1));
    ASSERT_TRUE(Connect(2));
    g_listenerToClose = &listener_;
    const std::vector<BYTE> stop = {'s', 't', 'o', 'p'};
    std::atomic<bool> closed{false};
    GetInbox(kServerInbox).SetHook([&](const Received& r) {
        if (r.data != stop) return;
        g_listenerToClose->Close();
        closed = true;
    });
    Client(1).Send(stop.data(), 4, 1, 0, 1);
    for (int index : {1, 2})
        EXPECT_TRUE(GetInbox(index).WaitFor(
            [](const std::vector<Received>& m) { return !m.empty() && m.back().lost; }));
    EXPECT_TRUE(closed.load());
    EXPECT_FALSE(listener_.IsRunning());
    GetInbox(kServerInbox).SetHook(nullptr);
    clients_.clear();
    Open(1);
    EXPECT_TRUE(Connect(3));
}

TEST_F(ListenTest, TheOldestOfMoreThanFiveHundredClosedClientsIsDeleted) {
    Open(0);
    constexpr int kClients = CListenSocket::kMaxClosedClients + 1;
    int holderFd = -1;
    ASSERT_TRUE(ConnectRaw(0, &holderFd));
    std::vector<CClientSocket*> order;  // server side, in connection order
    for (int i = 1; i <= kClients; ++i) {
        int fd = -1;
        const int tag = i;
        fd = RawConnect(listener_.GetPort());
        ASSERT_GE(fd, 0);
        raw_.push_back(fd);
        std::vector<BYTE> hello = {'c', static_cast<BYTE>(tag), static_cast<BYTE>(tag >> 8)};
        ASSERT_TRUE(WriteAll(fd, Frame(SinglePacket(hello))));
        CClientSocket* client = ServerSideOf(hello);
        ASSERT_TRUE(client);
        order.push_back(client);
    }
    ASSERT_EQ(listener_.GetActiveCount(), kClients + 1);

    // The receive thread is held in a callback, so disconnected clients stay closed.
    std::mutex lock;
    std::condition_variable cv;
    bool holding = false;
    bool release = false;
    const std::vector<BYTE> hold = {'h', 'o', 'l', 'd'};
    GetInbox(kServerInbox).SetHook([&](const Received& r) {
        if (r.data != hold) return;
        std::unique_lock<std::mutex> guard(lock);
        holding = true;
        cv.notify_all();
        cv.wait_for(guard, std::chrono::milliseconds(2 * kWaitMs), [&] { return release; });
    });
    ASSERT_TRUE(WriteAll(holderFd, Frame(SinglePacket(hold))));
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(
            cv.wait_for(guard, std::chrono::milliseconds(kWaitMs), [&] { return holding; }));
    }
    for (CClientSocket* client : order)
        listener_.Disconnect(client);
    EXPECT_EQ(listener_.GetClosedCount(), CListenSocket::kMaxClosedClients);
    EXPECT_EQ(listener_.GetActiveCount(), 1);
    {
        std::lock_guard<std::mutex> guard(lock);
        release = true;
    }
    cv.notify_all();

    // Every other closed client reports its loss and ends reusable; the deleted one is
    // never heard of again.
    ASSERT_TRUE(Eventually(
        [this] { return listener_.GetReusableCount() == CListenSocket::kMaxClosedClients; }));
    EXPECT_EQ(listener_.GetClosedCount(), 0);
    const std::vector<Received> all = GetInbox(kServerInbox).Snapshot();
    EXPECT_FALSE(HasLossOf(all, order.front()));
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_TRUE(HasLossOf(all, order[i])) << i;
}

TEST_F(ListenTest, AClosedConnectionFreesItsIncompleteMessagesAtOnce) {
    Open(0);
    int fd = -1;
    CClientSocket* server = ConnectRaw(1, &fd);
    ASSERT_TRUE(server);
    const std::shared_ptr<bmnet::ClientConnection> connection =
        bmnet::ListenCore::ConnectionOf(server);
    ASSERT_TRUE(connection);

    // The first fragments of three messages, then a single packet that shows they were read.
    for (int k = 0; k < 3; ++k) {
        const std::vector<BYTE> message = PlainMessage(3000, 10 + k);
        int length = 0;
        MemCell* cell = bmnet::Packetize(message.data(), 3000, &length, nullptr, 0, 1024);
        ASSERT_TRUE(cell);
        const std::vector<BYTE> first(cell->data, cell->data + 1024);
        cell->Release(1);
        ASSERT_TRUE(WriteAll(fd, Frame(first)));
    }
    const std::vector<BYTE> marker = PlainMessage(100, 3);
    // The incomplete messages belong to the receive thread: counted there, on the marker.
    std::atomic<int> incomplete{-1};
    GetInbox(kServerInbox).SetHook([&](const Received& r) {
        if (r.data == marker) incomplete = connection->assembly.GetCount();
    });
    ASSERT_TRUE(WriteAll(fd, Frame(SinglePacket(marker))));
    ASSERT_TRUE(GetInbox(kServerInbox).WaitFor([&](const std::vector<Received>& m) {
        const auto got = From(m, server);
        return !got.empty() && got.back() == marker;
    }));
    GetInbox(kServerInbox).SetHook(nullptr);
    EXPECT_EQ(incomplete.load(), 3);

    ::shutdown(fd, SHUT_RDWR);
    ASSERT_TRUE(GetInbox(kServerInbox).WaitFor([server](const std::vector<Received>& m) {
        return HasLossOf(m, server);
    }));
    EXPECT_EQ(connection->assembly.GetCount(), 0);
    EXPECT_EQ(connection->assembly.PendingBytes(), 0);
}

}  // namespace
