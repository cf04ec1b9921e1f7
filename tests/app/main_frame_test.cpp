// The main frame under the offscreen platform: its docks and sizes from the settings, the skin
// and the screen; the classroom selection and the connection watch on their timers; the
// reconnection; the tray tip; the close with its question and what it saves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QMenu>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/CConnectingDlg.h"
#include "app/CMainFrame.h"
#include "app/CSelectClassDlg.h"
#include "app/ClassroomControl.h"
#include "app/FramePart.h"
#include "app/PeerCommandDispatcher.h"
#include "bars/CWLayoutDoc.h"
#include "bars/CZControlBar.h"
#include "bars/LayoutFiles.h"
#include "bars/VideoArrangement.h"
#include "config/CSysParam.h"
#include "frame_world_fixture.h"
#include "net/CNetPacket.h"
#include "panes/CKelvandriumView.h"
#include "panes/CSeatView.h"
#include "panes/CToolBarView.h"
#include "panes/CTopView.h"
#include "platform/DialogService.h"
#include "platform/HotKeyGrabber.h"
#include "protocol/ServerCommands.h"
#include "protocol/UserRecord.h"
#include "qt_spin.h"
#include "qt_ui.h"
#include "shell/CFixedSplitterWnd.h"
#include "shell/CImageComboBox.h"
#include "shell/CommandStates.h"

namespace {

using qttest::SpinUntil;

using frametest::kWaitMs;

// A frame in a private settings folder, on a screen the test chooses.
struct FrameWorld : frametest::World {
    explicit FrameWorld(QRect screenRect = QRect(0, 0, 1024, 768), bool teacher = true,
                        BOOL dockSeatLeft = 0) {
        CSysParam& p = SysParam();
        p.m_bDockSeatLeft = dockSeatLeft;
        p.m_Me.id = teacher ? 1 : 11;
        p.m_Me.role = teacher ? kRoleTeacher : kRoleStudent;
        std::snprintf(p.m_Me.loginName, sizeof p.m_Me.loginName, "%s", teacher ? "teacher" : "s1");
        screen.geometry = screenRect;
        screen.workArea = screenRect.adjusted(0, 0, 0, -30);
    }
    bool Make() {
        NewFrame();
        return frame->Create();
    }
    std::filesystem::path ConfigFile() const { return home.Path() / "Quorvel" / "KvClt.dat"; }
};

TEST(MainFrame, VideoBarsAndMemberListDockOnTheSidesTheSettingNames) {
    struct Case {
        BOOL dockSeatLeft;
        Qt::DockWidgetArea video;
        Qt::DockWidgetArea seat;
    };
    for (const Case c : {Case{0, Qt::LeftDockWidgetArea, Qt::RightDockWidgetArea},
                         Case{1, Qt::RightDockWidgetArea, Qt::LeftDockWidgetArea}}) {
        FrameWorld w(QRect(0, 0, 1024, 768), true, c.dockSeatLeft);
        ASSERT_TRUE(w.Make());
        CMainFrame& f = *w.frame;
        EXPECT_EQ(f.dockWidgetArea(f.OwnVideoBar()), c.video) << c.dockSeatLeft;
        EXPECT_EQ(f.dockWidgetArea(f.SeatBar()), c.seat) << c.dockSeatLeft;
        for (int i = 0; i < CMainFrame::kVideoBarCount; ++i) {
            EXPECT_EQ(f.dockWidgetArea(f.VideoBar(i)), c.video);
            EXPECT_EQ(static_cast<CZControlBar*>(f.VideoBar(i))->GetDlgCtrlID(),
                      static_cast<UINT>(CMainFrame::kIdFirstVideoBar + i));
        }
        EXPECT_EQ(f.dockWidgetArea(f.TopBar()), Qt::TopDockWidgetArea);
        EXPECT_EQ(f.dockWidgetArea(f.BottomBar()), Qt::BottomDockWidgetArea);
        EXPECT_EQ(static_cast<CZControlBar*>(f.SeatBar())->GetDlgCtrlID(),
                  static_cast<UINT>(CMainFrame::kIdSeatBar));
    }
}

TEST(MainFrame, BarAndViewSizesFollowTheScreenHeight) {
    struct Case {
        int screenHeight;
        int videoBar;
        int mainView;
    };
    for (const Case c : {Case{600, 160, 400}, Case{601, 200, 548}, Case{768, 200, 548}}) {
        FrameWorld w(QRect(0, 0, 1024, c.screenHeight));
        ASSERT_TRUE(w.Make());
        // Docked on a side, a bar's thickness is its width; its length is shared out.
        EXPECT_EQ(static_cast<CZControlBar*>(w.frame->OwnVideoBar())->VertSize().width(),
                  c.videoBar)
            << c.screenHeight;
        EXPECT_EQ(static_cast<CZControlBar*>(w.frame->VideoBar(7))->VertSize().width(), c.videoBar);
        // The discussion row starts hidden; shown, it comes back at its own height and the
        // main view, at least as high as it was made, takes the rest.
        EXPECT_EQ(w.frame->Splitter()->GetHiddenRow(), 1);
        w.frame->show();
        ASSERT_TRUE(w.frame->Splitter()->ShowRow());
        const QList<int> sizes = w.frame->Splitter()->sizes();
        ASSERT_EQ(sizes.size(), 2);
        EXPECT_EQ(sizes[1], CMainFrame::kForumViewHeight) << c.screenHeight;
        EXPECT_GE(sizes[0], std::min(c.mainView, w.frame->Splitter()->height() -
                                                     CMainFrame::kForumViewHeight - 8))
            << c.screenHeight;
    }
}

TEST(MainFrame, IsCaptionlessAtTheSkinSizeWhereTheStartLayoutPutsIt) {
    const QRect screen(0, 0, 1280, 1024);
    FrameWorld w(screen);
    ASSERT_TRUE(w.Make());
    const CSysParam& p = SysParam();
    ASSERT_GT(p.m_szMain.cx, 0);
    ASSERT_GT(p.m_szMain.cy, 0);
    CMainFrame& f = *w.frame;
    EXPECT_TRUE(f.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(f.minimumSize(), QSize(p.m_szMain.cx, p.m_szMain.cy));
    EXPECT_EQ(f.maximumSize(), QSize(p.m_szMain.cx, p.m_szMain.cy));
    // Sized and centred in the work area first; the start layout, loaded last, then puts the
    // window where its file says (held to the work area), which is not the centre here.
    const auto file = LayoutFiles::GetDefaultLayoutFileName(
        LayoutFiles::Folders::Default(), LayoutFiles::kDefaultLayout, "", screen.height(), false);
    CWLayoutDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(file)) << file;
    const LayoutPlacement& placed = doc.m_Placement;
    const QRect work = w.screen.workArea;
    const QPoint expected(std::clamp(placed.left, work.left(), work.right() + 1 - p.m_szMain.cx),
                          std::clamp(placed.top, work.top(), work.bottom() + 1 - p.m_szMain.cy));
    const QPoint centred((work.width() - p.m_szMain.cx) / 2, (work.height() - p.m_szMain.cy) / 2);
    ASSERT_NE(expected, centred);
    EXPECT_EQ(f.pos(), expected);
}

TEST(MainFrame, ASkinWithoutItsFilesStillOpensTheWindow) {
    FrameWorld w;
    SysParam().m_szCurSkin = "NoSuchSkin";
    ASSERT_TRUE(w.Make());
    EXPECT_GT(w.frame->width(), 1);
    EXPECT_GT(w.frame->height(), 1);
}

TEST(MainFrame, TrayTipIsCutAtSixtyThreeBytesOnACharacterBoundary) {
    struct Case {
        std::string version;
        std::string tip;
    };
    const std::string hundred(100, 'v');
    // "é" is two bytes: one that would straddle byte 63 is left out whole.
    const std::string straddling = std::string(62, 'a') + "\xC3\xA9" + "zz";
    for (const Case& c : {Case{"Quorvel 4.2", "Quorvel 4.2"}, Case{hundred, hundred.substr(0, 63)},
                          Case{straddling, std::string(62, 'a')}}) {
        FrameWorld w;
        SysParam().m_szVersionStr = c.version;
        ASSERT_TRUE(w.Make());
        EXPECT_EQ(w.frame->TrayTip().toStdString(), c.tip);
    }
}

TEST(MainFrame, ClassroomSelectionOpensOnceFromItsTimer) {
    FrameWorld w;
    ASSERT_TRUE(w.Make());
    CMainFrame& f = *w.frame;
    EXPECT_TRUE(f.IsTimerActive(CMainFrame::kTimerSelect));
    EXPECT_TRUE(f.IsTimerActive(CMainFrame::kTimerWatch));
    ASSERT_TRUE(SpinUntil([&] { return f.ClassroomDialog() != nullptr; }, kWaitMs));
    EXPECT_FALSE(f.IsTimerActive(CMainFrame::kTimerSelect));
    EXPECT_TRUE(f.InModalState());
    EXPECT_FALSE(f.centralWidget()->isEnabled());
    CSelectClassDlg* first = f.ClassroomDialog();
    // Asking again while the dialog is up keeps the one dialog.
    f.OnSelectClassroom();
    EXPECT_EQ(f.ClassroomDialog(), first);
    f.EndModalState();
    EXPECT_TRUE(f.centralWidget()->isEnabled());
}

TEST(MainFrame, TheTrayMenuReachesTheFramesOwnCommands) {
    for (BOOL updater : {0, 1}) {
        SCOPED_TRACE(updater);
        FrameWorld w;
        SysParam().m_bHaveRenewix = updater;
        ASSERT_TRUE(w.Make());
        CMainFrame& f = *w.frame;
        ASSERT_NE(f.TrayMenu(), nullptr);
        std::vector<int> ids;
        for (QAction* a : f.TrayMenu()->actions())
            ids.push_back(a->data().toInt());
        std::vector<int> want{CMainFrame::kCmdSelectClassroom, CMainFrame::kCmdMinimize,
                              CMainFrame::kCmdHelp};
        if (updater) want.push_back(CMainFrame::kCmdRunUpdater);
        EXPECT_EQ(ids, want);
        // "Select classroom" opens the selection again once it was put away.
        ASSERT_TRUE(SpinUntil([&] { return f.ClassroomDialog() != nullptr; }, kWaitMs));
        f.ClassroomDialog()->hide();
        f.EndModalState();
        f.TrayMenu()->actions().front()->trigger();
        ASSERT_TRUE(SpinUntil(
            [&] { return f.ClassroomDialog() && f.ClassroomDialog()->isVisible(); }, kWaitMs));
        EXPECT_TRUE(f.InModalState());
        f.EndModalState();
    }
}

// The connecting dialog of a reconnection is answered as soon as it shows: as the server being
// back, or not. Answers while the returned object lives.
std::unique_ptr<QObject> AnswerReconnect(bool back, int* asked) {
    return qttest::EveryModal<CConnectingDlg>([back, asked](CConnectingDlg* dialog) {
        ++*asked;
        back ? dialog->accept() : dialog->reject();
    });
}

TEST(MainFrame, TheWatchNoticesALostLinkReconnectsAndEntersTheClassroomAgain) {
    FrameWorld w;
    ASSERT_TRUE(w.Make());
    CMainFrame& f = *w.frame;
    ASSERT_TRUE(SpinUntil([&] { return f.ClassroomDialog() != nullptr; }, kWaitMs));
    f.ClassroomDialog()->close();
    f.EndModalState();
    CSysParam& p = SysParam();
    p.m_Me.flags = kUserFlagLoggedIn | kUserFlagInClassroom;
    p.m_Classroom.id = 7;
    int asked = 0;
    const auto answer = AnswerReconnect(true, &asked);

    // The main link is not connected: the next watch tick starts the reconnection.
    f.OnTimer(CMainFrame::kTimerWatch);
    EXPECT_EQ(p.m_Me.flags, 0u);
    EXPECT_EQ(p.m_Classroom.id, static_cast<DWORD>(-1));
    EXPECT_EQ(p.m_strCmdLine, "7");
    EXPECT_EQ(p.m_nEnterClassroom, 7);
    ASSERT_TRUE(SpinUntil([&] { return asked == 1 && !f.ReconnectOpen(); }, kWaitMs));
    // Back in: the watch runs again and the classroom selection opens again by itself.
    EXPECT_TRUE(f.IsTimerActive(CMainFrame::kTimerWatch));
    ASSERT_TRUE(SpinUntil([&] { return f.ClassroomDialog() != nullptr; }, kWaitMs));
    EXPECT_EQ(asked, 1);
}

TEST(MainFrame, ALostLinkWhileNeverLoggedInIsNotWatched) {
    // Never logged in, and the stand-alone mode ("Run one": in a classroom, never logged in).
    for (DWORD flags : {DWORD{0}, DWORD{kUserFlagInClassroom}}) {
        SCOPED_TRACE(flags);
        FrameWorld w;
        ASSERT_TRUE(w.Make());
        SysParam().m_Me.flags = flags;
        int asked = 0;
        const auto answer = AnswerReconnect(true, &asked);
        w.frame->OnTimer(CMainFrame::kTimerWatch);
        qttest::Settle(100);
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(SysParam().m_Me.flags, flags);
        EXPECT_TRUE(w.frame->IsTimerActive(CMainFrame::kTimerWatch));
    }
}

TEST(MainFrame, TheServerHandlersLostConnectionOpensOneReconnection) {
    FrameWorld w;
    ASSERT_TRUE(w.Make());
    CSysParam& p = SysParam();
    p.m_Me.flags = kUserFlagLoggedIn | kUserFlagInClassroom;
    p.m_Classroom.id = 1;
    int asked = 0;
    const auto answer = AnswerReconnect(true, &asked);
    w.world.Send(server_cmd::kConnectionLost, 0, {});
    // The watch ticking meanwhile does not open a second dialog.
    w.frame->OnTimer(CMainFrame::kTimerWatch);
    ASSERT_TRUE(SpinUntil([&] { return asked == 1 && !w.frame->ReconnectOpen(); }, kWaitMs));
    qttest::Settle(100);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(p.m_nEnterClassroom, 1);
}

TEST(MainFrame, AReconnectionGivenUpAsksToExit) {
    FrameWorld w;
    ASSERT_TRUE(w.Make());
    w.frame->show();
    SysParam().m_Me.flags = kUserFlagLoggedIn;
    int asked = 0;
    const auto answer = AnswerReconnect(false, &asked);
    w.world.dialogs.QueueAnswer(IDNO);
    w.frame->OnTimer(CMainFrame::kTimerWatch);
    ASSERT_TRUE(SpinUntil([&] { return w.world.dialogs.MessageBoxes().size() == 1; }, kWaitMs));
    EXPECT_EQ(w.world.dialogs.MessageBoxes()[0].text, "Would you like to exit the system?");
    EXPECT_TRUE(w.frame->isVisible());
}

TEST(MainFrame, CloseAnsweredNoKeepsEverythingAndSavesNothing) {
    FrameWorld w;
    ASSERT_TRUE(w.Make());
    w.frame->show();
    w.world.dialogs.QueueAnswer(IDNO);
    EXPECT_FALSE(w.frame->close());
    EXPECT_TRUE(w.frame->isVisible());
    EXPECT_FALSE(g_bNetStopped.load());
    EXPECT_FALSE(std::filesystem::exists(w.ConfigFile()));
    EXPECT_TRUE(w.frame->IsTimerActive(CMainFrame::kTimerWatch));
}

TEST(MainFrame, CloseAnsweredYesStopsTheNetworkAndSavesTheSettings) {
    FrameWorld w;
    ASSERT_TRUE(w.Make());
    w.frame->show();
    w.world.dialogs.QueueAnswer(IDYES);
    EXPECT_TRUE(w.frame->close());
    EXPECT_TRUE(g_bNetStopped.load());
    EXPECT_TRUE(std::filesystem::exists(w.ConfigFile()));
    // The member's own profile is written too, since the member id is known.
    EXPECT_TRUE(std::filesystem::exists(w.home.Path() / "Quorvel" / "teacher.dat"));
    EXPECT_FALSE(w.frame->IsTimerActive(CMainFrame::kTimerWatch));
    EXPECT_FALSE(w.world.hub.HasMainFrame());
}

// The top pane's "Class window" is ticked while the class window (the member list's bar)
// shows; the discussion row has nothing to do with it.
TEST(MainFrame, TheClassWindowTickFollowsTheMemberListBar) {
    FrameWorld w;
    ASSERT_TRUE(w.Make());
    CMainFrame& f = *w.frame;
    f.show();
    auto ticked = [&] {
        const std::unique_ptr<QMenu> menu = f.TopView()->BuildContextMenu();
        for (QAction* a : menu->actions())
            if (a->data().toInt() == 32858) return a->isChecked();
        ADD_FAILURE() << "no Class window item";
        return false;
    };
    ASSERT_FALSE(f.SeatBar()->isHidden());
    EXPECT_TRUE(ticked());
    f.OnToggleDiscussion();
    EXPECT_TRUE(ticked());
    f.OnCommand(32858);
    ASSERT_TRUE(f.SeatBar()->isHidden());
    EXPECT_FALSE(ticked());
    f.OnToggleDiscussion();
    EXPECT_FALSE(ticked());
    f.OnCommand(32858);
    EXPECT_TRUE(ticked());
}

// A damaged layout the class's arrangement loads is said in the window, translated, once; the
// bars stay where they were.
TEST(MainFrame, ADamagedLayoutIsSaidInTheWindowOnce) {
    FrameWorld w;
    ASSERT_TRUE(w.Make());
    CMainFrame& f = *w.frame;
    f.show();
    const auto folders = LayoutFiles::Folders::Default();
    std::filesystem::create_directories(folders.user);
    // The member's own free layout, which the class's "back to free layout" loads, is garbage.
    const auto file = LayoutFiles::GetDefaultLayoutFileName(folders, LayoutFiles::kFreeLayout,
                                                            SysParam().m_Me.loginName, 768, false);
    ASSERT_EQ(file.parent_path(), folders.user);
    testfs::WriteFile(file, std::string(4000, 'Z'));
    auto backToFree = [&] {
        SysParam().m_nVideoLayout = VideoArrangement::kAutoLayout;
        f.OnWindowMessage(CMainFrame::kVideoLayoutMessage, 0,
                          VideoArrangement::kFreeLayoutMessageCount);
    };
    auto told = [&] {
        int n = 0;
        for (const auto& box : w.world.dialogs.MessageBoxes())
            if (box.text.contains("is damaged and was not used")) ++n;
        return n;
    };
    backToFree();
    ASSERT_TRUE(qttest::SpinUntil([&] { return told() == 1; }));
    backToFree();
    qttest::Settle();
    EXPECT_EQ(told(), 1);
}

// Without any layout loaded, the frame's sizing shares the dock rows out again: two video bars
// put side by side at the bottom whose minimum widths (600 each) do not fit the frame's width
// go to rows of their own at the next size the frame is given.
TEST(MainFrame, TheFramesSizingSharesTheDockRowsAgain) {
    FrameWorld w;
    ASSERT_TRUE(w.Make());
    CMainFrame& f = *w.frame;
    f.show();
    qttest::Settle();
    auto bar = [&](UINT id) -> CZControlBar* {
        for (CZControlBar* b : f.findChildren<CZControlBar*>())
            if (b->GetDlgCtrlID() == id) return b;
        return nullptr;
    };
    CZControlBar* a = bar(CMainFrame::kIdFirstVideoBar);
    CZControlBar* b = bar(CMainFrame::kIdFirstVideoBar + 1);
    ASSERT_TRUE(a && b);
    ASSERT_LT(f.width(), 1200);
    for (CZControlBar* v : {a, b}) {
        v->SetBarSizes(600, 60, 60, 60, 620, 80, 80, 80);
        v->setFloating(false);
        v->show();
    }
    f.addDockWidget(Qt::BottomDockWidgetArea, a, Qt::Vertical);
    f.splitDockWidget(a, b, Qt::Horizontal);
    qttest::Settle();
    ASSERT_EQ(a->geometry().top(), b->geometry().top());
    QResizeEvent sized(f.size(), f.size());
    QApplication::sendEvent(&f, &sized);
    ASSERT_TRUE(qttest::SpinUntil([&] { return a->geometry().top() != b->geometry().top(); }));
}

TEST(MainFrame, TheUpdateCommandEndsTheClientOnlyWhenTheUpdaterRuns) {
    for (bool present : {false, true}) {
        SCOPED_TRACE(present);
        FrameWorld w;
        ASSERT_TRUE(w.Make());
        w.frame->show();
        CSysParam& p = SysParam();
        const std::filesystem::path program = w.home.Path() / "prog";
        std::filesystem::create_directories(program);
        p.m_szProgramDir = program.string() + "/";
        p.m_bHaveRenewix = 1;
        const std::filesystem::path ran = w.home.Path() / "updater-ran";
        if (present) {
            const std::filesystem::path script = program / "Renewix";
            std::ofstream(script) << "#!/bin/sh\ntouch '" << ran.string() << "'\n";
            std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        }
        w.world.dialogs.QueueAnswer(IDYES);  // "You must exit the system ..."
        w.frame->OnCommand(CMainFrame::kCmdRunUpdater);
        qttest::Settle();
        const auto boxes = w.world.dialogs.MessageBoxes();
        if (present) {
            EXPECT_TRUE(SpinUntil([&] { return std::filesystem::exists(ran); }, kWaitMs));
            EXPECT_FALSE(w.frame->isVisible());
            EXPECT_EQ(boxes.size(), 1u);
        } else {
            // Told why, and still there.
            EXPECT_TRUE(w.frame->isVisible());
            ASSERT_EQ(boxes.size(), 2u);
            EXPECT_EQ(boxes[1].text, "The update program could not be started!");
            EXPECT_FALSE(g_bNetStopped.load());
        }
    }
}

TEST(MainFrame, TheSkinnedPanesFillTheDocksAndFollowTheCommandStates) {
    FrameWorld w;
    ASSERT_TRUE(w.Make());
    CMainFrame& f = *w.frame;
    EXPECT_EQ(static_cast<CZControlBar*>(f.TopBar())->HostedWidget(),
              reinterpret_cast<QWidget*>(f.TopView()));
    EXPECT_EQ(static_cast<CZControlBar*>(f.SeatBar())->HostedWidget(),
              reinterpret_cast<QWidget*>(f.SeatView()));
    ASSERT_FALSE(f.TopView()->Buttons().empty());
    const UINT id = f.TopView()->Buttons().front().id;
    f.Commands().SetEnabled(static_cast<int>(id), false);
    EXPECT_FALSE(f.TopView()->FindButton(id)->enabled);
    f.Commands().SetEnabled(static_cast<int>(id), true);
    f.Commands().SetPressed(static_cast<int>(id), true);
    EXPECT_TRUE(f.TopView()->FindButton(id)->enabled);
    // The tool bar's address box follows its command too.
    ASSERT_NE(f.MainView()->ToolBar()->BrowserBox(), nullptr);
    f.Commands().SetEnabled(frame_cmd::kAddressBox, false);
    EXPECT_FALSE(f.MainView()->ToolBar()->BrowserBox()->isEnabled());
    f.Commands().SetEnabled(frame_cmd::kAddressBox, true);
    EXPECT_TRUE(f.MainView()->ToolBar()->BrowserBox()->isEnabled());
    // The page buttons are one group: showing a page presses its button alone.
    f.ShowMainPage(0x10000 | CMainFrame::kPageWhiteboard);
    EXPECT_TRUE(f.Commands().IsPressed(frame_cmd::kWhiteboardPage));
    EXPECT_FALSE(f.Commands().IsPressed(frame_cmd::kCoursewarePage));
    EXPECT_EQ(f.MainView()->CurrentPage(), CKelvandriumView::kPageWhiteboard);
    // A plain 10 (the broadcast ended) shows the whiteboard, not the screen.
    f.ShowMainPage(CMainFrame::kPageScreen);
    EXPECT_EQ(f.CurrentMainPage(), CMainFrame::kPageWhiteboard);
    f.ShowMainPage(0x10000 | CMainFrame::kPageScreen);
    EXPECT_EQ(f.MainView()->CurrentPage(), CKelvandriumView::kPageScreen);
}

TEST(MainFrame, ThePageCommandsOfTheTeacherSwitchTheMainView) {
    FrameWorld w;
    ASSERT_TRUE(w.Make());
    CMainFrame& f = *w.frame;
    USER_RECORD teacher{};
    teacher.id = 1;
    teacher.role = kRoleTeacher;
    SysParam().m_UserList.Add(teacher);
    SysParam().m_Me.id = 11;
    struct Case {
        BYTE command;
        BYTE sub;
        int page;
    };
    // 10 with sub-code 1: the screen; a plain 10 (the broadcast ended): the whiteboard.
    for (const Case c :
         {Case{10, 1, CMainFrame::kPageScreen}, Case{16, 1, CMainFrame::kPageCourseware},
          Case{10, 0, CMainFrame::kPageWhiteboard}, Case{10, 1, CMainFrame::kPageScreen},
          Case{17, 1, CMainFrame::kPageWhiteboard}}) {
        PeerCommand command;
        command.command = c.command;
        command.subCode = c.sub;
        command.sender = 1;
        ASSERT_TRUE(f.Dispatcher().Dispatch(command, PeerPath::ServerRelay()));
        ASSERT_TRUE(SpinUntil([&] { return f.CurrentMainPage() == c.page; }, kWaitMs))
            << int(c.command) << "/" << int(c.sub);
    }
}

TEST(MainFrame, PageCommandsOfAStudentNotInChargeChangeNothing) {
    FrameWorld w(QRect(0, 0, 1024, 768), false);
    ASSERT_TRUE(w.Make());
    CMainFrame& f = *w.frame;
    frametest::AddMember(1, kRoleTeacher);
    frametest::AddMember(12, kRoleStudent);
    frametest::AddMember(13, kRoleStudent, kUserFlagInCharge);
    f.ShowMainPage(0x10000 | CMainFrame::kPageWhiteboard);
    for (BYTE command : {BYTE{16}, BYTE{10}}) {
        EXPECT_FALSE(w.Dispatch(command, 1, 12)) << int(command);
        qttest::Settle();
        EXPECT_EQ(f.CurrentMainPage(), CMainFrame::kPageWhiteboard) << int(command);
    }
    // The member in charge leads the class's page.
    EXPECT_TRUE(w.Dispatch(16, 1, 13));
    EXPECT_TRUE(
        SpinUntil([&] { return f.CurrentMainPage() == CMainFrame::kPageCourseware; }, kWaitMs));
    EXPECT_TRUE(w.Dispatch(17, 1, 13));
    EXPECT_TRUE(
        SpinUntil([&] { return f.CurrentMainPage() == CMainFrame::kPageWhiteboard; }, kWaitMs));
}

// The frame hands the gate the way the hub says each command came.
TEST(MainFrame, ThePathOfEachCommandReachesTheGate) {
    FrameWorld w(QRect(0, 0, 1024, 768), false);
    ASSERT_TRUE(w.Make());
    CMainFrame& f = *w.frame;
    constexpr DWORD kServerIp = 0x0100007F;  // 127.0.0.1, network order
    constexpr WORD kServerPort = 0x1127;
    constexpr WORD kTeacherPort = 0x2237;
    HubSession session = w.world.hub.Session();
    session.serverIp = kServerIp;
    session.serverUdpPort = kServerPort;
    w.world.hub.SetSession(session);
    USER_RECORD teacher = frametest::Member(1, kRoleTeacher);
    teacher.publicAddress = kServerIp;
    teacher.publicPort = kTeacherPort;
    SysParam().m_UserList.Add(teacher);
    auto udpFrom = [](DWORD ip, WORD port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = ip;
        a.sin_port = port;
        return a;
    };
    struct Case {
        const char* what;
        DWORD sender;
        PacketSource via;
        const void* link;
        sockaddr_in from;
        bool switches;
    };
    const Case cases[] = {
        {"the main link", 1, PacketSource::kServerLink, &w.world.hub.MainLink(), {}, true},
        {"the server's UDP endpoint", 1, PacketSource::kUdp, nullptr,
         udpFrom(kServerIp, kServerPort), true},
        {"the teacher's announced port", 1, PacketSource::kUdp, nullptr,
         udpFrom(kServerIp, kTeacherPort), true},
        {"another port of the teacher's address", 1, PacketSource::kUdp, nullptr,
         udpFrom(kServerIp, 0x3344), false},
        {"a stranger", 1, PacketSource::kUdp, nullptr, udpFrom(0x0200007F, kTeacherPort), false},
        {"the cast computer's link",
         0xFFFFFFFF,
         PacketSource::kCastComputerLink,
         &w.world.hub.AssistantLink(),
         {},
         true},
        {"the cast computer by UDP", 0xFFFFFFFF, PacketSource::kUdp, nullptr,
         udpFrom(0x0200007F, 0x4455), false},
        {"multicast", 1, PacketSource::kMulticast, nullptr, udpFrom(kServerIp, kTeacherPort),
         false},
        {"another TCP link", 1, PacketSource::kOtherLink, &w.world.hub.ScreenLink(1), {}, false},
    };
    int page = CMainFrame::kPageWhiteboard;
    for (const Case& c : cases) {
        f.ShowMainPage(0x10000 | page);
        const int next = page == CMainFrame::kPageWhiteboard ? CMainFrame::kPageCourseware
                                                             : CMainFrame::kPageWhiteboard;
        CNetPacket packet;
        packet.source = c.sender;
        packet.via = c.via;
        packet.link = c.link;
        packet.from = c.from;
        f.OnPeerCommand(static_cast<WPARAM>(next) | (WPARAM{1} << 16), &packet);
        if (c.switches) {
            EXPECT_TRUE(SpinUntil([&] { return f.CurrentMainPage() == next; }, kWaitMs)) << c.what;
            page = next;
        } else {
            qttest::Settle();
            EXPECT_EQ(f.CurrentMainPage(), page) << c.what;
        }
    }
}

TEST(MainFrame, ButtonsPostTheirCommandsToTheFrame) {
    FrameWorld w;
    ASSERT_TRUE(w.Make());
    CMainFrame& f = *w.frame;
    // The discussion button shows and hides the lower row.
    PostMessage(&f, WM_COMMAND, CMainFrame::kCmdToggleDiscussion, 0);
    ASSERT_TRUE(SpinUntil([&] { return f.Splitter()->GetHiddenRow() != 1; }, kWaitMs));
    f.OnCommand(CMainFrame::kCmdToggleDiscussion);
    EXPECT_EQ(f.Splitter()->GetHiddenRow(), 1);
}

TEST(MainFrame, TheDiscussionPaneIsReplacedInItsRowAndStillToggles) {
    FrameWorld w;
    ASSERT_TRUE(w.Make());
    CMainFrame& f = *w.frame;
    auto* forum = new QWidget;
    f.SetForumPane(forum);
    EXPECT_EQ(f.ForumView(), forum);
    EXPECT_EQ(f.Splitter()->indexOf(forum), 1);
    f.OnToggleDiscussion();
    EXPECT_TRUE(forum->isVisibleTo(f.Splitter()));
    f.OnToggleDiscussion();
    EXPECT_FALSE(forum->isVisibleTo(f.Splitter()));
    auto* own = new QWidget;
    f.SetOwnVideoPane(own);
    EXPECT_EQ(static_cast<CZControlBar*>(f.OwnVideoBar())->HostedWidget(), own);
}

TEST(MainFrame, TheSkinMenuSwitchesToAnotherSkinOnly) {
    FrameWorld w;
    ASSERT_TRUE(w.Make());
    CSysParam& p = SysParam();
    p.m_SkinNames = {"Normal", "Plain"};
    // The current skin and an index past the list change nothing.
    w.frame->OnCommand(CMainFrame::kCmdFirstSkin);
    w.frame->OnCommand(CMainFrame::kCmdFirstSkin + 2);
    EXPECT_EQ(p.m_szCurSkin, "Normal");
    // Another skin is taken even when its files are missing; the window stays usable.
    w.frame->OnCommand(CMainFrame::kCmdFirstSkin + 1);
    EXPECT_EQ(p.m_szCurSkin, "Plain");
    EXPECT_NE(w.frame->TopView(), nullptr);
}

TEST(MainFrame, RunsWithoutHotKeysWhereThereIsNoXDisplay) {
    FrameWorld w(QRect(0, 0, 1024, 768), false);
    ASSERT_TRUE(w.Make());
    EXPECT_FALSE(w.frame->HotKeysAvailable());
    // The hand-up key from the grabber is taken without a display too.
    w.frame->OnHookKey(VK_F12);
    w.frame->LockLocalInput(FALSE);
}

}  // namespace

namespace {

// Counts the commands that reach the frame's parts.
class CommandCounter : public FramePart {
  public:
    explicit CommandCounter(std::vector<int>& seen) : seen_(seen) {}
    bool OnCommand(int id) override {
        seen_.push_back(id);
        return false;
    }

  private:
    std::vector<int>& seen_;
};

TEST(MainFrame, F9GivesTheSetAsSpeakerCommand) {
    FrameWorld w;
    w.NewFrame();
    std::vector<int> seen;
    w.frame->AddPart(std::make_unique<CommandCounter>(seen));
    ASSERT_TRUE(w.frame->Create());
    QKeyEvent f9(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
    QApplication::sendEvent(w.frame.get(), &f9);
    EXPECT_EQ(seen, std::vector<int>{CMainFrame::kCmdSetSpeaker});
}

}  // namespace

namespace {

// The state line goes to whoever watches the frame's reports (the test driver), never to
// anything a user sees: not the window's tool tip.
TEST(MainFrame, TheStateLineGoesToTheWatcherAndNotToTheToolTip) {
    FrameWorld w;
    w.NewFrame();
    QStringList reports;
    w.frame->SetReportWatcher([&reports](const QString& line) { reports << line; });
    ASSERT_TRUE(w.frame->Create());
    CMainFrame& f = *w.frame;
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_TRUE(reports.first().startsWith("state: Logged in to "))
        << reports.first().toStdString();
    EXPECT_TRUE(reports.contains("state: " + f.StateText()));
    EXPECT_TRUE(f.toolTip().isEmpty()) << f.toolTip().toStdString();
    for (QWidget* child : f.findChildren<QWidget*>())
        EXPECT_FALSE(child->toolTip().contains("Logged in to"))
            << child->objectName().toStdString();
    // Without a watcher nothing is reported.
    f.SetReportWatcher(nullptr);
    EXPECT_FALSE(f.Watched());
    const qsizetype before = reports.size();
    f.Report("state: unseen");
    EXPECT_EQ(reports.size(), before);
}

}  // namespace
