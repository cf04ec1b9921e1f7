// Screen annotations in a lesson recording: the pen commands the cast panel writes (SEWB) are
// played back through the frame's course player, reach the screen page's annotation board as
// command 28 from member 0 (the replay) and are drawn over the recorded screen picture.
#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <memory>
#include <vector>

#include "app/CMainFrame.h"
#include "app/FrameCoursePart.h"
#include "app/FrameScreenPart.h"
#include "config/CSysParam.h"
#include "courseware/BrowserControl.h"
#include "frame_world_fixture.h"
#include "protocol/UserRecord.h"
#include "qt_spin.h"
#include "recording/CCourseRecorder.h"
#include "recording/CRawFile.h"
#include "recording/CourseFileReader.h"
#include "recording/CourseRecordFormat.h"
#include "screen/CScreenWnd.h"
#include "screen/ScreenMessages.h"
#include "screen/ScreenPenCommand.h"
#include "screen/ScreenPenLayer.h"

namespace {

using namespace frametest;
using qttest::SpinUntil;

// A 2 x 2 frame of one colour in a 4 x 4 area.
// A student's frame with the course and screen parts, the main link on a loopback peer.
struct ReplayWorld : World {
    ReplayWorld() {
        SetMe(kStudentId, kRoleStudent,
              kUserFlagLoggedIn | kUserFlagInClassroom | kUserFlagRecordAllowed);
        CSysParam& p = SysParam();
        p.m_szReceiveDir = (home.Path() / "received").string();
        p.m_Classroom.id = 1;
        p.m_Teacher.id = kTeacherId;
        AddMember(kTeacherId, kRoleTeacher, kUserFlagInCharge);
        AddMember(kStudentId, kRoleStudent, 0);
        EXPECT_TRUE(ConnectMainLink());
        course = MakeFrame<FrameCoursePart>(std::make_unique<NullBrowser>());
        screenPart = AddPart<FrameScreenPart>(ScreenDevices{});
        created = frame->Create();
    }
    FrameCoursePart* course = nullptr;
    FrameScreenPart* screenPart = nullptr;
    bool created = false;
};

TEST(FrameScreenReplay, RecordedPenCommandsAreDrawnFromTheReplayAlone) {
    ReplayWorld w;
    ASSERT_TRUE(w.created);
    const std::filesystem::path file = w.home.Path() / "annotated.kvc";
    w.world.dialogs.QueueFiles({QString::fromStdString(file.string())});
    w.frame->OnCommand(FrameCoursePart::kCmdRecordCourse);
    ASSERT_TRUE(w.course->Recorder().IsOpen());

    // The teacher's screen comes in and is recorded; then the pen commands as the cast panel
    // writes its own: the board opens, a blue square over the whole picture.
    EXPECT_TRUE(w.Dispatch(screen::kPeerFrame, 0, kTeacherId, SmallFrame(0xC0)));
    screenpen::PenSettings s;
    s.tool = screenpen::kToolFilledRect;
    s.pen = 0xFF0000;
    const Bytes opened = screenpen::EncodeBoardOp(screenpen::kOpOpened);
    const Bytes square = screenpen::EncodeShape(s, {0, 0}, {3, 3});
    w.frame->WriteRecord(screen::kRecordAnnotation, opened.data(), static_cast<int>(opened.size()));
    w.frame->WriteRecord(screen::kRecordAnnotation, square.data(), static_cast<int>(square.size()));
    w.frame->OnCommand(FrameCoursePart::kCmdRecordCourse);
    ASSERT_FALSE(w.course->Recorder().IsOpen());
    {
        CRawFile raw;
        ASSERT_TRUE(raw.Open(file, CRawFile::kGenericRead));
        course::CourseFileReader reader(raw);
        std::vector<Bytes> sewb;
        course::Record r;
        while (reader.Next(r) == course::ReadStatus::kRecord)
            if (r.header.type == course::kTagSEWB) sewb.push_back(r.data);
        EXPECT_EQ(sewb, (std::vector<Bytes>{opened, square}));
    }
    CScreenWnd* screenWnd = w.screenPart->ScreenWindow();
    ASSERT_NE(screenWnd, nullptr);
    EXPECT_FALSE(screenWnd->AnnotationShown());
    EXPECT_EQ(0, w.screenPart->BoardCommands());

    // The teacher has left: a pen command now counts only from the replay (member 0).
    SysParam().m_UserList.DeleteAll();
    AddMember(kStudentId, kRoleStudent, 0);
    EXPECT_TRUE(w.Dispatch(screen::kPeerAnnotation, 0, kTeacherId, square));
    EXPECT_EQ(0, w.screenPart->BoardCommands()) << "not from the replay: dropped";

    w.course->PlayCourseFile(file.string());
    ASSERT_TRUE(SpinUntil([&] { return w.screenPart->BoardCommands() == 2; }, kWaitMs));
    EXPECT_TRUE(screenWnd->AnnotationShown());
    ASSERT_TRUE(screenWnd->WaitForFrames(kWaitMs));
    EXPECT_EQ(screenWnd->Picture().pixel(1, 1), qRgb(0xC0, 0, 0)) << "the replayed picture";
    EXPECT_EQ(w.screenPart->Board()->Board().pixel(2, 2), qRgb(0, 0, 0xFF));
    EXPECT_EQ(2, w.screenPart->Board()->Drawn());
    ASSERT_TRUE(SpinUntil([&] { return !w.course->Player().IsOpen(); }, kWaitMs));
}

}  // namespace
