// The frame's set of bars as it starts: sides by the member list's side, sizes by the screen
// height, panes pinned to the skin.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMainWindow>
#include <cstdlib>

#include "bars/FrameBars.h"
#include "bars_fixture.h"
#include "config/CSysParam.h"

namespace {

using barstest::Settle;

struct Case {
    bool seatLeft;
    int screenHeight;
    UINT videoSide;
    UINT seatSide;
    int barSide;
};

class BarsFrameSet : public ::testing::TestWithParam<Case> {};

TEST_P(BarsFrameSet, SidesAndSizes) {
    const Case c = GetParam();
    CSysParam param;
    param.m_bDockSeatLeft = c.seatLeft ? TRUE : FALSE;
    QMainWindow frame;
    frame.resize(1000, 760);
    frame.setCentralWidget(new QLabel(QStringLiteral("main view")));
    FrameBars bars;
    ASSERT_TRUE(bars.Create(frame, param, {}, c.screenHeight));
    EXPECT_FALSE(bars.Create(frame, param, {}, c.screenHeight));
    frame.show();
    Settle();
    EXPECT_EQ(bars.OwnVideo()->DockBarId(), c.videoSide);
    EXPECT_EQ(bars.MemberList()->DockBarId(), c.seatSide);
    EXPECT_EQ(bars.Top()->DockBarId(), CZControlBar::kDockBarTop);
    EXPECT_EQ(bars.Bottom()->DockBarId(), CZControlBar::kDockBarBottom);
    EXPECT_EQ(bars.OwnVideo()->Caption(), QStringLiteral("My Video"));
    EXPECT_EQ(bars.OwnVideo()->FloatSize(), QSize(c.barSide, c.barSide));
    int index = 1;
    for (CRVideoBar* bar : bars.VideoBars()) {
        EXPECT_EQ(bar->DockBarId(), c.videoSide);
        EXPECT_EQ(bar->GetIndex(), index);
        EXPECT_EQ(bar->GetDlgCtrlID(), static_cast<UINT>(499 + index));
        EXPECT_EQ(bar->FloatSize(), QSize(c.barSide, c.barSide));
        ++index;
    }
    EXPECT_EQ(bars.All().size(), 12u);
}

INSTANTIATE_TEST_SUITE_P(Frames, BarsFrameSet,
                         ::testing::Values(Case{false, 601, CZControlBar::kDockBarLeft,
                                                CZControlBar::kDockBarRight, 200},
                                           Case{true, 768, CZControlBar::kDockBarRight,
                                                CZControlBar::kDockBarLeft, 200},
                                           Case{false, 600, CZControlBar::kDockBarLeft,
                                                CZControlBar::kDockBarRight, 160}));

TEST(BarsFrameSetSkin, PanesKeepTheSkinsSizesAndBarsAreFoundByMember) {
    CSysParam param;
    ASSERT_NE(std::getenv("QV_SOURCE_DIR"), nullptr);
    ASSERT_TRUE(barstest::LoadShippedSkin(param));
    QMainWindow frame;
    frame.resize(param.m_szMain.cx, param.m_szMain.cy);
    frame.setCentralWidget(new QLabel(QStringLiteral("main view")));
    FrameBars bars;
    FrameBars::Views views{
        new QLabel(QStringLiteral("camera")), new QLabel(QStringLiteral("members")),
        new QLabel(QStringLiteral("top pane")), new QLabel(QStringLiteral("bottom pane"))};
    ASSERT_TRUE(bars.Create(frame, param, views, 768));
    for (std::size_t i = 3; i < bars.VideoBars().size(); ++i)
        bars.VideoBars()[i]->hide();
    frame.show();
    Settle();
    EXPECT_EQ(bars.Top()->height(), param.m_rcTop.Height());
    EXPECT_EQ(bars.Bottom()->height(), param.m_rcBottom.Height());
    // The member-list pane itself gets its picture's width; the bar is wider by its frame.
    ASSERT_NE(bars.MemberList()->HostedWidget(), nullptr);
    EXPECT_EQ(bars.MemberList()->HostedWidget()->width(), param.m_rcList.Width());
    EXPECT_GE(bars.MemberList()->width(), param.m_rcList.Width());
    EXPECT_TRUE(
        frame.rect().contains(QRect(bars.MemberList()->HostedWidget()->mapTo(&frame, QPoint(0, 0)),
                                    bars.MemberList()->HostedWidget()->size())));

    EXPECT_EQ(bars.FreeBar(), bars.VideoBars()[0]);
    bars.VideoBars()[0]->ShowVideo(7, QStringLiteral("Carl"));
    EXPECT_EQ(bars.BarOfUser(7), bars.VideoBars()[0]);
    EXPECT_EQ(bars.BarOfUser(8), nullptr);
    EXPECT_EQ(bars.FreeBar(), bars.VideoBars()[1]);
    frame.grab().save(QString::fromStdString((barstest::OutputDir() / "frame_bars.png").string()));
}

}  // namespace
