// The teacher side's control of student computers in the main frame and the student's side
// of it: the exact bytes of every message, group-6 sequences that never interleave, remote
// tutoring and program sharing taken only from the teacher side (answers only from the member
// tutored), the kicked student's reply before his frame closes, and a restart that logs out
// first only while logged in, through a stand-in for logind on a private bus.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDialog>
#include <QKeyEvent>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/CConnectingDlg.h"
#include "app/CMainFrame.h"
#include "app/ClassroomControl.h"
#include "app/FrameControlPart.h"
#include "app/FrameScreenPart.h"
#include "app/FrameToolsPart.h"
#include "config/CSysParam.h"
#include "frame_world_fixture.h"
#include "net/CNetHub.h"
#include "net/ServerMessageHandler.h"
#include "panes/CAutoBarDlg.h"
#include "panes/CKelvandriumView.h"
#include "panes/CMemberListCtrl.h"
#include "panes/CSeatView.h"
#include "platform/DialogService.h"
#include "platform/ScriptedDialogService.h"
#include "protocol/UserRecord.h"
#include "qt_spin.h"
#include "qt_ui.h"
#include "screen/CCastPanelDlg.h"
#include "screen/CScreenWnd.h"
#include "screen/RemoteInput.h"
#include "screen/ScreenMessages.h"
#include "shell/CommandStates.h"
#include "temp_dir_fixture.h"
#include "tools/CRemoteCmdDlg.h"
#include "tools/RemoteCommandSender.h"
#include "udp_ear_fixture.h"

namespace {

using frametest::Bytes;
using frametest::kOtherStudentId;
using frametest::kStudentId;
using frametest::kTeacherId;
using frametest::U32At;

using frametest::kAssistantId;
constexpr DWORD kOpenGroupWord = 0x01210600;
constexpr DWORD kCloseGroupWord = 0x01210700;
constexpr DWORD kFlagsWord = 0x01211400;
constexpr DWORD kLogoutWord = 0x01210200;
constexpr std::size_t kRelayHeader = 20;

struct ControlFrame : frametest::World {
    explicit ControlFrame(DWORD me, DWORD role) {
        CSysParam& p = SysParam();
        p.m_Me.id = me;
        p.m_Me.role = role;
        p.m_Me.flags = kUserFlagLoggedIn | kUserFlagInClassroom;
        p.m_Classroom.id = 7;
        frametest::AddMember(kTeacherId, kRoleTeacher);
        frametest::AddMember(kAssistantId, kRoleAssistant);
        frametest::AddMember(kStudentId, kRoleStudent);
        frametest::AddMember(kOtherStudentId, kRoleStudent);
    }
    bool Make(ScreenDevices devices = {}) {
        if (!ConnectMainLink()) return false;
        NewFrame();
        screen = AddPart<FrameScreenPart>(std::move(devices));
        tools = AddPart<FrameToolsPart>();
        control = AddPart<FrameControlPart>();
        if (!frame->Create()) return false;
        frame->SeatView()->MemberList()->Rebuild();
        return true;
    }
    void Select(const std::vector<DWORD>& ids) {
        CMemberListCtrl* list = frame->SeatView()->MemberList();
        list->clearSelection();
        for (int row = 0; row < list->count(); ++row) {
            const USER_RECORD* r = list->RecordAt(row);
            for (DWORD id : ids)
                if (r && r->id == id) list->item(row)->setSelected(true);
        }
    }
    // Messages the "server" got until `count` came or the wait ended.
    std::vector<Bytes> Take(std::size_t count, int waitMs = 5000) {
        std::vector<Bytes> got;
        qttest::SpinUntil(
            [&] {
                while (auto m = mainServer->NextMessage(10))
                    got.push_back(*m);
                return got.size() >= count;
            },
            waitMs);
        return got;
    }
    std::vector<Bytes> Quiet(int ms) { return Take(1000, ms); }
    static Bytes Body(const Bytes& relayed) {
        return Bytes(relayed.begin() + static_cast<long>(kRelayHeader), relayed.end());
    }
    ScriptedDialogService dialogs;
    ScopedDialogService useDialogs{&dialogs};
    FrameScreenPart* screen = nullptr;
    FrameToolsPart* tools = nullptr;
    FrameControlPart* control = nullptr;
};

TEST(FrameControl, ComputerControlGoesToGroupSixOneSequenceAfterAnother) {
    ControlFrame w(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(w.Make());
    ASSERT_NE(w.frame->SeatView()->MemberList()->count(), 0);
    // Nothing chosen: every computer; only the students are marked locked.
    w.Select({});
    w.Quiet(50);
    w.frame->OnCommand(FrameControlPart::kCmdLockAndBlack);
    w.frame->OnCommand(FrameControlPart::kCmdLockComputer);
    w.Select({kStudentId});
    w.frame->OnCommand(FrameControlPart::kCmdUnlockComputer);
    w.frame->OnCommand(FrameControlPart::kCmdRestartComputer);
    w.frame->OnCommand(FrameControlPart::kCmdShutDownComputer);
    const std::vector<Bytes> got = w.Take(5 + 5 * 3, 15000);
    std::vector<Bytes> flags;
    std::vector<Bytes> sequence;
    for (const Bytes& m : got)
        (U32At(m, 0) == kFlagsWord ? flags : sequence).push_back(m);
    EXPECT_EQ(flags, (std::vector<Bytes>{
                         frametest::FlagRequest(kUserFlagComputerLocked, 1, kStudentId),
                         frametest::FlagRequest(kUserFlagComputerLocked, 1, kOtherStudentId),
                         frametest::FlagRequest(kUserFlagComputerLocked, 1, kStudentId),
                         frametest::FlagRequest(kUserFlagComputerLocked, 1, kOtherStudentId),
                         frametest::FlagRequest(kUserFlagComputerLocked, 0, kStudentId)}));
    const std::vector<Bytes> bodies = {{0, 1}, {0, 0}, {1}, {2}, {3}};
    ASSERT_EQ(sequence.size(), 3 * bodies.size());
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const Bytes& open = sequence[3 * i];
        const Bytes& message = sequence[3 * i + 1];
        const Bytes& close = sequence[3 * i + 2];
        EXPECT_EQ(U32At(open, 0), kOpenGroupWord) << i;
        EXPECT_EQ(U32At(open, 4), 6u) << i;
        ASSERT_EQ(message.size(), kRelayHeader + bodies[i].size()) << i;
        EXPECT_EQ(U32At(message, 0), 0x01230000u) << i;
        EXPECT_EQ(U32At(message, 4), 6u) << i;
        EXPECT_EQ(U32At(message, 12), FrameControlPart::kControlWord) << i;
        EXPECT_EQ(ControlFrame::Body(message), bodies[i]) << i;
        EXPECT_EQ(close, (Bytes{0x00, 0x07, 0x21, 0x01, 6, 0, 0, 0})) << i;
    }
    // Whole class: the group is everyone but me (teacher, assistant, both students: 3 others).
    EXPECT_EQ(U32At(sequence[0], 8), 3u);
    EXPECT_EQ(U32At(sequence[9], 8), 1u);
    EXPECT_EQ(U32At(sequence[9], 12), kStudentId);
}

TEST(FrameControl, MessageBytes) {
    EXPECT_EQ(FrameControlPart::TutorStartBody(0x0100007F, 15600),
              (Bytes{1, 0x7F, 0, 0, 1, 0xF0, 0x3C}));
    EXPECT_EQ(FrameControlPart::TutorStartBody(0, 0), (Bytes{1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(FrameControlPart::KickedReply(5), (Bytes{0x00, 0x18, 0x21, 0x01, 5, 0, 0, 0}));
    const BYTE black = 1;
    EXPECT_EQ(FrameControlPart::ControlBody(0, &black, 1), (Bytes{0, 1}));
    EXPECT_EQ(FrameControlPart::ControlBody(3, nullptr, 0), (Bytes{3}));
}

TEST(FrameControl, TutorStartAndStopAndSwitchingStudents) {
    ControlFrame w(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(w.Make());
    CSysParam& p = SysParam();
    p.m_Me.connectionType = kConnectDirect;
    p.m_dwMyIP = 0x0100007F;
    p.m_nListenPort = 15600;
    w.Select({kStudentId});
    w.Quiet(50);
    w.frame->OnCommand(FrameControlPart::kCmdRemoteTutor);
    std::vector<Bytes> got = w.Take(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(U32At(got[0], 0), 0x01220000u);
    EXPECT_EQ(U32At(got[0], 4), kStudentId);
    EXPECT_EQ(U32At(got[0], 12), FrameControlPart::kTutorRequestWord);
    EXPECT_EQ(ControlFrame::Body(got[0]), (Bytes{1, 0x7F, 0, 0, 1, 0xF0, 0x3C}));
    EXPECT_EQ(p.m_nTutorUser, static_cast<int>(kStudentId));

    // The student's answer comes only from him.
    w.Dispatch(26, 0, kOtherStudentId, {1});
    EXPECT_FALSE(w.screen->ScreenWindow()->Controlling());
    w.Dispatch(26, 0, kStudentId, {1});
    EXPECT_TRUE(w.screen->ScreenWindow()->Controlling());
    EXPECT_EQ(w.screen->ScreenWindow()->WatchedMember(), kStudentId);

    // Another student: the first is told to stop at once, the second's start follows.
    w.Select({kOtherStudentId});
    w.frame->OnCommand(FrameControlPart::kCmdRemoteTutor);
    got = w.Take(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(U32At(got[0], 4), kStudentId);
    EXPECT_EQ(ControlFrame::Body(got[0]), (Bytes{0}));
    EXPECT_EQ(U32At(got[1], 4), kOtherStudentId);
    EXPECT_EQ(ControlFrame::Body(got[1]), (Bytes{1, 0x7F, 0, 0, 1, 0xF0, 0x3C}));
    EXPECT_FALSE(w.screen->ScreenWindow()->Controlling());

    // The same student again ends it.
    w.frame->OnCommand(FrameControlPart::kCmdRemoteTutor);
    got = w.Take(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(ControlFrame::Body(got[0]), (Bytes{0}));
    EXPECT_EQ(p.m_nTutorUser, -1);
    EXPECT_EQ(w.frame->CurrentMainPage(), CMainFrame::kPageWhiteboard);

    // Behind a proxy: address and port 0; refused by a busy student: the message, no tutor.
    p.m_Me.connectionType = 1;
    w.frame->OnCommand(FrameControlPart::kCmdRemoteTutor);
    got = w.Take(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(ControlFrame::Body(got[0]), (Bytes{1, 0, 0, 0, 0, 0, 0}));
    w.Dispatch(26, 0, kOtherStudentId, {0xFF});
    EXPECT_EQ(p.m_nTutorUser, -1);
    ASSERT_EQ(w.dialogs.MessageBoxes().size(), 1u);
    EXPECT_EQ(w.dialogs.MessageBoxes()[0].text, "The student is remote controled by another!");

    // The screen window's stop button ends a running tutoring.
    w.frame->OnCommand(FrameControlPart::kCmdRemoteTutor);
    w.Take(1);
    w.Dispatch(26, 0, kOtherStudentId, {1});
    ASSERT_TRUE(w.screen->ScreenWindow()->Controlling());
    w.frame->OnCommand(FrameScreenPart::kCmdStopScreenView);
    got = w.Take(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(ControlFrame::Body(got[0]), (Bytes{0}));
    EXPECT_FALSE(w.screen->ScreenWindow()->Controlling());
    EXPECT_EQ(p.m_nTutorUser, -1);
}

TEST(FrameControl, AnAssistantWithoutTheStudentControlPowerStopsTutoring) {
    ControlFrame w(kAssistantId, kRoleAssistant);
    ASSERT_TRUE(w.Make());
    SysParam().m_dwPowers = 0x10;
    w.Select({kStudentId});
    w.Quiet(50);
    w.frame->OnCommand(FrameControlPart::kCmdRemoteTutor);
    ASSERT_EQ(w.Take(1).size(), 1u);
    w.Dispatch(26, 0, kStudentId, {1});
    ASSERT_TRUE(w.screen->ScreenWindow()->Controlling());
    ASSERT_EQ(SysParam().m_dwPowers, 0x10u);
    EXPECT_TRUE(w.Dispatch(31, 0, kTeacherId, {0, 0, 0, 0}));
    EXPECT_EQ(SysParam().m_dwPowers, 0u);
    bool stopped = false;
    for (const Bytes& m : w.Quiet(300))
        stopped = stopped || (U32At(m, 0) == 0x01220000u && U32At(m, 4) == kStudentId &&
                              U32At(m, 12) == FrameControlPart::kTutorRequestWord &&
                              ControlFrame::Body(m) == Bytes{0});
    EXPECT_TRUE(stopped);
    EXPECT_EQ(SysParam().m_nTutorUser, -1);
    EXPECT_FALSE(w.screen->ScreenWindow()->Controlling());
}

TEST(FrameControl, TheTutoredStudentLeavingEndsTheControl) {
    ControlFrame w(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(w.Make());
    w.Select({kStudentId});
    w.frame->OnCommand(FrameControlPart::kCmdRemoteTutor);
    w.Dispatch(26, 0, kStudentId, {1});
    ASSERT_TRUE(w.screen->ScreenWindow()->Controlling());
    // Another member leaving changes nothing; the student leaving ends it.
    const USER_RECORD other = frametest::Member(kOtherStudentId, kRoleStudent);
    w.frame->OnWindowMessage(WM_USER + 200, 5, reinterpret_cast<LPARAM>(&other));
    EXPECT_TRUE(w.screen->ScreenWindow()->Controlling());
    const USER_RECORD student = frametest::Member(kStudentId, kRoleStudent);
    w.frame->OnWindowMessage(WM_USER + 200, 5, reinterpret_cast<LPARAM>(&student));
    EXPECT_FALSE(w.screen->ScreenWindow()->Controlling());
    EXPECT_EQ(SysParam().m_nTutorUser, -1);
}

// Keys typed while the teacher controls a tutored student, as the real main view and screen
// window get them: on the screen window, on the tool strip inside it and on the view's other
// pages. Each press and release reaches the student once; Alt+F4 never does. Function keys
// are the frame's as well: F2 still turns the full view on and off.
TEST(FrameControl, EachKeyReachesTheControlledMemberOnceAndAltF4Never) {
    ControlFrame w(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(w.Make());
    w.Select({kStudentId});
    w.frame->OnCommand(FrameControlPart::kCmdRemoteTutor);
    w.Dispatch(26, 0, kStudentId, {1});
    CScreenWnd* screen = w.screen->ScreenWindow();
    ASSERT_TRUE(screen->Controlling());
    CKelvandriumView* view = w.frame->MainView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isAncestorOf(screen));
    w.Quiet(100);
    auto keysSent = [&] {
        std::vector<std::pair<DWORD, DWORD>> keys;  // message, virtual key
        for (const Bytes& m : w.Quiet(200)) {
            if (m.size() < kRelayHeader + 29 || U32At(m, 12) != screen::kRemoteInputWord) continue;
            EXPECT_EQ(U32At(m, 4), kStudentId);
            const Bytes body = ControlFrame::Body(m);
            const auto in = screen::ParseInputBody(body);
            if (in && in->kind == screen::kInputKey)
                keys.emplace_back(in->msg.message, in->msg.wParam);
        }
        return keys;
    };
    std::vector<QWidget*> targets = {screen, screen->viewport()};
    if (QWidget* strip = screen->findChild<CAutoBarDlg*>()) targets.push_back(strip);
    for (QWidget* page : view->findChildren<QWidget*>())
        if (page->parentWidget() == view && page != screen) targets.push_back(page);
    for (QWidget* target : targets) {
        const QString name = target->metaObject()->className();
        for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent key(t, Qt::Key_B, Qt::NoModifier, "b");
            QApplication::sendEvent(target, &key);
        }
        const std::vector<std::pair<DWORD, DWORD>> once = {{screen::kWmKeyDown, 'B'},
                                                           {screen::kWmKeyUp, 'B'}};
        EXPECT_EQ(keysSent(), once) << name.toStdString();
        QKeyEvent altF4(QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier);
        QApplication::sendEvent(target, &altF4);
        QKeyEvent altF4Up(QEvent::KeyRelease, Qt::Key_F4, Qt::AltModifier);
        QApplication::sendEvent(target, &altF4Up);
        EXPECT_TRUE(keysSent().empty()) << name.toStdString();
        const bool fullBefore = w.frame->Arrangement()->IsFullScreen();
        for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent f2(t, Qt::Key_F2, Qt::NoModifier);
            QApplication::sendEvent(target, &f2);
        }
        const std::vector<std::pair<DWORD, DWORD>> f2Once = {{screen::kWmKeyDown, 0x71},
                                                             {screen::kWmKeyUp, 0x71}};
        EXPECT_EQ(keysSent(), f2Once) << name.toStdString();
        EXPECT_NE(w.frame->Arrangement()->IsFullScreen(), fullBefore) << name.toStdString();
    }
    // Control over: keys stay here.
    w.frame->OnCommand(FrameScreenPart::kCmdStopScreenView);
    ASSERT_FALSE(screen->Controlling());
    w.Quiet(100);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
    QApplication::sendEvent(screen, &key);
    EXPECT_TRUE(keysSent().empty());
}

// What the injection does at the tutored student, written down.
struct InjectedLog {
    std::vector<std::string> events;
};
class LoggingInjector : public InputInjector {
  public:
    explicit LoggingInjector(std::shared_ptr<InjectedLog> log) : log_(std::move(log)) {}
    void MoveTo(int, int) override {}
    void Button(int button, bool down) override {
        log_->events.push_back((down ? "press " : "release ") + std::to_string(button));
    }
    void Key(BYTE vk, bool down) override {
        log_->events.push_back((down ? "key down " : "key up ") + std::to_string(vk));
    }

  private:
    std::shared_ptr<InjectedLog> log_;
};

// The tutoring at the student ends however its only viewer goes (he stops, he leaves, his link
// is lost and the server says he left, the student's own link is lost, the student's program
// closes): the panel closes and every key and button the tutor held down is let go.
TEST(FrameControl, TutoringEndsAtTheStudentHoweverItsViewerGoesAndHeldInputIsLetGo) {
    enum class End { kStop, kViewerLeaves, kOwnLinkLost, kProgramCloses };
    for (const End end : {End::kStop, End::kViewerLeaves, End::kOwnLinkLost, End::kProgramCloses}) {
        SCOPED_TRACE(static_cast<int>(end));
        auto log = std::make_shared<InjectedLog>();
        ControlFrame w(kStudentId, kRoleStudent);
        ScreenDevices devices;
        devices.injector = [log] { return std::make_unique<LoggingInjector>(log); };
        ASSERT_TRUE(w.Make(std::move(devices)));
        CSysParam& p = SysParam();
        w.Dispatch(FrameControlPart::kPeerTutor, 1, kAssistantId, {1, 0x7F, 0, 0, 1, 0xF0, 0x3C});
        ASSERT_NE(w.screen->CastPanel(), nullptr);
        ASSERT_EQ(p.m_nTutorUser, static_cast<int>(kStudentId));
        screen::WireMsg key;
        key.message = screen::kWmKeyDown;
        key.wParam = 0x10;
        w.Dispatch(screen::kPeerRemoteInput, 0, kAssistantId,
                   screen::BuildInputBody(screen::kInputKey, key));
        screen::WireMsg button;
        button.message = screen::kWmLButtonDown;
        w.Dispatch(screen::kPeerRemoteInput, 0, kAssistantId,
                   screen::BuildInputBody(screen::kInputMouse, button));
        ASSERT_EQ(log->events, (std::vector<std::string>{"key down 16", "press 1"}));

        const USER_RECORD assistant = frametest::Member(kAssistantId, kRoleAssistant);
        // The connecting dialog of the reconnection is turned down as soon as it shows.
        std::unique_ptr<QObject> rejectReconnect;
        switch (end) {
            case End::kStop:
                w.Dispatch(FrameControlPart::kPeerTutor, 1, kAssistantId, {0});
                break;
            case End::kViewerLeaves:
                w.frame->OnWindowMessage(WM_USER + 200, ServerMessageHandler::kEventMemberLeaving,
                                         reinterpret_cast<LPARAM>(&assistant));
                break;
            case End::kOwnLinkLost:
                rejectReconnect =
                    qttest::EveryModal<CConnectingDlg>([](CConnectingDlg* d) { d->reject(); });
                w.frame->OnWindowMessage(WM_USER + 200, ServerMessageHandler::kEventConnectionLost,
                                         0);
                break;
            case End::kProgramCloses:
                w.frame->CloseWithoutQuestion();
                break;
        }
        EXPECT_TRUE(qttest::SpinUntil([&] { return log->events.size() >= 4; }, 3000));
        EXPECT_EQ(log->events,
                  (std::vector<std::string>{"key down 16", "press 1", "key up 16", "release 1"}));
        if (end != End::kProgramCloses) {
            EXPECT_EQ(w.screen->CastPanel(), nullptr);
            EXPECT_EQ(p.m_nTutorUser, -1);
        }
    }
}

// Another member leaving leaves the tutoring running.
TEST(FrameControl, AnotherMemberLeavingLeavesTheTutoringAlone) {
    ControlFrame w(kStudentId, kRoleStudent);
    ASSERT_TRUE(w.Make());
    w.Dispatch(FrameControlPart::kPeerTutor, 1, kAssistantId, {1, 0x7F, 0, 0, 1, 0xF0, 0x3C});
    ASSERT_NE(w.screen->CastPanel(), nullptr);
    const USER_RECORD other = frametest::Member(kOtherStudentId, kRoleStudent);
    w.frame->OnWindowMessage(WM_USER + 200, ServerMessageHandler::kEventMemberLeaving,
                             reinterpret_cast<LPARAM>(&other));
    EXPECT_NE(w.screen->CastPanel(), nullptr);
    EXPECT_EQ(SysParam().m_nTutorUser, static_cast<int>(kStudentId));
}

// The member whose screen the teacher controls is a UDP peer of the teacher's computer while
// the control lasts.
TEST(FrameControl, TheControlledMemberIsAUdpPeerWhileControlled) {
    ControlFrame w(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(w.Make());
    CUDPCastSocket& udp = w.world.hub.Udp();
    w.Select({kStudentId});
    w.frame->OnCommand(FrameControlPart::kCmdRemoteTutor);
    EXPECT_FALSE(udp.HasUser(kStudentId));
    w.Dispatch(26, 0, kStudentId, {1});
    ASSERT_TRUE(w.screen->ScreenWindow()->Controlling());
    EXPECT_TRUE(udp.HasUser(kStudentId));
    EXPECT_EQ(w.screen->WatchedPeer(), kStudentId);
    w.frame->OnCommand(FrameScreenPart::kCmdStopScreenView);
    EXPECT_FALSE(udp.HasUser(kStudentId));
    EXPECT_EQ(w.screen->WatchedPeer(), 0xFFFFFFFFu);
}

// Controlling one member after another: the interface thread goes on while the probe of the
// member controlled before still waits for his answer (members who never answer), and the
// next member is probed once that probe has ended.
TEST(FrameControl, SwitchingTheControlledMemberNeverWaitsForARunningProbe) {
    ControlFrame w(kTeacherId, kRoleTeacher);
    frametest::UdpEar first;
    frametest::UdpEar second;
    for (const auto& [id, ear] : {std::pair<DWORD, frametest::UdpEar*>{kStudentId, &first},
                                  std::pair<DWORD, frametest::UdpEar*>{kOtherStudentId, &second}}) {
        USER_RECORD* r = SysParam().m_UserList.FindUser(id);
        ASSERT_NE(r, nullptr);
        r->publicAddress = htonl(0x7F000001);
        r->publicPort = ear->NetPort();
    }
    CUDPCastSocket& udp = w.world.hub.Udp();
    udp.SetBindIP("127.0.0.1");
    // Behind a NAT gateway: a peer is probed before he counts as reachable.
    ASSERT_TRUE(udp.Create(&CNetHub::OnUdpReceive, &CNetHub::OnUdpTest, 0, nullptr,
                           CUDPSocket::kModeNatGateway, "", 0, "", "", 1));
    ASSERT_TRUE(w.Make());
    auto control = [&](DWORD member) {
        w.Select({member});
        w.frame->OnCommand(FrameControlPart::kCmdRemoteTutor);
        w.Dispatch(26, 0, member, {1});
        ASSERT_TRUE(w.screen->ScreenWindow()->Controlling());
        ASSERT_EQ(w.screen->WatchedPeer(), member);
    };
    control(kStudentId);
    ASSERT_TRUE(first.HearsProbe(3000));
    w.frame->OnCommand(FrameScreenPart::kCmdStopScreenView);
    control(kOtherStudentId);
    // Back on the interface thread: what the first probe sent so far is put aside; it still
    // runs, so its next attempt comes.
    while (first.HearsProbe(0)) {
    }
    EXPECT_TRUE(first.HearsProbe(3000));
    EXPECT_TRUE(second.HearsProbe(CUDPSocket::kProbeAttempts * CUDPSocket::kProbeWaitMs + 3000));
    udp.Close();
}

// The remote command goes to the members chosen in the list, or to every member when none is.
TEST(FrameControl, ARemoteCommandWithNobodyChosenGoesToEveryMember) {
    ControlFrame w(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(w.Make());
    CMemberListCtrl* list = w.frame->SeatView()->MemberList();
    for (const auto& [chosen, expected] :
         {std::pair<std::vector<DWORD>, std::vector<DWORD>>{{kStudentId}, {kStudentId}},
          std::pair<std::vector<DWORD>, std::vector<DWORD>>{{}, list->GetAllMemberIds()}}) {
        ASSERT_FALSE(expected.empty());
        w.Select(chosen);
        w.frame->OnCommand(FrameToolsPart::kCmdRemoteCommand);
        auto* dialog = w.frame->findChild<CRemoteCmdDlg*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Targets(), expected);
        delete dialog;
    }
}

struct Answered {
    const char* what;
    DWORD sender;
    Bytes body;
    std::vector<Bytes> answers;  // bodies of 26/0 to the sender
    bool panelAfter;
};

TEST(FrameControl, TutoringAtTheStudentOnlyFromTheTeacherSide) {
    ControlFrame w(kStudentId, kRoleStudent);
    ASSERT_TRUE(w.Make());
    CSysParam& p = SysParam();
    const std::vector<Answered> cases = {
        {"another student's start", kOtherStudentId, {1, 0, 0, 0, 0, 0, 0}, {}, false},
        {"an empty start", kTeacherId, {}, {}, false},
        {"the teacher's start", kTeacherId, {1, 0x7F, 0, 0, 1, 0xF0, 0x3C}, {{1}}, true},
        {"a second start while tutored", kAssistantId, {1}, {{0xFF}}, true},
        {"another student's stop", kOtherStudentId, {0}, {}, true},
        {"the teacher's stop", kTeacherId, {0}, {{0}}, false},
        {"a start with a cut address", kAssistantId, {1, 0x7F, 0}, {{1}}, true},
        {"any other action stops", kAssistantId, {7}, {{0}}, false},
    };
    w.Quiet(50);
    for (const Answered& c : cases) {
        w.Dispatch(26, 1, c.sender, c.body);
        // The panel's own messages (its group, the cast notices, the flag) go out too: only the
        // answers count here.
        std::vector<Bytes> answers;
        for (const Bytes& m : w.Quiet(300)) {
            if (m.size() < kRelayHeader || U32At(m, 0) != 0x01220000u ||
                U32At(m, 12) != FrameControlPart::kTutorAnswerWord)
                continue;
            EXPECT_EQ(U32At(m, 4), c.sender) << c.what;
            answers.push_back(ControlFrame::Body(m));
        }
        EXPECT_EQ(answers, c.answers) << c.what;
        EXPECT_EQ(w.screen->CastPanel() != nullptr, c.panelAfter) << c.what;
        if (c.panelAfter) {
            EXPECT_TRUE(w.screen->CastPanel()->SingleViewer()) << c.what;
            EXPECT_EQ(p.m_nTutorUser, static_cast<int>(kStudentId)) << c.what;
        }
    }
    EXPECT_EQ(p.m_nTutorUser, -1);
}

TEST(FrameControl, ProgramShareAtTheStudent) {
    ControlFrame w(kStudentId, kRoleStudent);
    ASSERT_TRUE(w.Make());
    CSysParam& p = SysParam();
    w.Dispatch(22, 1, kOtherStudentId);
    EXPECT_EQ(p.m_nShareUser, -1);
    w.Dispatch(22, 1, kTeacherId);
    EXPECT_EQ(p.m_nShareUser, static_cast<int>(kStudentId));
    EXPECT_TRUE(w.screen->ScreenWindow()->Controlling());
    EXPECT_EQ(w.screen->ScreenWindow()->WatchedMember(), kTeacherId);
    w.Dispatch(22, 0, kOtherStudentId);
    EXPECT_EQ(p.m_nShareUser, static_cast<int>(kStudentId));
    w.Dispatch(22, 0, kTeacherId);
    EXPECT_EQ(p.m_nShareUser, -1);
    EXPECT_FALSE(w.screen->ScreenWindow()->Controlling());
    ASSERT_TRUE(qttest::SpinUntil([&] { return w.dialogs.MessageBoxes().size() >= 2; }, 5000));
    EXPECT_EQ(w.dialogs.MessageBoxes()[0].text, "The teacher share the program with you!");
    EXPECT_EQ(w.dialogs.MessageBoxes()[1].text, "The teacher canceled the share with you!");
}

// Everything stopped (the classroom entered again, a kick-out) while a program is shared with
// the student: his screen window stops controlling and the fit button works again.
TEST(FrameControl, StoppingEverythingEndsTheProgramShareOnTheScreenWindow) {
    ControlFrame w(kStudentId, kRoleStudent);
    ASSERT_TRUE(w.Make());
    w.Dispatch(22, 1, kTeacherId);
    ASSERT_TRUE(w.screen->ScreenWindow()->Controlling());
    w.frame->Commands().SetEnabled(FrameScreenPart::kCmdScreenFit, false);
    w.frame->Control().StopAllActivities(TRUE);
    EXPECT_EQ(SysParam().m_nShareUser, -1);
    EXPECT_FALSE(w.screen->ScreenWindow()->Controlling());
    EXPECT_TRUE(w.frame->Commands().IsEnabled(FrameScreenPart::kCmdScreenFit));
}

TEST(FrameControl, ShareProgramMovesFromOneStudentToAnother) {
    ControlFrame w(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(w.Make());
    CSysParam& p = SysParam();
    w.Select({kStudentId});
    w.Quiet(50);
    w.frame->OnCommand(FrameControlPart::kCmdShareProgram);
    EXPECT_EQ(p.m_nShareUser, static_cast<int>(kStudentId));
    EXPECT_TRUE(w.frame->Commands().IsPressed(FrameControlPart::kCmdShareProgram));
    w.Select({kOtherStudentId});
    EXPECT_FALSE(w.frame->Commands().IsPressed(FrameControlPart::kCmdShareProgram));
    w.frame->OnCommand(FrameControlPart::kCmdShareProgram);
    w.frame->OnCommand(FrameControlPart::kCmdShareProgram);
    const std::vector<Bytes> got = w.Take(4);
    ASSERT_EQ(got.size(), 4u);
    const std::vector<std::pair<DWORD, DWORD>> want = {
        {kStudentId, FrameControlPart::kShareStartWord},
        {kStudentId, FrameControlPart::kShareStopWord},
        {kOtherStudentId, FrameControlPart::kShareStartWord},
        {kOtherStudentId, FrameControlPart::kShareStopWord}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].size(), kRelayHeader) << i;
        EXPECT_EQ(U32At(got[i], 4), want[i].first) << i;
        EXPECT_EQ(U32At(got[i], 12), want[i].second) << i;
    }
    EXPECT_EQ(p.m_nShareUser, -1);
}

TEST(FrameControl, KickedStudentTellsTheServerThenShowsTheMinutesAndCloses) {
    ControlFrame w(kStudentId, kRoleStudent);
    ASSERT_TRUE(w.Make());
    // Closing without a login name saves no layout over the shipped ones.
    const auto shipped = std::filesystem::path(SysParam().m_szProgramDir) / "Config";
    std::vector<std::string> before;
    for (const auto& e : std::filesystem::directory_iterator(shipped))
        before.push_back(e.path().filename().string() + testfs::ReadFile(e.path()));
    w.frame->show();
    w.Quiet(50);
    w.Dispatch(23, 0, kOtherStudentId, {5, 0, 0, 0});
    w.Dispatch(23, 0, kTeacherId, {5, 0, 0});
    EXPECT_TRUE(w.Quiet(300).empty());
    EXPECT_TRUE(w.dialogs.MessageBoxes().empty());
    w.Dispatch(23, 0, kTeacherId, {5, 0, 0, 0});
    const std::vector<Bytes> got = w.Take(1);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], (Bytes{0x00, 0x18, 0x21, 0x01, 5, 0, 0, 0}));
    EXPECT_EQ(SysParam().m_Me.flags, 0u);
    EXPECT_EQ(SysParam().m_Classroom.id, 0xFFFFFFFFu);
    // The server's own kick notice will not open a second box over this one.
    EXPECT_TRUE(SysParam().m_bKickedOut);
    ASSERT_TRUE(qttest::SpinUntil([&] { return !w.dialogs.MessageBoxes().empty(); }, 5000));
    EXPECT_EQ(w.dialogs.MessageBoxes()[0].text.toStdString(),
              "You have been kickouted by the teacher,you can login the classroom after 5.00 "
              "minute!");
    EXPECT_TRUE(qttest::SpinUntil([&] { return !w.frame->isVisible(); }, 5000));
    std::vector<std::string> after;
    for (const auto& e : std::filesystem::directory_iterator(shipped))
        after.push_back(e.path().filename().string() + testfs::ReadFile(e.path()));
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_TRUE(before == after);
}

// ---- restart and shut down through logind ----

class FakeLogind : public QDBusVirtualObject {
  public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1String("org.freedesktop.login1.Manager")) return false;
        {
            std::lock_guard<std::mutex> guard(lock);
            calls.push_back(message.member().toStdString());
        }
        connection.send(message.createReply());
        return true;
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> guard(lock);
        return calls;
    }
    std::mutex lock;
    std::vector<std::string> calls;
};

struct PrivateBus {
    PrivateBus() {
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--print-address=1")});
        if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(10000)) return;
        address = daemon.readLine().trimmed();
        if (address.isEmpty()) return;
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.constData(), 1);
        QDBusConnection fake = QDBusConnection::connectToBus(QString::fromLatin1(address),
                                                             QStringLiteral("fake-logind"));
        if (!fake.isConnected()) return;
        logind.moveToThread(&thread);
        thread.start();
        up = fake.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &logind) &&
             fake.registerService(QStringLiteral("org.freedesktop.login1"));
    }
    ~PrivateBus() {
        QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("fake-logind"))
            .unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        thread.quit();
        thread.wait();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
    QProcess daemon;
    QByteArray address;
    QThread thread;
    FakeLogind logind;
    bool up = false;
};

TEST(FrameControl, RestartLogsOutFirstOnlyWhileLoggedIn) {
    PrivateBus bus;
    if (!bus.up) GTEST_SKIP() << "dbus-daemon cannot be started";
    for (bool loggedIn : {true, false}) {
        ControlFrame w(kStudentId, kRoleStudent);
        ASSERT_TRUE(w.Make());
        if (!loggedIn) SysParam().m_Me.flags = 0;
        w.Quiet(50);
        const std::size_t before = bus.logind.Calls().size();
        w.Dispatch(27, 0, kTeacherId, {loggedIn ? BYTE{2} : BYTE{3}});
        // Nothing reaches logind before the logout had its time.
        EXPECT_EQ(bus.logind.Calls().size(), before);
        ASSERT_TRUE(qttest::SpinUntil([&] { return bus.logind.Calls().size() > before; }, 10000));
        EXPECT_EQ(bus.logind.Calls().back(), loggedIn ? "Reboot" : "PowerOff");
        const std::vector<Bytes> sent = w.Quiet(100);
        bool logout = false;
        for (const Bytes& m : sent)
            logout = logout || U32At(m, 0) == kLogoutWord;
        EXPECT_EQ(logout, loggedIn);
    }
}

}  // namespace
