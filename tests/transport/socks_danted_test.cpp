// TCP links through a real SOCKS5 proxy (Debian's dante server) on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "danted_fixture.h"
#include "tcp_peer_fixture.h"
#include "transport/CConnectSocket.h"

namespace {

using namespace testpeer;

BOOL Through(CConnectSocket& socket, const DantedProcess& proxy, unsigned serverPort,
             const char* user, const char* password) {
    return socket.Create(CollectInto, "127.0.0.1", serverPort, CConnectSocket::kProxySocks5,
                         "127.0.0.1", proxy.PortNetworkOrder(), user, password, 1);
}

void ExpectExchange(CConnectSocket& socket, Inbox& inbox, LoopbackListener& server) {
    RawConnection peer = server.Accept();
    ASSERT_TRUE(peer.valid());
    const Bytes up = Pattern(70000, 8);
    ASSERT_EQ(socket.Send(up.data(), static_cast<int>(up.size()), 0, 0, 0),
              static_cast<int>(up.size()));
    // The proxied link's keep-alive block may come first; it is no frame.
    auto first = peer.ReadExact(8);
    ASSERT_TRUE(first);
    if ((*first)[0] == 0x43) first = peer.ReadExact(8);
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)[0], 0xAD);
    auto body = peer.ReadExact(up.size());
    ASSERT_TRUE(body);
    EXPECT_TRUE(*body == up);
    const Bytes down = Pattern(5000, 9);
    ASSERT_TRUE(peer.SendFrame(down));
    ASSERT_TRUE(inbox.WaitCount(1));
    EXPECT_TRUE(inbox.Messages()[0] == down);
}

TEST(SocksThroughDante, WithoutAuthentication) {
    ASSERT_TRUE(DantedProcess::Installed());
    DantedProcess proxy;
    ASSERT_TRUE(proxy.Start(DantedProcess::Method::kNone)) << proxy.Error() << proxy.Log();
    LoopbackListener server;
    Inbox inbox;
    CConnectSocket socket;
    socket.SetUserData(&inbox);
    ASSERT_TRUE(Through(socket, proxy, server.netPort(), "", "")) << proxy.Log();
    ExpectExchange(socket, inbox, server);
}

TEST(SocksThroughDante, WithUserNameAndPassword) {
    if (!SystemUser::CanCreate()) GTEST_SKIP() << "making a proxy account needs root";
    SystemUser account;
    ASSERT_TRUE(account.Create("qvsocks", "S3cret-pw"));
    DantedProcess proxy;
    ASSERT_TRUE(proxy.Start(DantedProcess::Method::kUsername)) << proxy.Error() << proxy.Log();
    LoopbackListener server;
    {
        Inbox inbox;
        CConnectSocket socket;
        socket.SetUserData(&inbox);
        ASSERT_TRUE(Through(socket, proxy, server.netPort(), account.Name().c_str(), "S3cret-pw"))
            << proxy.Log();
        ExpectExchange(socket, inbox, server);
    }
    CConnectSocket wrong;
    EXPECT_EQ(Through(wrong, proxy, server.netPort(), account.Name().c_str(), "nope"), 0);
    CConnectSocket none;
    EXPECT_EQ(Through(none, proxy, server.netPort(), "", ""), 0);
}

TEST(SocksThroughDante, RefusedConnectFails) {
    DantedProcess proxy;
    ASSERT_TRUE(proxy.Start(DantedProcess::Method::kNone)) << proxy.Error() << proxy.Log();
    unsigned closedPort;
    {
        LoopbackListener gone;
        closedPort = gone.netPort();
    }
    CConnectSocket socket;
    EXPECT_EQ(Through(socket, proxy, closedPort, "", ""), 0);
    EXPECT_FALSE(socket.IsConnected());
}

}  // namespace
