// The real sender on the hub's links: what the discussion tools send reaches a loopback
// server on the main link and a loopback peer by UDP, byte for byte.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include <QComboBox>
#include "config/CSysParam.h"

#include "discussion/CChatDlg.h"
#include "discussion/DiscussionMessages.h"
#include "discussion/DiscussionSender.h"
#include "discussion_fixture.h"
#include "net/CNetHub.h"
#include "server_messages_fixture.h"
#include "tcp_peer_fixture.h"

namespace {

using SentBytes = std::vector<BYTE>;

class DiscussionHubSender : public ::testing::Test {
  protected:
    void SetUp() override {
        g_bNetStopped = false;
        hub = std::make_unique<CNetHub>(param);
        udpFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(0x7F000001);
        ::bind(udpFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(udpFd, reinterpret_cast<sockaddr*>(&a), &len);
        peerPort = a.sin_port;
        HubSession s;
        s.myId = 7;
        s.loggedIn = true;
        s.serverIp = htonl(0x7F000001);
        s.serverTcpPort = server.netPort();
        ASSERT_TRUE(srvmsgtest::OpenHubLinks(*hub, s));
        peer = server.Accept();
        ASSERT_TRUE(peer.valid());
    }
    void TearDown() override {
        hub.reset();
        ::close(udpFd);
    }
    // The message of the next packetized frame from the client.
    SentBytes NextMessage() {
        auto payload = peer.ReadFrame();
        if (!payload || payload->size() < 9) return {};
        return SentBytes(payload->begin() + 9, payload->end());
    }
    SentBytes NextDatagram() {
        pollfd p{udpFd, POLLIN, 0};
        if (::poll(&p, 1, testpeer::kWaitMs) != 1) return {};
        SentBytes buf(65536);
        const ssize_t n = ::recv(udpFd, buf.data(), buf.size(), 0);
        buf.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return buf;
    }

    CSysParam param;
    std::unique_ptr<CNetHub> hub;
    testpeer::LoopbackListener server;
    testpeer::RawConnection peer;
    int udpFd = -1;
    UINT peerPort = 0;
};

TEST_F(DiscussionHubSender, MessagesReachTheServerLink) {
    HubDiscussionSender sender(*hub);
    EXPECT_EQ(sender.MyId(), 7u);
    const SentBytes request = discussion::BuildTalkRequest(7, 9, true);
    EXPECT_GT(sender.SendToServer(request), 0);
    EXPECT_EQ(NextMessage(), request);
    sender.OpenGroup(FeatureGroupId(7), {2, 3});
    EXPECT_EQ(NextMessage(),
              (SentBytes{0x00, 0x06, 0x21, 0x01, 3, 0, 0, 7, 2, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}));
    sender.CloseGroup(FeatureGroupId(7));
    EXPECT_EQ(NextMessage(), (SentBytes{0x00, 0x07, 0x21, 0x01, 3, 0, 0, 7}));

    // A line typed in the chat goes out on the same link.
    disctest::Classroom room(7);
    const DiscussionEnvironment env = room.Env();
    CChatDlg chat(env, &sender);
    chat.SayLine()->setEditText("over the wire");
    ASSERT_TRUE(chat.SendInput());
    EXPECT_EQ(NextMessage(), discussion::BuildChatLine(7, discussion::RelayTarget::WholeClass(),
                                                       "Teacher Tom: over the wire\r\n"));
}

TEST_F(DiscussionHubSender, PrivateLinesGoByUdpToThePeer) {
    HubDiscussionSender sender(*hub, 7);
    const SentBytes line = discussion::BuildPrivateText(7, "just us");
    EXPECT_GT(sender.SendToPeer(htonl(0x7F000001), peerPort, line), 0);
    const SentBytes datagram = NextDatagram();
    ASSERT_GE(datagram.size(), line.size());
    // The message is the datagram's tail, after the transport's packet header.
    EXPECT_TRUE(std::equal(line.begin(), line.end(), datagram.end() - line.size()));
}

}  // namespace
