#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "base/ByteWriter.h"
#include "config/CSysParam.h"
#include "net/CNetHub.h"
#include "protocol/ProtocolHeaders.h"
#include "protocol/ServerCommands.h"
#include "qt_spin.h"
#include "server_messages_fixture.h"
#include "tcp_peer_fixture.h"

namespace {

using qttest::Settle;
using qttest::SpinUntil;

using testpeer::Bytes;

// Stands in for the main frame: records every peer command and the thread it came on.
class FakeFrame : public QObject, public MessageTarget, public PeerCommandSink {
  public:
    FakeFrame() : MessageTarget(this) {}
    struct Seen {
        WPARAM wParam;
        DWORD sender;
        Bytes payload;
        std::thread::id thread;
    };
    void OnPeerCommand(WPARAM wParam, CNetPacket* r) override { Record(wParam, r); }
    // As the real frame's rule: the command alone says where it runs (here 1 on the socket
    // thread).
    bool PeerCommandOnSocketThread(BYTE command, BYTE) const override { return command == 1; }
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM) override {
        if (message == CNetHub::kDispatchMessage) events.push_back(wParam);
        return 0;
    }
    std::vector<Seen> Copy() {
        std::lock_guard<std::mutex> g(lock);
        return seen;
    }
    std::vector<WPARAM> events;

  private:
    void Record(WPARAM wParam, CNetPacket* r) {
        std::lock_guard<std::mutex> g(lock);
        seen.push_back(
            {wParam, r->source, Bytes(r->data, r->data + r->length), std::this_thread::get_id()});
    }
    std::mutex lock;
    std::vector<Seen> seen;
};

Bytes PeerMessage(BYTE command, BYTE sub, BYTE deliveryClass, DWORD sender, Bytes payload) {
    ByteWriter out;
    AppendCommandHeader(out, MakePeerWord(command, sub, deliveryClass), sender);
    out.WriteBytes(payload.data(), payload.size());
    return out.Bytes();
}

Bytes GroupRelay(BYTE command, BYTE deliveryClass, DWORD sender, Bytes payload) {
    ByteWriter out;
    AppendRelayHeaderToGroup(out, 3, MakePeerWord(command, 0, deliveryClass), sender);
    out.WriteBytes(payload.data(), payload.size());
    return out.Bytes();
}

Bytes ServerMessage(BYTE command, Bytes body = {}) {
    ByteWriter out;
    out.WriteU32(MakeServerWord(command));
    out.WriteBytes(body.data(), body.size());
    return out.Bytes();
}

using testpeer::Address;

class NetHubTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_bNetStopped = false;
        hub = std::make_unique<CNetHub>(param);
        // Records every server command that reaches the router's handlers.
        for (int command = 0; command < 256; ++command)
            hub->Router().Register(CommandKind::kServer, static_cast<BYTE>(command),
                                   RunOn::kInterfaceThread, [this](const RoutedCommand& c) {
                                       std::lock_guard<std::mutex> g(lock);
                                       serverWords.push_back(c.word);
                                       serverLengths.push_back(c.Length());
                                   });
        hub->SetLanRelayForTesting([this](const BYTE* d, int n) {
            std::lock_guard<std::mutex> g(lock);
            relayed.emplace_back(d, d + n);
        });
    }
    void TearDown() override { g_bNetStopped = false; }

    void Receive(Bytes m, void* context, PacketSource via) {
        hub->OnReceive(m.data(), static_cast<int>(m.size()), context, via);
    }
    std::vector<DWORD> ServerWords() {
        std::lock_guard<std::mutex> g(lock);
        return serverWords;
    }

    CSysParam param;
    std::unique_ptr<CNetHub> hub;
    FakeFrame frame;
    std::mutex lock;
    std::vector<DWORD> serverWords;
    std::vector<int> serverLengths;
    std::vector<Bytes> relayed;
};

TEST_F(NetHubTest, ASocketThreadCommandIsHandledThereWhateverItsClass) {
    hub->SetMainFrame(&frame, &frame);
    std::thread::id socketThread;
    std::thread t([&] {
        socketThread = std::this_thread::get_id();
        // Class 3 in the word: still the socket thread, the command says so.
        Receive(PeerMessage(1, 2, 3, 42, {9, 8}), nullptr, PacketSource::kUdp);
    });
    t.join();
    auto seen = frame.Copy();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].thread, socketThread);
    EXPECT_EQ(seen[0].wParam, (2u << 16) | 1u);
    EXPECT_EQ(seen[0].sender, 42u);
    EXPECT_EQ(seen[0].payload, (Bytes{9, 8}));
}

TEST_F(NetHubTest, OtherPeerCommandsReachTheFrameOnTheInterfaceThreadWhateverTheirClass) {
    hub->SetMainFrame(&frame, &frame);
    std::thread t([&] {
        // Class 0 and 1 in the word: a sender cannot move a window's handler to the socket
        // thread.
        Receive(PeerMessage(7, 0, 0, 5, {1}), nullptr, PacketSource::kUdp);
        Receive(GroupRelay(8, 1, 6, {2, 3}), nullptr, PacketSource::kServerLink);
    });
    t.join();
    EXPECT_TRUE(frame.Copy().empty());
    ASSERT_TRUE(SpinUntil([&] { return frame.Copy().size() == 2; }));
    auto seen = frame.Copy();
    for (const auto& s : seen)
        EXPECT_EQ(s.thread, std::this_thread::get_id());
    EXPECT_EQ(seen[0].wParam, 7u);
    EXPECT_EQ(seen[0].sender, 5u);
    EXPECT_EQ(seen[1].wParam, 8u);
    EXPECT_EQ(seen[1].sender, 6u);
    EXPECT_EQ(seen[1].payload, (Bytes{2, 3}));
}

TEST_F(NetHubTest, PeerCommandsBeforeTheMainFrameExistsAreDropped) {
    Receive(PeerMessage(1, 0, 1, 42, {1}), nullptr, PacketSource::kUdp);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    hub->SetMainFrame(&frame, &frame);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(frame.Copy().empty());
}

TEST_F(NetHubTest, ServerCommandsAreBelievedOnlyFromTheServer) {
    HubSession s;
    s.serverIp = htonl(0x7F000001);
    s.serverUdpPort = htons(5000);
    hub->SetSession(s);
    const sockaddr_in server = Address(0x7F000001, 5000);
    sockaddr_in peer = Address(0x7F000001, 5001);
    int otherLink = 0;
    struct Case {
        const char* what;
        Bytes message;
        void* context;
        PacketSource via;
        bool believed;
    };
    Bytes relayedServer;
    {
        ByteWriter out;
        AppendRelayHeaderToUser(out, 1, MakeServerWord(server_cmd::kMemberLeft), 9);
        relayedServer = out.Bytes();
    }
    // Quiz traffic relayed among members: taken from the server when the body names the
    // sender the relay header carries.
    Bytes relayedQuiz;
    {
        ByteWriter out;
        AppendRelayHeaderToGroup(out, kGroupWholeClass, server_cmd::QuizWord(1), 9);
        out.WriteU8(0);
        relayedQuiz = out.Bytes();
    }
    Bytes forgedQuiz = relayedQuiz;
    forgedQuiz[16] = 3;  // the body names another sender
    const Case cases[] = {
        {"main link", ServerMessage(server_cmd::kMemberLeft, {1, 0, 0, 0}), &hub->MainLink(),
         PacketSource::kServerLink, true},
        {"second link", ServerMessage(server_cmd::kMemberLeft, {1, 0, 0, 0}), &hub->SecondLink(),
         PacketSource::kServerLink, true},
        {"heartbeat answer from the server's UDP endpoint",
         ServerMessage(server_cmd::kHeartbeatAnswer), const_cast<sockaddr_in*>(&server),
         PacketSource::kUdp, true},
        {"heartbeat answer from another UDP endpoint", ServerMessage(server_cmd::kHeartbeatAnswer),
         &peer, PacketSource::kUdp, false},
        {"other command over UDP from the server", ServerMessage(server_cmd::kMemberLeft),
         const_cast<sockaddr_in*>(&server), PacketSource::kUdp, false},
        {"by multicast", ServerMessage(server_cmd::kMemberLeft), &peer, PacketSource::kMulticast,
         false},
        {"another TCP link", ServerMessage(server_cmd::kMemberLeft), &otherLink,
         PacketSource::kOtherLink, false},
        {"inside a relay", relayedServer, &hub->MainLink(), PacketSource::kServerLink, false},
        {"relayed quiz on the main link", relayedQuiz, &hub->MainLink(), PacketSource::kServerLink,
         true},
        {"relayed quiz naming another sender", forgedQuiz, &hub->MainLink(),
         PacketSource::kServerLink, false},
        {"relayed quiz from another UDP endpoint", relayedQuiz, &peer, PacketSource::kUdp, false},
        {"relayed quiz on another TCP link", relayedQuiz, &otherLink, PacketSource::kOtherLink,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = ServerWords().size();
        Receive(c.message, c.context, c.via);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(ServerWords().size() - before, c.believed ? 1u : 0u);
    }
}

TEST_F(NetHubTest, SocketContextsAreSortedByLink) {
    Bytes m = ServerMessage(server_cmd::kMemberLeft, {1, 0, 0, 0});
    CNetHub::OnSocketReceive(m.data(), static_cast<int>(m.size()), &hub->MainLink());
    int stranger = 0;
    CNetHub::OnSocketReceive(m.data(), static_cast<int>(m.size()), &stranger);
    ASSERT_TRUE(SpinUntil([&] { return ServerWords().size() == 1; }));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(ServerWords().size(), 1u);
}

// Members greet a newcomer as soon as the server names him to them, and the greeting may come
// by UDP before the main link's entry reply and member list are read. From the entry request on,
// what members send is held, and follows the member list (or the refusal) in its own order;
// with no answer it is held no longer than the bound.
TEST_F(NetHubTest, WhatMembersSendWhileEnteringFollowsTheMemberList) {
    HubSession s;
    s.serverIp = htonl(0x7F000001);
    s.serverUdpPort = htons(5000);
    hub->SetSession(s);
    sockaddr_in server = Address(0x7F000001, 5000);
    std::uint32_t now = 1000;
    hub->SetClockForTesting([&now] { return now; });
    constexpr BYTE kGreeting = 7;
    hub->Router().Register(CommandKind::kPeer, kGreeting, RunOn::kInterfaceThread,
                           [this](const RoutedCommand& c) {
                               std::lock_guard<std::mutex> g(lock);
                               serverWords.push_back(c.word);
                           });
    const DWORD notice = server_cmd::FileDistributionWord(8, kClassQueuedNoLanRelay);
    Bytes relayedNotice;
    {
        ByteWriter out;
        AppendRelayHeaderToUser(out, 5, notice, 9);
        out.WriteU32(9);
        relayedNotice = out.Bytes();
    }
    const DWORD greeting = MakePeerWord(kGreeting, 0, 2);
    const DWORD list = MakeServerWord(server_cmd::kMemberList);
    const DWORD refusal = MakeServerWord(server_cmd::kEnterReply, 0);
    struct Case {
        const char* what;
        DWORD answer;  // 0: none, the time runs out
        std::vector<DWORD> order;
    };
    const Case cases[] = {
        {"member list", list, {list, notice, greeting}},
        {"entry refused", refusal, {refusal, notice, greeting}},
        {"no answer", 0, {notice, greeting, greeting}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard<std::mutex> g(lock);
            serverWords.clear();
        }
        hub->SendEnterClassroom(1);
        Receive(relayedNotice, &server, PacketSource::kUdp);
        Receive(PeerMessage(kGreeting, 0, 2, 9, {1}), nullptr, PacketSource::kUdp);
        EXPECT_TRUE(ServerWords().empty());
        EXPECT_EQ(hub->HeldCount(), 2u);
        if (c.answer) {
            ByteWriter out;
            out.WriteU32(c.answer);
            out.WriteU32(0);
            Receive(out.Bytes(), &hub->MainLink(), PacketSource::kServerLink);
        } else {
            now += CNetHub::kMaxHoldMs;
            Receive(PeerMessage(kGreeting, 0, 2, 9, {2}), nullptr, PacketSource::kUdp);
        }
        EXPECT_EQ(ServerWords(), c.order);
        EXPECT_EQ(hub->HeldCount(), 0u);
        // Held no more: what comes now is delivered at once.
        Receive(PeerMessage(kGreeting, 0, 2, 9, {3}), nullptr, PacketSource::kUdp);
        EXPECT_EQ(ServerWords().size(), c.order.size() + 1);
    }
}

// One thread empties the queue of held commands: another thread that finds it overdue while
// the release is under way puts its command behind and leaves, so what was held keeps its
// order.
TEST_F(NetHubTest, HeldCommandsAreReleasedByOneThreadInTheirOrder) {
    std::uint32_t now = 1000;
    hub->SetClockForTesting([&now] { return now; });
    constexpr BYTE kGreeting = 7;
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    std::vector<BYTE> order;
    hub->Router().Register(
        CommandKind::kPeer, kGreeting, RunOn::kSocketThread, [&](const RoutedCommand& c) {
            const BYTE n = c.body.empty() ? 0 : c.body[0];
            std::unique_lock<std::mutex> g(gate);
            order.push_back(n);
            // The first one keeps its releasing thread a while.
            if (n == 1) opened.wait_for(g, std::chrono::seconds(3), [&] { return open; });
        });
    hub->SendEnterClassroom(1);
    for (BYTE n : {BYTE{1}, BYTE{2}, BYTE{3}})
        Receive(PeerMessage(kGreeting, 0, 2, 9, {n}), nullptr, PacketSource::kUdp);
    ASSERT_EQ(hub->HeldCount(), 3u);
    std::thread listThread([&] {
        ByteWriter out;
        out.WriteU32(MakeServerWord(server_cmd::kMemberList));
        out.WriteU32(0);
        Receive(out.Bytes(), &hub->MainLink(), PacketSource::kServerLink);
    });
    ASSERT_TRUE(SpinUntil([&] {
        std::lock_guard<std::mutex> g(gate);
        return !order.empty();
    }));
    // Overdue now: this thread's command goes behind, and it delivers nothing itself.
    now += CNetHub::kMaxHoldMs;
    Receive(PeerMessage(kGreeting, 0, 2, 9, {4}), nullptr, PacketSource::kUdp);
    {
        std::lock_guard<std::mutex> g(gate);
        EXPECT_EQ(order, (std::vector<BYTE>{1}));
        open = true;
    }
    opened.notify_all();
    listThread.join();
    std::lock_guard<std::mutex> g(gate);
    EXPECT_EQ(order, (std::vector<BYTE>{1, 2, 3, 4}));
    EXPECT_EQ(hub->HeldCount(), 0u);
}

TEST_F(NetHubTest, StoppedNetworkDropsEverything) {
    hub->SetMainFrame(&frame, &frame);
    HubSession s;
    s.relayToLan = true;
    hub->SetSession(s);
    g_bNetStopped = true;
    Receive(PeerMessage(1, 0, 1, 42, {1}), nullptr, PacketSource::kUdp);
    Receive(GroupRelay(8, 2, 6, {2}), nullptr, PacketSource::kServerLink);
    Receive(ServerMessage(server_cmd::kMemberLeft), &hub->MainLink(), PacketSource::kServerLink);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(frame.Copy().empty());
    EXPECT_TRUE(ServerWords().empty());
    EXPECT_TRUE(relayed.empty());
}

TEST_F(NetHubTest, GroupRelaysArePassedToTheLanUnlessClassThree) {
    hub->SetMainFrame(&frame, &frame);
    Receive(GroupRelay(8, 2, 6, {2}), nullptr, PacketSource::kServerLink);
    EXPECT_TRUE(relayed.empty());  // relaying not active
    HubSession s;
    s.relayToLan = true;
    hub->SetSession(s);
    const Bytes classTwo = GroupRelay(8, 2, 6, {2});
    Receive(classTwo, nullptr, PacketSource::kServerLink);
    Receive(GroupRelay(8, 3, 6, {2}), nullptr, PacketSource::kServerLink);
    Receive(PeerMessage(8, 0, 2, 6, {2}), nullptr, PacketSource::kUdp);  // not a group relay
    ASSERT_EQ(relayed.size(), 1u);
    EXPECT_EQ(relayed[0], classTwo);
}

class HubWithServerTest : public NetHubTest {
  protected:
    void SetUp() override {
        NetHubTest::SetUp();
        udpFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Address(0x7F000001, 0);
        ::bind(udpFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(udpFd, reinterpret_cast<sockaddr*>(&a), &len);
        HubSession s;
        s.myId = 7;
        s.loggedIn = true;
        s.serverIp = htonl(0x7F000001);
        s.serverTcpPort = server.netPort();
        s.serverUdpPort = a.sin_port;
        ASSERT_TRUE(srvmsgtest::OpenHubLinks(*hub, s));
        peer = server.Accept();
        ASSERT_TRUE(peer.valid());
        hub->SetClockForTesting([this] { return now.load(); });
        hub->Create(1000);
    }
    void TearDown() override {
        hub.reset();
        ::close(udpFd);
        NetHubTest::TearDown();
    }
    // The message of the next packetized frame from the client.
    Bytes NextMessage() {
        auto payload = peer.ReadFrame();
        if (!payload || payload->size() < 9) return {};
        return Bytes(payload->begin() + 9, payload->end());
    }

    testpeer::LoopbackListener server;
    testpeer::RawConnection peer;
    int udpFd = -1;
    std::atomic<std::uint32_t> now{100000};
};

TEST_F(HubWithServerTest, HeartbeatGoesByTcpAndUdpAndSilenceMeansLoss) {
    hub->OnTimer();
    const Bytes heartbeat = {0x00, 0x11, 0x21, 0x01, 7, 0, 0, 0};
    EXPECT_EQ(NextMessage(), heartbeat);
    pollfd p{udpFd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    BYTE datagram[64];
    const ssize_t n = ::recv(udpFd, datagram, sizeof datagram, 0);
    ASSERT_EQ(n, 17);
    EXPECT_EQ(Bytes(datagram + 9, datagram + 17), heartbeat);
    EXPECT_TRUE(ServerWords().empty());

    // An answer restarts the count.
    now += 3000;
    ASSERT_TRUE(peer.SendFrame(ServerMessage(server_cmd::kHeartbeatAnswer)));
    ASSERT_TRUE(SpinUntil([&] { return ServerWords().size() == 1; }));
    now += 3000;
    hub->OnTimer();
    EXPECT_EQ(ServerWords().size(), 1u);

    // Four intervals of silence are tolerated; more are not. The loss closes the links.
    now += 1000;
    hub->OnTimer();
    EXPECT_EQ(ServerWords().size(), 1u);
    now += 1;
    hub->OnTimer();
    ASSERT_EQ(ServerWords().size(), 2u);
    EXPECT_EQ(ServerWords()[1], server_cmd::kWordConnectionLost);
    EXPECT_FALSE(hub->MainLink().IsConnected());
    EXPECT_FALSE(hub->Session().loggedIn);
}

TEST_F(HubWithServerTest, NoHeartbeatBeforeLogin) {
    hub->SetLoggedIn(false);
    hub->OnTimer();
    EXPECT_FALSE(peer.ReadFrame(200));
}

TEST_F(HubWithServerTest, RequestsHaveTheirWireForm) {
    hub->SetUserFlag(0x12345678, 0x200, TRUE);
    EXPECT_EQ(NextMessage(), (Bytes{0x00, 0x14, 0x21, 0x01, 0x00, 0x02, 0x00, 0x00, 0x01, 0x01,
                                    0x00, 0x00, 0x00, 0x78, 0x56, 0x34, 0x12}));
    hub->SendEnterClassroom(3);
    EXPECT_EQ(NextMessage(), (Bytes{0x00, 0x03, 0x21, 0x01, 3, 0, 0, 0}));
    hub->SendOpenGroup(0x0703, {1, 2});
    EXPECT_EQ(NextMessage(), (Bytes{0x00, 0x06, 0x21, 0x01, 0x03, 0x07, 0, 0, 2, 0,
                                    0,    0,    1,    0,    0,    0,    2, 0, 0, 0}));
    hub->SendRemoveGroupMembers(9, {5});
    EXPECT_EQ(NextMessage(), (Bytes{0x00, 0x09, 0x21, 0x01, 9, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0}));
    hub->SendCloseGroup(9);
    EXPECT_EQ(NextMessage(), (Bytes{0x00, 0x07, 0x21, 0x01, 9, 0, 0, 0}));
}

TEST_F(HubWithServerTest, SecondLinkIsAnnouncedWithMyId) {
    ASSERT_GT(hub->OpenSecondLink(), 0);
    testpeer::RawConnection second = server.Accept();
    ASSERT_TRUE(second.valid());
    auto payload = second.ReadFrame();
    ASSERT_TRUE(payload);
    EXPECT_EQ(Bytes(payload->begin() + 9, payload->end()),
              (Bytes{0x00, 0x1E, 0x21, 0x01, 7, 0, 0, 0}));
    // Server commands on the second link are believed.
    ASSERT_TRUE(second.SendFrame(ServerMessage(server_cmd::kMemberLeft, {1, 0, 0, 0})));
    ASSERT_TRUE(SpinUntil([&] { return ServerWords().size() == 1; }));
}

// The interface thread closes links while their receive threads deliver a flood and another
// link reports its loss: nothing may wait for anything that waits for it.
TEST_F(HubWithServerTest, ClosingLinksWhileTheyReceiveNeverDeadlocks) {
    hub->SetMainFrame(&frame, &frame);
    std::atomic<int> urgent{0};
    std::atomic<int> queued{0};
    hub->Router().Register(CommandKind::kPeer, 0x31, RunOn::kSocketThread,
                           [&](const RoutedCommand&) {
                               urgent++;
                               std::this_thread::sleep_for(std::chrono::microseconds(200));
                           });
    hub->Router().Register(CommandKind::kPeer, 0x32, RunOn::kInterfaceThread,
                           [&](const RoutedCommand&) { queued++; });
    // A hung close would block the test program for good: give up loudly instead.
    std::promise<void> finished;
    std::thread watchdog([done = finished.get_future()]() mutable {
        if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            std::fprintf(stderr, "closing the links deadlocked\n");
            std::_Exit(3);
        }
    });

    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        if (round > 0) {
            ASSERT_TRUE(hub->MainLink().Create(&CNetHub::OnSocketReceive, htonl(0x7F000001),
                                               server.netPort(), 0, 0, 0, "", "", 1));
            peer = server.Accept();
            ASSERT_TRUE(peer.valid());
        }
        ASSERT_TRUE(hub->AssistantLink().Create(&CNetHub::OnSocketReceive, htonl(0x7F000001),
                                                server.netPort(), 0, 0, 0, "", "", 1));
        testpeer::RawConnection assistant = server.Accept();
        ASSERT_TRUE(assistant.valid());

        // The server floods the main link with urgent and queued peer commands.
        std::atomic<bool> stop{false};
        std::thread flood([&] {
            Bytes burst;
            for (int i = 0; i < 50; ++i) {
                const Bytes a = testpeer::Frame(PeerMessage(0x31, 0, 0, 5, {1, 2, 3}));
                const Bytes b = testpeer::Frame(PeerMessage(0x32, 0, 2, 5, {4, 5, 6}));
                burst.insert(burst.end(), a.begin(), a.end());
                burst.insert(burst.end(), b.begin(), b.end());
            }
            while (!stop && peer.SendBytes(burst)) {
            }
        });
        const int before = urgent.load();
        ASSERT_TRUE(SpinUntil([&] { return urgent.load() > before + 50; }));
        // The assistant computer's link drops while the flood goes on; then the interface
        // thread closes both links at once.
        assistant.Close();
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 4));
        hub->MainLink().Close();
        hub->AssistantLink().Close();
        stop = true;
        // The flood's send ends on the shut link; the descriptor is closed once it is done.
        ::shutdown(peer.fd(), SHUT_RDWR);
        flood.join();
        peer.Close();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    finished.set_value();
    watchdog.join();
    EXPECT_GT(queued.load(), 0);
}

TEST_F(HubWithServerTest, LossOfTheMainLinkClosesIt) {
    peer.Close();
    ASSERT_TRUE(SpinUntil([&] { return !hub->MainLink().IsConnected(); }));
}

// The main link's loss is the lost connection at once, not after four silent intervals; the
// heartbeat, noticing the same silence later, does not report it twice.
TEST_F(HubWithServerTest, LossOfTheMainLinkIsTheLostConnectionOnce) {
    peer.Close();
    ASSERT_TRUE(SpinUntil([&] { return ServerWords().size() == 1; }));
    EXPECT_EQ(ServerWords()[0], server_cmd::kWordConnectionLost);
    EXPECT_FALSE(hub->Session().loggedIn);
    now += 5 * 1000 + 1;
    hub->OnTimer();
    Settle();
    EXPECT_EQ(ServerWords().size(), 1u);
}

// Logging out on purpose: the server closing the link afterwards is no lost connection.
TEST_F(HubWithServerTest, ServerClosingAfterTheLogoutIsNoLoss) {
    hub->Logout();
    peer.Close();
    Settle();
    EXPECT_TRUE(ServerWords().empty());
}

}  // namespace
