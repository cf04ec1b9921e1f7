#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolBar>
#include <QVBoxLayout>

#include "qt_spin.h"
#include "shell/CCoverDlg.h"
#include "shell/CFixedSplitterWnd.h"
#include "shell/CImageComboBox.h"
#include "shell/CImageList.h"
#include "shell/FlatFrame.h"
#include "shell/ToolBarResource.h"
#include "shell_fixture.h"

using namespace shelltest;

namespace {

constexpr int kHoverWaitMs = 5000;

void Key(QWidget* w, int key) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

void Press(QWidget* w, Qt::MouseButton button, QPoint p = QPoint(5, 5)) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(p), w->mapToGlobal(QPointF(p)), button, button,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

TEST(CoverDlgTest, KeysAndClicksBecomeOneNoticeEach) {
    MessageRecorder target;
    CCoverDlg cover;
    ASSERT_TRUE(cover.Create(nullptr));
    cover.SetOwnerWnd(&target);
    cover.show();
    for (int key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Escape})
        Key(&cover, key);
    Press(&cover, Qt::LeftButton);
    Press(&cover, Qt::RightButton);
    Key(&cover, Qt::Key_A);
    Key(&cover, Qt::Key_Left);
    Press(&cover, Qt::MiddleButton);
    PumpEvents();
    ASSERT_EQ(target.messages.size(), 5u);
    for (const auto& m : target.messages) {
        EXPECT_EQ(m.message, WM_LBUTTONDOWN);
        EXPECT_EQ(m.wParam, 100u);
        EXPECT_EQ(m.lParam, 100);
    }
    EXPECT_TRUE(cover.isVisible());  // Esc does not close the cover by itself
    const QImage face = cover.grab().toImage();
    EXPECT_EQ(CountColour(face, qRgb(0, 0, 0)), face.width() * face.height());
}

TEST(CoverDlgTest, WithoutATargetInputIsSwallowed) {
    CCoverDlg cover;
    cover.show();
    Key(&cover, Qt::Key_Escape);
    Press(&cover, Qt::LeftButton);
    PumpEvents();
    EXPECT_TRUE(cover.isVisible());
    // A target that is gone: nothing arrives anywhere, nothing crashes.
    auto target = std::make_unique<MessageRecorder>();
    cover.SetOwnerWnd(target.get());
    target.reset();
    Key(&cover, Qt::Key_Space);
    PumpEvents();
}

TEST(CoverDlgTest, ThePlayersCoverForwardsKeysOnlyAndLetsEscClose) {
    MessageRecorder target;
    CCoverDlg cover(nullptr, CCoverDlg::InputRule::kKeysOnly);
    cover.SetOwnerWnd(&target);
    cover.show();
    Press(&cover, Qt::LeftButton);
    Key(&cover, Qt::Key_Space);
    Key(&cover, Qt::Key_Escape);
    PumpEvents();
    EXPECT_EQ(target.messages.size(), 2u);
    EXPECT_FALSE(cover.isVisible());
}

class SplitterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        frame_.resize(300, 400);
        ASSERT_TRUE(splitter_.CreateStatic(&frame_, 2));
        ASSERT_TRUE(splitter_.CreateView(0, 0, top_, QSize(300, 250)));
        ASSERT_TRUE(splitter_.CreateView(1, 0, bottom_, QSize(300, 80)));
        splitter_.setGeometry(frame_.rect());
        frame_.show();
        PumpEvents();
    }
    QWidget frame_;
    CFixedSplitterWnd splitter_;
    QWidget* top_ = new QWidget;  // owned by the splitter once placed
    QWidget* bottom_ = new QWidget;
};

TEST_F(SplitterTest, HideAndShowTheLowerRow) {
    splitter_.SetActivePane(1);
    const int lowerHeight = bottom_->height();
    ASSERT_TRUE(splitter_.HideRow(1));
    PumpEvents();
    EXPECT_FALSE(bottom_->isVisible());
    EXPECT_EQ(splitter_.GetRowCount(), 1);
    EXPECT_EQ(splitter_.GetPane(0), top_);
    int row = -1;
    EXPECT_EQ(splitter_.GetActivePane(&row), top_);  // the last row hidden: row 0
    EXPECT_EQ(row, 0);
    // The main view gets the whole client area (inside the border).
    EXPECT_EQ(top_->height(), 400 - 2 * CFixedSplitterWnd::kBorderWidth);
    EXPECT_FALSE(splitter_.HideRow(0));  // one hidden row at a time
    ASSERT_TRUE(splitter_.ShowRow());
    PumpEvents();
    EXPECT_TRUE(bottom_->isVisible());
    EXPECT_EQ(splitter_.GetPane(1), bottom_);
    EXPECT_EQ(bottom_->height(), lowerHeight);
    EXPECT_FALSE(splitter_.ShowRow());
}

// A pane that asks for more than its row had comes back at the height it asks for.
TEST_F(SplitterTest, AShownRowIsAsTallAsItsPaneAsks) {
    ASSERT_TRUE(splitter_.HideRow(1));
    bottom_->setLayout(new QVBoxLayout);
    auto* tall = new QWidget;
    tall->setMinimumHeight(140);
    bottom_->layout()->addWidget(tall);
    ASSERT_GT(bottom_->sizeHint().height(), 80);
    ASSERT_TRUE(splitter_.ShowRow());
    PumpEvents();
    EXPECT_GE(bottom_->height(), bottom_->sizeHint().height());
}

TEST_F(SplitterTest, HidingTheActiveUpperRowMovesActivationDown) {
    splitter_.SetActivePane(0);
    ASSERT_TRUE(splitter_.HideRow(0));
    int row = -1;
    EXPECT_EQ(splitter_.GetActivePane(&row), bottom_);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(splitter_.GetPane(0), bottom_);
    ASSERT_TRUE(splitter_.ShowRow());
    EXPECT_EQ(splitter_.GetPane(0), top_);
}

TEST_F(SplitterTest, BarsAndBorderTakeTheSplitterColour) {
    splitter_.SetBarSize(0, RGB(200, 10, 10));
    EXPECT_EQ(splitter_.GetSplitterColor(), RGB(200, 10, 10));
    const QImage face = splitter_.grab().toImage();
    EXPECT_EQ(face.pixel(0, 0) & 0xFFFFFF, qRgb(200, 10, 10) & 0xFFFFFF);
    EXPECT_EQ(face.pixel(1, 200) & 0xFFFFFF, qRgb(200, 10, 10) & 0xFFFFFF);
    const int barY = top_->geometry().bottom() + 2;
    EXPECT_EQ(face.pixel(150, barY) & 0xFFFFFF, qRgb(200, 10, 10) & 0xFFFFFF);
    // Painting without a painter does nothing.
    splitter_.OnDrawSplitter(nullptr, CFixedSplitterWnd::kSplitBar, QRect(0, 0, 5, 5));
}

class ToolBarTest : public ::testing::Test {
  protected:
    ToolBarTest() : parent_(), bar_(new QToolBar) {}
    void SetUp() override { parent_.resize(300, 100); }
    MessageRecorder parent_;
    QToolBar* bar_;  // given to the parent by the builder
};

TEST_F(ToolBarTest, WhiteboardBarFromItsResource) {
    ASSERT_TRUE(CreateToolBarFromResource(&parent_, bar_, 249, 10, 20, 0));
    EXPECT_EQ(bar_->parentWidget(), &parent_);
    EXPECT_EQ(bar_->geometry(), QRect(10, 20, (16 + 7) * 6, 15 + 10));
    EXPECT_EQ(bar_->iconSize(), QSize(16, 15));
    const UINT ids[] = {3000, 3103, 32908, 3104, 32835, 32843};
    for (UINT id : ids) {
        QAction* a = FindToolBarButton(bar_, id);
        ASSERT_NE(a, nullptr) << id;
        EXPECT_TRUE(a->isEnabled());
        EXPECT_FALSE(a->icon().isNull()) << id;
    }
    FindToolBarButton(bar_, 32835)->trigger();
    ASSERT_EQ(parent_.messages.size(), 1u);  // sent at once
    EXPECT_EQ(parent_.messages[0].message, WM_COMMAND);
    EXPECT_EQ(LoWord(parent_.messages[0].wParam), 32835);
    EXPECT_EQ(parent_.messages[0].lParam, HandleParam(bar_));
}

TEST_F(ToolBarTest, OtherBitmapAndMissingResources) {
    ASSERT_TRUE(CreateToolBarFromResource(&parent_, bar_, 245, 0, 0, 218));
    EXPECT_EQ(bar_->iconSize(), QSize(32, 32));
    EXPECT_FALSE(FindToolBarButton(bar_, 32864)->icon().isNull());
    QToolBar untouched;
    EXPECT_FALSE(CreateToolBarFromResource(&parent_, &untouched, 4242, 0, 0, 0));
    EXPECT_EQ(untouched.parentWidget(), nullptr);
    EXPECT_TRUE(untouched.actions().isEmpty());
}

TEST(ToolBarResourceTest, SeparatorsTakeNoPictureAndBadDataFails) {
    TOOLBAR_RESOURCE r;
    QByteArray data;
    for (WORD w : {1, 16, 15, 3, 10, 0, 11}) {
        data.append(static_cast<char>(w & 0xFF));
        data.append(static_cast<char>(w >> 8));
    }
    ASSERT_TRUE(ParseToolBarResource(data, &r));
    EXPECT_EQ(r.ids, (std::vector<WORD>{10, 0, 11}));
    EXPECT_FALSE(ParseToolBarResource(data.left(12), &r));  // count says 3, 2 present
    EXPECT_FALSE(ParseToolBarResource(data.left(6), &r));
    QByteArray version = data;
    version[0] = 2;
    EXPECT_FALSE(ParseToolBarResource(version, &r));
}

class ImageComboTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(list_.Create(8, 6));
        QImage strip = Filled(24, 6, qRgb(255, 0, 255));
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 8; ++x) {
                strip.setPixel(x, y, qRgb(255, 0, 0));
                if (x > 1) strip.setPixel(8 + x, y, qRgb(0, 255, 0));
            }
        }
        ASSERT_EQ(list_.Add(strip, RGB(255, 0, 255)), 0);
        ASSERT_EQ(list_.GetImageCount(), 3);
    }
    CImageList list_;
};

TEST_F(ImageComboTest, EntriesBeyondTheListDrawAndMeasureNothing) {
    CImageComboBox box;
    EXPECT_EQ(box.m_pImageList, nullptr);
    EXPECT_TRUE(box.MeasureItem(0).isEmpty());  // no list yet
    box.m_pImageList = &list_;
    EXPECT_EQ(box.MeasureItem(1), QSize(8, 8));
    EXPECT_TRUE(box.MeasureItem(3).isEmpty());
    QImage target = Filled(20, 10, qRgb(1, 1, 1));
    QPainter p(&target);
    box.DrawItem(&p, QRect(0, 0, 20, 10), 3, 0);
    box.DrawItem(&p, QRect(0, 0, 20, 10), -1, CImageComboBox::ODS_FOCUS);
    p.end();
    EXPECT_EQ(CountColour(target, qRgb(1, 1, 1)), 200);
}

TEST_F(ImageComboTest, SelectedEntryOnBlueOthersOnWhite) {
    CImageComboBox box;
    box.m_pImageList = &list_;
    QImage plain = Filled(20, 10, qRgb(1, 1, 1));
    QPainter p(&plain);
    box.DrawItem(&p, QRect(0, 0, 20, 10), 1, 0);
    p.end();
    EXPECT_EQ(CountColour(plain, qRgb(0, 255, 0)), 36);
    EXPECT_EQ(CountColour(plain, qRgb(255, 255, 255)), 200 - 36);  // masked pixels too
    QImage focused = Filled(20, 10, qRgb(1, 1, 1));
    QPainter q(&focused);
    box.DrawItem(&q, QRect(0, 0, 20, 10), 1, CImageComboBox::ODS_FOCUS);
    q.end();
    EXPECT_EQ(focused.pixel(19, 9) & 0xFFFFFF, qRgb(0, 0, 255) & 0xFFFFFF);
    EXPECT_EQ(focused.pixel(0, 1) & 0xFFFFFF, qRgb(0, 0, 255) & 0xFFFFFF);  // masked: blue
    EXPECT_EQ(CountColour(focused, qRgb(0, 255, 0)), 0);  // blended with the selection blue
    EXPECT_EQ(box.AddString(2), 0);
    EXPECT_EQ(box.AddString(0), 1);
    EXPECT_EQ(box.itemData(0).toLongLong(), 2);
}

TEST_F(ImageComboTest, FrameRisesOverTheBoxAndFlattensWhenLeft) {
    QPoint cursor(-100, -100);
    FlatFrameTracker::SetCursorSource([&cursor] { return cursor; });
    QWidget parent;
    parent.resize(200, 100);
    CImageComboBox box(&parent);
    box.m_pImageList = &list_;
    box.setGeometry(10, 10, 120, 24);
    parent.show();
    EXPECT_EQ(box.FrameState(), kFlatFrameNormal);
    cursor = box.mapToGlobal(QPoint(5, 5));
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(cursor), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&box, &move);
    EXPECT_TRUE(box.IsHoverTimerRunning());
    qttest::SpinUntil([&] { return box.FrameState() == kFlatFrameHover; }, kHoverWaitMs);
    EXPECT_EQ(box.FrameState(), kFlatFrameHover);
    EXPECT_TRUE(CImageComboBox::HoverFlag());
    cursor = QPoint(-100, -100);
    qttest::SpinUntil([&] { return !box.IsHoverTimerRunning(); }, kHoverWaitMs);
    EXPECT_FALSE(box.IsHoverTimerRunning());
    EXPECT_EQ(box.FrameState(), kFlatFrameNormal);
    EXPECT_FALSE(CImageComboBox::HoverFlag());
    FlatFrameTracker::SetCursorSource(nullptr);
}

TEST(FlatFrameTest, StatesDrawTheirEdges) {
    const FlatFrameColours c{RGB(192, 192, 192), RGB(255, 255, 255), RGB(128, 128, 128)};
    auto draw = [&](int state, bool enabled) {
        QImage image = Filled(60, 20, qRgb(0, 0, 0));
        QPainter p(&image);
        DrawFlatFrame(&p, image.rect(), state, state == 1 ? c.face : c.shadow,
                      state == 1 ? c.face : c.light, enabled, c, 16);
        p.end();
        return image;
    };
    const QImage hover = draw(kFlatFrameHover, true), pressed = draw(kFlatFramePressed, true);
    const QImage normal = draw(kFlatFrameNormal, true), disabled = draw(kFlatFrameNormal, false);
    EXPECT_EQ(hover.pixel(0, 0) & 0xFFFFFF, qRgb(128, 128, 128) & 0xFFFFFF);
    EXPECT_EQ(normal.pixel(0, 0) & 0xFFFFFF, qRgb(192, 192, 192) & 0xFFFFFF);
    EXPECT_NE(hover, pressed);
    EXPECT_NE(hover, normal);
    // Disabled: only the rings of the first steps, the inside stays untouched.
    EXPECT_EQ(disabled.pixel(1, 1) & 0xFFFFFF, qRgb(255, 255, 255) & 0xFFFFFF);
    EXPECT_EQ(disabled.pixel(30, 10) & 0xFFFFFF, 0u);
}

}  // namespace
