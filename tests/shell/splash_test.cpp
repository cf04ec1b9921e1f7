#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

#include "qt_spin.h"
#include "shell/CSplashWnd.h"

namespace {

const QRect kScreen(0, 0, 1024, 768);

// A picture whose quarters have different colours, so that a shifted or scaled drawing shows.
QImage Quarters(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, width / 2, height / 2, QColor(220, 30, 30));
    p.fillRect(width / 2, 0, width - width / 2, height / 2, QColor(30, 200, 30));
    p.fillRect(0, height / 2, width / 2, height - height / 2, QColor(30, 30, 220));
    p.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, QColor(240, 240, 40));
    return image;
}

TEST(SplashWndTest, APictureGivesABorderlessWindowOfItsSizeCentredOnTheScreen) {
    CSplashWnd splash;
    splash.SetScreenRect(kScreen);
    ASSERT_EQ(splash.Create(Quarters(400, 300)), TRUE);
    EXPECT_TRUE(splash.IsOpen());
    EXPECT_TRUE(splash.isVisible());
    EXPECT_TRUE(splash.isWindow());
    EXPECT_EQ(splash.size(), QSize(400, 300));
    EXPECT_EQ(splash.pos(), QPoint(312, 234));
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(splash.frameGeometry(), splash.geometry());
    EXPECT_EQ(splash.windowTitle(), QStringLiteral("Ready to connect the server"));
}

TEST(SplashWndTest, CentresOnAScreenThatDoesNotStartAtTheOrigin) {
    CSplashWnd splash;
    splash.SetScreenRect(QRect(100, 40, 600, 500));
    ASSERT_EQ(splash.Create(Quarters(201, 101)), TRUE);
    EXPECT_EQ(splash.geometry(), QRect(100 + (600 - 201) / 2, 40 + (500 - 101) / 2, 201, 101));
}

TEST(SplashWndTest, DrawsThePictureWholeAtItsOwnSize) {
    CSplashWnd splash;
    splash.SetScreenRect(kScreen);
    const QImage picture = Quarters(120, 80);
    ASSERT_EQ(splash.Create(picture), TRUE);
    const QImage shown = splash.grab().toImage();
    ASSERT_EQ(shown.size(), picture.size());
    for (const QPoint at : {QPoint(1, 1), QPoint(118, 1), QPoint(1, 78), QPoint(118, 78),
                            QPoint(59, 39), QPoint(60, 40)})
        EXPECT_EQ(shown.pixel(at), picture.pixel(at)) << at.x() << "," << at.y();
}

TEST(SplashWndTest, NoPictureShowsNothingAndIsHarmless) {
    CSplashWnd empty;
    empty.SetScreenRect(kScreen);
    EXPECT_EQ(empty.Create(QImage()), FALSE);
    EXPECT_FALSE(empty.isVisible());
    EXPECT_FALSE(empty.IsOpen());
    qttest::Settle();
}

TEST(SplashWndTest, DestroyingTheShownWindowRemovesIt) {
    auto splash = std::make_unique<CSplashWnd>();
    splash->SetScreenRect(kScreen);
    ASSERT_EQ(splash->Create(Quarters(40, 30)), TRUE);
    QPointer<QWidget> watch(splash.get());
    splash.reset();
    qttest::Settle();
    EXPECT_TRUE(watch.isNull());
}

TEST(SplashWndTest, ActivationCallsTheHookAfterTheDefaultHandling) {
    CSplashWnd splash;
    splash.SetScreenRect(kScreen);
    int calls = 0;
    splash.SetActivationHook([&] { ++calls; });
    ASSERT_EQ(splash.Create(Quarters(40, 30)), TRUE);
    qttest::Settle();  // the window system may activate it on its own
    const int before = calls;
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&splash, &activate);
    EXPECT_EQ(calls, before + 1);
    QEvent other(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(&splash, &other);
    EXPECT_EQ(calls, before + 1);
}

}  // namespace
