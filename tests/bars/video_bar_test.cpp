// Captioned bars and the video bar: the level meter fed from other threads, the caption
// message, the close button, pictures from another thread, and pictures of the bars for a
// person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "bars/CRVideoBar.h"
#include "bars/internal/BarWidgets.h"
#include "bars/internal/SkinFrame.h"
#include "bars/internal/VideoPicture.h"
#include "bars_fixture.h"
#include "config/CSysParam.h"
#include "platform/WindowMessages.h"
#include "qt_spin.h"

namespace {

using barstest::Settle;
using barstest::TestFrame;

constexpr RectValue kInner{5, 22, 195, 115};  // of a 200 x 120 picture
constexpr RectValue kMeter{120, 6, 160, 16};
const QColor kGreen(0, 255, 0);

// Counts paint events of a widget and the thread they ran on.
class PaintWatch : public QObject {
  public:
    explicit PaintWatch(QWidget* w) { w->installEventFilter(this); }
    std::atomic<int> paints{0};
    std::atomic<int> offThread{0};

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++paints;
            if (QThread::currentThread() != qApp->thread()) ++offThread;
        }
        return false;
    }
};

void Skin(CZControlBarG& bar) {
    bar.SetCaptionStyle(kMeter, 12, 0x00FFFFFF);
    bar.SetCaptionBitmap(barstest::MakeFramePicture(200, 120, 5, 22), kInner, 40, 40);
}

int GreenColumns(const QImage& image, const QRect& meter) {
    int n = 0;
    const int y = meter.center().y();
    for (int x = meter.left(); x <= meter.right(); ++x)
        if (image.pixelColor(x, y) == kGreen) ++n;
    return n;
}

TEST(BarsVideoBar, LevelsFromAnotherThreadArePaintedOnTheInterfaceThread) {
    TestFrame t(QSize(900, 700), 1);
    CRVideoBar* bar = t.VideoBars()[0];
    Skin(*bar);
    t.ShowAndSettle();
    PaintWatch watch(bar->findChild<bars_internal::BarTitle*>());
    const QRect meter = bar->LevelMeterRect();
    ASSERT_FALSE(meter.isEmpty());
    ASSERT_EQ(meter.width(), 40);

    std::thread feeder([bar] {
        for (int i = 0; i < 1000; ++i)
            bar->DrawLevel(i % 2 == 0 ? 32767 : -32767);
    });
    feeder.join();
    EXPECT_EQ(bar->LevelCallCount(), 1000);
    ASSERT_TRUE(qttest::SpinUntil([&] { return std::abs(bar->DrawnLevel()) == 32767; }));
    Settle();
    EXPECT_GT(watch.paints.load(), 0);
    EXPECT_EQ(watch.offThread.load(), 0);
    // Full level fills the whole meter, whatever its sign.
    const QImage full = bar->grab().toImage();
    full.save(QString::fromStdString((barstest::OutputDir() / "level_full.png").string()));
    EXPECT_EQ(GreenColumns(full, meter), meter.width()) << meter.x() << " " << bar->width();

    std::thread quiet([bar] {
        for (int i = 0; i < 5; ++i)
            bar->DrawLevel(0);
    });
    quiet.join();
    ASSERT_TRUE(qttest::SpinUntil([&] { return bar->DrawnLevel() == 0; }));
    Settle();
    EXPECT_EQ(GreenColumns(bar->grab().toImage(), meter), 0);  // the picture's pixels again
}

// Several feeders (microphone and voice receive threads) and a decoder run while the
// interface thread paints and ticks the level timer: counts stay exact, nothing is painted
// off the interface thread.
TEST(BarsVideoBar, FeedersAndPaintingRunTogether) {
    TestFrame t(QSize(900, 700), 1);
    CRVideoBar* bar = t.VideoBars()[0];
    Skin(*bar);
    t.ShowAndSettle();
    PaintWatch titleWatch(bar->findChild<bars_internal::BarTitle*>());
    PaintWatch pictureWatch(bar->Picture());
    constexpr int kFeeders = 3;
    constexpr int kCallsEach = 20000;
    std::atomic<int> running{kFeeders + 1};
    std::vector<std::thread> threads;
    for (int f = 0; f < kFeeders; ++f) {
        threads.emplace_back([bar, &running, f] {
            for (int i = 0; i < kCallsEach; ++i)
                bar->DrawLevel((i * 37 + f * 1000) % 32768);
            --running;
        });
    }
    threads.emplace_back([bar, &running] {
        QImage frame(64, 48, QImage::Format_RGB32);
        for (int i = 0; i < 500; ++i) {
            frame.fill(QColor(i % 256, 100, 50));
            bar->SetVideoImage(frame);
        }
        --running;
    });
    int ticks = 0;
    ASSERT_TRUE(qttest::SpinUntil([&] {
        if (++ticks % 50 == 0) bar->OnLevelTimer();  // the timer ticking meanwhile
        return running.load() == 0;
    }));
    for (std::thread& th : threads)
        th.join();
    Settle();
    EXPECT_GT(titleWatch.paints.load(), 0);
    EXPECT_GT(pictureWatch.paints.load(), 0);
    EXPECT_EQ(titleWatch.offThread.load(), 0);
    EXPECT_EQ(pictureWatch.offThread.load(), 0);
    EXPECT_EQ(bar->Picture()->FramesReceived(), 500);
    EXPECT_EQ(bar->PictureSize(), QSize(64, 48));
}

TEST(BarsVideoBar, OnlyEveryFifthLevelIsDrawn) {
    TestFrame t(QSize(900, 700), 1);
    CRVideoBar* bar = t.VideoBars()[0];
    Skin(*bar);
    t.ShowAndSettle();
    for (int i = 0; i < 4; ++i)
        bar->DrawLevel(16384);
    Settle();
    EXPECT_EQ(bar->DrawnLevel(), 0);
    bar->DrawLevel(16384);
    Settle();
    EXPECT_EQ(bar->DrawnLevel(), 16384);
    EXPECT_EQ(bars_internal::MeterFill(16384, 40), 20);
    EXPECT_EQ(bars_internal::MeterFill(-32768, 40), 40);
}

TEST(BarsVideoBar, WithoutASkinLevelsAreOnlyCounted) {
    TestFrame t(QSize(900, 700), 1);
    CRVideoBar* bar = t.VideoBars()[0];
    t.ShowAndSettle();
    for (int i = 0; i < 10; ++i)
        bar->DrawLevel(32767);
    Settle();
    EXPECT_EQ(bar->LevelCallCount(), 10);
    EXPECT_EQ(bar->DrawnLevel(), 0);
    EXPECT_TRUE(bar->LevelMeterRect().isEmpty());
}

TEST(BarsVideoBar, TimerAsksForAZeroLevelAfterSilence) {
    TestFrame t(QSize(900, 700), 1);
    CRVideoBar* bar = t.VideoBars()[0];
    Skin(*bar);
    t.ShowAndSettle();
    for (int i = 0; i < 5; ++i)
        bar->DrawLevel(32767);
    Settle();
    bar->OnLevelTimer();  // a level was drawn since the last tick: nothing asked
    EXPECT_EQ(bar->LevelCallCount(), 5);
    bar->OnLevelTimer();  // silence: a zero level is counted, then the count restarts
    EXPECT_EQ(bar->LevelCallCount(), 0);
    Settle();
    EXPECT_EQ(bar->DrawnLevel(), 32767);  // the sixth call was not a fifth one
}

TEST(BarsVideoBar, CaptionMessageSetsTheTextOrVideo) {
    TestFrame t(QSize(900, 700), 1);
    CRVideoBar* bar = t.VideoBars()[0];
    const char name[] = "Zoë Student";
    SendMessage(bar, CZControlBarG::kCaptionMessage, 0, reinterpret_cast<LPARAM>(name));
    EXPECT_EQ(bar->Caption(), QString::fromUtf8(name));
    SendMessage(bar, CZControlBarG::kCaptionMessage, 0, 0);
    EXPECT_EQ(bar->Caption(), QStringLiteral("Video"));
}

TEST(BarsVideoBar, CloseButtonAndCommandStopTheVideoOnce) {
    TestFrame t(QSize(900, 700), 1);
    CRVideoBar* bar = t.VideoBars()[0];
    Skin(*bar);
    t.ShowAndSettle();
    int closed = 0;
    bar->SetCloseHandler([&](CRVideoBar& b) {
        EXPECT_EQ(&b, bar);
        ++closed;
    });
    bar->ShowVideo(42, QStringLiteral("Anna"));
    EXPECT_TRUE(bar->IsVideoActive());
    EXPECT_EQ(bar->GetUserId(), 42u);

    auto* title = bar->findChild<bars_internal::BarTitle*>();
    const QRect close = bar->CloseButtonRect();
    ASSERT_FALSE(close.isEmpty());
    const QPointF at = title->mapFrom(bar, close.center());
    QMouseEvent press(QEvent::MouseButtonPress, at, title->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, at, title->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, {});
    QApplication::sendEvent(title, &press);
    QApplication::sendEvent(title, &release);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(bar->IsVideoActive());
    EXPECT_EQ(bar->Caption(), QStringLiteral("Video"));

    bar->ShowVideo(43, QStringLiteral("Ben"));
    PostMessage(bar, WM_COMMAND, CRVideoBar::kCloseVideoCommand, 0);
    Settle();
    EXPECT_EQ(closed, 2);
    PostMessage(bar, WM_CLOSE, 0, 0);  // nothing shown: no second stop
    Settle();
    EXPECT_EQ(closed, 2);
    EXPECT_FALSE(bar->isHidden());  // the bar itself stays
}

TEST(BarsVideoBar, PicturesFromAnotherThreadAreShown) {
    TestFrame t(QSize(900, 700), 1);
    CRVideoBar* bar = t.VideoBars()[0];
    t.ShowAndSettle();
    std::thread decoder([bar] {
        QImage frame(176, 144, QImage::Format_RGB32);
        for (int i = 0; i < 200; ++i) {
            frame.fill(QColor(200, 40, i % 256));
            bar->SetVideoImage(frame);
        }
        frame.fill(QColor(200, 40, 60));
        bar->SetVideoImage(frame);
    });
    decoder.join();
    EXPECT_EQ(bar->Picture()->FramesReceived(), 201);
    EXPECT_EQ(bar->PictureSize(), QSize(176, 144));
    Settle();
    const QImage shot = bar->Picture()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(200, 40, 60));
}

TEST(BarsVideoBar, FloatingCaptionedBarHasNoGripper) {
    TestFrame t(QSize(900, 700), 1);
    t.ShowAndSettle();
    CZControlBarG* bar = t.MemberList();
    EXPECT_TRUE(bar->HasGripper());
    bar->setFloating(true);
    Settle();
    EXPECT_FALSE(bar->HasGripper());
    EXPECT_EQ(bar->NcCalcClient(CZControlBar::kDockBarFloat), QMargins(3, 0, 3, 3));
}

TEST(BarsSkinFrame, MarginsFollowThePictureAndOddRectanglesFallBack) {
    const QImage picture = barstest::MakeFramePicture(200, 120, 5, 22);
    const bars_internal::SkinFrame f = bars_internal::MakeSkinFrame(picture, kInner, 40, 400);
    EXPECT_EQ(f.top, 22);
    EXPECT_EQ(f.left, 5);
    EXPECT_EQ(f.right, 5);
    EXPECT_EQ(f.bottom, 5);
    EXPECT_EQ(f.topCorner, 40);
    EXPECT_EQ(f.bottomCorner, 195);  // held inside the picture
    // The default skin's numbers describe no area inside its caption-strip picture.
    const bars_internal::SkinFrame strip = bars_internal::MakeSkinFrame(
        QImage(200, 24, QImage::Format_RGB32), RectValue{25, 8, 8, 10}, 40, 24);
    EXPECT_EQ(strip.top, 24);
    EXPECT_EQ(strip.left, 3);
    // A meter given as distance from the right end, top, width and height.
    EXPECT_EQ(bars_internal::MeterRectInPicture(RectValue{25, 4, 10, 16}, QSize(200, 24)),
              QRect(175, 4, 10, 16));
    EXPECT_EQ(bars_internal::MeterRectInPicture(RectValue{150, 6, 190, 16}, QSize(200, 24)),
              QRect(150, 6, 40, 10));
    EXPECT_EQ(bars_internal::MeterRectOnBar(QRect(175, 4, 10, 16), QSize(200, 24), QSize(260, 200)),
              QRect(235, 4, 10, 16));
}

// Pictures for a person to look at: a video bar with the shipped skin, and a frame with a
// docked set of bars.
TEST(BarsPictures, RenderBarsToFiles) {
    CSysParam param;
    ASSERT_NE(std::getenv("QV_SOURCE_DIR"), nullptr);
    ASSERT_TRUE(barstest::LoadShippedSkin(param));
    ASSERT_FALSE(param.m_bmVideoBarBack.isNull());

    TestFrame t(QSize(900, 640), 3);
    for (CRVideoBar* bar : t.VideoBars())
        ApplyVideoBarSkin(*bar, param);
    ApplyVideoBarSkin(*t.OwnVideo(), param);
    t.Frame().addDockWidget(Qt::LeftDockWidgetArea, t.OwnVideo());
    t.Frame().splitDockWidget(t.OwnVideo(), t.VideoBars()[0], Qt::Vertical);
    t.Frame().splitDockWidget(t.VideoBars()[0], t.VideoBars()[1], Qt::Vertical);
    t.VideoBars()[2]->setFloating(true);
    t.VideoBars()[2]->resize(260, 220);
    t.ShowAndSettle();
    QImage frame(320, 240, QImage::Format_RGB32);
    {
        QPainter p(&frame);
        QLinearGradient g(0, 0, 320, 240);
        g.setColorAt(0, QColor(250, 180, 60));
        g.setColorAt(1, QColor(40, 120, 200));
        p.fillRect(frame.rect(), g);
        p.setPen(Qt::white);
        p.drawText(frame.rect(), Qt::AlignCenter, QStringLiteral("camera"));
    }
    for (CRVideoBar* bar : t.VideoBars()) {
        bar->ShowVideo(10 + bar->GetIndex(), QStringLiteral("Student %1").arg(bar->GetIndex()));
        bar->SetVideoImage(frame);
        for (int i = 0; i < 5 * bar->GetIndex(); ++i)
            bar->DrawLevel(9000 * bar->GetIndex());
    }
    for (int i = 0; i < 5; ++i)
        t.OwnVideo()->DrawLevel(30000);
    Settle();

    const auto dir = barstest::OutputDir();
    const QImage single = t.VideoBars()[2]->grab().toImage();
    ASSERT_TRUE(single.save(QString::fromStdString((dir / "video_bar.png").string())));
    const QImage docked = t.Frame().grab().toImage();
    ASSERT_TRUE(docked.save(QString::fromStdString((dir / "docked_bars.png").string())));
    // The caption strip is the skin's picture, the meter is green somewhere.
    const QRect meter = t.VideoBars()[2]->LevelMeterRect();
    ASSERT_FALSE(meter.isEmpty());
    EXPECT_GT(GreenColumns(single, meter), 0);
}

}  // namespace
