// Arrangements of the video bars: the geometry as tables, and the controller on a frame (full
// view with F2 and Esc, grids, second monitor, class bars).
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <fstream>
#include <iterator>
#include <string>

#include "bars/BarLayoutManager.h"
#include "bars/VideoArrangement.h"
#include "bars/VideoArrangementController.h"
#include "bars_fixture.h"
#include "config/CSysParam.h"

namespace {

using barstest::Settle;
using barstest::TestFrame;
namespace VA = VideoArrangement;

// ---- geometry -------------------------------------------------------------------------

TEST(BarsArrangementGeometry, VideoCountAndGrid) {
    struct Case {
        int count, active, videos;
        VA::Grid grid;
    };
    for (const Case c : {Case{3, 0, 3, {2, 2}}, Case{5, 7, 5, {3, 2}}, Case{8, 1, 8, {3, 3}},
                         Case{0, 0, 3, {2, 2}}, Case{0, 4, 4, {3, 2}}, Case{0, 6, 6, {3, 3}},
                         Case{0, 12, 8, {3, 3}}, Case{-4, 0, 0, {2, 2}}, Case{99, 0, 8, {3, 3}}}) {
        const int videos = VA::VideoCount(c.count, c.active);
        EXPECT_EQ(videos, c.videos) << c.count << "/" << c.active;
        EXPECT_EQ(VA::FixedGrid(videos), c.grid) << c.count << "/" << c.active;
    }
}

TEST(BarsArrangementGeometry, FixedGridCells) {
    const QRect area(0, 0, 900, 600);
    struct Case {
        int videos;
        bool videoOnLeft;
        std::vector<QRect> cells;
    };
    const std::vector<Case> cases = {
        {3, true, {{450, 0, 450, 300}, {0, 0, 450, 300}, {0, 300, 450, 300}, {450, 300, 450, 300}}},
        {3,
         false,
         {{0, 0, 450, 300}, {450, 0, 450, 300}, {0, 300, 450, 300}, {450, 300, 450, 300}}},
        {5,
         true,
         {{600, 0, 300, 300},
          {0, 0, 300, 300},
          {300, 0, 300, 300},
          {0, 300, 300, 300},
          {300, 300, 300, 300},
          {600, 300, 300, 300}}},
        {8,
         false,
         {{0, 0, 300, 200},
          {300, 0, 300, 200},
          {600, 0, 300, 200},
          {0, 200, 300, 200},
          {300, 200, 300, 200},
          {600, 200, 300, 200},
          {0, 400, 300, 200},
          {300, 400, 300, 200},
          {600, 400, 300, 200}}},
        // two videos in the four-window grid: one cell stays empty
        {2, true, {{450, 0, 450, 300}, {0, 0, 450, 300}, {0, 300, 450, 300}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VA::GridCells(area, c.videos, c.videoOnLeft), c.cells)
            << c.videos << " " << c.videoOnLeft;
    // An area that does not start at the origin keeps its offset.
    EXPECT_EQ(VA::GridCells(QRect(100, 50, 900, 600), 3, false)[3], QRect(550, 350, 450, 300));
}

TEST(BarsArrangementGeometry, GridPlanDocksTheTopRowBesideAndTheRestBelow) {
    std::vector<QSize> sizes;
    const std::vector<UINT> ids = {500, 501, 502, 503, 504, 505, 506, 507};
    const DockPlan plan = VA::GridPlan(QRect(0, 0, 900, 600), ids, 8, false, &sizes);
    // Video on the right: the main view is the top-left cell, bars 500 and 501 take the top
    // row's other cells as two columns of the right side.
    EXPECT_EQ(plan.Find(500)->side, CZControlBar::kDockBarRight);
    EXPECT_EQ(plan.Find(500)->row, 0);
    EXPECT_EQ(plan.Find(501)->side, CZControlBar::kDockBarRight);
    EXPECT_EQ(plan.Find(501)->row, 1);
    for (UINT id : {502u, 503u, 504u}) {
        EXPECT_EQ(plan.Find(id)->side, CZControlBar::kDockBarBottom);
        EXPECT_EQ(plan.Find(id)->row, 0);
        EXPECT_EQ(plan.Find(id)->order, static_cast<int>(id - 502));
    }
    EXPECT_EQ(plan.Find(507)->row, 1);
    EXPECT_EQ(plan.Find(507)->order, 2);
    EXPECT_EQ(sizes[0], QSize(300, 200));

    const DockPlan four = VA::GridPlan(QRect(0, 0, 900, 600), ids, 3, true, &sizes);
    EXPECT_TRUE(four.Find(502)->visible);
    for (UINT id : {503u, 504u, 505u, 506u, 507u})
        EXPECT_FALSE(four.Find(id)->visible) << id;
}

TEST(BarsArrangementGeometry, SecondMonitorCells) {
    const QRect monitor(1280, 0, 1200, 800);
    struct Case {
        int count;
        std::vector<QRect> cells;
    };
    const std::vector<Case> cases = {
        {0, {}},
        {1, {monitor}},
        {2, {{1280, 0, 600, 800}, {1880, 0, 600, 800}}},
        {3, {{1280, 0, 600, 400}, {1880, 0, 600, 800}, {1280, 400, 600, 400}}},
        {4,
         {{1280, 0, 600, 400}, {1880, 0, 600, 400}, {1280, 400, 600, 400}, {1880, 400, 600, 400}}},
        // five: 3 x 2, the third bar twice as high
        {5,
         {{1280, 0, 400, 400},
          {1680, 0, 400, 400},
          {2080, 0, 400, 800},
          {1280, 400, 400, 400},
          {1680, 400, 400, 400}}},
        {7,
         {{1280, 0, 300, 400},
          {1580, 0, 300, 400},
          {1880, 0, 300, 400},
          {2180, 0, 300, 800},
          {1280, 400, 300, 400},
          {1580, 400, 300, 400},
          {1880, 400, 300, 400}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VA::SecondMonitorCells(monitor, c.count), c.cells) << c.count;
    EXPECT_EQ(VA::SecondMonitorCells(monitor, 8).size(), 8u);
    EXPECT_EQ(VA::SecondMonitorCells(monitor, 8)[4], QRect(1280, 400, 300, 400));
    // A monitor below the primary: rows start at its top, not at 0.
    EXPECT_EQ(VA::SecondMonitorCells(QRect(0, 1024, 800, 600), 4)[0], QRect(0, 1024, 400, 300));
}

TEST(BarsArrangementGeometry, FloatingPositionsWrapBeforeTheRightEdge) {
    const std::vector<QSize> sizes = {{186, 179}, {186, 179}, {186, 179}, {186, 179}, {186, 179}};
    const std::vector<QPoint> expected = {{10, 10}, {226, 10}, {442, 10}, {0, 239}, {216, 239}};
    EXPECT_EQ(VA::FloatPositions(sizes, 800, {10, 10}), expected);
    EXPECT_EQ(VA::FloatSizeForPicture({176, 144}), QSize(186, 179));
    EXPECT_EQ(VA::FloatSizeForOwnVideo({176, 144}), QSize(206, 194));
}

TEST(BarsArrangementGeometry, ArrangementMessageBodies) {
    EXPECT_EQ(VA::ArrangementBody(true, 5), (std::vector<BYTE>{1, 5, 0, 0, 0}));
    EXPECT_EQ(VA::FreeLayoutBody(false), (std::vector<BYTE>{0}));
}

// ---- controller -----------------------------------------------------------------------

struct Sent {
    DWORD word;
    std::vector<BYTE> body;
};

class BarsController : public ::testing::Test {
  protected:
    BarsController() : t(QSize(1000, 700), 8) {
        top = new CZControlBarG(&t.Frame());
        top->SetHostedChild(new QLabel(QStringLiteral("top")), 112, FALSE, FALSE);
        top->Create(QStringLiteral("Top"), &t.Frame(), QSize(1000, 40), TRUE, 115,
                    CZControlBar::kAlignTop);
        top->SetBarSizes(33, 40, 33, 40, 1000, 40, 1000,
                         40);  // pinned to its height, as the skin does
        t.Frame().addDockWidget(Qt::TopDockWidgetArea, top);
        bottom = new CZControlBarG(&t.Frame());
        bottom->SetHostedChild(new QLabel(QStringLiteral("bottom")), 114, FALSE, FALSE);
        bottom->Create(QStringLiteral("Bottom"), &t.Frame(), QSize(1000, 40), TRUE, 117,
                       CZControlBar::kAlignBottom);
        bottom->SetBarSizes(33, 40, 33, 40, 1000, 40, 1000, 40);
        t.Frame().addDockWidget(Qt::BottomDockWidgetArea, bottom);
        for (std::size_t i = 3; i < t.VideoBars().size(); ++i)
            t.VideoBars()[i]->hide();

        std::snprintf(param.m_Me.loginName, sizeof param.m_Me.loginName, "%s", "teacher1");
        param.m_nVideoLayout = VA::kFreeLayout;
        param.m_nMonitorIndex = 1;
        std::vector<CZControlBar*> bars = t.AllBars();
        bars.push_back(top);
        bars.push_back(bottom);
        layouts = std::make_unique<BarLayoutManager>(t.Frame(), bars, t.Dir() / "state.ini");
        layouts->SetScreenArea([] { return kPrimary; });
        VideoArrangementController::Bars b{t.OwnVideo(), t.MemberList(), top, bottom,
                                           t.VideoBars()};
        VideoArrangementController::Seams seams;
        seams.setMainViewFullView = [this](bool on) { mainViewFull = on; };
        seams.monitors = [] { return std::vector<QRect>{kPrimary, kSecond}; };
        seams.ownVideoOpen = [] { return false; };
        seams.isFitToWindow = [this](CRVideoBar& bar) {
            return fit.count(bar.GetDlgCtrlID()) != 0;
        };
        seams.playCommand = [this](CRVideoBar& bar, UINT command) {
            if (command == VideoArrangementController::kPlayFitToWindow)
                fit.insert(bar.GetDlgCtrlID());
            if (command == VideoArrangementController::kPlayOriginalSize)
                fit.erase(bar.GetDlgCtrlID());
        };
        seams.setPlayFullScreen = [this](CRVideoBar& bar, bool on) {
            if (on)
                playFull.insert(bar.GetDlgCtrlID());
            else
                playFull.erase(bar.GetDlgCtrlID());
        };
        seams.isPlayFullScreen = [this](CRVideoBar& bar) {
            return playFull.count(bar.GetDlgCtrlID()) != 0;
        };
        seams.sendArrangement = [this](DWORD word, const std::vector<BYTE>& body) {
            sent.push_back({word, body});
        };
        controller = std::make_unique<VideoArrangementController>(
            t.Frame(), param, b, *layouts,
            LayoutFiles::Folders{t.Dir() / "shipped", t.Dir() / "user"}, seams);
        t.ShowAndSettle();
    }

    void ShowVideo(int count) {
        for (int i = 0; i < count; ++i) {
            CRVideoBar* bar = t.VideoBars()[static_cast<std::size_t>(i)];
            bar->ShowVideo(100 + i, QStringLiteral("Member %1").arg(i));
            QImage picture(176, 144, QImage::Format_RGB32);
            picture.fill(QColor(40 + 25 * i, 120, 200 - 20 * i));
            bar->SetVideoImage(picture);
        }
        Settle();
    }

    static constexpr QRect kPrimary{0, 0, 1280, 1024};
    static constexpr QRect kSecond{1280, 0, 1200, 800};
    TestFrame t;
    CZControlBarG* top = nullptr;
    CZControlBarG* bottom = nullptr;
    CSysParam param;
    std::unique_ptr<BarLayoutManager> layouts;
    std::unique_ptr<VideoArrangementController> controller;
    bool mainViewFull = false;
    std::set<UINT> fit;
    std::set<UINT> playFull;
    std::vector<Sent> sent;
};

TEST_F(BarsController, F2GoesFullScreenAndEscLeavesIt) {
    ShowVideo(2);
    const QRect before = t.Frame().geometry();
    const UINT ownSide = t.OwnVideo()->DockBarId();
    ASSERT_TRUE(controller->HandleKey(Qt::Key_F2));
    Settle();
    EXPECT_TRUE(controller->IsFullScreen());
    EXPECT_TRUE(controller->IsChecked(VideoArrangementController::kCmdFullView));
    EXPECT_TRUE(mainViewFull);
    // The screen and the frame's border just outside it (the offscreen platform keeps windows
    // at non-negative positions, so only the size is certain).
    EXPECT_EQ(t.Frame().size(), kPrimary.adjusted(-2, -2, 2, 2).size());
    EXPECT_LE(t.Frame().x(), 0);
    EXPECT_TRUE(t.Frame().windowFlags() & Qt::WindowStaysOnTopHint);
    // The bars showing video float side by side; the rest and the class bars are hidden.
    EXPECT_TRUE(t.VideoBars()[0]->isFloating());
    EXPECT_TRUE(t.VideoBars()[1]->isFloating());
    EXPECT_EQ(t.VideoBars()[0]->pos(), QPoint(10, 10));
    EXPECT_EQ(t.VideoBars()[1]->pos(), QPoint(10 + 186 + 30, 10));
    EXPECT_TRUE(t.VideoBars()[2]->isHidden());
    EXPECT_TRUE(t.OwnVideo()->isHidden());  // no camera open
    EXPECT_TRUE(t.MemberList()->isHidden());
    EXPECT_TRUE(top->isHidden());
    EXPECT_TRUE(bottom->isHidden());

    ASSERT_TRUE(controller->HandleKey(Qt::Key_Escape));
    Settle();
    EXPECT_FALSE(controller->IsFullScreen());
    EXPECT_FALSE(mainViewFull);
    EXPECT_EQ(t.Frame().geometry(), before);
    EXPECT_FALSE(t.Frame().windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(t.MemberList()->isHidden());
    EXPECT_FALSE(top->isHidden());
    EXPECT_FALSE(t.VideoBars()[0]->isFloating());  // the saved bar state is back
    EXPECT_FALSE(t.OwnVideo()->isHidden());
    EXPECT_EQ(t.OwnVideo()->DockBarId(), ownSide);
    EXPECT_TRUE(sent.empty());
}

TEST_F(BarsController, F2DoesNothingInAFixedArrangement) {
    param.m_nVideoLayout = VA::kSixWindows;
    controller->OnCommand(VideoArrangementController::kCmdFullView);
    EXPECT_FALSE(controller->IsFullScreen());
    EXPECT_FALSE(mainViewFull);
}

TEST_F(BarsController, GridWithoutVideoUsesThreeWindowsAndEscRestoresTheFreeLayoutTellingTheClass) {
    param.m_bAdminMode = TRUE;
    param.m_bFollowUI = TRUE;
    param.m_Me.flags |= 0x1000;  // in charge
    const UINT before = t.VideoBars()[0]->DockBarId();
    ASSERT_TRUE(controller->OnCommand(VideoArrangementController::kCmdAutoArrange));
    Settle();
    EXPECT_EQ(param.m_nVideoLayout, VA::kAutoLayout);
    EXPECT_TRUE(controller->IsChecked(VideoArrangementController::kCmdAutoArrange));
    // Three video bars: one beside the main view, two in the row below; the rest hidden.
    EXPECT_EQ(t.VideoBars()[0]->DockBarId(), CZControlBar::kDockBarLeft);
    EXPECT_EQ(t.VideoBars()[1]->DockBarId(), CZControlBar::kDockBarBottom);
    EXPECT_EQ(t.VideoBars()[2]->DockBarId(), CZControlBar::kDockBarBottom);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_FALSE(t.VideoBars()[i]->isHidden()) << i;
    for (std::size_t i = 3; i < 8; ++i)
        EXPECT_TRUE(t.VideoBars()[i]->isHidden()) << i;
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].word, VA::kArrangeWord);
    EXPECT_EQ(sent[0].body, (std::vector<BYTE>{1, 0, 0, 0, 0}));
    EXPECT_TRUE(std::filesystem::exists(t.Dir() / "user" / "teacher1F.klt"));

    ASSERT_TRUE(controller->HandleKey(Qt::Key_Escape));
    Settle();
    EXPECT_EQ(param.m_nVideoLayout, VA::kFreeLayout);
    EXPECT_EQ(t.VideoBars()[0]->DockBarId(), before);
    EXPECT_FALSE(t.VideoBars()[0]->isHidden());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].word, VA::kFreeLayoutWord);

    // Already free: nothing happens and nothing is sent.
    controller->RestoreFreeLayout(true, true);
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(BarsController, ALoginNameThatCannotNameAFileNeverWritesTheShippedLayout) {
    const LayoutFiles::Folders folders{t.Dir() / "shipped", t.Dir() / "user"};
    const auto shipped = LayoutFiles::GetDefaultLayoutFileName(
        folders, LayoutFiles::kDefaultLayout, "", kPrimary.height(), param.m_bDockSeatLeft != 0);
    std::filesystem::create_directories(shipped.parent_path());
    for (const char* login : {"", "..", "a/b", "c:d", "x\\y"}) {
        SCOPED_TRACE(login);
        std::ofstream(shipped) << "shipped";
        std::snprintf(param.m_Me.loginName, sizeof param.m_Me.loginName, "%s", login);
        param.m_nVideoLayout = VA::kFreeLayout;
        ASSERT_TRUE(controller->OnCommand(VideoArrangementController::kCmdAutoArrange));
        Settle();
        std::ifstream in(shipped);
        const std::string kept((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(kept, "shipped");
    }
}

TEST_F(BarsController, NineWindowsPutsEightBarsInTheGridAndFitsTheirPictures) {
    ShowVideo(8);
    ASSERT_TRUE(controller->OnCommand(VideoArrangementController::kCmdNineWindows));
    Settle();
    EXPECT_EQ(param.m_nVideoLayout, VA::kNineWindows);
    int beside = 0;
    int below = 0;
    for (CRVideoBar* bar : t.VideoBars()) {
        EXPECT_FALSE(bar->isHidden());
        EXPECT_FALSE(bar->isFloating());
        beside += bar->DockBarId() == CZControlBar::kDockBarLeft;
        below += bar->DockBarId() == CZControlBar::kDockBarBottom;
    }
    EXPECT_EQ(beside, 2);
    EXPECT_EQ(below, 6);
    EXPECT_EQ(fit.size(), 8u);
    EXPECT_TRUE(sent.empty());  // not admin: the class does not follow
    t.Frame().grab().save(
        QString::fromStdString((barstest::OutputDir() / "nine_windows.png").string()));
}

TEST_F(BarsController, TeachersMessageArrangesAndHostileCountsFallBackToAutomatic) {
    controller->OnVideoLayoutMessage(1, VA::kSixWindows);
    EXPECT_EQ(param.m_nVideoLayout, VA::kSixWindows);
    controller->OnVideoLayoutMessage(0, -77);
    EXPECT_EQ(param.m_nVideoLayout, VA::kAutoLayout);
    EXPECT_FALSE(controller->ListMode());
    controller->OnVideoLayoutMessage(1, VA::kFreeLayoutMessageCount);
    EXPECT_EQ(param.m_nVideoLayout, VA::kFreeLayout);
    EXPECT_TRUE(sent.empty());  // received arrangements are never sent on
}

TEST_F(BarsController, SecondMonitorGridWithFiveBars) {
    ShowVideo(5);
    param.m_nMonitorIndex = 2;
    ASSERT_TRUE(controller->OnCommand(VideoArrangementController::kCmdArrangeVideoWindows));
    Settle();
    EXPECT_TRUE(controller->IsSecondMonitor());
    const std::vector<QRect> cells = VA::SecondMonitorCells(kSecond, 5);
    for (std::size_t i = 0; i < 5; ++i) {
        CRVideoBar* bar = t.VideoBars()[i];
        EXPECT_TRUE(bar->isFloating()) << i;
        EXPECT_EQ(bar->geometry(), cells[i]) << i;
    }
    EXPECT_EQ(t.VideoBars()[2]->height(), 800);  // the third bar is twice as high
    EXPECT_EQ(fit.size(), 5u);

    // Esc: back to the bars' docking, pictures at their original size.
    controller->LeaveFullView();
    Settle();
    EXPECT_FALSE(controller->IsSecondMonitor());
    EXPECT_TRUE(fit.empty());
    EXPECT_FALSE(t.VideoBars()[0]->isFloating());
}

TEST_F(BarsController, MonitorThatDoesNotExistFallsBackToTheMainWindow) {
    ShowVideo(2);
    param.m_nMonitorIndex = 5;
    controller->OnArrangeVideoWindows();
    Settle();
    EXPECT_EQ(param.m_nMonitorIndex, 1);
    EXPECT_FALSE(controller->IsSecondMonitor());
    EXPECT_EQ(param.m_nVideoLayout, VA::kAutoLayout);
    EXPECT_FALSE(t.VideoBars()[0]->isFloating());
}

TEST_F(BarsController, OneBarOnTheSecondMonitorGoesFullScreen) {
    ShowVideo(1);
    param.m_nMonitorIndex = 2;
    controller->OnArrangeVideoWindows();
    EXPECT_EQ(playFull.count(500), 1u);
}

TEST_F(BarsController, ClassBarsHideAndComeBackWhereTheyWere) {
    t.Frame().addDockWidget(Qt::LeftDockWidgetArea, t.MemberList());
    Settle();
    controller->OnCommand(VideoArrangementController::kCmdToggleClassBars);
    Settle();
    EXPECT_TRUE(controller->ClassBarsHidden());
    EXPECT_TRUE(t.MemberList()->isHidden());
    EXPECT_TRUE(top->isHidden());
    EXPECT_TRUE(bottom->isHidden());
    EXPECT_TRUE(std::filesystem::exists(t.Dir() / "user" / "teacher1.knc"));
    // Moved while hidden; showing them again puts the docking state back.
    t.Frame().addDockWidget(Qt::RightDockWidgetArea, t.MemberList());
    controller->OnCommand(VideoArrangementController::kCmdToggleClassBars);
    Settle();
    EXPECT_FALSE(t.MemberList()->isHidden());
    EXPECT_FALSE(top->isHidden());
    EXPECT_EQ(t.MemberList()->DockBarId(), CZControlBar::kDockBarLeft);
}

TEST_F(BarsController, ToggleOwnVideoAndClassWindow) {
    EXPECT_TRUE(controller->IsChecked(VideoArrangementController::kCmdToggleVideoBar));
    controller->OnCommand(VideoArrangementController::kCmdToggleVideoBar);
    EXPECT_TRUE(t.OwnVideo()->isHidden());
    EXPECT_FALSE(controller->IsChecked(VideoArrangementController::kCmdToggleVideoBar));
    controller->OnCommand(VideoArrangementController::kCmdToggleClassBar);
    EXPECT_TRUE(t.MemberList()->isHidden());
    EXPECT_FALSE(controller->OnCommand(12345));
}

}  // namespace

namespace {

std::vector<UINT> MenuIds(QMenu& menu) {
    std::vector<UINT> ids;
    for (QAction* action : menu.actions())
        ids.push_back(action->isSeparator() ? 0 : action->data().toUInt());
    return ids;
}

TEST_F(BarsController, LayoutMenuTicksAndRunsItsCommands) {
    param.m_bQuorvin = FALSE;
    param.m_nVideoLayout = VA::kSixWindows;
    std::unique_ptr<QMenu> menu = controller->MakeLayoutMenu(&t.Frame());
    EXPECT_EQ(MenuIds(*menu), (std::vector<UINT>{32858, 32890, 32857, 0, 32893, 32900, 32905, 32906,
                                                 32907, 32887}));
    for (QAction* action : menu->actions()) {
        const UINT id = action->data().toUInt();
        if (id == 32857 || id == 32858 || id == 32906) {
            EXPECT_TRUE(action->isChecked()) << id;
        }
        if (id == 32900 || id == 32905) {
            EXPECT_FALSE(action->isChecked()) << id;
        }
    }
    menu->actions()[2]->trigger();  // "Video window"
    EXPECT_TRUE(t.OwnVideo()->isHidden());

    param.m_bQuorvin = TRUE;
    std::unique_ptr<QMenu> small = controller->MakeLayoutMenu(&t.Frame());
    EXPECT_EQ(MenuIds(*small), (std::vector<UINT>{32858, 32890, 32887}));
}

}  // namespace
