// The auto-hiding strip: it slides up when the pointer has left it and comes back when the
// pointer reaches its edge. The pointer position is injected; the timer's work is called
// directly.
#include <gtest/gtest.h>

#include <QAction>
#include <QToolBar>

#include "panes/CAutoBarDlg.h"
#include "panes_fixture.h"
#include "qt_spin.h"
#include "shell/ToolBarResource.h"

using namespace panestest;

namespace {

struct StripWorld {
    CAutoBarDlg strip;
    QPoint pointer{0, 500};
    CommandLog log;
    StripWorld() {
        strip.SetPointerSource([this] { return pointer; });
        strip.SetScreenWidth([] { return 800; });
        strip.SetCommandSink(log.Sink());
        strip.SetTitle(QStringLiteral("Screen of bob"));
    }
};

}  // namespace

TEST(AutoBarTest, HidesWhenThePointerIsAwayAndReturnsWhenItComesBack) {
    StripWorld w;
    w.strip.Create();
    EXPECT_EQ(w.strip.x(), 800 - w.strip.width() - CAutoBarDlg::kRightMargin);
    EXPECT_EQ(w.strip.y(), 0);
    // The pointer over the strip: it stays.
    w.pointer = w.strip.frameGeometry().center();
    w.strip.CheckPointer();
    EXPECT_FALSE(w.strip.IsHidden());
    EXPECT_EQ(w.strip.y(), 0);
    // Away: it slides up, leaving its edge.
    w.pointer = QPoint(10, 400);
    w.strip.CheckPointer();
    EXPECT_TRUE(w.strip.IsHidden());
    EXPECT_EQ(w.strip.y() + w.strip.height(), CAutoBarDlg::kVisibleEdge);
    w.strip.CheckPointer();  // stays hidden
    EXPECT_TRUE(w.strip.IsHidden());
    // The pointer on the edge brings it back.
    w.strip.OnPointerOver();
    EXPECT_FALSE(w.strip.IsHidden());
    EXPECT_EQ(w.strip.y(), 0);
}

TEST(AutoBarTest, AStripMovedDownDoesNotHide) {
    StripWorld w;
    w.strip.Create();
    w.strip.move(w.strip.x(), CAutoBarDlg::kHideTopLimit + 4);
    w.pointer = QPoint(10, 700);
    w.strip.CheckPointer();
    EXPECT_FALSE(w.strip.IsHidden());
}

TEST(AutoBarTest, ButtonsPostFullScreenAndStopUnlessStoppingIsBarred) {
    StripWorld w;
    w.strip.SetStopAllowed(FALSE);
    w.strip.Create();
    QAction* full = FindToolBarButton(w.strip.ToolBar(), panecmd::kStripFullScreen);
    QAction* stop = FindToolBarButton(w.strip.ToolBar(), panecmd::kStopScreenView);
    ASSERT_NE(full, nullptr);
    ASSERT_NE(stop, nullptr);
    EXPECT_FALSE(stop->isEnabled());
    full->trigger();
    EXPECT_TRUE(w.strip.IsFullScreen());
    EXPECT_TRUE(full->isChecked());
    full->trigger();
    EXPECT_FALSE(w.strip.IsFullScreen());
    stop->trigger();  // disabled: nothing
    SendMessage(&w.strip, WM_COMMAND, panecmd::kStopScreenView, 0);
    EXPECT_EQ(w.log.ids, (std::vector<UINT>{panecmd::kFullScreen, panecmd::kFullScreen}));
    w.strip.SetStopAllowed(TRUE);
    stop->trigger();
    EXPECT_EQ(w.log.ids.back(), panecmd::kStopScreenView);
    EXPECT_EQ(w.strip.ToolTipText(panecmd::kStripFullScreen), QStringLiteral("Window/Full screen"));
    EXPECT_EQ(w.strip.ToolTipText(panecmd::kStopScreenView), QStringLiteral("Stop"));
}
