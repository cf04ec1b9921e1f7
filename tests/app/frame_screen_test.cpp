// The screen broadcast in the main frame: a frame from the teacher (or replayed from a
// recording, member 0) is drawn on the screen page and shows it; a student's frame on a
// student's computer is not drawn but still recorded; the frame and pointer are recorded as
// SCRN and MKEY; remote input from a member nobody gave control does nothing; the command
// 32797 fits the picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QToolButton>
#include <vector>

#include "app/CMainFrame.h"
#include "app/FrameScreenPart.h"
#include "config/CSysParam.h"
#include "frame_world_fixture.h"
#include "protocol/UserRecord.h"
#include "qt_spin.h"
#include "screen/CCastPanelDlg.h"
#include "screen/CScreenPenWnd.h"
#include "screen/CScreenWnd.h"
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
        CSysParam& p = SysParam();
        p.m_Me.id = kStudentId;
        p.m_Me.role = kRoleStudent;
        p.m_Me.flags = kUserFlagLoggedIn | kUserFlagInClassroom;
        frametest::AddMember(kTeacherId, kRoleTeacher);
        frametest::AddMember(kStudentId, kRoleStudent);
        frametest::AddMember(kOtherStudentId, kRoleStudent);
        HubSession s = world.hub.Session();
        s.myId = kStudentId;
        s.myRole = kRoleStudent;
        world.hub.SetSession(s);
    }
    bool Make() {
        part = MakeFrame<FrameScreenPart>(ScreenDevices{});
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

    // No panel, nobody in control: remote input does nothing (and nothing crashes).
    WireMsg m;
    m.message = kWmLButtonDown;
    EXPECT_TRUE(w.Dispatch(kPeerRemoteInput, 0, kTeacherId, BuildInputBody(kInputMouse, m)));
    EXPECT_FALSE(w.part->CastPanelOpen());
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

struct TeacherCastWorld : frametest::World {
    TeacherCastWorld() {
        CSysParam& p = SysParam();
        p.m_Me.id = kTeacherId;
        p.m_Me.role = kRoleTeacher;
        p.m_Me.flags = kUserFlagLoggedIn | kUserFlagInClassroom;
        frametest::AddMember(kTeacherId, kRoleTeacher);
        frametest::AddMember(kStudentId, kRoleStudent);
        HubSession s = world.hub.Session();
        s.myId = kTeacherId;
        s.myRole = kRoleTeacher;
        world.hub.SetSession(s);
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
};

TEST(FrameScreen, TeacherAnnotatesFromThePanel) {
    TeacherCastWorld w;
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
        CSysParam& p = SysParam();
        p.m_Me.id = kTeacherId;
        p.m_Me.role = kRoleTeacher;
        p.m_Me.flags = kUserFlagLoggedIn | kUserFlagInClassroom;
        frametest::AddMember(kTeacherId, kRoleTeacher);
        frametest::AddMember(kStudentId, kRoleStudent);
        frametest::AddMember(kOtherStudentId, kRoleStudent);
        HubSession s = world.hub.Session();
        s.myId = kTeacherId;
        s.myRole = kRoleTeacher;
        world.hub.SetSession(s);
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
