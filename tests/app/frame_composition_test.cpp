// The main frame as the program composes it (AddFrameParts, the function the program calls):
// every seam its parts hand to the subsystems is filled, and the features behind those seams
// work through the real frame: the member list shows whose video is viewed here, the
// arrangements reach the play windows, the own camera floats in full view, a test paper's
// document opens with the desktop's program (a stand-in "xdg-open" first on PATH writes down
// what it was given), and a distributed page naming a local file outside the received files
// is refused while one inside them opens.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/CMainFrame.h"
#include "app/ClassroomControl.h"
#include "app/FrameCoursePart.h"
#include "app/FrameDiscussionPart.h"
#include "app/FrameFilesPart.h"
#include "app/FrameParts.h"
#include "app/FrameQuizPart.h"
#include "app/FrameToolsPart.h"
#include "app/FrameVideoPart.h"
#include "bars/CRVideoBar.h"
#include "bars/FrameBars.h"
#include "bars/VideoArrangementController.h"
#include "base/ByteWriter.h"
#include "config/CSysParam.h"
#include "courseware/CKvExplorer.h"
#include "discussion/CHandUpDlg.h"
#include "filedist/FileMessages.h"
#include "frame_world_fixture.h"
#include "host_window_fixture.h"
#include "media/VideoFrame.h"
#include "media/VideoImage.h"
#include "media/VideoStreamCodec.h"
#include "net/ServerMessageHandler.h"
#include "panes/CKelvandriumView.h"
#include "panes/CMemberListCtrl.h"
#include "panes/CSeatView.h"
#include "panes/PaneCommands.h"
#include "platform/HostNotice.h"
#include "platform/ScriptedDialogService.h"
#include "protocol/UserRecord.h"
#include "qt_spin.h"
#include "quiz/QuizFiles.h"
#include "screen/CScreenWnd.h"
#include "tools/ScreenLockControl.h"
#include "video/CVideoCaptureWnd.h"
#include "video/CVideoPlayWnd.h"
#include "x_server_fixture.h"

namespace frame_composition_test {

using frametest::kOtherStudentId;
using frametest::kStudentId;
using frametest::kTeacherId;
namespace fs = std::filesystem;

// A member's frame (the teacher's unless told), made as the program makes it.
// A camera picture as a member casts it.
std::vector<BYTE> CameraPicture(unsigned n) {
    const std::vector<BYTE> i420 = video::PatternI420(176, 144, n);
    std::vector<BYTE> rgb(176 * 144 * 3);
    video::I420ToRGB24(i420, rgb, 176, 144);
    VideoStreamEncoder enc;
    enc.Open(video::kCodecJpeg, 176, 144, 10, 80);
    std::vector<BYTE> out(enc.Bound());
    const int len = enc.Encode(rgb, out);
    std::vector<BYTE> body;
    video::AppendFrameHead(body, video::kCodecJpeg, 176, 144);
    body.insert(body.end(), out.begin(), out.begin() + len);
    return body;
}

struct ProgramFrame : frametest::World {
    explicit ProgramFrame(DWORD me = kTeacherId) {
        const bool teacher = me == kTeacherId;
        ::setenv("QV_CAMERA", "pattern", 1);
        CSysParam& p = SysParam();
        p.m_szReceiveDir = (home.Path() / "received").string();
        fs::create_directories(p.m_szReceiveDir);
        p.m_Me.id = me;
        p.m_Me.role = teacher ? kRoleTeacher : kRoleStudent;
        p.m_Me.flags = kUserFlagLoggedIn | kUserFlagInClassroom | (teacher ? kUserFlagInCharge : 0);
        std::snprintf(p.m_Me.loginName, sizeof p.m_Me.loginName, "%s", teacher ? "teacher" : "s1");
        p.m_Classroom.id = 1;
        p.m_Teacher.id = kTeacherId;
        p.m_nVideoDriver = 0;  // the pattern camera
        for (DWORD id : {kTeacherId, kStudentId, kOtherStudentId})
            frametest::AddNamedMember(id, kUserFlagInClassroom);
        HubSession session = world.hub.Session();
        session.myId = me;
        session.myRole = p.m_Me.role;
        world.hub.SetSession(session);
        if (!ConnectMainLink()) return;
        NewFrame();
        AddFrameParts(*frame);
        created = frame->Create();
        if (!created) return;
        PutAwayClassroomSelection();
    }
    ~ProgramFrame() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != frame.get() && w->isVisible()) w->hide();
        ::unsetenv("QV_CAMERA");
    }
    CMemberListCtrl* List() const { return frame->SeatView()->MemberList(); }
    int RowOf(DWORD id) const {
        for (int row = 0; row < List()->count(); ++row)
            if (const USER_RECORD* r = List()->RecordAt(row); r && r->id == id) return row;
        return -1;
    }
    void Select(DWORD id) {
        List()->clearSelection();
        if (const int row = RowOf(id); row >= 0) List()->item(row)->setSelected(true);
    }
    void Post(UINT id) {
        PostMessage(frame.get(), WM_COMMAND, static_cast<WPARAM>(id), 0);
        qttest::Settle();
    }
    // "Monitor video" on one student: his video in a bar, asked of him.
    CVideoPlayWnd* Monitor(DWORD id) {
        Select(id);
        Post(panecmd::kMonitorVideo);
        FrameVideoPart* video = frame->FindPart<FrameVideoPart>();
        qttest::SpinUntil([&] { return video->FindVideoBarByUser(id) != nullptr; },
                          frametest::kWaitMs);
        for (int i = 0; i < CRVideoBar::kBarCount; ++i)
            if (CVideoPlayWnd* w = video->PlayWindow(i); w && w->IsActive() && w->SourceId() == id)
                return w;
        return nullptr;
    }

    // The frame shown with both students' videos in bars, each with a picture drawn.
    std::pair<CVideoPlayWnd*, CVideoPlayWnd*> TwoShownVideos() {
        frame->show();
        qttest::Settle();
        CVideoPlayWnd* a = Monitor(kStudentId);
        CVideoPlayWnd* b = Monitor(kOtherStudentId);
        if (!a || !b) return {nullptr, nullptr};
        for (CVideoPlayWnd* play : {a, b}) {
            const std::vector<BYTE> picture = CameraPicture(0);
            play->PutFrame(picture.data(), static_cast<int>(picture.size()), play->SourceId());
        }
        if (!qttest::SpinUntil([&] { return a->PicturesShown() > 0 && b->PicturesShown() > 0; },
                               frametest::kWaitMs))
            return {nullptr, nullptr};
        return {a, b};
    }

    ScriptedDialogService dialogs;
    ScopedDialogService useDialogs{&dialogs};
    bool created = false;
};

// The names of a struct's empty seams, by name.
struct Empty {
    std::vector<std::string> names;
    template <class F>
    void Check(const char* name, const F& seam) {
        if (!seam) names.emplace_back(name);
    }
};
#define QV_SEAM(e, s, name) (e).Check(#name, (s).name)

TEST(FrameComposition, EverySeamThePartsHandOnIsFilled) {
    ProgramFrame w;
    ASSERT_TRUE(w.created);
    Empty e;
    const ClassSeams& c = w.frame->Control().Seams();
    QV_SEAM(e, c, cameraCasting);
    QV_SEAM(e, c, stopCameraCast);
    QV_SEAM(e, c, videoCastCommand);
    QV_SEAM(e, c, voiceCastCommand);
    QV_SEAM(e, c, stopVoiceTalk);
    QV_SEAM(e, c, stopAutoMonitor);
    QV_SEAM(e, c, clearMonitoredUsers);
    QV_SEAM(e, c, closeAllRemoteVideos);
    QV_SEAM(e, c, closeRemoteVideoOf);
    QV_SEAM(e, c, monitoredVideo);
    QV_SEAM(e, c, viewRemoteVideo);
    QV_SEAM(e, c, remoteVideoShown);
    QV_SEAM(e, c, castPanelOpen);
    QV_SEAM(e, c, destroyCastPanel);
    QV_SEAM(e, c, castPanelAddViewer);
    QV_SEAM(e, c, handUpBar);
    QV_SEAM(e, c, showHandUpList);
    QV_SEAM(e, c, enableDrawing);
    QV_SEAM(e, c, clearWhiteboard);
    QV_SEAM(e, c, whiteboardVisible);
    QV_SEAM(e, c, coursewareVisible);
    QV_SEAM(e, c, navigateCourseware);
    QV_SEAM(e, c, navigateReceivedPage);
    QV_SEAM(e, c, membersChanged);
    QV_SEAM(e, c, membersUpdated);
    QV_SEAM(e, c, clearChatInput);
    QV_SEAM(e, c, recording);
    QV_SEAM(e, c, recordCourseCommand);
    QV_SEAM(e, c, playingBack);
    QV_SEAM(e, c, stopPlayback);
    QV_SEAM(e, c, stopRemoteTutor);
    QV_SEAM(e, c, unlockComputer);
    QV_SEAM(e, c, lockInput);
    QV_SEAM(e, c, openAudition);
    QV_SEAM(e, c, auditionPartner);
    QV_SEAM(e, c, voiceTalkHost);
    QV_SEAM(e, c, auditionMeters);
    QV_SEAM(e, c, stopFileTransfers);
    QV_SEAM(e, c, sendDialogBusy);
    QV_SEAM(e, c, closePrivateTabs);
    QV_SEAM(e, c, markPrivateUnread);
    QV_SEAM(e, c, showStatusBar);
    QV_SEAM(e, c, voiceTalkRunning);
    QV_SEAM(e, c, openTestPaper);
    QV_SEAM(e, c, distributeTestPaper);
    QV_SEAM(e, c, mediaBroadcastToMember);
    QV_SEAM(e, c, distributeFile);
    QV_SEAM(e, c, openPrintedPages);

    ASSERT_NE(w.frame->Arrangement(), nullptr);
    const VideoArrangementController::Seams& a = w.frame->Arrangement()->CurrentSeams();
    QV_SEAM(e, a, setMainViewFullView);
    QV_SEAM(e, a, monitors);
    QV_SEAM(e, a, sendArrangement);
    QV_SEAM(e, a, ownVideoOpen);
    QV_SEAM(e, a, ownVideoPreferredSize);
    QV_SEAM(e, a, isFitToWindow);
    QV_SEAM(e, a, isOriginalZoom);
    QV_SEAM(e, a, isPlayFullScreen);
    QV_SEAM(e, a, setPlayFullScreen);
    QV_SEAM(e, a, playCommand);

    FrameFilesPart* files = w.frame->FindPart<FrameFilesPart>();
    ASSERT_NE(files, nullptr);
    const filedist::FileDistServices f = files->Services();
    QV_SEAM(e, f, settings);
    QV_SEAM(e, f, sendToServer);
    QV_SEAM(e, f, sendQueueLength);
    QV_SEAM(e, f, openTestPaper);
    QV_SEAM(e, f, openPrintedPages);
    QV_SEAM(e, f, navigateBrowser);
    QV_SEAM(e, f, deleteCoursePackage);
    QV_SEAM(e, f, setPrintRate);
    QV_SEAM(e, f, requestDownload);
    QV_SEAM(e, f, senderMayDistribute);
    QV_SEAM(e, f, openWithShell);

    FrameQuizPart* quizPart = w.frame->FindPart<FrameQuizPart>();
    ASSERT_NE(quizPart, nullptr);
    const quiz::QuizServices& q = quizPart->Services();
    QV_SEAM(e, q, sendToServer);
    QV_SEAM(e, q, memberName);
    QV_SEAM(e, q, openWithShell);
    QV_SEAM(e, q, distributePaper);
    QV_SEAM(e, q, teacherId);
    QV_SEAM(e, q, nowMs);

    FrameToolsPart* tools = w.frame->FindPart<FrameToolsPart>();
    ASSERT_NE(tools, nullptr);
    ASSERT_NE(tools->Lock(), nullptr);
    const ScreenLockControl::Hooks& l = tools->Lock()->GetHooks();
    QV_SEAM(e, l, lockInput);
    QV_SEAM(e, l, lockEvent);
    QV_SEAM(e, l, power);
    QV_SEAM(e, l, screenGeometry);

    w.frame->Control().Seams().showHandUpList();
    FrameDiscussionPart* discussion = w.frame->FindPart<FrameDiscussionPart>();
    ASSERT_NE(discussion, nullptr);
    ASSERT_NE(discussion->HandUpList(), nullptr);
    const CHandUpDlg::FrameHooks& h = discussion->HandUpList()->Hooks();
    QV_SEAM(e, h, selectMember);
    QV_SEAM(e, h, postCommand);
    QV_SEAM(e, h, auditionRunning);

    EXPECT_TRUE(e.names.empty()) << [&] {
        std::string all;
        for (const std::string& n : e.names)
            all += n + " ";
        return all;
    }();
}

TEST(FrameComposition, MonitorVideoMarksTheStudentAsViewedInTheMemberList) {
    ProgramFrame w;
    ASSERT_TRUE(w.created);
    const int row = w.RowOf(kStudentId);
    ASSERT_GE(row, 0);
    using S = CMemberListCtrl::SlotIcon;
    EXPECT_TRUE(w.List()->StatusIconsOfRow(row).empty());
    ASSERT_NE(w.Monitor(kStudentId), nullptr);
    EXPECT_EQ(w.List()->StatusIconsOfRow(row), (std::vector<S>{{3, CMemberListCtrl::kIconViewed}}));
    if (const char* dir = std::getenv("QV_COMPOSITION_SHOT_DIR")) {
        w.frame->show();
        qttest::Settle();
        w.frame->SeatView()->grab().save(QString::fromLocal8Bit(dir) + "/viewed-member.png");
    }
    // The other student, not viewed, shows nothing; "Monitor video" again closes the view and
    // the mark goes.
    EXPECT_TRUE(w.List()->StatusIconsOfRow(w.RowOf(kOtherStudentId)).empty());
    w.Select(kStudentId);
    w.Post(panecmd::kMonitorVideo);
    qttest::SpinUntil([&] { return w.List()->StatusIconsOfRow(row).empty(); }, frametest::kWaitMs);
    EXPECT_TRUE(w.List()->StatusIconsOfRow(row).empty());
}

TEST(FrameComposition, ArrangementsReachThePlayWindow) {
    ProgramFrame w;
    ASSERT_TRUE(w.created);
    CVideoPlayWnd* play = w.Monitor(kStudentId);
    ASSERT_NE(play, nullptr);
    ASSERT_TRUE(play->Bar().IsVideoActive());
    for (unsigned n = 0; n < 3; ++n) {
        const std::vector<BYTE> picture = CameraPicture(n);
        play->PutFrame(picture.data(), static_cast<int>(picture.size()), kStudentId);
    }
    ASSERT_TRUE(qttest::SpinUntil([&] { return play->PicturesShown() > 0; }, frametest::kWaitMs));
    // A fixed grid fits each play window to its cell; the free layout takes it back to 100 %.
    EXPECT_FALSE(play->Fit());
    w.Post(VideoArrangementController::kCmdFourWindows);
    EXPECT_TRUE(play->Fit());
    w.frame->Arrangement()->RestoreFreeLayout(true, false);
    qttest::Settle();
    EXPECT_FALSE(play->Fit());
    EXPECT_EQ(play->Zoom(), 100);
    // A zoomed window is brought back to 100 % as well.
    play->OnDoubleSize();
    w.Post(VideoArrangementController::kCmdFourWindows);
    w.frame->Arrangement()->RestoreFreeLayout(true, false);
    qttest::Settle();
    EXPECT_EQ(play->Zoom(), 100);
    // The default layout takes a play window out of its full screen.
    play->ToggleFullScreen();
    qttest::Settle();
    ASSERT_TRUE(play->IsFullScreen());
    w.Post(VideoArrangementController::kCmdFourVideo);
    qttest::SpinUntil([&] { return !play->IsFullScreen(); }, frametest::kWaitMs);
    EXPECT_FALSE(play->IsFullScreen());
}

TEST(FrameComposition, PlayFullScreenFloatsTheOtherBarsAndLeavingDocksThem) {
    ProgramFrame w;
    ASSERT_TRUE(w.created);
    const auto [full, other] = w.TwoShownVideos();
    ASSERT_NE(full, nullptr);
    QDockWidget* seat = w.frame->Bars()->MemberList();
    ASSERT_NE(seat, nullptr);
    ASSERT_TRUE(seat->isVisible());
    ASSERT_FALSE(other->Bar().isFloating());
    full->ToggleFullScreen();
    qttest::Settle();
    ASSERT_TRUE(full->IsFullScreen());
    // The other member's bar floats over the picture, the panes make way.
    EXPECT_TRUE(other->Bar().isFloating());
    EXPECT_TRUE(other->Bar().isVisible());
    EXPECT_FALSE(seat->isVisible());
    EXPECT_FALSE(full->Bar().isVisible());
    if (const char* dir = std::getenv("QV_COMPOSITION_SHOT_DIR")) {
        qttest::SpinUntil([] { return false; }, 500);
        other->Bar().grab().save(QString::fromLocal8Bit(dir) + "/full-screen-floating-bar.png");
    }
    full->ToggleFullScreen();
    qttest::Settle();
    EXPECT_FALSE(other->Bar().isFloating());
    EXPECT_TRUE(other->Bar().isVisible());
    EXPECT_TRUE(full->Bar().isVisible());
    EXPECT_TRUE(seat->isVisible());
    if (const char* dir = std::getenv("QV_COMPOSITION_SHOT_DIR"))
        w.frame->grab().save(QString::fromLocal8Bit(dir) + "/full-screen-left.png");
}

// "Float window" floats a docked bar at the floating size of its picture; chosen again on the
// floating bar, it docks it back in its place: the same side and the same place in the row.
TEST(FrameComposition, FloatWindowTwiceDocksTheBarBackWhereItWas) {
    ProgramFrame w;
    ASSERT_TRUE(w.created);
    const auto [first, second] = w.TwoShownVideos();
    ASSERT_NE(first, nullptr);
    CRVideoBar& bar = second->Bar();
    ASSERT_FALSE(bar.isFloating());
    const Qt::DockWidgetArea area = w.frame->dockWidgetArea(&bar);
    const QRect docked = bar.geometry();
    const QRect other = first->Bar().geometry();
    second->OnCommand(CVideoPlayWnd::kCmdFloatWindow);
    qttest::Settle();
    ASSERT_TRUE(bar.isFloating());
    const QRect shown = second->DisplayRect();
    EXPECT_EQ(bar.size(), QSize(shown.width() + 10, shown.height() + 35));
    second->OnCommand(CVideoPlayWnd::kCmdFloatWindow);
    qttest::Settle();
    EXPECT_FALSE(bar.isFloating());
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(w.frame->dockWidgetArea(&bar), area);
    EXPECT_EQ(bar.geometry(), docked);
    EXPECT_EQ(first->Bar().geometry(), other);
}

TEST(FrameComposition, FullViewKeysKeepTheScreenWindowInStep) {
    ProgramFrame w(kStudentId);
    ASSERT_TRUE(w.created);
    w.frame->show();
    qttest::Settle();
    CKelvandriumView* view = w.frame->MainView();
    ASSERT_NE(view, nullptr);
    auto* screen = qobject_cast<CScreenWnd*>(view->ScreenWindow());
    ASSERT_NE(screen, nullptr);
    // The button (32798), F2 and Esc, in turn, pressed in the frame or in the screen window
    // (which passes function keys on): the view, the screen window and the frame agree.
    constexpr int kButton = static_cast<int>(VideoArrangementController::kCmdFullView);
    const struct Step {
        int key;  // 0: the button
        bool inScreen;
        bool full;
    } steps[] = {
        {0, false, true},          {Qt::Key_Escape, false, false},
        {Qt::Key_F2, false, true}, {Qt::Key_F2, false, false},
        {Qt::Key_F2, true, true},  {Qt::Key_Escape, true, false},
        {Qt::Key_F2, true, true},  {Qt::Key_F2, true, false},
        {Qt::Key_F2, false, true}, {Qt::Key_Escape, false, false},
        {0, false, true},          {0, false, false},
    };
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "step " << n++);
        if (step.key == 0) {
            w.Post(kButton);
        } else {
            QKeyEvent key(QEvent::KeyPress, step.key, Qt::NoModifier);
            QWidget* target = step.inScreen ? static_cast<QWidget*>(screen) : w.frame.get();
            QApplication::sendEvent(target, &key);
        }
        qttest::Settle();
        EXPECT_EQ(w.frame->Arrangement()->IsFullScreen(), step.full);
        EXPECT_EQ(view->IsFullView(), step.full);
        EXPECT_EQ(screen->FullScreen(), step.full);
    }
}

TEST(FrameComposition, FullViewFloatsTheOwnCameraBar) {
    ProgramFrame w;
    ASSERT_TRUE(w.created);
    w.frame->show();
    qttest::Settle();
    FrameVideoPart* video = w.frame->FindPart<FrameVideoPart>();
    ASSERT_NE(video, nullptr);
    video->ApplyCameraSettings();
    ASSERT_TRUE(video->OnCommand(static_cast<int>(panecmd::kPreviewVideo)));
    ASSERT_TRUE(video->Camera()->IsDeviceOpen());
    QDockWidget* own = w.frame->AVBar();
    ASSERT_NE(own, nullptr);
    w.frame->Arrangement()->OnFullView();
    qttest::Settle();
    ASSERT_TRUE(w.frame->Arrangement()->IsFullScreen());
    EXPECT_TRUE(own->isVisible());
    EXPECT_TRUE(own->isFloating());
    // Its floating size is the camera view's preferred size and the bar's margins.
    const QSize preferred = video->Camera()->GetPreferredSize();
    EXPECT_GE(own->width(), preferred.width());
    if (const char* dir = std::getenv("QV_COMPOSITION_SHOT_DIR")) {
        qttest::SpinUntil([] { return false; }, 500);
        own->grab().save(QString::fromLocal8Bit(dir) + "/full-view-own-camera.png");
    }
    // Leaving full view docks it again.
    w.frame->Arrangement()->LeaveFullView();
    qttest::Settle();
    EXPECT_FALSE(w.frame->Arrangement()->IsFullScreen());
    video->OnCommand(static_cast<int>(panecmd::kPreviewVideo));
}

// A stand-in for the desktop's opener, first on PATH: it writes its arguments to a file.
struct FakeOpener {
    explicit FakeOpener(const fs::path& folder) : record(folder / "opened.txt") {
        fs::create_directories(folder / "bin");
        const fs::path script = folder / "bin" / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << record.string()
                              << "'\n";
        ::chmod(script.c_str(), 0755);
        const char* path = std::getenv("PATH");
        oldPath = path ? path : "";
        ::setenv("PATH", ((folder / "bin").string() + ":" + oldPath).c_str(), 1);
    }
    ~FakeOpener() { ::setenv("PATH", oldPath.c_str(), 1); }
    std::string Opened() const {
        std::ifstream in(record);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path record;
    std::string oldPath;
};

TEST(FrameComposition, TestPapersDocumentOpensWithTheDesktopsProgram) {
    ProgramFrame w;
    ASSERT_TRUE(w.created);
    FakeOpener opener(w.home.Path() / "desktop");
    quiz::TestPaper paper;
    paper.title = "Paper";
    paper.words = {0x0501, 0x0502};
    paper.minutes = 5;
    paper.hasDocument = true;
    paper.documentName = "reading.txt";
    const std::string text = "Read this first.";
    paper.document.assign(text.begin(), text.end());
    const fs::path file = fs::path(SysParam().m_szReceiveDir) / "paper.kqz";
    ASSERT_TRUE(quiz::WriteWholeFile(file, quiz::WritePaperBytes(paper)));
    // A received test paper goes to the answer sheet, which saves and opens its document.
    w.frame->Control().Seams().openTestPaper(file.string());
    qttest::SpinUntil([&] { return !opener.Opened().empty(); }, frametest::kWaitMs);
    // One call with the saved copy's absolute path (a file address where the desktop
    // services hand it on themselves).
    const fs::path saved = fs::path(SysParam().m_szReceiveDir) / "reading.txt";
    const std::string opened = opener.Opened();
    EXPECT_EQ(std::count(opened.begin(), opened.end(), '\n'), 1) << opened;
    EXPECT_NE(opened.find(saved.string()), std::string::npos) << opened;
    std::ifstream in(saved);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
}

TEST(FrameComposition, DistributedPageOutsideTheReceivedFilesIsRefused) {
    ProgramFrame w(kStudentId);
    ASSERT_TRUE(w.created);
    SysParam().m_Me.receiveProtocol = 1;  // pulled files: the end notice opens the page
    FrameCoursePart* course = w.frame->FindPart<FrameCoursePart>();
    ASSERT_NE(course, nullptr);
    ASSERT_NE(course->Explorer(), nullptr);
    const fs::path outside = w.home.Path() / "elsewhere";
    fs::create_directories(outside);
    std::ofstream(outside / "page.htm") << "<p>outside</p>";
    const fs::path inside = fs::path(SysParam().m_szReceiveDir) / "lesson";
    fs::create_directories(inside);
    std::ofstream(inside / "page.htm") << "<p>inside</p>";
    auto deliver = [&](const std::string& courseUrl, const std::string& name) {
        SysParam().m_szCourseURL = courseUrl;
        ByteWriter b;
        b.WriteU32(kTeacherId);
        b.WriteU32(9);  // file id
        b.WriteU32(static_cast<DWORD>(name.size()));
        b.WriteBytes(reinterpret_cast<const BYTE*>(name.data()), name.size());
        b.WriteU32(100);  // size
        b.WriteU8(1);     // open at once
        const auto& body = b.Bytes();
        const WPARAM wParam = (static_cast<WPARAM>(body.size()) << 16) | filedist::kSubEnd;
        w.frame->OnWindowMessage(ServerMessageHandler::kFileMessage, wParam,
                                 reinterpret_cast<LPARAM>(body.data()));
        qttest::Settle();
    };
    const int before = course->Explorer()->BackCount();
    deliver("file://" + outside.string() + "/", "page.htm");
    EXPECT_EQ(course->Explorer()->BackCount(), before) << "a local file outside was followed";
    deliver("file://" + inside.string() + "/", "page.htm");
    EXPECT_EQ(course->Explorer()->BackCount(), before + 1) << "the received page was not opened";
}

// Started by a host program, the client tells the window it named that it closes.
TEST(FrameComposition, AHostProgramHearsTheClose) {
    REQUIRE_X_SERVER();
    xtest::HostWindowProbe host;
    ASSERT_TRUE(host.Open());
    ProgramFrame w;
    ASSERT_TRUE(w.created);
    CSysParam& p = SysParam();
    p.m_bHostStarted = TRUE;
    p.m_hHostWnd = host.Id();
    p.m_nHostMsg = 0x8124;
    w.frame->show();
    qttest::Settle();
    w.dialogs.QueueAnswer(IDYES);
    w.frame->close();
    long message = 0;
    long step = 0;
    ASSERT_TRUE(host.NextNotice(&message, &step));
    EXPECT_EQ(message, 0x8124);
    EXPECT_EQ(step, static_cast<long>(hostnotice::kClosing));
    p.m_bHostStarted = FALSE;
}

}  // namespace frame_composition_test
