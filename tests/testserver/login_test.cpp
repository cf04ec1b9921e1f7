// Login against the real test server: every refusal status reachable from its
// configuration, the success reply's fields and the classroom list that follows.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "server_fixture.h"

using namespace srvtest;

namespace {

class LoginTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server.Start(TestConfig("MaxUsers=3"))); }
    ServerProcess server;
};

struct RefusalCase {
    const char* name;
    LoginFields fields;
    int status;
};

TEST_F(LoginTest, EachRefusalHasItsStatusAndCarriesNoBody) {
    const RefusalCase cases[] = {
        {"wrong password", {"s1", "nope"}, 1},
        {"protocol byte", {"s1", "p1", 5}, 3},
        {"no such user", {"ghost", "p1"}, 4},
        {"other computer", {"pinned", "ph", 4, 0x11111111}, 5},
        {"disabled", {"off", "po"}, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Member m;
        ASSERT_TRUE(m.Connect(server.TcpPort()));
        EXPECT_EQ(c.status, m.Login(c.fields));
        EXPECT_EQ(4u, m.loginReply.size());
        EXPECT_EQ(0x01210100u | static_cast<DWORD>(c.status), Get32(m.loginReply, 0));
    }
}

TEST_F(LoginTest, RightHostIdIsAccepted) {
    Member m;
    ASSERT_TRUE(m.Connect(server.TcpPort()));
    EXPECT_EQ(0, m.Login({"pinned", "ph", 4, 0x12345678}));
}

TEST_F(LoginTest, SuccessReplyCarriesMyDataAndTheClassroomList) {
    Member m;
    ASSERT_TRUE(m.Connect(server.TcpPort()));
    ASSERT_EQ(0, m.Login({"teacher", "tpw"}));
    const Bytes& r = m.loginReply;
    ASSERT_EQ(4u + 54u, r.size());
    EXPECT_EQ(0x01210100u, Get32(r, 0));
    EXPECT_EQ(server.UdpPort(), ntohs(Get16(r, 4)));
    EXPECT_EQ(1, r[6]);                          // role teacher
    EXPECT_EQ(kTeacherId, Get32(r, 7));          // member id
    EXPECT_EQ("Teacher T", GetText(r, 11, 32));  // display name
    EXPECT_EQ(Loopback(), Get32(r, 43));         // my address as the server sees it
    EXPECT_EQ(5000u, Get32(r, 49));              // heartbeat
    EXPECT_EQ(1024, Get16(r, 53));               // packet size

    const Bytes& list = m.classroomList;
    ASSERT_EQ(4u + 4u + 2u * 85u, list.size());
    EXPECT_EQ(2u, Get32(list, 4));
    EXPECT_EQ(kClassroomId, Get32(list, 8));
    EXPECT_EQ("Room One", GetText(list, 12, 32));
    EXPECT_EQ(kTeacherId, Get32(list, 8 + 36));
    EXPECT_EQ("second", GetText(list, 8 + 40, 32));
    EXPECT_EQ(0, list[8 + 72]);           // teacher not in the room yet
    EXPECT_EQ(30u, Get32(list, 8 + 77));  // capacity
    EXPECT_EQ(2u, Get32(list, 8 + 85));   // second classroom's id
}

TEST_F(LoginTest, SecondLoginOfOneAccountAndTheUserLimit) {
    Member a, b, c, d, e;
    for (Member* m : {&a, &b, &c, &d, &e})
        ASSERT_TRUE(m->Connect(server.TcpPort()));
    ASSERT_EQ(0, a.Login({"s1", "p1"}));
    EXPECT_EQ(2, b.Login({"s1", "p1"}));
    ASSERT_EQ(0, c.Login({"s2", "p2"}));
    ASSERT_EQ(0, d.Login({"s3", "p3"}));
    EXPECT_EQ(6, e.Login({"teacher", "tpw"}));  // MaxUsers=3
}

TEST_F(LoginTest, ServerSettingsFromTheCommandLineReachTheReply) {
    ServerProcess tuned;
    ASSERT_TRUE(tuned.Start(TestConfig(), {"--heartbeat-ms", "1234", "--packet-size", "512"}));
    Member m;
    ASSERT_TRUE(m.Connect(tuned.TcpPort()));
    ASSERT_EQ(0, m.Login({"s1", "p1"}));
    EXPECT_EQ(1234u, Get32(m.loginReply, 49));
    EXPECT_EQ(512, Get16(m.loginReply, 53));
}

TEST_F(LoginTest, HostProgramLoginNamesTheClassroomAfterTheProtocolBytes) {
    Member m;
    ASSERT_TRUE(m.Connect(server.TcpPort()));
    LoginFields f{"s1", "p1"};
    f.hostProgram = true;
    f.hostField = "2";
    ASSERT_EQ(0, m.Login(f));
    ASSERT_EQ(4u + 60u, m.loginReply.size());
    EXPECT_EQ(3, m.loginReply[4 + 54]);  // receive protocol left as chosen
    EXPECT_EQ(3, m.loginReply[4 + 55]);
    EXPECT_EQ(2u, Get32(m.loginReply, 4 + 56));
}

TEST_F(LoginTest, ForcedProtocolIsSentInTheOptionalBytes) {
    Member m;
    ASSERT_TRUE(m.Connect(server.TcpPort()));
    ASSERT_EQ(0, m.Login({"udp", "pu"}));
    ASSERT_EQ(4u + 56u, m.loginReply.size());
    EXPECT_EQ(1, m.loginReply[4 + 54]);
    EXPECT_EQ(3, m.loginReply[4 + 55]);
}

TEST_F(LoginTest, CommandsBeforeLoginAreDropped) {
    Member m;
    ASSERT_TRUE(m.Connect(server.TcpPort()));
    ASSERT_TRUE(m.Send(Command(3, {kClassroomId})));
    ASSERT_TRUE(m.Send(Command(17, {kStudent1Id})));
    EXPECT_EQ(0, m.inbox().CountAfter([](const Bytes&) { return true; }, kQuietMs));
    EXPECT_EQ(0, m.Login({"s1", "p1"}));
}

TEST_F(LoginTest, PasswordChangeTakesEffectForTheNextLogin) {
    {
        Member m;
        ASSERT_TRUE(m.Connect(server.TcpPort()));
        ASSERT_EQ(0, m.Login({"s2", "p2"}));
        Bytes change;
        Put32(change, 0x01211500);
        change.push_back(2);
        Put32(change, 1);
        Put32(change, kStudent2Id);
        PutText(change, "s2", 32);
        PutText(change, "Student Two", 32);
        PutText(change, "newpw", 32);
        PutText(change, "", 32);
        change.resize(159, 0);
        change.push_back(2);
        change.push_back(0);
        ASSERT_EQ(161u, change.size());
        ASSERT_TRUE(m.Send(change));
        ASSERT_TRUE(m.Sync());
        ASSERT_TRUE(m.Send(Command(2, {kStudent2Id})));
        // The logout was handled once a new login of the account is accepted.
    }
    Member again;
    ASSERT_TRUE(again.Connect(server.TcpPort()));
    int status = -1;
    for (int attempt = 0; attempt < 20 && status != 0; ++attempt) {
        status = again.Login({"s2", "newpw"});
        if (status == 2) again.inbox().CountAfter([](const Bytes&) { return false; }, 100);
        if (status == 1) break;
    }
    EXPECT_EQ(0, status);
}

}  // namespace
