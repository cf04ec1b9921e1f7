// CUDPSocket through a SOCKS5 proxy (UDP ASSOCIATE): with a real dante server for the
// round trip and the failures, and with a scripted proxy for what dante never sends.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "danted_fixture.h"
#include "transport/CUDPCastSocket.h"
#include "transport/internal/CMemCellPool.h"
#include "transport/internal/PeerDatagram.h"
#include "transport/internal/WireFormat.h"
#include "udp_peer_fixture.h"

using namespace udptest;
namespace peer = bmnet::peer;

namespace {

constexpr int kRelayKeepAliveWaitMs = 15000;

bool CreateThroughProxy(CUDPSocket& s, const char* host, UINT proxyPortNet,
                        RECEIVE_CALLBACK cb = nullptr, const char* user = nullptr,
                        const char* password = nullptr) {
    s.SetBindIP("127.0.0.1");
    return s.Create(cb, nullptr, 0, nullptr, CUDPSocket::kModeSocks5, host, proxyPortNet, user,
                    password, 1) != 0;
}

class UdpSocksDanteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CUDPSocket::Init(7);
        InboxOf<1>().Clear();
        InboxOf<2>().Clear();
    }

    // A message goes out through the relay to a peer and the peer's answer comes back.
    void ExpectRoundTrip(CUDPCastSocket& client) {
        CUDPCastSocket far;
        ASSERT_TRUE(OpenOnLoopback(far, CUDPSocket::kModeDirect, Deliver<2>));
        const std::vector<BYTE> out = Pattern(5000, 1);
        EXPECT_GT(client.Send(Loopback(), far.GetLocalPort(), out.data(), 5000, 1, 1, 0), 0);
        ASSERT_TRUE(InboxOf<2>().WaitFor(1, kUdpWaitMs));
        const Delivery there = InboxOf<2>().Take().front();
        EXPECT_EQ(there.data, out);
        // It came from the relay, not from the client's own port.
        EXPECT_NE(there.from.sin_port, client.GetLocalPort());

        const std::vector<BYTE> back = Pattern(3000, 2);
        EXPECT_GT(
            far.Send(there.from.sin_addr.s_addr, there.from.sin_port, back.data(), 3000, 1, 1, 0),
            0);
        ASSERT_TRUE(InboxOf<1>().WaitFor(1, kUdpWaitMs));
        const Delivery here = InboxOf<1>().Take().front();
        EXPECT_EQ(here.data, back);
        // The context is the far end named in the relay header.
        EXPECT_EQ(here.from.sin_addr.s_addr, Loopback());
        EXPECT_EQ(here.from.sin_port, far.GetLocalPort());
    }
};

TEST_F(UdpSocksDanteTest, DatagramsGoThroughTheRelayAndAnswersComeBack) {
    DantedProcess proxy;
    if (!proxy.Start(DantedProcess::Method::kNone)) GTEST_SKIP() << proxy.Error();
    CUDPCastSocket client;
    ASSERT_TRUE(CreateThroughProxy(client, "127.0.0.1", proxy.PortNetworkOrder(), Deliver<1>))
        << proxy.Log();
    ExpectRoundTrip(client);

    // Through a proxy a listed peer counts as reachable at once.
    client.AddUser(Peer(5, Loopback(), htons(9), Loopback(), htons(9)));
    EXPECT_EQ(client.CallUser(5), 1);

    // A probe from a peer the client talks to is answered through the relay.
    RawUdpEndpoint far;
    const BYTE hello[] = {1, 2, 3};
    ASSERT_EQ(client.Send(Loopback(), far.Port(), hello, 3), 3);
    std::vector<BYTE> got;
    sockaddr_in relay{};
    ASSERT_TRUE(far.Receive(&got, &relay, kUdpWaitMs));
    EXPECT_EQ(got, std::vector<BYTE>(hello, hello + 3));
    const std::vector<BYTE> probe = Probe(peer::kProbeRequest, 5, 0, 0, 0, 0);
    ASSERT_TRUE(far.SendTo(relay, probe));
    ASSERT_TRUE(far.Receive(&got, nullptr, kUdpWaitMs));
    std::vector<BYTE> answer = probe;
    answer[0] = peer::kProbeAnswer;
    EXPECT_EQ(got, answer);
}

TEST_F(UdpSocksDanteTest, UserNameAuthentication) {
    if (!SystemUser::CanCreate()) GTEST_SKIP() << "making a system user needs root";
    SystemUser user;
    const std::string name = "qvudp" + std::to_string(::getpid() % 100000);
    ASSERT_TRUE(user.Create(name, "Secret-42"));
    DantedProcess proxy;
    if (!proxy.Start(DantedProcess::Method::kUsername)) GTEST_SKIP() << proxy.Error();

    CUDPCastSocket wrong;
    EXPECT_FALSE(CreateThroughProxy(wrong, "127.0.0.1", proxy.PortNetworkOrder(), nullptr,
                                    name.c_str(), "not-the-password"));
    CUDPCastSocket anonymous;
    EXPECT_FALSE(CreateThroughProxy(anonymous, "127.0.0.1", proxy.PortNetworkOrder()));
    CUDPCastSocket client;
    ASSERT_TRUE(CreateThroughProxy(client, "127.0.0.1", proxy.PortNetworkOrder(), Deliver<1>,
                                   name.c_str(), "Secret-42"))
        << proxy.Log();
    ExpectRoundTrip(client);
}

TEST_F(UdpSocksDanteTest, RefusedAssociationFailsCreate) {
    DantedProcess proxy;
    if (!proxy.Start(DantedProcess::Method::kNone)) GTEST_SKIP() << proxy.Error();
    // A port where nothing listens.
    UINT closedPort = 0;
    {
        RawUdpEndpoint probe;  // a UDP port number is as good as any for TCP here
        closedPort = probe.Port();
    }
    struct Case {
        const char* name;
        const char* host;
        UINT port;
    };
    const Case cases[] = {
        {"nothing listens", "127.0.0.1", closedPort},
        {"no host", "", proxy.PortNetworkOrder()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CUDPCastSocket client;
        EXPECT_FALSE(CreateThroughProxy(client, c.host, c.port));
        EXPECT_FALSE(client.IsRunning());
        // After a failed Create the socket can be created again.
        EXPECT_TRUE(CreateThroughProxy(client, "127.0.0.1", proxy.PortNetworkOrder()));
    }
}

// A proxy that speaks just enough SOCKS5 for one UDP association and lets the test play the
// relay by hand.
class ScriptedProxy {
  public:
    explicit ScriptedProxy(DWORD announcedRelayIp, BYTE replyCode = 0)
        : announcedIp_(announcedRelayIp), replyCode_(replyCode) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = Loopback();
        socklen_t len = sizeof a;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = a.sin_port;
        serve_ = std::thread([this] { Serve(); });
    }
    ~ScriptedProxy() {
        stop_ = true;
        if (serve_.joinable()) serve_.join();
        if (control_ >= 0) ::close(control_);
        if (listener_ >= 0) ::close(listener_);
    }

    UINT Port() const { return port_; }
    RawUdpEndpoint& Relay() { return relay_; }
    // The client's UDP port as it announced it in UDP ASSOCIATE.
    UINT AnnouncedPort() const { return announcedPort_.load(); }
    void CloseControl() { closeControl_ = true; }

  private:
    bool ReadN(int fd, BYTE* out, int n) {
        int done = 0;
        while (done < n && !stop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t r = ::recv(fd, out + done, n - done, 0);
            if (r <= 0) return false;
            done += static_cast<int>(r);
        }
        return done == n;
    }

    void Serve() {
        pollfd p{listener_, POLLIN, 0};
        while (!stop_ && ::poll(&p, 1, 100) <= 0) {
        }
        if (stop_) return;
        control_ = ::accept(listener_, nullptr, nullptr);
        if (control_ < 0) return;
        BYTE greeting[3];
        if (!ReadN(control_, greeting, 3)) return;
        const BYTE choice[2] = {5, 0};
        ::send(control_, choice, 2, MSG_NOSIGNAL);
        BYTE request[10];
        if (!ReadN(control_, request, 10)) return;
        WORD port = 0;
        std::memcpy(&port, request + 8, 2);
        announcedPort_ = port;
        BYTE reply[10] = {5, replyCode_, 0, 1};
        std::memcpy(reply + 4, &announcedIp_, 4);
        const WORD relayPort = static_cast<WORD>(relay_.Port());
        std::memcpy(reply + 8, &relayPort, 2);
        ::send(control_, reply, 10, MSG_NOSIGNAL);
        while (!stop_ && !closeControl_)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (closeControl_) {
            ::close(control_);
            control_ = -1;
        }
    }

    DWORD announcedIp_;
    BYTE replyCode_;
    int listener_ = -1;
    int control_ = -1;
    UINT port_ = 0;
    RawUdpEndpoint relay_;
    std::atomic<UINT> announcedPort_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> closeControl_{false};
    std::thread serve_;
};

std::vector<BYTE> Relayed(DWORD ip, UINT port, std::vector<BYTE> payload) {
    std::vector<BYTE> d(peer::kRelayHeaderBytes);
    peer::PutRelayHeader(d.data(), ip, port);
    d.insert(d.end(), payload.begin(), payload.end());
    return d;
}

class UdpSocksRelayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CUDPSocket::Init(7);
        InboxOf<1>().Clear();
    }
};

TEST_F(UdpSocksRelayTest, RelayHeadersAreWrittenAndStripped) {
    // A zero relay address in the reply stands for the proxy's own address.
    ScriptedProxy proxy(0);
    CUDPCastSocket client;
    ASSERT_TRUE(CreateThroughProxy(client, "127.0.0.1", proxy.Port(), Deliver<1>));
    EXPECT_EQ(proxy.AnnouncedPort(), client.GetLocalPort());
    RawUdpEndpoint& relay = proxy.Relay();
    const DWORD farIp = htonl(0xC0A80105);  // 192.168.1.5
    const UINT farPort = htons(6000);

    // Out: header for the destination, then the data; the largest datagram that fits.
    const std::vector<BYTE> data = Pattern(peer::kDatagramBufferBytes - 10);
    EXPECT_EQ(client.Send(farIp, farPort, data.data(), static_cast<int>(data.size())),
              static_cast<int>(data.size()));
    std::vector<BYTE> got;
    ASSERT_TRUE(relay.Receive(&got, nullptr, kUdpWaitMs));
    EXPECT_EQ(got, Relayed(farIp, farPort, data));
    EXPECT_EQ(client.Send(farIp, farPort, data.data(), static_cast<int>(data.size()) + 1), 0);

    // In: the header names the sender, which becomes the context.
    const std::vector<BYTE> message = Pattern(40);
    int length = 0;
    CellRef packet(bmnet::Packetize(message.data(), 40, &length, CMemCellPool::Library(), 1));
    ASSERT_TRUE(packet.get());
    const std::vector<BYTE> single(packet.get()->data, packet.get()->data + length);
    ASSERT_TRUE(relay.SendTo(Loopback(), client.GetLocalPort(),
                             Relayed(farIp, farPort, single).data(), length + 10));
    ASSERT_TRUE(InboxOf<1>().WaitFor(1, kUdpWaitMs));
    const Delivery d = InboxOf<1>().Take().front();
    EXPECT_EQ(d.data, message);
    EXPECT_EQ(d.from.sin_addr.s_addr, farIp);
    EXPECT_EQ(d.from.sin_port, farPort);

    // A keep-alive from the far end is echoed to it through the relay.
    ASSERT_TRUE(relay.SendTo(Loopback(), client.GetLocalPort(),
                             Relayed(farIp, farPort, {0x43, 0x43, 0, 0, 0}).data(), 15));
    ASSERT_TRUE(relay.Receive(&got, nullptr, kUdpWaitMs));
    EXPECT_EQ(got, Relayed(farIp, farPort, {0x44, 0x43, 0, 0, 0}));
}

TEST_F(UdpSocksRelayTest, ShortDatagramsAreTakenAsTheyAreAndOddHeadersDropped) {
    ScriptedProxy proxy(Loopback());
    CUDPCastSocket client;
    ASSERT_TRUE(CreateThroughProxy(client, "127.0.0.1", proxy.Port(), Deliver<1>));
    RawUdpEndpoint& relay = proxy.Relay();
    const UINT to = client.GetLocalPort();
    std::vector<BYTE> got;

    // Ten bytes or fewer carry no header: a bare "C" is echoed, addressed to the relay
    // itself since nothing else names a sender.
    const std::vector<BYTE> bare = {0x43, 0x43, 0, 0, 0};
    ASSERT_TRUE(relay.SendTo(Loopback(), to, bare.data(), 5));
    ASSERT_TRUE(relay.Receive(&got, nullptr, kUdpWaitMs));
    EXPECT_EQ(got, Relayed(Loopback(), relay.Port(), {0x44, 0x43, 0, 0, 0}));

    // Headers for a name or an IPv6 address, and SOCKS fragments, are not understood.
    struct Case {
        const char* name;
        int offset;
        BYTE value;
    };
    const Case cases[] = {{"domain name", 3, 3}, {"IPv6", 3, 4}, {"fragment", 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> odd = Relayed(htonl(0x0A000001), htons(7), bare);
        odd[static_cast<size_t>(c.offset)] = c.value;
        ASSERT_TRUE(relay.SendTo(Loopback(), to, odd.data(), static_cast<int>(odd.size())));
        // The good one behind it is answered, the odd one was not.
        ASSERT_TRUE(
            relay.SendTo(Loopback(), to, Relayed(htonl(0x0A000002), htons(8), bare).data(), 15));
        ASSERT_TRUE(relay.Receive(&got, nullptr, kUdpWaitMs));
        EXPECT_EQ(got, Relayed(htonl(0x0A000002), htons(8), {0x44, 0x43, 0, 0, 0}));
        EXPECT_TRUE(relay.ReceiveAll(kUdpQuietMs).empty());
    }
    EXPECT_EQ(InboxOf<1>().Count(), 0u);
}

TEST_F(UdpSocksRelayTest, RelayIsKeptAliveWithBareHeaders) {
    ScriptedProxy proxy(Loopback());
    CUDPCastSocket client;
    ASSERT_TRUE(CreateThroughProxy(client, "127.0.0.1", proxy.Port()));
    std::vector<BYTE> got;
    ASSERT_TRUE(proxy.Relay().Receive(&got, nullptr, kRelayKeepAliveWaitMs));
    EXPECT_EQ(got, Relayed(0, 0, {}));
}

TEST_F(UdpSocksRelayTest, FailedAssociationAndLostControlConnection) {
    {
        ScriptedProxy refusing(Loopback(), 0x07);  // command not supported
        CUDPCastSocket client;
        EXPECT_FALSE(CreateThroughProxy(client, "127.0.0.1", refusing.Port()));
    }
    ScriptedProxy proxy(Loopback());
    CUDPCastSocket client;
    ASSERT_TRUE(CreateThroughProxy(client, "127.0.0.1", proxy.Port()));
    proxy.CloseControl();
    // The watch thread notices; closing stays prompt and clean.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(client.Close(), 1);
    EXPECT_FALSE(client.IsRunning());
}

}  // namespace
