// Bar state and window layouts on a frame: saving and loading a layout puts every bar back on
// its side, in its row, floating or hidden as it was, with its sizes; damaged profiles and
// layout files are held to sane values.
#include <gtest/gtest.h>

#include <fstream>

#include "bars/BarLayoutManager.h"
#include "bars/BarState.h"
#include "bars_fixture.h"
#include "platform/IniFile.h"

namespace {

using barstest::Settle;
using barstest::TestFrame;

constexpr QRect kScreen(0, 0, 1280, 1024);

struct Seen {
    UINT side;
    bool floating;
    bool hidden;
    QSize size;
};

std::map<UINT, Seen> Look(const TestFrame& t) {
    std::map<UINT, Seen> out;
    for (CZControlBar* bar : t.AllBars())
        out[bar->GetDlgCtrlID()] = {bar->DockBarId(), bar->isFloating() == true, bar->isHidden(),
                                    bar->size()};
    return out;
}

// Two columns on the left (own video above video 1; video 2), the member list on the right,
// video 3 floating, video 4 docked at the bottom but hidden.
void Arrange(TestFrame& t) {
    QMainWindow& f = t.Frame();
    CZControlBar* own = t.Bar(109);
    CZControlBar* v1 = t.Bar(500);
    CZControlBar* v2 = t.Bar(501);
    CZControlBar* v3 = t.Bar(502);
    CZControlBar* v4 = t.Bar(503);
    f.addDockWidget(Qt::LeftDockWidgetArea, own, Qt::Horizontal);
    f.splitDockWidget(own, v1, Qt::Vertical);
    f.addDockWidget(Qt::LeftDockWidgetArea, v2, Qt::Horizontal);
    f.addDockWidget(Qt::BottomDockWidgetArea, v4);
    f.addDockWidget(Qt::LeftDockWidgetArea, v3);
    v3->setFloating(true);
    v3->resize(230, 190);
    v3->move(300, 200);
    Settle();
    f.resizeDocks({own, v1}, {260, 330}, Qt::Vertical);
    f.resizeDocks({own, v2}, {210, 170}, Qt::Horizontal);
    Settle();
    v4->hide();
    Settle();
}

TEST(BarsState, SaveThenLoadLayoutRestoresSidesRowsFloatingAndSizes) {
    TestFrame t;
    t.ShowAndSettle();
    Arrange(t);
    BarLayoutManager manager(t.Frame(), t.AllBars(), t.Dir() / "state.ini");
    manager.SetScreenArea([] { return kScreen; });
    const std::map<UINT, Seen> before = Look(t);
    const DockPlan planBefore = BarState::Capture(t.Frame(), t.AllBars(), kScreen.size());
    ASSERT_EQ(before.at(109).side, CZControlBar::kDockBarLeft);
    ASSERT_EQ(before.at(110).side, CZControlBar::kDockBarRight);
    ASSERT_TRUE(before.at(502).floating);
    ASSERT_TRUE(before.at(503).hidden);
    ASSERT_NE(planBefore.Find(109)->row, planBefore.Find(501)->row);
    ASSERT_EQ(planBefore.Find(109)->row, planBefore.Find(500)->row);

    const std::filesystem::path file = t.Dir() / "mine.klt";
    ASSERT_TRUE(manager.SaveLayout(file));

    // Scramble: everything docked on the right in one column, all shown.
    for (CZControlBar* bar : t.AllBars()) {
        bar->setFloating(false);
        t.Frame().addDockWidget(Qt::RightDockWidgetArea, bar);
        bar->show();
    }
    Settle();
    ASSERT_EQ(t.Bar(109)->DockBarId(), CZControlBar::kDockBarRight);

    ASSERT_TRUE(manager.LoadLayout(file));
    Settle();
    const std::map<UINT, Seen> after = Look(t);
    const DockPlan planAfter = BarState::Capture(t.Frame(), t.AllBars(), kScreen.size());
    for (const auto& [id, was] : before) {
        const Seen& now = after.at(id);
        EXPECT_EQ(now.side, was.side) << id;
        EXPECT_EQ(now.floating, was.floating) << id;
        EXPECT_EQ(now.hidden, was.hidden) << id;
        if (!was.hidden) {
            EXPECT_NEAR(now.size.width(), was.size.width(), 3) << id;
            EXPECT_NEAR(now.size.height(), was.size.height(), 3) << id;
            EXPECT_EQ(planAfter.Find(id)->row, planBefore.Find(id)->row) << id;
            EXPECT_EQ(planAfter.Find(id)->order, planBefore.Find(id)->order) << id;
        }
    }
    EXPECT_EQ(t.Bar(502)->pos(), QPoint(300, 200));
}

// Video bars 500 to 502, each at least 250 pixels long, in one bottom row (750 pixels in
// all), and the bars hidden on the left side.
DockPlan BottomRowOfThree(TestFrame& t, std::initializer_list<UINT> hidden) {
    DockPlan plan;
    int order = 0;
    for (UINT id : {500u, 501u, 502u}) {
        t.Bar(id)->SetBarSizes(250, 60, 60, 60, 260, 80, 80, 80);
        BarPlace p;
        p.id = id;
        p.side = CZControlBar::kDockBarBottom;
        p.order = order++;
        plan.bars.push_back(p);
    }
    for (UINT id : hidden) {
        BarPlace p;
        p.id = id;
        p.visible = false;
        p.side = CZControlBar::kDockBarLeft;
        plan.bars.push_back(p);
    }
    return plan;
}

// Three bars placed in one bottom row whose minimum widths (250 each) do not fit the frame's
// 600 pixels: the row splits, the bar that does not fit goes to a row of its own below the
// first; the frame's next size shares the rows out again and keeps them split.
TEST(BarsState, ARowWhoseBarsDoNotFitIsSplit) {
    TestFrame t(QSize(600, 700), 4);
    t.ShowAndSettle();
    const DockPlan plan = BottomRowOfThree(t, {109u, 503u, 110u});
    BarState::Apply(t.Frame(), t.AllBars(), plan, QRect(0, 0, 1024, 768));
    Settle();
    const DockPlan now = BarState::Capture(t.Frame(), t.AllBars(), QSize());
    const BarPlace* a = now.Find(500);
    const BarPlace* b = now.Find(501);
    const BarPlace* c = now.Find(502);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->side, CZControlBar::kDockBarBottom);
    EXPECT_EQ(c->side, CZControlBar::kDockBarBottom);
    EXPECT_EQ(a->row, b->row);
    EXPECT_NE(a->row, c->row);
    EXPECT_EQ(t.Bar(500)->geometry().top(), t.Bar(501)->geometry().top());
    EXPECT_NE(t.Bar(500)->geometry().top(), t.Bar(502)->geometry().top());
    // Sizing again finds nothing more to split.
    EXPECT_FALSE(BarState::ApplySizes(t.Frame(), t.AllBars(), now));
}

// The frame narrows from 1000 to 600 pixels: its bottom row of three bars of at least 250 no
// longer fits and splits as the frame's resize lays the bars out again; the floating bar is
// left as the user put it (its size and place), and it still floats.
TEST(BarsState, ARowSplitOnAFrameResizeLeavesFloatingBarsAlone) {
    TestFrame t(QSize(1000, 700), 4);
    t.ShowAndSettle();
    DockPlan plan = BottomRowOfThree(t, {109u, 110u});
    BarPlace floating;
    floating.id = 503;
    floating.floating = true;
    floating.side = CZControlBar::kDockBarLeft;
    floating.floatPos = QPoint(300, 200);
    plan.bars.push_back(floating);
    BarState::Apply(t.Frame(), t.AllBars(), plan, kScreen);
    Settle();
    CZControlBar* v4 = t.Bar(503);
    v4->resize(230, 190);
    Settle();
    ASSERT_TRUE(v4->isFloating());
    ASSERT_EQ(v4->size(), QSize(230, 190));
    ASSERT_EQ(v4->pos(), QPoint(300, 200));
    const DockPlan wide = BarState::Capture(t.Frame(), t.AllBars(), QSize());
    ASSERT_EQ(wide.Find(500)->row, wide.Find(502)->row);

    t.Frame().resize(600, 700);
    Settle();
    BarState::ApplySizes(t.Frame(), t.AllBars());  // what the frame's resizeEvent runs
    Settle();

    const DockPlan narrow = BarState::Capture(t.Frame(), t.AllBars(), QSize());
    EXPECT_EQ(narrow.Find(500)->row, narrow.Find(501)->row);
    EXPECT_NE(narrow.Find(500)->row, narrow.Find(502)->row);
    EXPECT_EQ(narrow.Find(502)->side, CZControlBar::kDockBarBottom);
    EXPECT_TRUE(v4->isFloating());
    EXPECT_FALSE(v4->isHidden());
    EXPECT_EQ(v4->size(), QSize(230, 190));
    EXPECT_EQ(v4->pos(), QPoint(300, 200));
    EXPECT_TRUE(t.Bar(109)->isHidden());
    EXPECT_TRUE(t.Bar(110)->isHidden());
}

TEST(BarsState, BarStateNowSurvivesAFreshProfileObject) {
    TestFrame t;
    t.ShowAndSettle();
    Arrange(t);
    {
        BarLayoutManager manager(t.Frame(), t.AllBars(), t.Dir() / "state.ini");
        manager.SetScreenArea([] { return kScreen; });
        ASSERT_TRUE(manager.SaveBarStateNow());
    }
    const std::map<UINT, Seen> before = Look(t);
    for (CZControlBar* bar : t.AllBars()) {
        bar->setFloating(false);
        t.Frame().addDockWidget(Qt::TopDockWidgetArea, bar);
    }
    Settle();
    BarLayoutManager manager(t.Frame(), t.AllBars(), t.Dir() / "state.ini");
    manager.SetScreenArea([] { return kScreen; });
    manager.LoadBarStateNow();
    Settle();
    const std::map<UINT, Seen> after = Look(t);
    for (const auto& [id, was] : before) {
        EXPECT_EQ(after.at(id).side, was.side) << id;
        EXPECT_EQ(after.at(id).floating, was.floating) << id;
    }
}

TEST(BarsState, StoredSizesAreHeldBetweenTheMinimumAndTheLimit) {
    struct Case {
        int stored;
        int expected;
    };
    for (const Case c : {Case{10, 33}, Case{-5000, 33}, Case{2147483647, CZControlBar::kMaxExtent},
                         Case{250, 250}}) {
        TestFrame t;
        IniFile profile;
        profile.SetInt("P-QDBar-109", "sizeHorzCX", c.stored);
        profile.SetInt("P-QDBar-109", "sizeFloatCY", c.stored);
        t.OwnVideo()->LoadState(profile, "P");
        EXPECT_EQ(t.OwnVideo()->HorzSize().width(), c.expected) << c.stored;
        EXPECT_EQ(t.OwnVideo()->FloatSize().height(), std::max(c.expected, 50)) << c.stored;
        EXPECT_EQ(t.OwnVideo()->VertSize(), QSize(200, 200));  // missing keys keep the current size
    }
}

TEST(BarsState, HostileDockStateIsClampedAndUnknownBarsIgnored) {
    IniFile p;
    p.SetInt("P-Summary", "Bars", 1000000);
    p.SetInt("P-Summary", "ScreenCX", -7);
    p.SetInt("P-Bar0", "BarID", 59420);
    p.SetInt("P-Bar0", "Bars", 999999);
    p.SetInt("P-Bar0", "Bar#0", 500);
    p.SetInt("P-Bar0", "Bar#1", 500);  // twice: first place counts
    p.SetInt("P-Bar0", "Bar#2", 0);
    p.SetInt("P-Bar0", "Bar#3", 0);    // an empty row is no row
    p.SetInt("P-Bar0", "Bar#4", 777);  // unknown bar
    p.SetInt("P-Bar0", "Bar#5", 501);
    p.SetInt("P-Bar1", "BarID", 59420);  // the same side again: ignored
    p.SetInt("P-Bar1", "Bars", 1);
    p.SetInt("P-Bar1", "Bar#0", 502);
    p.SetInt("P-Bar2", "BarID", 502);
    p.SetInt("P-Bar2", "Floating", 1);
    p.SetInt("P-Bar2", "XPos", -2000000000);
    p.SetInt("P-Bar2", "YPos", 2000000000);
    p.SetInt("P-Bar3", "BarID", 503);  // no side lists it, no valid side of its own
    p.SetInt("P-Bar3", "MRUDockID", 12345);
    const DockPlan plan = BarState::Load(p, "P", {500, 501, 502, 503});
    EXPECT_EQ(plan.screen.width(), 0);
    ASSERT_NE(plan.Find(500), nullptr);
    ASSERT_NE(plan.Find(501), nullptr);
    EXPECT_EQ(plan.Find(500)->side, CZControlBar::kDockBarLeft);
    EXPECT_EQ(plan.Find(500)->row, 0);
    EXPECT_EQ(plan.Find(501)->row, 1);
    EXPECT_EQ(plan.Find(501)->order, 0);
    ASSERT_NE(plan.Find(502), nullptr);
    EXPECT_TRUE(plan.Find(502)->floating);
    EXPECT_EQ(plan.Find(502)->floatPos,
              QPoint(-BarState::kMaxCoordinate, BarState::kMaxCoordinate));
    EXPECT_EQ(plan.Find(503), nullptr);
    EXPECT_EQ(plan.Find(777), nullptr);

    // Applied, the floating bar lands on the screen.
    TestFrame t;
    t.ShowAndSettle();
    BarState::Apply(t.Frame(), t.AllBars(), plan, QRect(0, 0, 800, 600));
    Settle();
    const QPoint pos = t.Bar(502)->pos();
    EXPECT_GE(pos.x(), 0);
    EXPECT_LE(pos.y(), 600);
}

TEST(BarsState, DamagedLayoutFileChangesNothingOnScreen) {
    TestFrame t;
    t.ShowAndSettle();
    Arrange(t);
    BarLayoutManager manager(t.Frame(), t.AllBars(), t.Dir() / "state.ini");
    const std::map<UINT, Seen> before = Look(t);
    const std::filesystem::path bad = t.Dir() / "bad.klt";
    std::ofstream(bad, std::ios::binary) << std::string(120, '\xFF');
    EXPECT_FALSE(manager.LoadLayout(bad));
    EXPECT_FALSE(manager.LoadLayout(t.Dir() / "missing.klt"));
    Settle();
    const std::map<UINT, Seen> after = Look(t);
    for (const auto& [id, was] : before) {
        EXPECT_EQ(after.at(id).side, was.side) << id;
        EXPECT_EQ(after.at(id).floating, was.floating) << id;
    }
}

TEST(BarsState, PlacementFromAFileIsHeldToTheScreen) {
    TestFrame t;
    t.ShowAndSettle();
    BarLayoutManager manager(t.Frame(), t.AllBars(), t.Dir() / "state.ini");
    manager.SetScreenArea([] { return QRect(0, 0, 800, 600); });
    struct Case {
        LayoutPlacement placement;
        QRect expected;
    };
    const std::vector<Case> cases = {
        {{44, 0, 1, 0, 0, 0, 0, 10, 20, 610, 420}, QRect(10, 20, 600, 400)},
        {{44, 0, 1, 0, 0, 0, 0, -5000, -5000, 100000, 100000}, QRect(0, 0, 800, 600)},
        {{44, 0, 1, 0, 0, 0, 0, 700, 500, 710, 510}, QRect(480, 360, 320, 240)},
        {{44, 0, 1, 0, 0, 0, 0, INT32_MIN, 0, INT32_MAX, 400}, QRect(0, 0, 800, 400)},
    };
    for (const Case& c : cases) {
        manager.ApplyPlacement(c.placement);
        EXPECT_EQ(t.Frame().geometry(), c.expected);
    }
    const QRect kept = t.Frame().geometry();
    manager.ApplyPlacement({12, 0, 1, 0, 0, 0, 0, 1, 1, 400, 400});      // wrong length: ignored
    manager.ApplyPlacement({44, 0, 1, 0, 0, 0, 0, 500, 500, 100, 100});  // inverted: ignored
    EXPECT_EQ(t.Frame().geometry(), kept);
}

}  // namespace
