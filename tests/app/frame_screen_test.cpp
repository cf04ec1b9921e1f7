// The screen broadcast in the main frame: a frame from the teacher (or replayed from a
// recording, member 0) is drawn on the screen page and shows it; a student's frame on a
// student's computer is not drawn but still recorded; the frame and pointer are recorded as
// SCRN and MKEY; remote input from a member nobody gave control does nothing; the command
// 32797 fits the picture.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QToolButton>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/CMainFrame.h"
#include "app/FrameScreenPart.h"
#include "base/ByteOrder.h"
#include "base/ByteWriter.h"
#include "config/CSysParam.h"
#include "frame_world_fixture.h"
#include "net/ServerMessageHandler.h"
#include "protocol/ProtocolHeaders.h"
#include "protocol/UserRecord.h"
#include "qt_spin.h"
#include "screen/CCastPanelDlg.h"
#include "screen/CScreenPenWnd.h"
#include "screen/CScreenWnd.h"
#include "screen/RemoteInput.h"
#include "screen/ScreenMessages.h"
#include "screen/ScreenPenCommand.h"
#include "screen/ScreenPenLayer.h"

namespace {

using frametest::Bytes;
using qttest::SpinUntil;
using namespace screen;

using frametest::kOtherStudentId;
using frametest::kStudentId;
using frametest::kTeacherId;
using frametest::SmallFrame;

// A 2 x 2 frame of one colour in a 4 x 4 area.
struct ScreenFrame : frametest::World {
    ScreenFrame() {
        SetMe(kStudentId, kRoleStudent);
        frametest::AddMember(kTeacherId, kRoleTeacher);
        frametest::AddMember(kStudentId, kRoleStudent);
        frametest::AddMember(kOtherStudentId, kRoleStudent);
    }
    bool Make(ScreenDevices devices = {}) {
        part = MakeFrame<FrameScreenPart>(std::move(devices));
        HookRecorder();
        recording = true;
        return frame->Create();
    }
    FrameScreenPart* part = nullptr;
};

TEST(FrameScreen, TeacherAndReplayedFramesAreDrawnOthersOnlyRecorded) {
    ScreenFrame w;
    ASSERT_TRUE(w.Make());
    CScreenWnd* screenWnd = w.part->ScreenWindow();
    ASSERT_NE(screenWnd, nullptr);
    EXPECT_NE(w.frame->CurrentMainPage(), CMainFrame::kPageScreen);

    EXPECT_TRUE(w.Dispatch(kPeerFrame, 0, kOtherStudentId, SmallFrame(0x80)));
    EXPECT_EQ(w.part->FramesShown(), 0) << "a student's screen is not shown to a student";

    EXPECT_TRUE(w.Dispatch(kPeerFrame, 0, kTeacherId, SmallFrame(0xC0)));
    ASSERT_TRUE(screenWnd->WaitForFrames(5000));
    EXPECT_EQ(screenWnd->RemoteSize(), QSize(4, 4));
    EXPECT_EQ(screenWnd->Picture().pixel(1, 1), qRgb(0xC0, 0, 0));
    ASSERT_TRUE(SpinUntil([&] { return w.frame->CurrentMainPage() == CMainFrame::kPageScreen; }));

    EXPECT_TRUE(w.Dispatch(kPeerFrame, 0, 0, SmallFrame(0x40)));
    ASSERT_TRUE(screenWnd->WaitForFrames(5000));
    EXPECT_EQ(screenWnd->Picture().pixel(2, 2), qRgb(0x40, 0, 0)) << "replayed from a recording";

    EXPECT_TRUE(w.Dispatch(kPeerCursor, 0, kTeacherId, BuildCursorBody(3, 2)));
    EXPECT_EQ(screenWnd->CursorPosition(), QPoint(3, 2));

    int frames = 0, cursors = 0;
    for (const frametest::Recorded& r : w.Records()) {
        frames += r.tag == kRecordFrame;
        cursors += r.tag == kRecordCursor;
    }
    EXPECT_EQ(frames, 3) << "every frame is recorded, also the one not shown";
    EXPECT_EQ(cursors, 1);

    // The fit command.
    EXPECT_FALSE(screenWnd->FitToWindow());
    w.frame->OnCommand(FrameScreenPart::kCmdScreenFit);
    EXPECT_TRUE(screenWnd->FitToWindow());

    // No panel, nobody in control: remote input is refused (and nothing crashes).
    WireMsg m;
    m.message = kWmLButtonDown;
    EXPECT_FALSE(w.Dispatch(kPeerRemoteInput, 0, kTeacherId, BuildInputBody(kInputMouse, m)));
    EXPECT_FALSE(w.part->CastPanelOpen());
}

// The end of a broadcast, whichever way it comes: the ordinary stop notice (a plain 10) while
// the screen page is shown, or entering the classroom again after the link was lost while the
// stop notice could not come. Either way the picture goes black and the whiteboard is back.
TEST(FrameScreen, AStoppedOrLostBroadcastLeavesNoPictureStanding) {
    ScreenFrame w;
    ASSERT_TRUE(w.Make());
    CScreenWnd* screenWnd = w.part->ScreenWindow();
    auto showTeachersPicture = [&] {
        EXPECT_TRUE(w.Dispatch(kPeerFrame, 0, kTeacherId, SmallFrame(0xC0)));
        ASSERT_TRUE(screenWnd->WaitForFrames(5000));
        ASSERT_EQ(screenWnd->Picture().pixel(1, 1), qRgb(0xC0, 0, 0));
        ASSERT_TRUE(
            SpinUntil([&] { return w.frame->CurrentMainPage() == CMainFrame::kPageScreen; }));
    };
    const QRgb black = qRgb(0, 0, 0);

    showTeachersPicture();
    EXPECT_TRUE(w.Dispatch(kPeerCastNotice, 0, kTeacherId));
    ASSERT_TRUE(
        SpinUntil([&] { return w.frame->CurrentMainPage() == CMainFrame::kPageWhiteboard; }));
    EXPECT_EQ(screenWnd->Picture().pixel(1, 1), black);

    // A plain 10 with the whiteboard shown leaves the window as it is.
    showTeachersPicture();
    w.frame->ShowMainPage(0x10000 | CMainFrame::kPageWhiteboard);
    EXPECT_TRUE(w.Dispatch(kPeerCastNotice, 0, kTeacherId));
    QCoreApplication::processEvents();
    EXPECT_EQ(screenWnd->Picture().pixel(1, 1), qRgb(0xC0, 0, 0));

    // Link lost during the broadcast, then the classroom entered again.
    showTeachersPicture();
    w.frame->OnWindowMessage(WM_USER + 200, ServerMessageHandler::kEventEntered, 7);
    EXPECT_EQ(w.frame->CurrentMainPage(), CMainFrame::kPageWhiteboard);
    EXPECT_EQ(screenWnd->Picture().pixel(1, 1), black);
    // The next broadcast is shown again.
    showTeachersPicture();
}

}  // namespace

namespace {

// A pen command (filled rectangle over the whole 4 x 4 picture, COLORREF blue).
Bytes BlueSquare() {
    screenpen::PenSettings s;
    s.tool = screenpen::kToolFilledRect;
    s.pen = 0xFF0000;
    return screenpen::EncodeShape(s, {0, 0}, {3, 3});
}

int SewbRecords(frametest::World& w) {
    int n = 0;
    for (const frametest::Recorded& r : w.Records())
        n += r.tag == kRecordAnnotation;
    return n;
}

TEST(FrameScreen, AnnotationsFromTheCasterAreDrawnOthersDroppedUnrecorded) {
    ScreenFrame w;
    ASSERT_TRUE(w.Make());
    CScreenWnd* screenWnd = w.part->ScreenWindow();
    EXPECT_TRUE(w.Dispatch(kPeerFrame, 0, kTeacherId, SmallFrame(0xC0)));
    ASSERT_TRUE(screenWnd->WaitForFrames(5000));

    // Another student's pen commands change nothing and are not recorded.
    EXPECT_TRUE(w.Dispatch(kPeerAnnotation, 0, kOtherStudentId, BlueSquare()));
    EXPECT_TRUE(w.Dispatch(kPeerAnnotation, 0, kOtherStudentId, {screenpen::kOpBlackBoard}));
    EXPECT_FALSE(screenWnd->AnnotationShown());
    EXPECT_EQ(0, w.part->BoardCommands());
    EXPECT_EQ(0, SewbRecords(w));

    // The teacher's board freezes the picture and draws on it.
    EXPECT_TRUE(w.Dispatch(kPeerAnnotation, 0, kTeacherId, {screenpen::kOpOpened}));
    EXPECT_TRUE(screenWnd->AnnotationShown());
    EXPECT_TRUE(w.Dispatch(kPeerAnnotation, 0, kTeacherId, BlueSquare()));
    EXPECT_EQ(w.part->Board()->Board().pixel(2, 2), qRgb(0, 0, 0xFF));
    EXPECT_EQ(screenWnd->Picture().pixel(2, 2), qRgb(0xC0, 0, 0)) << "the picture stays";
    EXPECT_EQ(2, SewbRecords(w));

    // Close: the board goes and new blocks show again; a replayed command opens it again.
    EXPECT_TRUE(w.Dispatch(kPeerAnnotation, 0, kTeacherId, {screenpen::kOpClosed}));
    EXPECT_FALSE(screenWnd->AnnotationShown());
    EXPECT_TRUE(w.Dispatch(kPeerAnnotation, 0, 0, BlueSquare()));
    EXPECT_TRUE(screenWnd->AnnotationShown());
    EXPECT_EQ(w.part->Board()->Board().pixel(1, 1), qRgb(0, 0, 0xFF));
}

}  // namespace

namespace {

// The teacher's desktop: one colour.
class GreenDesktop : public ScreenSource {
  public:
    QRect ScreenRect() override { return QRect(0, 0, 1024, 768); }
    bool Pointer(QPoint* at) override {
        *at = QPoint(1, 1);
        return true;
    }
    bool InFront(DesktopWindow) override { return true; }
    QRect WindowRect(DesktopWindow) override { return ScreenRect(); }
    QImage Grab(const QRect& area) override {
        QImage p(area.size(), QImage::Format_RGB32);
        p.fill(qRgb(0, 0x80, 0));
        return p;
    }
};

DWORD U32(const Bytes& b, std::size_t at) {
    return static_cast<DWORD>(b[at]) | static_cast<DWORD>(b[at + 1]) << 8 |
           static_cast<DWORD>(b[at + 2]) << 16 | static_cast<DWORD>(b[at + 3]) << 24;
}

// Me and one other member in the classroom: by default the teacher and a student.
struct CastWorld : frametest::World {
    CastWorld(DWORD me = kTeacherId, DWORD role = kRoleTeacher, DWORD myFlags = 0,
              DWORD other = kStudentId) {
        SetMe(me, role, kUserFlagLoggedIn | kUserFlagInClassroom | myFlags);
        frametest::AddMember(me, role, myFlags);
        frametest::AddMember(other, kRoleStudent);
    }
    // The next pen command the teacher relays (bounded), or nothing.
    std::optional<Bytes> NextPen() {
        for (int i = 0; i < 200; ++i) {
            auto m = mainServer->NextMessage(3000);
            if (!m) return std::nullopt;
            if (m->size() > 20 && U32(*m, 12) == kAnnotationWord)
                return Bytes(m->begin() + 20, m->end());
        }
        return std::nullopt;
    }
    // The frame with its screen part over a green desktop, created (null when it failed).
    FrameScreenPart* MakeGreenFrame() {
        if (!ConnectMainLink()) return nullptr;
        ScreenDevices devices;
        devices.source = [] { return std::unique_ptr<ScreenSource>(new GreenDesktop); };
        FrameScreenPart* part = MakeFrame<FrameScreenPart>(std::move(devices));
        return frame->Create() ? part : nullptr;
    }
};

// With "no video" on (the default), a screen broadcast takes the camera of the member casting
// one: he is told he may no longer; with it off his camera goes on.
TEST(FrameScreen, ABroadcastWithNoVideoTakesTheCameraOfTheMemberCasting) {
    for (const BOOL noVideo : {TRUE, FALSE}) {
        CastWorld w;
        FrameScreenPart* part = w.MakeGreenFrame();
        ASSERT_NE(part, nullptr);
        SysParam().m_bScreenNoVideo = noVideo;
        SysParam().m_UserList.FindUser(kStudentId)->flags |= kUserFlagVideoCasting;
        w.frame->OnCommand(FrameScreenPart::kCmdCastScreen);
        ASSERT_TRUE(part->CastPanelOpen());
        int told = 0;
        while (auto m = w.mainServer->NextMessage(500)) {
            if (m->size() >= 20 && U32(*m, 12) == 0x01240F00u) {
                EXPECT_EQ(U32(*m, 4), kStudentId);
                ++told;
            }
        }
        EXPECT_EQ(told, noVideo ? 1 : 0) << noVideo;
    }
}

// The screen changing size places the broadcast's panel at the top edge of the new width.
TEST(FrameScreen, ADisplayChangePlacesThePanelAgain) {
    CastWorld w;
    FrameScreenPart* part = w.MakeGreenFrame();
    ASSERT_NE(part, nullptr);
    w.frame->OnCommand(FrameScreenPart::kCmdCastScreen);
    ASSERT_TRUE(part->CastPanelOpen());
    CCastPanelDlg* panel = part->CastPanel();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    panel->move(5, 300);
    emit screen->geometryChanged(QRect(0, 0, 1600, 900));
    EXPECT_EQ(panel->pos(), QPoint(1600 - panel->width() - CCastPanelDlg::kRightGap, 0));
    EXPECT_TRUE(panel->isVisible());
}

// A student in charge broadcasting to a class of one other member goes on when that member
// leaves: only a tutoring panel ends with its viewer.
TEST(FrameScreen, ABroadcastToOneMemberGoesOnWhenHeLeaves) {
    CastWorld w(kStudentId, kRoleStudent, kUserFlagInCharge, kOtherStudentId);
    FrameScreenPart* part = w.MakeGreenFrame();
    ASSERT_NE(part, nullptr);
    w.frame->OnCommand(FrameScreenPart::kCmdCastScreen);
    ASSERT_TRUE(part->CastPanelOpen());
    ASSERT_EQ(part->CastPanel()->Targets(), std::vector<DWORD>{kOtherStudentId});
    ASSERT_FALSE(part->CastPanel()->SingleViewer());
    const USER_RECORD other = frametest::Member(kOtherStudentId, kRoleStudent);
    w.frame->OnWindowMessage(WM_USER + 200, ServerMessageHandler::kEventMemberLeaving,
                             reinterpret_cast<LPARAM>(&other));
    EXPECT_TRUE(part->CastPanelOpen());
    EXPECT_EQ(SysParam().m_nTutorUser, -1);
}

TEST(FrameScreen, TeacherAnnotatesFromThePanel) {
    CastWorld w;
    ASSERT_TRUE(w.ConnectMainLink());
    ScreenDevices devices;
    devices.source = [] { return std::unique_ptr<ScreenSource>(new GreenDesktop); };
    FrameScreenPart* part = w.MakeFrame<FrameScreenPart>(std::move(devices));
    w.HookRecorder();
    w.recording = true;
    ASSERT_TRUE(w.frame->Create());
    w.frame->OnCommand(FrameScreenPart::kCmdCastScreen);
    ASSERT_TRUE(part->CastPanelOpen());
    CCastPanelDlg* panel = part->CastPanel();
    auto* annotate = panel->findChild<QToolButton*>("103");
    ASSERT_NE(annotate, nullptr);
    EXPECT_FALSE(annotate->isHidden());
    // The buttons show the pictures of the panel's tool-bar strip, their names as tips.
    for (auto* button : {annotate, panel->findChild<QToolButton*>("2")}) {
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        EXPECT_FALSE(button->toolTip().isEmpty());
    }
    annotate->click();
    ASSERT_TRUE(panel->Annotating());
    CScreenPenWnd* overlay = panel->Overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->Engine().Display().pixel(500, 500), qRgb(0, 0x80, 0)) << "the desktop";
    EXPECT_EQ(overlay->windowTitle(), QString::fromUtf8("电子白板"));
    EXPECT_EQ(w.NextPen(), Bytes{screenpen::kOpOpened});

    overlay->Palette()->Button(33206)->click();  // rectangle
    auto mouse = [&](QEvent::Type type, QPoint at) {
        QMouseEvent e(type, QPointF(at), QPointF(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(overlay, &e);
    };
    mouse(QEvent::MouseButtonPress, {100, 100});
    mouse(QEvent::MouseMove, {200, 150});
    mouse(QEvent::MouseButtonRelease, {200, 150});
    const std::optional<Bytes> rect = w.NextPen();
    ASSERT_TRUE(rect);
    EXPECT_EQ(91u, rect->size());
    EXPECT_EQ(screenpen::kToolRect, (*rect)[0]);

    // Text, then a pause: the overlay stays until the palette closes it.
    overlay->Palette()->OnCommand(33204);
    mouse(QEvent::MouseButtonPress, {300, 300});
    mouse(QEvent::MouseButtonRelease, {300, 300});
    ASSERT_NE(overlay->Edit(), nullptr);
    overlay->Edit()->setPlainText("Hello");
    overlay->Edit()->Close();
    const std::optional<Bytes> text = w.NextPen();
    ASSERT_TRUE(text);
    EXPECT_EQ(91u + 5u, text->size());
    SpinUntil([] { return false; }, 1500);
    ASSERT_EQ(panel->Overlay(), overlay);
    EXPECT_TRUE(panel->Annotating());

    overlay->Palette()->close();
    EXPECT_EQ(w.NextPen(), Bytes{screenpen::kOpClosed});
    EXPECT_FALSE(panel->Annotating());
    EXPECT_TRUE(panel->isVisible());
    int sewb = 0;
    for (const frametest::Recorded& r : w.Records())
        sewb += r.tag == kRecordAnnotation;
    EXPECT_EQ(4, sewb);
    w.frame->OnCommand(FrameScreenPart::kCmdCastScreen);
    EXPECT_FALSE(part->CastPanelOpen());
}

}  // namespace

namespace {

// The teacher's screen page while he tutors a student.
struct TutorScreenFrame : frametest::World {
    TutorScreenFrame() {
        SetMe(kTeacherId, kRoleTeacher);
        frametest::AddMember(kTeacherId, kRoleTeacher);
        frametest::AddMember(kStudentId, kRoleStudent);
        frametest::AddMember(kOtherStudentId, kRoleStudent);
    }
    FrameScreenPart* part = nullptr;
};

// While tutoring, the page takes frames (and pointers) only from the tutored member, and only
// when the way they came proves him.
TEST(FrameScreen, TheTutoringPageTakesFramesOnlyFromTheTutoredMember) {
    TutorScreenFrame w;
    w.part = w.MakeFrame<FrameScreenPart>(ScreenDevices{});
    ASSERT_TRUE(w.frame->Create());
    SysParam().m_nTutorUser = static_cast<int>(kStudentId);
    w.part->SetTutorUser(static_cast<int>(kStudentId));
    struct Case {
        const char* name;
        DWORD sender;
        PeerPath path;
        bool shown;
    };
    const std::vector<Case> cases = {
        {"another student, relayed by the server", kOtherStudentId, PeerPath::ServerRelay(), false},
        {"the tutored member's id from an address nobody announced", kStudentId,
         PeerPath::DirectUdp(0x0A0B0C0D, 0x4000), false},
        {"the tutored member, relayed by the server", kStudentId, PeerPath::ServerRelay(), true},
    };
    for (const Case& c : cases) {
        const int before = w.part->FramesShown();
        w.frame->Dispatcher().Dispatch(
            frametest::MakePeerCommand(kPeerFrame, 0, c.sender, SmallFrame(0x80)), c.path);
        w.frame->Dispatcher().Dispatch(
            frametest::MakePeerCommand(kPeerCursor, 0, c.sender, BuildCursorBody(2, 1)), c.path);
        EXPECT_EQ(w.part->FramesShown() - before, c.shown ? 1 : 0) << c.name;
        EXPECT_EQ(w.part->ScreenWindow()->CursorPosition() == QPoint(2, 1), c.shown) << c.name;
    }
    // Tutoring over: a student's frame is not the teacher's page's.
    SysParam().m_nTutorUser = -1;
    w.part->SetTutorUser(-1);
    const int before = w.part->FramesShown();
    EXPECT_TRUE(w.Dispatch(kPeerFrame, 0, kStudentId, SmallFrame(0x80)));
    EXPECT_EQ(w.part->FramesShown(), before);
}

}  // namespace

namespace {

// What reaches the desktop: the device under the real panel and applier.
struct InjectedLog {
    std::mutex lock;
    int events = 0;
    int Count() {
        std::lock_guard<std::mutex> g(lock);
        return events;
    }
};

class CountingInjector : public InputInjector {
  public:
    explicit CountingInjector(std::shared_ptr<InjectedLog> log) : log_(std::move(log)) {}
    void MoveTo(int, int) override { Note(); }
    void Button(int, bool) override { Note(); }
    void Key(BYTE, bool) override { Note(); }

  private:
    void Note() {
        std::lock_guard<std::mutex> g(log_->lock);
        ++log_->events;
    }
    std::shared_ptr<InjectedLog> log_;
};

// A peer command as a member sends it straight (kind 4) with that delivery class.
Bytes DirectPeer(BYTE command, BYTE deliveryClass, DWORD sender, const Bytes& body) {
    ByteWriter out;
    AppendCommandHeader(out, MakePeerWord(command, 0, deliveryClass), sender);
    out.WriteBytes(body.data(), body.size());
    return out.Bytes();
}

// The teacher controls this student's computer (the tutoring cast to him alone). A classmate
// forges the teacher's remote input in every way the wire allows: nothing reaches the
// injector; the teacher's own input, relayed by the server, does.
TEST(HostileMember, ForgedRemoteInputDuringRemoteControlNeverReachesTheInjector) {
    ScreenFrame w;
    constexpr WORD kTeacherPort = 4100;
    constexpr WORD kForgerPort = 4200;
    constexpr DWORD kServerIp = 0x7F000001;
    constexpr WORD kServerPort = 9000;
    {
        auto lock = SysParam().m_UserList.Lock();
        USER_RECORD* t = SysParam().m_UserList.FindUser(kTeacherId);
        t->publicAddress = htonl(0x7F000001);
        t->publicPort = htons(kTeacherPort);
        USER_RECORD* o = SysParam().m_UserList.FindUser(kOtherStudentId);
        o->publicAddress = htonl(0x7F000001);
        o->publicPort = htons(kForgerPort);
    }
    HubSession s = w.world.hub.Session();
    s.serverIp = htonl(kServerIp);
    s.serverUdpPort = htons(kServerPort);
    w.world.hub.SetSession(s);
    auto log = std::make_shared<InjectedLog>();
    ScreenDevices devices;
    devices.injector = [log] { return std::make_unique<CountingInjector>(log); };
    ASSERT_TRUE(w.Make(std::move(devices)));
    ASSERT_TRUE(w.part->OpenTutorPanel(kTeacherId, 0, 0));
    ASSERT_EQ(w.part->CastPanel()->Controller(), kTeacherId);

    WireMsg click;
    click.message = kWmLButtonDown;
    click.lParam = MakeLParam(10, 20);
    const Bytes input = BuildInputBody(kInputMouse, click);
    auto from = [](DWORD ip, WORD port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(ip);
        a.sin_port = htons(port);
        return a;
    };
    // As the receive threads hand them on.
    auto receive = [&](Bytes m, sockaddr_in* address, PacketSource via, void* link = nullptr) {
        std::thread t([&] {
            w.world.hub.OnReceive(m.data(), static_cast<int>(m.size()),
                                  address ? static_cast<void*>(address) : link, via);
        });
        t.join();
    };
    sockaddr_in forger = from(0x7F000001, kForgerPort);
    sockaddr_in stranger = from(0x7F000009, kTeacherPort);
    for (BYTE deliveryClass : {BYTE{0}, BYTE{1}, BYTE{3}}) {
        SCOPED_TRACE(int(deliveryClass));
        // The teacher's id on a classmate's datagram, and from a stranger's address.
        receive(DirectPeer(kPeerRemoteInput, deliveryClass, kTeacherId, input), &forger,
                PacketSource::kUdp);
        receive(DirectPeer(kPeerRemoteInput, deliveryClass, kTeacherId, input), &stranger,
                PacketSource::kUdp);
        // In the relay form, but not from the server.
        receive(frametest::Relay(kRelayWordToUser, kStudentId, kTeacherId,
                                 MakePeerWord(kPeerRemoteInput, 0, deliveryClass), input),
                &forger, PacketSource::kUdp);
        // Relayed by the server for the classmate, naming the teacher inside.
        Bytes relayed = frametest::Relay(kRelayWordToUser, kStudentId, kTeacherId,
                                         MakePeerWord(kPeerRemoteInput, 0, deliveryClass), input);
        PutU32(relayed.data() + 8, kOtherStudentId);
        receive(relayed, nullptr, PacketSource::kServerLink, &w.world.hub.MainLink());
        // The classmate's own input, proven: he is not in control.
        receive(frametest::Relay(kRelayWordToUser, kStudentId, kOtherStudentId,
                                 MakePeerWord(kPeerRemoteInput, 0, deliveryClass), input),
                nullptr, PacketSource::kServerLink, &w.world.hub.MainLink());
    }
    qttest::Settle();
    EXPECT_EQ(log->Count(), 0);

    // The teacher's input relayed by the server, and from his announced endpoint, drives it.
    receive(frametest::Relay(kRelayWordToUser, kStudentId, kTeacherId,
                             MakePeerWord(kPeerRemoteInput, 0, 3), input),
            nullptr, PacketSource::kServerLink, &w.world.hub.MainLink());
    ASSERT_TRUE(SpinUntil([&] { return log->Count() > 0; }));
    const int afterRelay = log->Count();
    sockaddr_in teacher = from(0x7F000001, kTeacherPort);
    receive(DirectPeer(kPeerRemoteInput, 3, kTeacherId, input), &teacher, PacketSource::kUdp);
    EXPECT_TRUE(SpinUntil([&] { return log->Count() > afterRelay; }));
    w.part->CloseCastPanel();
}

}  // namespace

namespace {

// A student who receives by multicast acts on the gated commands the server relays to the
// group (its relay form, from the server's or a member's address); a member's own datagram on
// the group, or the relay form from a stranger's address, proves nobody.
TEST(MulticastReceiver, TheServersRelayOnTheGroupSwitchesThePageOthersDoNot) {
    ScreenFrame w;
    {
        auto lock = SysParam().m_UserList.Lock();
        SysParam().m_UserList.FindUser(kTeacherId)->publicAddress = htonl(0x7F000001);
        SysParam().m_UserList.FindUser(kTeacherId)->publicPort = htons(4100);
    }
    ASSERT_TRUE(w.Make());
    ASSERT_NE(w.frame->CurrentMainPage(), CMainFrame::kPageScreen);
    auto group = [&](Bytes m, DWORD ip) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(ip);
        a.sin_port = htons(4300);
        std::thread t([&] {
            w.world.hub.OnReceive(m.data(), static_cast<int>(m.size()), &a,
                                  PacketSource::kMulticast);
        });
        t.join();
    };
    const DWORD started = MakePeerWord(kPeerCastNotice, 1, 3);
    group(DirectPeer(kPeerCastNotice, 3, kTeacherId, {}), 0x7F000001);
    group(frametest::Relay(kRelayWordToGroup, kGroupWholeClass, kTeacherId, started, {}),
          0x7F000009);
    qttest::Settle();
    EXPECT_NE(w.frame->CurrentMainPage(), CMainFrame::kPageScreen);
    group(frametest::Relay(kRelayWordToGroup, kGroupWholeClass, kTeacherId, started, {}),
          0x7F000001);
    EXPECT_TRUE(SpinUntil([&] { return w.frame->CurrentMainPage() == CMainFrame::kPageScreen; }));
}

}  // namespace
