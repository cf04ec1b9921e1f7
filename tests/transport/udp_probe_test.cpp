// Reachability probes, the reflector, keep-alives and the same-NAT redirect of CUDPSocket,
// on loopback. The reflector (own id 0) runs in a child process; this process is member 7.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "base/ByteOrder.h"
#include "transport/CUDPCastSocket.h"
#include "transport/internal/PeerDatagram.h"
#include "udp_peer_fixture.h"

using namespace udptest;
namespace peer = bmnet::peer;

namespace {

constexpr DWORD kMe = 7;
constexpr DWORD kPeerId = 5;

// Keeps the keep-alive echoes ("D") it sees; everything else goes the cast socket's way.
class EchoRecorder : public CUDPCastSocket {
  public:
    // The receive thread must stop before the inbox it fills goes away.
    ~EchoRecorder() override { Close(); }

    DeliveryInbox echoes;

  protected:
    void OnReceiveData(BYTE* datagram, int length) override {
        if (length > 0 && datagram[0] == peer::kKeepAliveAnswer)
            echoes.Push(datagram, length, LastSender(), -1);
        CUDPCastSocket::OnReceiveData(datagram, length);
    }
};

class UdpProbeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Forked before this process opens sockets with threads of their own.
        ASSERT_TRUE(reflector_.Start());
        CUDPSocket::Init(kMe);
    }

    USER_TABLE ReflectorEntry() const {
        return Peer(0, Loopback(), reflector_.Port(), Loopback(), reflector_.Port());
    }

    // Waits for the next probe "A" at endpoint; returns it.
    static std::vector<BYTE> NextProbeAt(const RawUdpEndpoint& endpoint, sockaddr_in* from,
                                         int timeoutMs = kUdpWaitMs) {
        std::vector<BYTE> d;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!endpoint.Receive(&d, from, 100)) continue;
            if (!d.empty() && d[0] == peer::kProbeRequest) return d;
        }
        return {};
    }

    // Answers a probe as a peer would: the same datagram with "B" first.
    static std::vector<BYTE> AnswerOf(std::vector<BYTE> probe) {
        probe[0] = peer::kProbeAnswer;
        return probe;
    }

    // me calls the peer id and the peer at other answers the probe by hand: whether the call
    // says reachable.
    static bool CallAnsweredByHand(CUDPSocket& me, RawUdpEndpoint& other, UINT id) {
        auto call = std::async(std::launch::async, [&] { return me.CallUser(id); });
        sockaddr_in from{};
        const std::vector<BYTE> probe = NextProbeAt(other, &from);
        const bool answered = !probe.empty() && other.SendTo(from, AnswerOf(probe));
        return call.get() == 1 && answered;
    }

    // Whether a keep-alive "C" reaches other within two rounds.
    static bool KeepAliveArrives(RawUdpEndpoint& other) {
        const std::vector<BYTE> keepAlive = {0x43, 0x43, 0, 0, 0};
        std::vector<BYTE> d;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kKeepAliveWaitMs);
        while (std::chrono::steady_clock::now() < deadline)
            if (other.Receive(&d, nullptr, 200) && d == keepAlive) return true;
        return false;
    }

    // Sends a keep-alive from endpoint to the socket and waits for its echo: everything the
    // endpoint sent before has been handled by then.
    static bool Sync(const RawUdpEndpoint& endpoint, UINT socketPort) {
        BYTE keepAlive[peer::kKeepAliveBytes];
        peer::BuildKeepAlive(keepAlive);
        if (!endpoint.SendTo(Loopback(), socketPort, keepAlive, sizeof keepAlive)) return false;
        std::vector<BYTE> d;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (endpoint.Receive(&d, nullptr, 100) && !d.empty() && d[0] == peer::kKeepAliveAnswer)
                return true;
        }
        return false;
    }

    ReflectorProcess reflector_;
};

TEST_F(UdpProbeTest, SelfTestLearnsPublicAddressAndReflectorReportsIt) {
    for (int mode : {CUDPSocket::kModeDirect, CUDPSocket::kModeNatGateway}) {
        SCOPED_TRACE(mode);
        CUDPCastSocket me;
        ASSERT_TRUE(OpenOnLoopback(me, mode));
        me.AddUser(ReflectorEntry());
        EXPECT_EQ(me.GetPublicIP(), 0u);
        EXPECT_EQ(me.CallUser(0), 1);
        EXPECT_EQ(me.GetPublicIP(), Loopback());

        DWORD id = 0, ip = 0;
        UINT port = 0;
        ASSERT_TRUE(reflector_.NextProbe(&id, &ip, &port, kUdpWaitMs));
        EXPECT_EQ(id, kMe);
        EXPECT_EQ(ip, Loopback());
        EXPECT_EQ(port, me.GetLocalPort());

        // What was learned is forgotten on close.
        me.Close();
        EXPECT_EQ(me.GetPublicIP(), 0u);
    }
}

TEST_F(UdpProbeTest, ReflectorAndPeersAnswerProbesAsTheyShould) {
    CUDPCastSocket member;  // own id 7: a peer, not the reflector
    ASSERT_TRUE(OpenOnLoopback(member, CUDPSocket::kModeDirect));
    RawUdpEndpoint prober;
    ASSERT_TRUE(prober.ok());
    const DWORD fakePrivateIp = htonl(0x0A000001);  // 10.0.0.1
    const UINT fakePrivatePort = htons(4000);
    const std::vector<BYTE> probe = Probe(peer::kProbeRequest, 42, htonl(0x01020304), htons(99),
                                          fakePrivateIp, fakePrivatePort);

    // The reflector writes where the probe came from into the target fields.
    ASSERT_TRUE(prober.SendTo(Loopback(), reflector_.Port(), probe.data(), 25));
    std::vector<BYTE> answer;
    sockaddr_in from{};
    ASSERT_TRUE(prober.Receive(&answer, &from, kUdpWaitMs));
    EXPECT_EQ(answer, Probe(peer::kProbeAnswer, 42, Loopback(), prober.Port(), fakePrivateIp,
                            fakePrivatePort));
    EXPECT_EQ(from.sin_port, reflector_.Port());
    DWORD id = 0, ip = 0;
    UINT port = 0;
    ASSERT_TRUE(reflector_.NextProbe(&id, &ip, &port, kUdpWaitMs));
    EXPECT_EQ(id, 42u);
    EXPECT_EQ(ip, Loopback());
    EXPECT_EQ(port, prober.Port());

    // A peer sends the probe back unchanged but for the first byte.
    ASSERT_TRUE(prober.SendTo(Loopback(), member.GetLocalPort(), probe.data(), 25));
    ASSERT_TRUE(prober.Receive(&answer, nullptr, kUdpWaitMs));
    EXPECT_EQ(answer, AnswerOf(probe));

    // Probes too short for their fields get no answer from either.
    for (UINT to : {reflector_.Port(), member.GetLocalPort()}) {
        ASSERT_TRUE(prober.SendTo(Loopback(), to, probe.data(), 24));
        ASSERT_TRUE(Sync(prober, to));
        EXPECT_TRUE(prober.ReceiveAll(kUdpQuietMs).empty());
    }
    EXPECT_FALSE(reflector_.NextProbe(&id, &ip, &port, kUdpQuietMs));
}

TEST_F(UdpProbeTest, KeepAliveIsEchoedAsD) {
    CUDPCastSocket member;
    ASSERT_TRUE(OpenOnLoopback(member, CUDPSocket::kModeDirect));
    RawUdpEndpoint endpoint;
    ASSERT_TRUE(endpoint.ok());
    const std::vector<BYTE> keepAlive = {0x43, 0x43, 0, 0, 0};
    const std::vector<BYTE> longer = {0x43, 1, 2, 3, 4, 5, 6, 7};
    for (UINT to : {reflector_.Port(), member.GetLocalPort()}) {
        for (const auto& sent : {keepAlive, longer}) {
            ASSERT_TRUE(
                endpoint.SendTo(Loopback(), to, sent.data(), static_cast<int>(sent.size())));
            std::vector<BYTE> echo;
            ASSERT_TRUE(endpoint.Receive(&echo, nullptr, kUdpWaitMs));
            std::vector<BYTE> expected = sent;
            expected[0] = peer::kKeepAliveAnswer;
            EXPECT_EQ(echo, expected);
        }
        // Shorter than a keep-alive: no echo.
        ASSERT_TRUE(endpoint.SendTo(Loopback(), to, keepAlive.data(), 4));
        EXPECT_TRUE(endpoint.ReceiveAll(kUdpQuietMs).empty());
    }
}

TEST_F(UdpProbeTest, NatModeKeepsEveryReachablePeerAliveInTurn) {
    EchoRecorder me;
    ASSERT_TRUE(OpenOnLoopback(me, CUDPSocket::kModeNatGateway));
    RawUdpEndpoint other;
    ASSERT_TRUE(other.ok());
    me.AddUser(ReflectorEntry());
    me.AddUser(Peer(kPeerId, Loopback(), other.Port(), Loopback(), other.Port()));
    ASSERT_EQ(me.CallUser(0), 1);

    // The other peer answers its probe by hand.
    ASSERT_TRUE(CallAnsweredByHand(me, other, kPeerId));

    // Both reachable peers get "C" within two rounds: the reflector echoes it as "D".
    ASSERT_TRUE(me.echoes.WaitFor(1, kKeepAliveWaitMs));
    const Delivery echo = me.echoes.Take().front();
    EXPECT_EQ(echo.data, (std::vector<BYTE>{0x44, 0x43, 0, 0, 0}));
    EXPECT_EQ(echo.from.sin_port, reflector_.Port());
    EXPECT_TRUE(KeepAliveArrives(other));
}

// Two parts of the program use the same peer (each adds it); the first to let go leaves the
// peer listed and kept alive for the other.
TEST_F(UdpProbeTest, APeerAddedTwiceStaysAliveUntilBothLetGo) {
    CUDPCastSocket me;
    ASSERT_TRUE(OpenOnLoopback(me, CUDPSocket::kModeNatGateway));
    RawUdpEndpoint other;
    ASSERT_TRUE(other.ok());
    const USER_TABLE peer = Peer(kPeerId, Loopback(), other.Port(), Loopback(), other.Port());
    me.AddUser(peer);
    me.AddUser(peer);
    ASSERT_TRUE(CallAnsweredByHand(me, other, kPeerId));

    me.DeleteUser(kPeerId);
    EXPECT_TRUE(me.HasUser(kPeerId));
    other.ReceiveAll(kUdpQuietMs);  // what was sent before the first let go
    EXPECT_TRUE(KeepAliveArrives(other));

    me.DeleteUser(kPeerId);
    EXPECT_FALSE(me.HasUser(kPeerId));
}

TEST_F(UdpProbeTest, SameNatPeerGetsDatagramsAtItsPrivateAddress) {
    InboxOf<1>().Clear();
    CUDPCastSocket me;
    CUDPCastSocket neighbour;
    RawUdpEndpoint gateway;  // stands for the shared public address
    ASSERT_TRUE(gateway.ok());
    ASSERT_TRUE(OpenOnLoopback(me, CUDPSocket::kModeNatGateway));
    ASSERT_TRUE(OpenOnLoopback(neighbour, CUDPSocket::kModeDirect, Deliver<1>));
    me.AddUser(ReflectorEntry());
    me.AddUser(Peer(kPeerId, Loopback(), gateway.Port(), Loopback(), neighbour.GetLocalPort()));
    const std::vector<BYTE> message = Pattern(3000);

    // Before my public address is known, the public address is used as it is.
    EXPECT_GT(me.Send(Loopback(), gateway.Port(), message.data(), 3000, 1, 1, 0), 0);
    EXPECT_EQ(gateway.ReceiveAll(kUdpQuietMs).size(), 3u);
    EXPECT_EQ(InboxOf<1>().Count(), 0u);

    ASSERT_EQ(me.CallUser(0), 1);
    ASSERT_EQ(me.GetPublicIP(), Loopback());
    EXPECT_GT(me.Send(Loopback(), gateway.Port(), message.data(), 3000, 1, 1, 0), 0);
    ASSERT_TRUE(InboxOf<1>().WaitFor(1, kUdpWaitMs));
    EXPECT_EQ(InboxOf<1>().Take().front().data, message);
    EXPECT_TRUE(gateway.ReceiveAll(kUdpQuietMs).empty());

    // Addresses of peers elsewhere are left alone.
    RawUdpEndpoint elsewhere;
    EXPECT_EQ(me.CUDPSocket::Send(Loopback(), elsewhere.Port(), message.data(), 10), 10);
    EXPECT_EQ(elsewhere.ReceiveAll(kUdpQuietMs).size(), 1u);
}

TEST_F(UdpProbeTest, CallUserAnswersAtOnceWhereNoProbeIsNeeded) {
    RawUdpEndpoint listed;
    ASSERT_TRUE(listed.ok());
    CUDPCastSocket direct;
    ASSERT_TRUE(OpenOnLoopback(direct, CUDPSocket::kModeDirect));
    direct.AddUser(Peer(1, Loopback(), listed.Port(), Loopback(), listed.Port()));
    // Not listed: 0, also for the reflector.
    EXPECT_EQ(direct.CallUser(0), 0);
    EXPECT_EQ(direct.CallUser(2), 0);
    // A listed peer in direct mode counts as reachable without a probe.
    EXPECT_EQ(direct.CallUser(1), 1);
    EXPECT_TRUE(listed.ReceiveAll(kUdpQuietMs).empty());
    // A removed peer is no longer listed.
    direct.DeleteUser(1);
    EXPECT_EQ(direct.CallUser(1), 0);

    // A closed socket reaches nobody.
    CUDPCastSocket closed;
    closed.AddUser(Peer(1, Loopback(), listed.Port(), Loopback(), listed.Port()));
    EXPECT_EQ(closed.CallUser(1), 0);
}

TEST_F(UdpProbeTest, ProbeTimesOutAndTheNextOneWorks) {
    RawUdpEndpoint silent;
    ASSERT_TRUE(silent.ok());
    CUDPCastSocket me;
    ASSERT_TRUE(OpenOnLoopback(me, CUDPSocket::kModeNatGateway));
    me.AddUser(Peer(9, Loopback(), silent.Port(), Loopback(), silent.Port()));

    EXPECT_EQ(me.CallUser(9), 0);
    const auto probes = silent.ReceiveAll(kUdpQuietMs);
    EXPECT_EQ(probes.size(), static_cast<size_t>(CUDPSocket::kProbeAttempts));
    for (const auto& p : probes) {
        ASSERT_EQ(p.size(), 25u);
        EXPECT_EQ(p[0], peer::kProbeRequest);
        EXPECT_EQ(GetU32(p.data() + 1), 9u);
        EXPECT_EQ(peer::GetNetPort(p.data() + peer::kProbeLocalPortOffset), me.GetLocalPort());
    }

    auto call = std::async(std::launch::async, [&] { return me.CallUser(9); });
    sockaddr_in from{};
    const std::vector<BYTE> probe = NextProbeAt(silent, &from);
    ASSERT_FALSE(probe.empty());
    ASSERT_TRUE(silent.SendTo(from, AnswerOf(probe)));
    EXPECT_EQ(call.get(), 1);
}

TEST_F(UdpProbeTest, SecondCallUserWhileOneRunsReturnsZero) {
    RawUdpEndpoint target;
    ASSERT_TRUE(target.ok());
    CUDPCastSocket me;
    ASSERT_TRUE(OpenOnLoopback(me, CUDPSocket::kModeNatGateway));
    me.AddUser(Peer(9, Loopback(), target.Port(), Loopback(), target.Port()));
    me.AddUser(ReflectorEntry());

    auto first = std::async(std::launch::async, [&] { return me.CallUser(9); });
    sockaddr_in from{};
    const std::vector<BYTE> probe = NextProbeAt(target, &from);
    ASSERT_FALSE(probe.empty());
    EXPECT_EQ(me.CallUser(9), 0);
    EXPECT_EQ(me.CallUser(0), 0);
    ASSERT_TRUE(target.SendTo(from, AnswerOf(probe)));
    EXPECT_EQ(first.get(), 1);
    // Once it has ended, probing works again.
    EXPECT_EQ(me.CallUser(0), 1);
}

TEST_F(UdpProbeTest, CloseEndsAProbeInProgress) {
    RawUdpEndpoint silent;
    ASSERT_TRUE(silent.ok());
    CUDPCastSocket me;
    ASSERT_TRUE(OpenOnLoopback(me, CUDPSocket::kModeNatGateway));
    me.AddUser(Peer(9, Loopback(), silent.Port(), Loopback(), silent.Port()));
    auto call = std::async(std::launch::async, [&] { return me.CallUser(9); });
    ASSERT_FALSE(NextProbeAt(silent, nullptr).empty());
    me.Close();
    // Well before the probe's own end (nine more rounds of 500 ms).
    ASSERT_EQ(call.wait_for(std::chrono::seconds(3)), std::future_status::ready);
    EXPECT_EQ(call.get(), 0);
}

// Answers that did not come from where the probe went, or do not match it, change nothing.
TEST_F(UdpProbeTest, ForgedAnswersAreIgnored) {
    struct Case {
        const char* name;
        bool fromElsewhere;
        DWORD probeId;  // 0: the probe's own
        int length;
    };
    const Case cases[] = {
        {"from an address that was not probed", true, 0, 25},
        {"with another probe id", false, 1234, 25},
        {"too short for its fields", false, 0, 24},
    };
    const DWORD plantedIp = htonl(0x01020304);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawUdpEndpoint server;  // plays the reflector, answering by hand
        RawUdpEndpoint forger;
        ASSERT_TRUE(server.ok() && forger.ok());
        CUDPCastSocket me;
        ASSERT_TRUE(OpenOnLoopback(me, CUDPSocket::kModeNatGateway));
        me.AddUser(Peer(0, Loopback(), server.Port(), Loopback(), server.Port()));

        auto call = std::async(std::launch::async, [&] { return me.CallUser(0); });
        sockaddr_in from{};
        std::vector<BYTE> probe = NextProbeAt(server, &from);
        ASSERT_EQ(probe.size(), 25u);
        EXPECT_EQ(GetU32(probe.data() + 1), kMe);

        std::vector<BYTE> forged = AnswerOf(probe);
        peer::SetProbeTarget(forged.data(), plantedIp, htons(1));
        if (c.probeId) PutU32(forged.data() + 1, c.probeId);
        forged.resize(static_cast<size_t>(c.length));
        const RawUdpEndpoint& sender = c.fromElsewhere ? forger : server;
        ASSERT_TRUE(sender.SendTo(from, forged));
        ASSERT_TRUE(Sync(sender, me.GetLocalPort()));
        // Taken, the answer would end the probe at once.
        EXPECT_EQ(call.wait_for(std::chrono::milliseconds(kUdpQuietMs)),
                  std::future_status::timeout);
        EXPECT_EQ(me.GetPublicIP(), 0u);

        std::vector<BYTE> genuine = AnswerOf(probe);
        peer::SetProbeTarget(genuine.data(), Loopback(), me.GetLocalPort());
        ASSERT_TRUE(server.SendTo(from, genuine));
        EXPECT_EQ(call.get(), 1);
        EXPECT_EQ(me.GetPublicIP(), Loopback());
    }
}

}  // namespace
