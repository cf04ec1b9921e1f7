// The proxy exchange byte by byte, against a SOCKS5 proxy written in the test.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "tcp_peer_fixture.h"
#include "transport/CConnectSocket.h"

namespace {

using namespace testpeer;

constexpr std::uint32_t kServerIp = 0x0A000001;  // 10.0.0.1: only named, never reached
constexpr std::uint16_t kServerPort = 4321;

struct ProxyScript {
    Bytes expectedGreeting;
    Bytes methodReply;
    Bytes expectedAuth;  // empty: no authentication step
    Bytes authReply;
    Bytes connectReply;
};

Bytes ConnectRequest() {
    Bytes r = {0x05, 0x01, 0x00, 0x01, 10, 0, 0, 1};
    r.push_back(kServerPort >> 8);
    r.push_back(kServerPort & 0xFF);
    return r;
}

const Bytes kSuccess = {0x05, 0x00, 0x00, 0x01, 127, 0, 0, 1, 0x10, 0x00};

// Plays the proxy's side; returns what went wrong, or "" when the script ran through. The
// connection is handed back for the rest of the test.
std::string PlayProxy(LoopbackListener& listener, const ProxyScript& s, RawConnection& out) {
    RawConnection c = listener.Accept();
    if (!c.valid()) return "no connection";
    auto greeting = c.ReadExact(s.expectedGreeting.size());
    if (!greeting || *greeting != s.expectedGreeting) return "greeting";
    if (!c.SendBytes(s.methodReply)) return "send method";
    if (s.methodReply[1] == 0xFF) {
        out = std::move(c);
        return "";
    }
    if (!s.expectedAuth.empty()) {
        auto auth = c.ReadExact(s.expectedAuth.size());
        if (!auth || *auth != s.expectedAuth) return "auth";
        if (!c.SendBytes(s.authReply)) return "send auth";
        if (s.authReply[1] != 0x00) {
            out = std::move(c);
            return "";
        }
    }
    auto request = c.ReadExact(10);
    if (!request || *request != ConnectRequest()) return "connect request";
    if (!c.SendBytes(s.connectReply)) return "send connect reply";
    out = std::move(c);
    return "";
}

BOOL CreateThroughProxy(CConnectSocket& socket, LoopbackListener& proxy, const char* user,
                        const char* password) {
    return socket.Create(CollectInto, htonl(kServerIp), htons(kServerPort),
                         CConnectSocket::kProxySocks5, Loopback(), proxy.netPort(), user, password,
                         1);
}

TEST(SocksHandshake, WithoutUserNameTheExchangeIsTheBareOne) {
    LoopbackListener proxy;
    RawConnection link;
    ProxyScript script{{0x05, 0x01, 0x00}, {0x05, 0x00}, {}, {}, kSuccess};
    auto played = std::async(std::launch::async, [&] { return PlayProxy(proxy, script, link); });
    Inbox inbox;
    CConnectSocket socket;
    socket.SetUserData(&inbox);
    ASSERT_TRUE(CreateThroughProxy(socket, proxy, "", ""));
    ASSERT_EQ(played.get(), "");
    // A proxied link sends its keep-alive block at once; it travels outside any frame.
    auto block = link.ReadExact(8);
    ASSERT_TRUE(block);
    EXPECT_EQ(*block, (Bytes{0x43, 0, 0, 0, 0, 0, 0, 0}));
    // After the exchange the proxy is a plain pipe to the server.
    ASSERT_TRUE(link.SendFrame({1, 2, 3}));
    ASSERT_TRUE(inbox.WaitCount(1));
    EXPECT_EQ(inbox.Messages()[0], (Bytes{1, 2, 3}));
    const BYTE up[2] = {7, 7};
    ASSERT_EQ(socket.Send(up, 2, 0, 0, 0), 2);
    auto frame = link.ReadFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, (Bytes{7, 7}));
    socket.Close();
    EXPECT_TRUE(link.WaitClosed());
}

TEST(SocksHandshake, ConfiguredUserNameIsOfferedAndSent) {
    LoopbackListener proxy;
    RawConnection link;
    ProxyScript script{{0x05, 0x02, 0x00, 0x02},
                       {0x05, 0x02},
                       {0x01, 4, 'a', 'n', 'n', 'a', 3, 'p', 'w', '!'},
                       {0x01, 0x00},
                       kSuccess};
    auto played = std::async(std::launch::async, [&] { return PlayProxy(proxy, script, link); });
    Inbox inbox;
    CConnectSocket socket;
    socket.SetUserData(&inbox);
    EXPECT_TRUE(CreateThroughProxy(socket, proxy, "anna", "pw!"));
    EXPECT_EQ(played.get(), "");
}

TEST(SocksHandshake, ProxyMayStillChooseNoAuthentication) {
    LoopbackListener proxy;
    RawConnection link;
    ProxyScript script{{0x05, 0x02, 0x00, 0x02}, {0x05, 0x00}, {}, {}, kSuccess};
    auto played = std::async(std::launch::async, [&] { return PlayProxy(proxy, script, link); });
    CConnectSocket socket;
    EXPECT_TRUE(CreateThroughProxy(socket, proxy, "anna", "pw"));
    EXPECT_EQ(played.get(), "");
}

TEST(SocksHandshake, RefusalsFailTheConnection) {
    const struct {
        const char* what;
        const char* user;
        ProxyScript script;
    } cases[] = {
        {"connect refused",
         "",
         {{0x05, 0x01, 0x00}, {0x05, 0x00}, {}, {}, {0x05, 0x05, 0x00, 0x01, 0, 0, 0, 0, 0, 0}}},
        {"no acceptable method", "", {{0x05, 0x01, 0x00}, {0x05, 0xFF}, {}, {}, {}}},
        {"wrong version",
         "",
         {{0x05, 0x01, 0x00}, {0x05, 0x00}, {}, {}, {0x04, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0}}},
        {"password rejected",
         "bob",
         {{0x05, 0x02, 0x00, 0x02},
          {0x05, 0x02},
          {0x01, 3, 'b', 'o', 'b', 1, 'x'},
          {0x01, 0x01},
          {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackListener proxy;
        RawConnection link;
        auto played =
            std::async(std::launch::async, [&] { return PlayProxy(proxy, c.script, link); });
        CConnectSocket socket;
        EXPECT_EQ(CreateThroughProxy(socket, proxy, c.user, "x"), 0);
        EXPECT_EQ(played.get(), "");
        EXPECT_FALSE(socket.IsConnected());
        // Nothing is left half-open towards the proxy.
        EXPECT_TRUE(link.WaitClosed());
    }
}

TEST(SocksHandshake, SilentProxyDoesNotHangForever) {
    LoopbackListener proxy;  // accepts into its backlog and never answers
    CConnectSocket socket;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CreateThroughProxy(socket, proxy, "", ""), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

}  // namespace
