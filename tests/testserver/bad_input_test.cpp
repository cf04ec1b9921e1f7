// Malformed messages are dropped and the server stays up and keeps serving.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "server_fixture.h"
#include "transport/CUDPCastSocket.h"

using namespace srvtest;

namespace {

class BadInputTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server.Start(TestConfig())); }
    void ExpectStillServing() {
        EXPECT_TRUE(server.Alive());
        Member m;
        ASSERT_TRUE(m.Connect(server.TcpPort()));
        ASSERT_EQ(0, m.Login({"s3", "p3"}));
        ASSERT_TRUE(m.Enter(kClassroomId));
        ASSERT_TRUE(m.Send(Command(17, {kStudent3Id})));
        EXPECT_TRUE(m.inbox().Take(IsServer(18), nullptr, kWaitMs));
    }
    ServerProcess server;
};

Bytes With(std::initializer_list<DWORD> words, size_t extraZeros = 0) {
    Bytes b;
    for (DWORD w : words)
        Put32(b, w);
    b.resize(b.size() + extraZeros, 0);
    return b;
}

TEST_F(BadInputTest, MalformedMessagesOnALoggedInLinkAreDropped) {
    Member t, s;
    ASSERT_TRUE(t.Connect(server.TcpPort()));
    ASSERT_EQ(0, t.Login({"teacher", "tpw"}));
    ASSERT_TRUE(t.Enter(kClassroomId));
    ASSERT_TRUE(s.Connect(server.TcpPort()));
    ASSERT_EQ(0, s.Login({"s1", "p1"}));
    ASSERT_TRUE(s.Enter(kClassroomId));
    ASSERT_TRUE(s.Sync());  // the classroom update of its own entry is in
    s.inbox().Clear();

    Bytes longNotice;
    Put32(longNotice, 0x01212100);
    Put16(longNotice, 251);
    longNotice.resize(longNotice.size() + 251, 'n');
    Bytes shortNotice;
    Put32(shortNotice, 0x01212100);
    Put16(shortNotice, 100);
    shortNotice.resize(shortNotice.size() + 10, 'n');
    Bytes flagsHuge;
    Put32(flagsHuge, 0x01211400);
    Put32(flagsHuge, 4);
    flagsHuge.push_back(1);
    Put32(flagsHuge, 0x7FFFFFFF);
    Put32(flagsHuge, kStudent1Id);

    const Bytes cases[] = {
        {0x01},                                       // shorter than a word
        {0x00, 0x03, 0x21},                           // three bytes
        With({0x02210300, kClassroomId}),             // version byte 2
        With({0x01270000, 1, 2, 3}),                  // unknown kind 7
        With({0x01216300, 1}),                        // unknown command 99
        With({0x01210300}),                           // entry without the classroom id
        With({0x01210600, 5, 1000000, kStudent1Id}),  // group count beyond the message
        With({0x01210800, 5}),                        // group add without count
        flagsHuge,
        With({0x01211500}),                           // feature without op
        With({0x01211500}, 1),                        // op 0
        With({0x01211500}, 20),                       // password change short
        With({0x01211801, 0xFFFFFFFF, kStudent1Id}),  // kick count beyond
        With({0x01211B00, kClassroomId}, 10),         // short class parameters
        longNotice,
        shortNotice,
        With({0x01220000, kStudent1Id, kTeacherId}),                         // relay header cut
        With({0x01230000, 0xFFFFFFFD, kTeacherId, 0x02140000, kTeacherId}),  // inner version 2
        With({0x01230000, 0xFFFFFFFD, kTeacherId, 0x01170000, kTeacherId}),  // inner kind 7
        With({0x01230000, 77, kTeacherId, 0x01140000, kTeacherId}),          // unknown group
        With({0x01220000, 999, kTeacherId, 0x01140000, kTeacherId}),         // unknown member
        LoginRequest({"s2", "p2"}),  // login on a logged-in link
    };
    for (const Bytes& msg : cases)
        ASSERT_TRUE(t.Send(msg));
    // Nothing of it reached the student but what a sound message would have sent.
    EXPECT_EQ(0, s.inbox().CountAfter([](const Bytes&) { return true; }, kQuietMs));
    ExpectStillServing();
}

TEST_F(BadInputTest, ShortLoginsAndGarbageBeforeLoginAreDropped) {
    Member m;
    ASSERT_TRUE(m.Connect(server.TcpPort()));
    Bytes login = LoginRequest({"s1", "p1"});
    for (size_t cut : {size_t{4}, size_t{40}, size_t{81}}) {
        ASSERT_TRUE(m.Send(Bytes(login.begin(), login.begin() + cut)));
    }
    LoginFields host{"s1", "p1"};
    host.hostProgram = true;
    Bytes hostLogin = LoginRequest(host);
    ASSERT_TRUE(m.Send(Bytes(hostLogin.begin(), hostLogin.begin() + 100)));
    ASSERT_TRUE(m.Send(With({0x01211E00, kStudent1Id})));  // second link for nobody
    EXPECT_EQ(0, m.inbox().CountAfter([](const Bytes&) { return true; }, kQuietMs));
    EXPECT_EQ(0, m.Login({"s1", "p1"}));
    ExpectStillServing();
}

TEST_F(BadInputTest, RawBytesOnTheTcpPortAndUdpGarbageDoNotHurt) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = Loopback();
    to.sin_port = htons(static_cast<uint16_t>(server.TcpPort()));
    ASSERT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to));
    Bytes junk(4000);
    for (size_t k = 0; k < junk.size(); ++k)
        junk[k] = static_cast<BYTE>(k * 37 + 11);
    EXPECT_EQ(static_cast<ssize_t>(junk.size()), send(fd, junk.data(), junk.size(), MSG_NOSIGNAL));
    close(fd);

    CUDPCastSocket udp;
    ASSERT_TRUE(OpenUdp(udp, &UdpDeliver<5>));
    const UINT port = htons(static_cast<uint16_t>(server.UdpPort()));
    const Bytes udpCases[] = {
        {1, 2, 3},
        With({0x01211100}),                                  // heartbeat without id
        With({0x01211100, 999}),                             // heartbeat of nobody
        With({0x01220000, 1, 11}),                           // relay cut
        With({0x01230000, 0xFFFFFFFD, 11, 0x01140000, 11}),  // relay of a member not yet known
        junk,
    };
    for (const Bytes& msg : udpCases) {
        udp.Send(Loopback(), port, msg.data(), static_cast<int>(msg.size()), 1, 1, 0);
        udp.CUDPSocket::Send(Loopback(), port, msg.data(), static_cast<int>(msg.size()));
    }
    EXPECT_EQ(0, UdpInbox(5).CountAfter([](const Bytes&) { return true; }, kQuietMs));
    ExpectStillServing();
}

}  // namespace
