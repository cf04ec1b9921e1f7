// The screen broadcast in the main frame: a frame from the teacher (or replayed from a
// recording, member 0) is drawn on the screen page and shows it; a student's frame on a
// student's computer is not drawn but still recorded; the frame and pointer are recorded as
// SCRN and MKEY; remote input from a member nobody gave control does nothing; the command
// 32797 fits the picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <vector>

#include "app/CMainFrame.h"
#include "app/FrameScreenPart.h"
#include "config/CSysParam.h"
#include "frame_world_fixture.h"
#include "protocol/UserRecord.h"
#include "qt_spin.h"
#include "screen/CScreenWnd.h"
#include "screen/ScreenMessages.h"

namespace {

using frametest::Bytes;
using qttest::SpinUntil;
using namespace screen;

constexpr DWORD kTeacherId = 1;
constexpr DWORD kStudentId = 11;
constexpr DWORD kOtherStudentId = 12;

// A 2 x 2 frame of one colour in a 4 x 4 area.
Bytes SmallFrame(BYTE red) {
    Bytes b = {0, 40, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 1, 0, 24, 0};
    b.resize(41, 0);
    b.push_back(1);
    for (BYTE v : {1, 0, 1, 0, 2, 0, 2, 0, 16, 0, 0, 0})
        b.push_back(v);
    for (int row = 0; row < 2; ++row) {
        for (int x = 0; x < 2; ++x) {
            b.push_back(0);
            b.push_back(0);
            b.push_back(red);
        }
        b.push_back(0);
        b.push_back(0);
    }
    return b;
}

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
    EXPECT_EQ(screenWnd->RemoteSize(), QSize(4, 4));
    EXPECT_EQ(screenWnd->Picture().pixel(1, 1), qRgb(0xC0, 0, 0));
    ASSERT_TRUE(SpinUntil([&] { return w.frame->CurrentMainPage() == CMainFrame::kPageScreen; }));

    EXPECT_TRUE(w.Dispatch(kPeerFrame, 0, 0, SmallFrame(0x40)));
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
