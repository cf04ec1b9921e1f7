#include <gtest/gtest.h>
#include <QPainter>
#include <QScrollBar>

#include "shell/CScrollWnd.h"
#include "shell/CScrollWndEx.h"
#include "shell/internal/WindowStyles.h"
#include "shell_fixture.h"

using namespace shelltest;

namespace {

constexpr DWORD kBothBars = WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL;

TEST(ScrollWndTest, Defaults) {
    CScrollWnd plain;
    EXPECT_EQ(plain.GetMapMode(), MM_TEXT);
    EXPECT_EQ(plain.GetTotalSize(), QSize(10, 10));
    EXPECT_EQ(plain.GetDeviceTotalSize(), QSize(20, 20));
    EXPECT_EQ(plain.GetScrollPosition(), QPoint(0, 0));
    CScrollWndEx ex;
    EXPECT_EQ(ex.GetMapMode(), MM_TEXT);
    EXPECT_EQ(ex.GetTotalSize(), QSize(10, 10));
    EXPECT_EQ(ex.GetDeviceTotalSize(), QSize(20, 20));
}

TEST(ScrollWndTest, ZeroPageAndLineTakeATenth) {
    CScrollWnd w;
    w.SetScrollSizes(MM_TEXT, QSize(1000, 500));
    EXPECT_EQ(w.GetPageSize(), QSize(100, 50));
    EXPECT_EQ(w.GetLineSize(), QSize(10, 5));
    w.SetScrollSizes(MM_TEXT, QSize(1000, 500), QSize(300, 0), QSize(0, 7));
    EXPECT_EQ(w.GetPageSize(), QSize(300, 50));
    EXPECT_EQ(w.GetLineSize(), QSize(30, 7));
    w.SetScrollSizes(MM_TEXT, QSize(5, 5));
    EXPECT_EQ(w.GetPageSize(), QSize(0, 0));
    EXPECT_EQ(w.GetLineSize(), QSize(0, 0));
    // Metric modes: the height comes out positive.
    CScrollWndEx ex;
    ex.SetScrollSizes(MM_LOMETRIC, QSize(254, 254));
    EXPECT_GT(ex.GetDeviceTotalSize().height(), 0);
    EXPECT_EQ(ex.GetDeviceTotalSize().width(), ex.GetDeviceTotalSize().height());
}

class ScrollWndWindowTest : public ::testing::Test {
  protected:
    void SetUp() override { parent_.resize(400, 400); }
    QWidget parent_;
};

TEST_F(ScrollWndWindowTest, RangesClampAndScrollRequests) {
    CScrollWnd w;
    ASSERT_TRUE(w.Create(&parent_, QRect(0, 0, 200, 150), kBothBars));
    parent_.show();
    w.ResetScrollSizes(1000, 800);
    PumpEvents();
    const QSize client = w.ClientSize();
    EXPECT_EQ(w.GetViewSize(), QSize(client.width() - 1, client.height() - 1));
    EXPECT_EQ(w.GetScrollLimit(),
              QPoint(1000 - w.GetViewSize().width(), 800 - w.GetViewSize().height()));
    EXPECT_TRUE(w.OnScroll(MakeWParam(SB_LINEDOWN | (SB_NONE << 8), 0), 0));
    EXPECT_EQ(w.GetScrollPosition(), QPoint(w.GetLineSize().width(), 0));
    // To the end: the requested 2147483647 is clamped.
    EXPECT_TRUE(w.OnScroll(SB_BOTTOM | (SB_BOTTOM << 8), 0));
    EXPECT_EQ(w.GetScrollPosition(), w.GetScrollLimit());
    EXPECT_FALSE(w.OnScroll(SB_BOTTOM | (SB_BOTTOM << 8), 0));  // nothing moves
    EXPECT_FALSE(w.OnScroll(SB_LINEDOWN | (SB_PAGEDOWN << 8), 0));
    w.OnVScroll(SB_THUMBTRACK, 123);
    EXPECT_EQ(w.GetScrollPosition().y(), 123);
    w.OnHScroll(SB_TOP, 0);
    EXPECT_EQ(w.GetScrollPosition().x(), 0);
    // Without scrolling, the answer only says whether it would move.
    EXPECT_TRUE(w.OnScrollBy(QSize(5, 0), FALSE));
    EXPECT_EQ(w.GetScrollPosition().x(), 0);
    // The painter of a scrolled window draws page coordinates.
    EXPECT_EQ(w.PrepareTransform().map(QPoint(0, 0)), QPoint(0, -123));
    EXPECT_EQ(w.DPtoLP(QPoint(10, 10)), QPoint(10, 133));
    // A resize resets the sizes and scrolls back to the origin.
    w.resize(220, 170);
    PumpEvents();
    EXPECT_EQ(w.GetScrollPosition(), QPoint(0, 0));
}

TEST_F(ScrollWndWindowTest, AnAxisWithoutItsBarDoesNotMove) {
    CScrollWnd w;
    ASSERT_TRUE(w.Create(&parent_, QRect(0, 0, 200, 150), WS_CHILD | WS_VISIBLE | WS_VSCROLL));
    parent_.show();
    w.ResetScrollSizes(1000, 800);
    PumpEvents();
    EXPECT_TRUE(w.OnScroll(SB_BOTTOM | (SB_BOTTOM << 8), 0));
    EXPECT_EQ(w.GetScrollPosition().x(), 0);
    EXPECT_GT(w.GetScrollPosition().y(), 0);
    EXPECT_FALSE(w.OnScroll(SB_LINEDOWN | (SB_NONE << 8), 0));
}

TEST_F(ScrollWndWindowTest, SmallContentIsCentred) {
    CScrollWnd w;
    ASSERT_TRUE(w.Create(&parent_, QRect(0, 0, 200, 150), kBothBars));
    parent_.show();
    w.ResetScrollSizes(50, 40);
    PumpEvents();
    EXPECT_EQ(w.GetScrollLimit(), QPoint(0, 0));
    w.SetCenter(TRUE);
    const QSize client = w.ClientSize();
    const QPoint offset((client.width() - 50) / 2, (client.height() - 40) / 2);
    EXPECT_EQ(w.GetScrollPosition(), -offset);
    EXPECT_EQ(w.PrepareTransform().map(QPoint(0, 0)), offset);
    EXPECT_FALSE(w.OnScroll(SB_PAGEDOWN | (SB_PAGEDOWN << 8), 0));
}

TEST_F(ScrollWndWindowTest, ExShowsTheBarsItNeeds) {
    CScrollWndEx w;
    ASSERT_TRUE(w.Create(&parent_, QRect(0, 0, 200, 150), WS_CHILD | WS_VISIBLE));
    parent_.show();
    PumpEvents();
    w.ResetScrollSizes(1200, 1700);
    PumpEvents();
    EXPECT_TRUE(w.IsBarShown(Qt::Horizontal));
    EXPECT_TRUE(w.IsBarShown(Qt::Vertical));
    const QSize client = w.ClientSize();
    EXPECT_EQ(w.GetScrollLimit(), QPoint(1200 - client.width(), 1700 - client.height()));
    EXPECT_TRUE(w.OnScroll(SB_BOTTOM | (SB_PAGEDOWN << 8), 0));
    EXPECT_EQ(w.GetScrollPosition(), QPoint(1200 - client.width(), w.GetPageSize().height()));
    // Content that fits hides the bars and scrolls nowhere.
    w.ResetScrollSizes(50, 50);
    PumpEvents();
    EXPECT_FALSE(w.IsBarShown(Qt::Horizontal));
    EXPECT_FALSE(w.IsBarShown(Qt::Vertical));
    EXPECT_FALSE(w.OnScroll(SB_BOTTOM | (SB_BOTTOM << 8), 0));
    EXPECT_EQ(w.GetScrollPosition(), QPoint(0, 0));
}

TEST_F(ScrollWndWindowTest, ExBarStateNeedsTheOtherBarWhenOneTakesRoom) {
    CScrollWndEx w;
    ASSERT_TRUE(w.Create(&parent_, QRect(0, 0, 200, 150), WS_CHILD | WS_VISIBLE));
    parent_.show();
    PumpEvents();
    QSize bars;
    w.GetScrollBarSizes(&bars);
    QSize client;
    ASSERT_TRUE(w.GetTrueClientSize(&client, nullptr));
    // Too high for the client, and just narrow enough to fit until the vertical bar comes.
    w.SetScrollSizes(MM_TEXT, QSize(client.width() - bars.width() / 2, client.height() * 3));
    PumpEvents();
    EXPECT_TRUE(w.IsBarShown(Qt::Vertical));
    EXPECT_TRUE(w.IsBarShown(Qt::Horizontal));
    // The bars coming resized the window, which came back to UpdateBars while it ran.
    EXPECT_GT(w.BlockedBarUpdates(), 0);
}

// Paints a red square over logical (0, 0, 50, 50).
class Painted : public CScrollWndEx {
  public:
    void OnDraw(QPainter* dc) override { dc->fillRect(QRect(0, 0, 50, 50), Qt::red); }
};

TEST_F(ScrollWndWindowTest, ScaleToFitStretchesTheTotalOntoTheClient) {
    Painted w;
    ASSERT_TRUE(w.Create(&parent_, QRect(0, 0, 204, 104), WS_CHILD | WS_VISIBLE));
    parent_.show();
    w.ResetScrollSizes(1200, 1700);
    PumpEvents();
    w.SetScaleToFitSize(100, 100);
    PumpEvents();
    EXPECT_FALSE(w.IsBarShown(Qt::Horizontal));
    EXPECT_FALSE(w.IsBarShown(Qt::Vertical));
    EXPECT_EQ(w.GetScrollPosition(), QPoint(0, 0));
    const QSize client = w.ClientSize();
    EXPECT_EQ(w.GetDeviceTotalSize(), client);
    EXPECT_EQ(w.DPtoLP(QPoint(client.width() / 2, client.height() / 2)), QPoint(50, 50));
    EXPECT_EQ(w.DPtoLP(QPoint(client.width(), client.height())), QPoint(100, 100));
    const QImage shown = w.viewport()->grab().toImage();
    EXPECT_EQ(shown.pixel(client.width() / 2 - 2, client.height() / 2 - 2) & 0xFFFFFF,
              qRgb(255, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(shown.pixel(client.width() / 2 + 2, client.height() / 2 + 2) & 0xFFFFFF,
              qRgb(255, 255, 255) & 0xFFFFFF);
    // Resizing recomputes the stretch; the bars stay hidden.
    w.resize(304, 154);
    PumpEvents();
    EXPECT_EQ(w.GetDeviceTotalSize(), w.ClientSize());
    EXPECT_EQ(w.DPtoLP(QPoint(w.ClientSize().width(), 0)), QPoint(100, 0));
    EXPECT_FALSE(w.IsBarShown(Qt::Vertical));
}

}  // namespace
