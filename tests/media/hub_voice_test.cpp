// The voice path through a real hub on loopback: a talk to the class announces itself on the
// main link, its voice packets reach the server's UDP endpoint, and its end is announced too.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "base/ByteOrder.h"
#include "config/CSysParam.h"
#include "media/CVoiceEncoderSet.h"
#include "media/CVoiceSender.h"
#include "media/CVoiceTalkWnd.h"
#include "media/HubVoiceTalkHost.h"
#include "media/VoiceNetSender.h"
#include "net/CNetHub.h"
#include "server_messages_fixture.h"
#include "tcp_peer_fixture.h"
#include "voice_fixture.h"

namespace {

using testpeer::Bytes;

class HubVoiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        udpFd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(0x7F000001);
        ASSERT_EQ(::bind(udpFd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        ::getsockname(udpFd_, reinterpret_cast<sockaddr*>(&a), &len);
        HubSession s;
        s.myId = 7;
        s.loggedIn = true;
        s.serverIp = htonl(0x7F000001);
        s.serverTcpPort = server_.netPort();
        s.serverUdpPort = a.sin_port;
        ASSERT_TRUE(srvmsgtest::OpenHubLinks(hub_, s));
        peer_ = server_.Accept();
        ASSERT_TRUE(peer_.valid());
    }
    void TearDown() override {
        sender_.Stop();
        hub_.MainLink().Close();
        hub_.Udp().Close();
        ::close(udpFd_);
    }
    Bytes NextMessage() {
        auto payload = peer_.ReadFrame();
        if (!payload || payload->size() < 9) return {};
        return Bytes(payload->begin() + 9, payload->end());
    }
    // The next datagram at the server's UDP endpoint, empty after the time-out.
    Bytes NextDatagram(int timeoutMs = 5000) {
        pollfd p{udpFd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1) return {};
        Bytes b(65536);
        const ssize_t n = ::recv(udpFd_, b.data(), b.size(), 0);
        b.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return b;
    }

    CSysParam param_;
    CNetHub hub_{param_};
    testpeer::LoopbackListener server_;
    testpeer::RawConnection peer_;
    int udpFd_ = -1;
    VoiceNetSender net_{hub_};
    CVoiceEncoderSet encoders_;
    CVoiceSender sender_{
        [this](int c, const BYTE* p, int l, BYTE* o) { return encoders_.Encode(c, p, l, o); }};
    int micOpened_ = 0;
    HubVoiceTalkHost host_{hub_, param_.m_UserList, sender_, net_,
                           HubVoiceTalkHost::Services{[] { return 2; }, [this] { ++micOpened_; },
                                                      [this] { --micOpened_; }}};
};

TEST_F(HubVoiceTest, ClassTalkAnnouncesItselfAndItsVoiceReachesTheServer) {
    EXPECT_EQ(net_.MyId(), 7u);
    EXPECT_FALSE(net_.VoiceLinkConnected());
    CVoiceTalkWnd wnd(&host_);
    wnd.StartGroupTalk({}, TRUE);
    EXPECT_EQ(micOpened_, 1);
    const Bytes start = NextMessage();
    const Bytes expectedStart = {0x00, 0x00, 0x23, 0x01, 0xFD, 0xFF, 0xFF, 0xFF, 0x07, 0,   0,
                                 0,    0x01, 0x09, 0x34, 0x01, 0x07, 0,    0,    0,    0x02};
    EXPECT_EQ(start, expectedStart);

    const auto sound = voicetest::Sine(240 * 5, 400, 8000);
    for (int i = 0; i < 5; ++i)
        sender_.PutPCM(voicetest::BlockBytes(sound, i).data());
    const Bytes datagram = NextDatagram();
    // One packet of the transport: its own header, then the whole voice message.
    ASSERT_GE(datagram.size(), 20u + 4 + 5 * 120);
    const Bytes message(datagram.end() - (20 + 4 + 5 * 120), datagram.end());
    EXPECT_EQ(GetU32(message.data()), 0x01230000u);
    EXPECT_EQ(GetU32(message.data() + 4), 0xFFFFFFFDu);
    EXPECT_EQ(GetU32(message.data() + 12), 0x01140300u);
    EXPECT_EQ(message[20], 2);
    EXPECT_EQ(message[21], 5);
    EXPECT_EQ(GetU16(message.data() + 22), 120);

    wnd.StopTalk();
    EXPECT_EQ(micOpened_, 0);
    EXPECT_FALSE(sender_.IsRunning());
    const Bytes stop = NextMessage();
    const Bytes expectedStop = {0x00, 0x00, 0x23, 0x01, 0xFD, 0xFF, 0xFF, 0xFF, 0x07, 0,
                                0,    0,    0x00, 0x09, 0x34, 0x01, 0x07, 0,    0,    0};
    EXPECT_EQ(stop, expectedStop);
}

TEST_F(HubVoiceTest, PeerTalkNeedsAKnownMember) {
    DWORD ip = 0;
    UINT port = 0;
    EXPECT_FALSE(host_.AddPeer(99, &ip, &port));
    USER_RECORD r;
    r.id = 12;
    r.publicAddress = htonl(0x7F000001);
    r.publicPort = htons(4321);
    param_.m_UserList.Add(r);
    EXPECT_TRUE(host_.AddPeer(12, &ip, &port));
    EXPECT_EQ(ip, htonl(0x7F000001));
    EXPECT_EQ(port, htons(4321));
    host_.RemovePeer(12);
}

}  // namespace
