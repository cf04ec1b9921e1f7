#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QMouseEvent>

#include "shell/CAdjustButton_Camlink.h"
#include "shell_fixture.h"

using namespace shelltest;

namespace {

class SliderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A 10 x 10 thumb: red with a magenta (transparent) bottom-left corner.
        const std::vector<QRgb> table = {qRgb(255, 0, 255), qRgb(255, 0, 0)};
        thumb_ =
            WriteFile(dir_, "thumb.bmp",
                      BuildBmp(
                          10, 10, 8, table,
                          [](int x, int y) { return DWORD(x == 0 && y == 9 ? 0 : 1); }, false, 2));
        owner_.resize(300, 300);
        face_ = Filled(300, 300, qRgb(0, 128, 0));
    }

    std::unique_ptr<CAdjustButton_Camlink> Make(BOOL horizontal, int length, WORD position,
                                                const QString& tip = QString()) {
        auto slider = std::make_unique<CAdjustButton_Camlink>();
        EXPECT_TRUE(slider->Create(&owner_, face_, 20, 30, length, position, 0x70, thumb_,
                                   horizontal, tip, 0, 0));
        return slider;
    }

    void Mouse(QWidget* w, QEvent::Type type, QPoint p) {
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }

    QTemporaryDir dir_;
    QString thumb_;
    MessageRecorder owner_;
    QImage face_;
};

TEST_F(SliderTest, HorizontalPositions) {
    auto s = Make(TRUE, 100, 0);
    EXPECT_EQ(s->geometry(), QRect(20, 30, 100, 10));
    EXPECT_EQ(s->ThumbPosition().x(), 0);
    EXPECT_EQ(s->GetPos(), 0);
    s->SetPos(65535);
    EXPECT_EQ(s->ThumbPosition().x(), 90);
    EXPECT_EQ(s->GetPos(), 65535);
    s->SetPos(32768);
    EXPECT_EQ(s->ThumbPosition().x(), 45);
    EXPECT_EQ(s->GetPos(), 32767);
}

TEST_F(SliderTest, VerticalPositions) {
    auto s = Make(FALSE, 100, 0);
    EXPECT_EQ(s->geometry(), QRect(20, 30, 10, 100));
    EXPECT_EQ(s->ThumbPosition().y(), 90);
    EXPECT_EQ(s->GetPos(), 0);
    s->SetPos(65535);
    EXPECT_EQ(s->ThumbPosition().y(), 0);
    EXPECT_EQ(s->GetPos(), 58981);
}

TEST_F(SliderTest, TrackNoLongerThanTheThumbReportsZero) {
    for (BOOL horizontal : {TRUE, FALSE}) {
        for (int length : {0, 4, 10}) {
            auto s = Make(horizontal, length, 40000);
            EXPECT_EQ(s->GetPos(), 0) << horizontal << " " << length;
            EXPECT_EQ(s->ThumbPosition(), QPoint(0, 0));
        }
    }
}

TEST_F(SliderTest, DragPostsTrackNoticesThenTheEnd) {
    auto s = Make(TRUE, 100, 0);
    Mouse(s.get(), QEvent::MouseButtonPress, QPoint(5, 5));  // on the thumb, grab offset -5
    Mouse(s.get(), QEvent::MouseMove, QPoint(30, 5));
    Mouse(s.get(), QEvent::MouseMove, QPoint(30, 5));   // no change: still a notice
    Mouse(s.get(), QEvent::MouseMove, QPoint(500, 5));  // past the end: stops at 90
    EXPECT_EQ(s->ThumbPosition().x(), 90);
    Mouse(s.get(), QEvent::MouseButtonRelease, QPoint(500, 5));
    EXPECT_TRUE(owner_.messages.empty());  // posted, not sent
    PumpEvents();
    ASSERT_EQ(owner_.messages.size(), 4u);
    const WORD at25 = static_cast<WORD>(static_cast<int>(25 * 65535.0 / 90));
    const WORD expected[4][2] = {{5, at25}, {5, at25}, {5, 65535}, {8, 65535}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(owner_.messages[i].message, WM_SLIDER_POSITION);
        EXPECT_EQ(LoWord(owner_.messages[i].wParam), expected[i][0]) << i;
        EXPECT_EQ(HiWord(owner_.messages[i].wParam), expected[i][1]) << i;
        EXPECT_EQ(owner_.messages[i].lParam, HandleParam(s.get()));
    }
    // Past the left end: 0.
    owner_.messages.clear();
    Mouse(s.get(), QEvent::MouseButtonPress, QPoint(95, 5));
    Mouse(s.get(), QEvent::MouseMove, QPoint(-50, 5));
    Mouse(s.get(), QEvent::MouseButtonRelease, QPoint(-50, 5));
    PumpEvents();
    ASSERT_EQ(owner_.messages.size(), 2u);
    EXPECT_EQ(owner_.messages[1].wParam, MakeWParam(8, 0));
}

TEST_F(SliderTest, VerticalDragAndPressBesideTheThumb) {
    auto s = Make(FALSE, 100, 0);                             // thumb at y = 90
    Mouse(s.get(), QEvent::MouseButtonPress, QPoint(5, 40));  // beside the thumb
    Mouse(s.get(), QEvent::MouseMove, QPoint(5, 20));
    Mouse(s.get(), QEvent::MouseButtonRelease, QPoint(5, 20));
    PumpEvents();
    EXPECT_TRUE(owner_.messages.empty());
    EXPECT_EQ(s->ThumbPosition().y(), 90);
    Mouse(s.get(), QEvent::MouseButtonPress, QPoint(5, 95));
    Mouse(s.get(), QEvent::MouseMove, QPoint(5, -100));
    Mouse(s.get(), QEvent::MouseButtonRelease, QPoint(5, -100));
    PumpEvents();
    ASSERT_EQ(owner_.messages.size(), 2u);
    EXPECT_EQ(HiWord(owner_.messages[1].wParam), 58981);
}

TEST_F(SliderTest, SetPosNotifiesNobody) {
    auto s = Make(TRUE, 100, 0);
    s->SetPos(1000);
    s->SetPos(60000);
    PumpEvents();
    EXPECT_TRUE(owner_.messages.empty());
}

TEST_F(SliderTest, NoticesToAnOwnerThatTakesNoMessagesAreDropped) {
    QWidget plain;
    auto s = std::make_unique<CAdjustButton_Camlink>();
    ASSERT_TRUE(s->Create(&plain, face_, 0, 0, 100, 0, 1, thumb_, TRUE, QString(), 0, 0));
    Mouse(s.get(), QEvent::MouseButtonPress, QPoint(5, 5));
    Mouse(s.get(), QEvent::MouseMove, QPoint(50, 5));
    Mouse(s.get(), QEvent::MouseButtonRelease, QPoint(50, 5));
    PumpEvents();
    EXPECT_GT(s->GetPos(), 0);
}

TEST_F(SliderTest, DrawsTheThumbOverTheCapturedBackground) {
    face_.setPixel(21, 31, qRgb(1, 2, 3));  // under the slider's (1, 1)
    face_.setPixel(20, 39, qRgb(4, 5, 6));  // under the thumb's transparent corner
    auto s = Make(TRUE, 100, 65535);        // thumb at x = 90
    const QImage shown = s->grab().toImage();
    EXPECT_EQ(shown.pixel(1, 1) & 0xFFFFFF, qRgb(1, 2, 3) & 0xFFFFFF);
    EXPECT_EQ(shown.pixel(95, 5) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(shown.pixel(90, 9) & 0xFFFFFF, qRgb(0, 128, 0) & 0xFFFFFF);  // transparent corner
    EXPECT_EQ(CountColour(shown, qRgb(255, 0, 0)), 99);
}

TEST_F(SliderTest, TipTextAndAMissingThumb) {
    auto quiet = Make(TRUE, 50, 0);
    EXPECT_TRUE(quiet->toolTip().isEmpty());
    auto tipped = Make(TRUE, 50, 0, QStringLiteral("Volume"));
    EXPECT_EQ(tipped->toolTip(), QStringLiteral("Volume"));
    CAdjustButton_Camlink missing;
    EXPECT_FALSE(missing.Create(&owner_, face_, 0, 0, 50, 0, 1, dir_.filePath("none.bmp"), TRUE,
                                QString(), 0, 0));
    EXPECT_FALSE(missing.isVisible());
    EXPECT_EQ(missing.parentWidget(), nullptr);
}

}  // namespace
