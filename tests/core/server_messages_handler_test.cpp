#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QThread>

#include <chrono>
#include <thread>

#include "config/CSysParam.h"
#include "net/ShellServices.h"
#include "protocol/ServerCommands.h"
#include "qt_spin.h"
#include "server_messages_fixture.h"
#include "transport/TransportSettings.h"

namespace {

using namespace srvmsgtest;
namespace sc = server_cmd;

constexpr DWORD kRoom = 1;
constexpr DWORD kTeacher = 1;
constexpr DWORD kMe = 11;

// A student (or, with teacher, the classroom's teacher) logged in, with two classrooms listed.
void LogIn(ClientWorld& w, DWORD myId, DWORD role) {
    CSysParam& sp = SysParam();
    sp.m_Me.id = myId;
    sp.m_Me.role = role;
    sp.m_Me.flags = kUserFlagLoggedIn;
    w.Send(sc::kClassroomList, 0,
           ClassroomListBody({ClassroomRecordBytes(kRoom, "Room one", kTeacher, 1, 1, 40),
                              ClassroomRecordBytes(2, "Room two", 5, 0, 0, 30)},
                             2));
}

std::vector<DWORD> MemberIds() {
    std::vector<DWORD> ids;
    const CUserList& list = SysParam().m_UserList;
    for (int i = 0; i < list.GetSize(); ++i)
        ids.push_back(list.GetAt(i)->id);
    return ids;
}

TEST(ServerMessages, MemberListKeepsMyFlagsAndJoinsReplaceOldRecords) {
    ClientWorld w;
    LogIn(w, kMe, kRoleStudent);
    CSysParam& sp = SysParam();
    sp.m_Classroom = *sp.m_ClassList.FindClassroom(kRoom);
    sp.m_Me.flags = kUserFlagLoggedIn | kUserFlagInClassroom | kUserFlagSpeaking;
    w.Send(sc::kMemberList, 0,
           MemberListBody({MemberRecordBytes(kTeacher, "t", kRoleTeacher, 0x3),
                           MemberRecordBytes(kMe, "me", kRoleStudent, 0x3)},
                          2));
    EXPECT_EQ(MemberIds(), (std::vector<DWORD>{kTeacher, kMe}));
    EXPECT_EQ(sp.m_UserList.FindUser(kMe)->flags, sp.m_Me.flags);
    ASSERT_FALSE(w.frame.events.empty());
    EXPECT_EQ(w.frame.events.back().wParam, 13u);

    w.frame.events.clear();
    w.Send(sc::kMemberJoined, 0, MemberRecordBytes(12, "s2", kRoleStudent, 0x3));
    w.Send(sc::kMemberJoined, 0, MemberRecordBytes(12, "s2", kRoleStudent, 0x23));
    ASSERT_EQ(w.frame.events.size(), 3u);
    EXPECT_EQ(w.frame.events[0].wParam, 3u);
    EXPECT_EQ(w.frame.events[1].wParam, 5u);
    EXPECT_EQ(w.frame.events[1].flags, 0x3u);
    EXPECT_EQ(w.frame.events[2].wParam, 3u);
    EXPECT_EQ(w.frame.events[2].flags, 0x23u);
    EXPECT_EQ(MemberIds(), (std::vector<DWORD>{kTeacher, kMe, 12}));

    // A join carrying my own id changes nothing.
    w.frame.events.clear();
    w.Send(sc::kMemberJoined, 0, MemberRecordBytes(kMe, "me", kRoleStudent, 0));
    EXPECT_TRUE(w.frame.events.empty());
    EXPECT_EQ(sp.m_UserList.FindUser(kMe)->flags, sp.m_Me.flags);

    // A second teacher in this classroom is its assistant.
    w.Send(sc::kMemberJoined, 0, MemberRecordBytes(3, "t2", kRoleTeacher, 0x3));
    EXPECT_EQ(sp.m_UserList.FindUser(3)->role, kRoleAssistant);

    w.frame.events.clear();
    w.Send(sc::kMemberLeft, 0, {12, 0, 0, 0});
    ASSERT_EQ(w.frame.events.size(), 1u);
    EXPECT_EQ(w.frame.events[0].wParam, 5u);
    EXPECT_EQ(w.frame.events[0].memberId, 12u);
    EXPECT_EQ(MemberIds(), (std::vector<DWORD>{kTeacher, kMe, 3}));
    w.Send(sc::kMemberLeft, 0, {99, 0, 0, 0});
    EXPECT_EQ(MemberIds().size(), 3u);
}

TEST(ServerMessages, MalformedMessagesChangeNothing) {
    const Bytes member = MemberRecordBytes(20, "x", kRoleStudent, 3);
    const Bytes room = ClassroomRecordBytes(kRoom, "Changed", kTeacher, 0, 9, 9);
    EnterReplyFields unlisted;
    unlisted.classroomId = 77;
    EnterReplyFields truncatedNotice;
    truncatedNotice.notice = "hello";
    Bytes shortEnter = EnterReplyBody(truncatedNotice);
    shortEnter.pop_back();
    Bytes longNotice = NoticeBody(std::string(251, 'n'));
    Bytes noticeCountTooLarge = NoticeBody("abc");
    noticeCountTooLarge[0] = 10;
    struct Case {
        const char* name;
        BYTE command;
        BYTE sub;
        Bytes body;
    };
    const std::vector<Case> cases = {
        {"classroom list count larger than message", sc::kClassroomList, 0,
         ClassroomListBody({room, room}, 3)},
        {"classroom list huge count", sc::kClassroomList, 0, ClassroomListBody({room}, 0xFFFFFFFF)},
        {"classroom list truncated record", sc::kClassroomList, 0,
         [&] {
             Bytes b = ClassroomListBody({room}, 1);
             b.pop_back();
             return b;
         }()},
        {"member list count larger than message", sc::kMemberList, 0, MemberListBody({member}, 2)},
        {"member list without count", sc::kMemberList, 0, Bytes{0, 0, 0, 0, 1}},
        {"join truncated record", sc::kMemberJoined, 0, Bytes(member.begin(), member.end() - 1)},
        {"classroom change truncated", sc::kClassroomChanged, 0,
         Bytes(room.begin(), room.begin() + 84)},
        {"leave without id", sc::kMemberLeft, 0, Bytes{11, 0}},
        {"udp address short", sc::kMemberUdpAddress, 0, Bytes{11, 0, 0, 0, 1, 2, 3, 4, 5}},
        {"entry reply for an unlisted classroom", sc::kEnterReply, 1, EnterReplyBody(unlisted)},
        {"entry reply truncated", sc::kEnterReply, 1, shortEnter},
        {"entry reply id only", sc::kEnterReply, 1, Bytes{1, 0, 0, 0}},
        {"notice longer than 250", sc::kClassNotice, 0, longNotice},
        {"notice count larger than message", sc::kClassNotice, 0, noticeCountTooLarge},
        {"empty notice", sc::kClassNotice, 0, NoticeBody("")},
        {"kick without value", sc::kEnterReply, 0, Bytes{1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientWorld w;
        LogIn(w, kMe, kRoleStudent);
        CSysParam& sp = SysParam();
        w.Send(sc::kMemberList, 0,
               MemberListBody({MemberRecordBytes(kTeacher, "t", kRoleTeacher, 3),
                               MemberRecordBytes(kMe, "me", kRoleStudent, 3)},
                              2));
        const USER_RECORD meBefore = *sp.m_UserList.FindUser(kMe);
        w.frame.events.clear();
        w.Send(c.command, c.sub, c.body);
        EXPECT_EQ(MemberIds(), (std::vector<DWORD>{kTeacher, kMe}));
        EXPECT_EQ(sp.m_UserList.FindUser(kMe)->publicAddress, meBefore.publicAddress);
        ASSERT_EQ(sp.m_ClassList.GetSize(), 2);
        EXPECT_STREQ(sp.m_ClassList.GetAt(0)->name, "Room one");
        EXPECT_EQ(sp.m_ClassList.GetAt(0)->membersOnline, 1u);
        EXPECT_EQ(sp.m_Classroom.id, 0u);
        EXPECT_EQ(sp.m_Me.flags & kUserFlagInClassroom, 0u);
        EXPECT_TRUE(sp.m_strNotice.empty());
        EXPECT_TRUE(w.frame.events.empty());
        EXPECT_TRUE(w.forum.seen.empty());
        EXPECT_TRUE(w.dialogs.MessageBoxes().empty());
    }
}

TEST(ServerMessages, KickShowsTheWaitInMinutesToStudentsOnly) {
    ClientWorld w;
    LogIn(w, kMe, kRoleStudent);
    w.Send(sc::kEnterReply, 0, {150, 0, 0, 0});
    const auto boxes = w.dialogs.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.toStdString(),
              "You have been kickouted by the teacher,you can login the classroom after 2.50 "
              "minute!");
    EXPECT_EQ(boxes[0].caption, "Information");
    EXPECT_EQ(boxes[0].flags & MB_ICONMASK, MB_ICONINFORMATION);

    ClientWorld teacher;
    LogIn(teacher, kTeacher, kRoleTeacher);
    teacher.Send(sc::kEnterReply, 0, {150, 0, 0, 0});
    EXPECT_TRUE(teacher.dialogs.MessageBoxes().empty());

    // The teacher's kick-out notice is already being shown: the server's adds no second box
    // (nested in the first, it kept the kicked program open after the user's one click).
    ClientWorld told;
    LogIn(told, kMe, kRoleStudent);
    SysParam().m_bKickedOut = TRUE;
    told.Send(sc::kEnterReply, 0, {150, 0, 0, 0});
    EXPECT_TRUE(told.dialogs.MessageBoxes().empty());
}

// Translations: one with the same fault as the English text is mended the same way; one with
// other conversions is not used.
class FakeShell : public ShellServices {
  public:
    QString Text(std::string_view english) override {
        if (english.find("kickouted") != std::string_view::npos) return translation;
        if (english == "Information") return "Hinweis";
        return ShellServices::Text(english);
    }
    void TranslateWindow(QWidget*) override { ++translated; }
    BOOL SameSubnet(DWORD, DWORD) override { return sameSubnet; }
    void RepaintBottomView() override { ++repaints; }
    QString translation;
    int translated = 0;
    int repaints = 0;
    BOOL sameSubnet = 0;
};

TEST(ServerMessages, KickTextTranslationsAreUsedOnlyWithTheRightNumber) {
    FakeShell shell;
    ShellServices* previous = ShellServices::Install(&shell);
    shell.translation = "Rauswurf, wieder in %.2 Minuten!";
    EXPECT_EQ(ServerMessageHandler::KickedText(90).toStdString(),
              "Rauswurf, wieder in 1.50 Minuten!");
    shell.translation = "Rauswurf, wieder in %s Minuten!";
    EXPECT_EQ(ServerMessageHandler::KickedText(90).toStdString(),
              "You have been kickouted by the teacher,you can login the classroom after 1.50 "
              "minute!");
    shell.translation = "Rauswurf %.2f %d";
    EXPECT_NE(ServerMessageHandler::KickedText(60).toStdString().find("after 1.00 minute"),
              std::string::npos);
    ShellServices::Install(previous);
}

TEST(ServerMessages, ClassroomChangeUpdatesOnlyThatClassroom) {
    ClientWorld w;
    LogIn(w, kMe, kRoleStudent);
    FakeFrame dialog;
    w.handler.SetClassroomDialog(&dialog);
    CSysParam& sp = SysParam();
    const CLASSROOM_RECORD* first = sp.m_ClassList.GetAt(0);
    const CLASSROOM_RECORD secondBefore = *sp.m_ClassList.GetAt(1);
    w.Send(sc::kClassroomChanged, 0, ClassroomRecordBytes(kRoom, "Room one", kTeacher, 0, 7, 40));
    EXPECT_EQ(sp.m_ClassList.GetAt(0), first);  // updated in place
    EXPECT_EQ(first->membersOnline, 7u);
    EXPECT_EQ(first->teacherOnline, 0u);
    EXPECT_EQ(std::memcmp(sp.m_ClassList.GetAt(1), &secondBefore, sizeof secondBefore), 0);
    ASSERT_EQ(dialog.events.size(), 1u);
    EXPECT_EQ(dialog.events[0].wParam, 15u);
    EXPECT_TRUE(w.frame.events.empty());
    // Not listed: nothing.
    w.Send(sc::kClassroomChanged, 0, ClassroomRecordBytes(9, "Nine", 1, 0, 7, 40));
    EXPECT_EQ(sp.m_ClassList.GetSize(), 2);
    EXPECT_EQ(dialog.events.size(), 1u);
}

TEST(ServerMessages, TeacherEntryReadsClassParametersAndJoinsTheGroup) {
    ClientWorld w;
    FakeShell shell;
    ShellServices* previous = ShellServices::Install(&shell);
    LogIn(w, kTeacher, kRoleTeacher);
    CSysParam& sp = SysParam();
    sp.m_Me.receiveProtocol = kProtocolMulticast;
    sp.m_szMulticastBindIP = "127.0.0.1";
    sp.m_strServer = "Server.example";
    FakeFrame dialog, mainWindow;
    w.handler.SetClassroomDialog(&dialog);
    w.handler.SetMainWindow(&mainWindow);
    EnterReplyFields f;
    f.classroomId = kRoom;
    f.groupNet = inet_addr("239.255.42.7");
    f.portNet = htons(47311);
    f.withParams = true;
    f.classParams = "7 0 1 1 255 65535 640 480 9";
    f.bandwidth = 768;
    f.course = "Courses/Math";
    f.notice = std::string(249, 'a');
    w.Send(sc::kEnterReply, 1, EnterReplyBody(f));
    EXPECT_EQ(sp.m_Classroom.id, kRoom);
    EXPECT_EQ(sp.m_Me.role, kRoleTeacher);
    EXPECT_NE(sp.m_Me.flags & kUserFlagInClassroom, 0u);
    EXPECT_EQ(sp.m_nKickoutTime, 7);
    EXPECT_EQ(sp.m_nKickoutScore, 9);
    EXPECT_EQ(sp.m_nServerBandwidth, 768);
    EXPECT_EQ(bmnet::BandWidth(), 768);
    EXPECT_TRUE(w.hub.ClassMulticast().IsRunning());
    EXPECT_EQ(sp.m_szCourseURL, "http://Server.example/courses/math/");
    ASSERT_EQ(w.forum.seen.size(), 1u);
    EXPECT_EQ(w.forum.seen[0].code, ClassEventSink::kEventClassNotice);
    EXPECT_EQ(w.forum.seen[0].memberId, kTeacher);
    EXPECT_EQ(w.forum.seen[0].text, f.notice);
    EXPECT_EQ(sp.m_strNotice, f.notice);
    ASSERT_EQ(dialog.events.size(), 1u);
    EXPECT_EQ(dialog.events[0].wParam, 4u);
    EXPECT_EQ(mainWindow.events.size(), 1u);
    EXPECT_EQ(shell.repaints, 1);
    w.hub.ClassMulticast().Close();
    ShellServices::Install(previous);
}

TEST(ServerMessages, StudentEntryHasNoClassParametersAndNegativeBandwidthIsNoCap) {
    ClientWorld w;
    LogIn(w, kMe, kRoleStudent);
    CSysParam& sp = SysParam();
    const int kickoutBefore = sp.m_nKickoutTime;
    EnterReplyFields f;
    f.classroomId = 2;
    f.groupNet = inet_addr("239.255.42.8");
    f.portNet = htons(47312);
    f.bandwidth = -5;
    f.course = "http://h/c";
    f.notice = std::string(250, 'b');
    w.Send(sc::kEnterReply, 1, EnterReplyBody(f));
    EXPECT_EQ(sp.m_Classroom.id, 2u);
    EXPECT_EQ(sp.m_Me.role, kRoleStudent);
    EXPECT_EQ(sp.m_nKickoutTime, kickoutBefore);
    EXPECT_EQ(bmnet::BandWidth(), 0);
    EXPECT_FALSE(w.hub.ClassMulticast().IsRunning());  // TCP receiver, no relay
    EXPECT_EQ(sp.m_szCourseURL, "http://h/c/");
    EXPECT_TRUE(w.forum.seen.empty());  // 250 is too long in the entry reply

    // The same reply read as the teacher's (with the 250 parameter bytes) would be short; a
    // teacher reply read by a student has surplus bytes that are ignored.
    f.withParams = true;
    f.bandwidth = 100;
    w.Send(sc::kEnterReply, 1, EnterReplyBody(f));
    EXPECT_NE(bmnet::BandWidth(), 100);
}

// A multicast receiver whose class socket cannot open (a bind address that is no address or
// not this computer's, a group that is no multicast group) is told once, in his language, in
// the class events; the entry itself goes through.
TEST(ServerMessages, AMulticastSocketThatDoesNotOpenIsToldOnce) {
    struct Case {
        const char* bindIp;
        const char* group;
    } cases[] = {
        {"300.1.2.3", "239.255.42.9"}, {"192.0.2.77", "239.255.42.9"}, {"127.0.0.1", "10.1.2.3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bindIp) + " " + c.group);
        ClientWorld w;
        struct Translating : FakeShell {
            QString Text(std::string_view english) override {
                if (english.find("multicast") != std::string_view::npos) return translation;
                return FakeShell::Text(english);
            }
        } translating;
        translating.translation = "Der Klassenrundfunk ist hier nicht zu empfangen.";
        ShellServices* previous = ShellServices::Install(&translating);
        LogIn(w, kMe, kRoleStudent);
        CSysParam& sp = SysParam();
        sp.m_Me.receiveProtocol = kProtocolMulticast;
        sp.m_szMulticastBindIP = c.bindIp;
        EnterReplyFields f;
        f.classroomId = 2;
        f.groupNet = inet_addr(c.group);
        f.portNet = htons(47313);
        w.Send(sc::kEnterReply, 1, EnterReplyBody(f));
        EXPECT_EQ(sp.m_Classroom.id, 2u);
        EXPECT_NE(sp.m_Me.flags & kUserFlagInClassroom, 0u);
        EXPECT_FALSE(w.hub.ClassMulticast().IsRunning());
        ASSERT_EQ(w.forum.seen.size(), 1u);
        EXPECT_EQ(w.forum.seen[0].code, ClassEventSink::kEventClassNotice);
        EXPECT_EQ(w.forum.seen[0].text, translating.translation.toStdString());
        // Not a server notice: the class notice stays the server's.
        EXPECT_TRUE(sp.m_strNotice.empty());
        // Entering again with the same address says nothing new; no box was shown.
        w.Send(sc::kEnterReply, 1, EnterReplyBody(f));
        EXPECT_EQ(w.forum.seen.size(), 1u);
        EXPECT_TRUE(w.dialogs.MessageBoxes().empty());
        ShellServices::Install(previous);
    }
}

TEST(ServerMessages, CourseAddressesAndNotices) {
    ClientWorld w;
    LogIn(w, kMe, kRoleStudent);
    CSysParam& sp = SysParam();
    sp.m_strServer = "srv";
    struct Case {
        std::string course;
        std::string expected;
    } cases[] = {{"ABC", "http://srv/abc/"},
                 {"HTTP://Host/X", "HTTP://Host/X/"},
                 {"http://h/x/", "http://h/x/"},
                 {"", ""},
                 {std::string(256, 'c'), ""}};
    for (const Case& c : cases) {
        EnterReplyFields f;
        f.classroomId = 2;
        f.course = c.course;
        f.notice = "n";
        w.Send(sc::kEnterReply, 1, EnterReplyBody(f));
        EXPECT_EQ(sp.m_szCourseURL, c.expected) << c.course;
        EXPECT_EQ(sp.m_strNotice, "n");  // the position moved on past the course text
        sp.m_strNotice.clear();
    }
    w.Send(sc::kClassNotice, 0, NoticeBody(std::string(250, 'z')));
    EXPECT_EQ(sp.m_strNotice, std::string(250, 'z'));
    ASSERT_FALSE(w.forum.seen.empty());
    EXPECT_EQ(w.forum.seen.back().text, std::string(250, 'z'));
    w.Send(sc::kClassNotice, 0, NoticeBody(std::string(251, 'y')));
    EXPECT_EQ(sp.m_strNotice, std::string(250, 'z'));
}

TEST(ServerMessages, LostConnectionEmptiesTheListsOnce) {
    ClientWorld w;
    LogIn(w, kMe, kRoleStudent);
    w.Send(sc::kMemberList, 0, MemberListBody({MemberRecordBytes(kMe, "me", kRoleStudent, 3)}, 1));
    w.frame.events.clear();
    w.Send(sc::kConnectionLost, 0, {});
    CSysParam& sp = SysParam();
    EXPECT_EQ(sp.m_UserList.GetSize(), 0);
    EXPECT_EQ(sp.m_ClassList.GetSize(), 0);
    EXPECT_EQ(sp.m_Me.flags, 0u);
    EXPECT_FALSE(w.hub.Session().loggedIn);
    ASSERT_EQ(w.frame.events.size(), 1u);
    EXPECT_EQ(w.frame.events[0].wParam, 19u);
}

TEST(ServerMessages, ForwardedCommandsReachTheFrame) {
    ClientWorld w;
    LogIn(w, kMe, kRoleStudent);
    const Bytes body = {1, 2, 3, 4, 5};
    w.Send(sc::kMemberFlags, 0, body);
    w.Send(sc::kFileDistribution, 3, body);
    w.Send(sc::kQuiz, 1, body);
    w.Send(sc::kScoreChanged, 0, body);
    w.Send(sc::kBandwidthNotice, 2, body);
    w.Send(sc::kCastComputerReplace, 1, body);
    w.Send(sc::kAssistantSearch, 0, body);  // not an assistant: not forwarded
    w.Send(29, 0, body);                    // the player's command: ignored
    ASSERT_EQ(w.frame.events.size(), 6u);
    // Flags and scores carry the body's length above the code.
    EXPECT_EQ(w.frame.events[0].wParam, (5u << 16) | 20u);
    EXPECT_EQ(w.frame.events[1].message, WM_USER + 202);
    EXPECT_EQ(w.frame.events[1].wParam, (5u << 16) | 3u);
    EXPECT_EQ(w.frame.events[2].message, WM_USER + 203);
    EXPECT_EQ(w.frame.events[2].wParam, (5u << 16) | 1u);
    EXPECT_EQ(w.frame.events[3].wParam, (5u << 16) | 25u);
    EXPECT_EQ(w.frame.events[4].wParam, (2u << 16) | 32u);
    EXPECT_EQ(w.frame.events[5].wParam, (1u << 16) | 36u);
    SysParam().m_Me.role = kRoleAssistant;
    // A computer's name must lie inside the message: address, port, length 3, "PC\0".
    const Bytes found = {127, 0, 0, 1, 0x10, 0x27, 3, 0, 'P', 'C', 0};
    w.Send(sc::kAssistantSearch, 4, found);
    ASSERT_EQ(w.frame.events.size(), 7u);
    EXPECT_EQ(w.frame.events[6].wParam, (4u << 16) | 34u);
    // Short, or naming more bytes than it holds: not forwarded. Neither is a bandwidth
    // notice without its value.
    w.Send(sc::kAssistantSearch, 4, body);
    Bytes overlong = found;
    overlong[6] = 200;
    w.Send(sc::kAssistantSearch, 4, overlong);
    w.Send(sc::kBandwidthNotice, 0, {1, 2});
    EXPECT_EQ(w.frame.events.size(), 7u);
}

TEST(ServerMessages, CommandsFromAnotherThreadAreHandledOnTheGuiThread) {
    ClientWorld w;
    LogIn(w, kMe, kRoleStudent);
    const Bytes join = MemberRecordBytes(12, "s2", kRoleStudent, 3);
    std::thread other([&] { w.Send(sc::kMemberJoined, 0, join); });
    other.join();
    EXPECT_EQ(SysParam().m_UserList.GetSize(), 0);
    qttest::SpinUntil([] { return SysParam().m_UserList.GetSize() != 0; }, 5000);
    EXPECT_EQ(MemberIds(), (std::vector<DWORD>{12}));
}

}  // namespace
