// The server handler against the real qv-testserver: one client built from the hub and the
// handler, the other members driven byte by byte through the server fixture.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "app/CClassInfoDlg.h"
#include "config/CSysParam.h"
#include "protocol/LoginMessages.h"
#include "qt_spin.h"
#include "server_fixture.h"
#include "server_messages_fixture.h"
#include "transport/TransportSettings.h"

namespace {

using qttest::Settle;
using qttest::SpinUntil;

using srvmsgtest::ClientWorld;

struct Listed {
    DWORD id;
    DWORD role;
    bool inClassroom;
    bool operator==(const Listed&) const = default;
};

std::vector<Listed> Members() {
    std::vector<Listed> out;
    const CUserList& list = SysParam().m_UserList;
    for (int i = 0; i < list.GetSize(); ++i)
        out.push_back({list.GetAt(i)->id, list.GetAt(i)->role,
                       (list.GetAt(i)->flags & kUserFlagInClassroom) != 0});
    return out;
}

class ServerClient : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start(srvtest::TestConfig()));
        world = std::make_unique<ClientWorld>();
        world->hub.SetLoginReplyHandler([this](DWORD word, const BYTE* body, int len) {
            auto reply = ParseLoginReply(word, body, len, false);
            if (!reply || reply->status != 0) return;
            CSysParam& sp = SysParam();
            sp.m_Me.id = reply->memberId;
            sp.m_Me.role = reply->role;
            sp.m_Me.flags = kUserFlagLoggedIn;
            HubSession session = world->hub.Session();
            session.myId = reply->memberId;
            session.loggedIn = true;
            world->hub.SetSession(session);
            loggedIn = true;
        });
    }
    void TearDown() override {
        if (world) world->hub.MainLink().Close();
        world.reset();
    }

    // Logs the client in as login and enters classroom 1.
    bool LogInAndEnter(const char* login, const char* password, BYTE receiveProtocol = 0) {
        CSysParam& sp = SysParam();
        sp.m_Me.receiveProtocol = receiveProtocol;
        sp.m_szMulticastBindIP = "127.0.0.1";
        sp.m_strServer = "127.0.0.1";
        if (!world->hub.MainLink().Create(&CNetHub::OnSocketReceive, srvtest::Loopback(),
                                          htons(static_cast<uint16_t>(server.TcpPort())), 0, 0, 0,
                                          "", "", 0))
            return false;
        LoginRequestFields f;
        f.loginName = login;
        f.password = password;
        f.receiveProtocol = receiveProtocol;
        std::vector<BYTE> request = BuildLoginRequest(f);
        world->hub.MainLink().Send(request.data(), static_cast<int>(request.size()), 1, 0, 1);
        WipeBytes(request);
        if (!SpinUntil([&] { return loggedIn && sp.m_ClassList.GetSize() == 2; })) return false;
        world->hub.SendEnterClassroom(srvtest::kClassroomId);
        return SpinUntil([&] {
            return sp.m_Classroom.id == srvtest::kClassroomId && sp.m_UserList.FindUser(sp.m_Me.id);
        });
    }

    srvtest::ServerProcess server;
    std::unique_ptr<ClientWorld> world;
    bool loggedIn = false;
};

TEST_F(ServerClient, MembersSeeEachOtherJoinAndLeave) {
    ASSERT_TRUE(LogInAndEnter("s1", "p1"));
    EXPECT_EQ(Members(), (std::vector<Listed>{{11, kRoleStudent, true}}));

    srvtest::Member teacher;
    ASSERT_TRUE(teacher.Connect(server.TcpPort()));
    ASSERT_EQ(teacher.Login({"teacher", "tpw"}), 0);
    ASSERT_TRUE(teacher.Enter(srvtest::kClassroomId));
    ASSERT_TRUE(SpinUntil([] { return SysParam().m_UserList.GetSize() == 2; }));
    EXPECT_EQ(Members(), (std::vector<Listed>{{11, kRoleStudent, true}, {1, kRoleTeacher, true}}));
    // The teacher's own list holds both of us.
    EXPECT_EQ(srvtest::Get32(teacher.memberList, 8), 2u);

    srvtest::Member s3;
    ASSERT_TRUE(s3.Connect(server.TcpPort()));
    ASSERT_EQ(s3.Login({"s3", "p3"}), 0);
    ASSERT_TRUE(s3.Enter(srvtest::kClassroomId));
    ASSERT_TRUE(SpinUntil([] { return SysParam().m_UserList.GetSize() == 3; }));
    EXPECT_EQ(Members().back(), (Listed{13, kRoleStudent, true}));
    // The classroom row follows the count.
    EXPECT_TRUE(
        SpinUntil([] { return SysParam().m_ClassList.FindClassroom(1)->membersOnline == 3; }));
    EXPECT_EQ(SysParam().m_ClassList.FindClassroom(2)->membersOnline, 0u);

    ASSERT_TRUE(teacher.Send(srvtest::Command(2, {srvtest::kTeacherId})));
    ASSERT_TRUE(SpinUntil([] { return SysParam().m_UserList.GetSize() == 2; }));
    EXPECT_EQ(Members(), (std::vector<Listed>{{11, kRoleStudent, true}, {13, kRoleStudent, true}}));
}

TEST_F(ServerClient, TeacherEntryCarriesClassParametersAndJoinsTheGroup) {
    ASSERT_TRUE(LogInAndEnter("teacher", "tpw", kProtocolMulticast));
    CSysParam& sp = SysParam();
    EXPECT_EQ(sp.m_Me.role, kRoleTeacher);
    // The fields after the 250 parameter bytes were found: the course and the notice.
    EXPECT_EQ(sp.m_szCourseURL, "http://127.0.0.1/lessons/");
    EXPECT_EQ(sp.m_strNotice, "Hello class");
    ASSERT_EQ(world->forum.seen.size(), 1u);
    EXPECT_EQ(world->forum.seen[0].text, "Hello class");
    EXPECT_EQ(bmnet::BandWidth(), 0);
    EXPECT_TRUE(world->hub.ClassMulticast().IsRunning());
    // The group of this test's own server.
    ASSERT_FALSE(server.ClassGroup().empty());
    EXPECT_EQ(sp.m_dwMulticastIP, inet_addr(server.ClassGroup().c_str()));
    EXPECT_EQ(sp.m_nMulticastPort, htons(static_cast<uint16_t>(server.ClassPort())));

    // The notice the teacher sets reaches a student.
    srvtest::Member student;
    ASSERT_TRUE(student.Connect(server.TcpPort()));
    ASSERT_EQ(student.Login({"s2", "p2"}), 0);
    ASSERT_TRUE(student.Enter(srvtest::kClassroomId));
    EXPECT_GT(SendClassNotice(world->hub, "Quiz at ten"), 0);
    srvtest::Bytes notice;
    ASSERT_TRUE(student.inbox().Take(srvtest::IsServer(33), &notice, srvtest::kWaitMs));
    EXPECT_EQ(srvtest::Get16(notice, 4), 11u);
    EXPECT_EQ(std::string(notice.begin() + 6, notice.end()), "Quiz at ten");
    world->hub.ClassMulticast().Close();
}

TEST_F(ServerClient, StudentEntryHasNoClassParametersAndKickIsShown) {
    ASSERT_TRUE(LogInAndEnter("s1", "p1"));
    CSysParam& sp = SysParam();
    EXPECT_EQ(sp.m_szCourseURL, "http://127.0.0.1/lessons/");
    EXPECT_EQ(sp.m_strNotice, "Hello class");
    EXPECT_FALSE(world->hub.ClassMulticast().IsRunning());

    srvtest::Member teacher;
    ASSERT_TRUE(teacher.Connect(server.TcpPort()));
    ASSERT_EQ(teacher.Login({"teacher", "tpw"}), 0);
    ASSERT_TRUE(teacher.Enter(srvtest::kClassroomId));
    ASSERT_TRUE(teacher.Send(srvtest::Command(24, {1, srvtest::kStudent1Id}, 1)));
    ASSERT_TRUE(SpinUntil([&] { return !world->dialogs.MessageBoxes().empty(); }));
    EXPECT_EQ(world->dialogs.MessageBoxes()[0].text.toStdString(),
              "You have been kickouted by the teacher,you can login the classroom after 2.00 "
              "minute!");
}

}  // namespace
