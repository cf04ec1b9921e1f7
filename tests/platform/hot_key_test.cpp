#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QObject>
#include <QString>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/HotKeyGrabber.h"
#include "platform/WindowMessages.h"
#include "qt_spin.h"
#include "x_other_client.h"
#include "x_server_fixture.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

constexpr UINT kHookKeyMessage = WM_USER + 206;

struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class Recorder : public QObject, public MessageTarget {
  public:
    Recorder() : MessageTarget(this) {}
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        got.push_back({message, wParam, lParam});
        return 0;
    }
    std::vector<Received> got;
};

constexpr std::array<int, 1> kHandUpKey{VK_F12};

TEST(HotKeyGrabberTest, WithoutAnXDisplayItIsUnavailableAndDoesNothing) {
    ASSERT_NE(QGuiApplication::platformName(), QLatin1String("xcb"));
    HotKeyGrabber grabber;
    Recorder frame;
    EXPECT_FALSE(grabber.IsAvailable());
    EXPECT_EQ(grabber.SetFilterKey(&frame, kHookKeyMessage, kHandUpKey),
              HotKeyResult::kUnavailable);
    EXPECT_FALSE(grabber.KeyRefused());
    EXPECT_EQ(grabber.Lock(TRUE), FALSE);
    EXPECT_FALSE(grabber.IsLocked());
    grabber.StartHook();
    grabber.StopHook();
    qttest::Settle();
    EXPECT_TRUE(frame.got.empty());
}

TEST(HotKeyGrabberTest, ADisplayThatCannotBeOpenedIsUnavailable) {
    HotKeyGrabber grabber(QStringLiteral(":65000"));
    EXPECT_FALSE(grabber.IsAvailable());
}

TEST(HotKeyGrabberTest, F12PressedAnywherePostsTheHandUpMessage) {
    REQUIRE_X_SERVER();
    HotKeyGrabber grabber(QString::fromStdString(xtest::Server()->Name()));
    ASSERT_TRUE(grabber.IsAvailable());
    Recorder frame;
    ASSERT_EQ(grabber.SetFilterKey(&frame, kHookKeyMessage, kHandUpKey), HotKeyResult::kGrabbed);
    EXPECT_FALSE(grabber.KeyRefused());

    xtest::OtherClient keyboard(xtest::Server()->Name());
    ASSERT_NE(keyboard.display(), nullptr);
    keyboard.Tap(XK_F11);  // not listed: nothing
    keyboard.Tap(XK_F12);
    ASSERT_TRUE(qttest::SpinUntil([&] { return !frame.got.empty(); }));
    qttest::Settle();
    ASSERT_EQ(frame.got.size(), 1u);  // the release is no second press
    EXPECT_EQ(frame.got[0].message, kHookKeyMessage);
    EXPECT_EQ(frame.got[0].wParam, 123u);
    EXPECT_EQ(frame.got[0].lParam, 0);
}

TEST(HotKeyGrabberTest, F12WithCapsLockOnStillCounts) {
    REQUIRE_X_SERVER();
    HotKeyGrabber grabber(QString::fromStdString(xtest::Server()->Name()));
    Recorder frame;
    ASSERT_EQ(grabber.SetFilterKey(&frame, kHookKeyMessage, kHandUpKey), HotKeyResult::kGrabbed);
    xtest::OtherClient keyboard(xtest::Server()->Name());
    keyboard.Tap(XK_Caps_Lock);
    keyboard.Tap(XK_F12);
    keyboard.Tap(XK_Caps_Lock);
    ASSERT_TRUE(qttest::SpinUntil([&] { return !frame.got.empty(); }));
    EXPECT_EQ(frame.got[0].wParam, 123u);
}

TEST(HotKeyGrabberTest, ASecondGrabberOfTheSameKeyIsRefusedOnceAndTheFirstKeepsIt) {
    REQUIRE_X_SERVER();
    const QString name = QString::fromStdString(xtest::Server()->Name());
    HotKeyGrabber first(name);
    Recorder firstFrame;
    ASSERT_EQ(first.SetFilterKey(&firstFrame, kHookKeyMessage, kHandUpKey), HotKeyResult::kGrabbed);

    HotKeyGrabber second(name);
    Recorder secondFrame;
    EXPECT_EQ(second.SetFilterKey(&secondFrame, kHookKeyMessage, kHandUpKey),
              HotKeyResult::kRefused);
    EXPECT_TRUE(second.KeyRefused());
    EXPECT_TRUE(second.IsAvailable());  // a refusal is not the end of the grabber

    xtest::OtherClient keyboard(name.toStdString());
    keyboard.Tap(XK_F12);
    ASSERT_TRUE(qttest::SpinUntil([&] { return !firstFrame.got.empty(); }));
    qttest::Settle();
    EXPECT_TRUE(secondFrame.got.empty());

    // Once the first program lets go, the key can be had.
    first.SetFilterKey(&firstFrame, kHookKeyMessage, {});
    EXPECT_EQ(second.SetFilterKey(&secondFrame, kHookKeyMessage, kHandUpKey),
              HotKeyResult::kGrabbed);
    EXPECT_FALSE(second.KeyRefused());
}

TEST(HotKeyGrabberTest, DestroyingTheGrabberGivesTheKeyBack) {
    REQUIRE_X_SERVER();
    const QString name = QString::fromStdString(xtest::Server()->Name());
    Recorder frame;
    {
        HotKeyGrabber gone(name);
        ASSERT_EQ(gone.SetFilterKey(&frame, kHookKeyMessage, kHandUpKey), HotKeyResult::kGrabbed);
    }
    HotKeyGrabber next(name);
    EXPECT_EQ(next.SetFilterKey(&frame, kHookKeyMessage, kHandUpKey), HotKeyResult::kGrabbed);
}

TEST(HotKeyGrabberTest, APressForADestroyedTargetIsDropped) {
    REQUIRE_X_SERVER();
    HotKeyGrabber grabber(QString::fromStdString(xtest::Server()->Name()));
    auto frame = std::make_unique<Recorder>();
    ASSERT_EQ(grabber.SetFilterKey(frame.get(), kHookKeyMessage, kHandUpKey),
              HotKeyResult::kGrabbed);
    frame.reset();
    xtest::OtherClient keyboard(xtest::Server()->Name());
    keyboard.Tap(XK_F12);
    qttest::Settle(50);  // nothing to wait for: it must simply not crash
    Recorder later;
    ASSERT_EQ(grabber.SetFilterKey(&later, kHookKeyMessage, kHandUpKey), HotKeyResult::kGrabbed);
    keyboard.Tap(XK_F12);
    ASSERT_TRUE(qttest::SpinUntil([&] { return !later.got.empty(); }));
}

TEST(HotKeyGrabberTest, LockHoldsKeyboardAndPointerUntilReleased) {
    REQUIRE_X_SERVER();
    const QString name = QString::fromStdString(xtest::Server()->Name());
    HotKeyGrabber grabber(name);
    xtest::OtherClient other(name.toStdString());
    ASSERT_TRUE(other.CanGrabKeyboard());
    ASSERT_TRUE(other.CanGrabPointer());

    grabber.StartHook();
    ASSERT_EQ(grabber.Lock(TRUE), TRUE);
    EXPECT_TRUE(grabber.IsLocked());
    EXPECT_FALSE(other.CanGrabKeyboard());
    EXPECT_FALSE(other.CanGrabPointer());

    EXPECT_EQ(grabber.Lock(FALSE), TRUE);
    grabber.StopHook();
    EXPECT_FALSE(grabber.IsLocked());
    EXPECT_TRUE(other.CanGrabKeyboard());
    EXPECT_TRUE(other.CanGrabPointer());
}

TEST(HotKeyGrabberTest, TheHandUpKeyStillArrivesWhileInputIsLocked) {
    REQUIRE_X_SERVER();
    const QString name = QString::fromStdString(xtest::Server()->Name());
    HotKeyGrabber grabber(name);
    Recorder frame;
    ASSERT_EQ(grabber.SetFilterKey(&frame, kHookKeyMessage, kHandUpKey), HotKeyResult::kGrabbed);
    ASSERT_EQ(grabber.Lock(TRUE), TRUE);
    xtest::OtherClient keyboard(name.toStdString());
    keyboard.Tap(XK_a);  // swallowed
    keyboard.Tap(XK_F12);
    ASSERT_TRUE(qttest::SpinUntil([&] { return !frame.got.empty(); }));
    qttest::Settle();
    ASSERT_EQ(frame.got.size(), 1u);
    EXPECT_EQ(frame.got[0].wParam, 123u);
}

TEST(HotKeyGrabberTest, StoppingTheHooksReleasesALockStillHeld) {
    REQUIRE_X_SERVER();
    const QString name = QString::fromStdString(xtest::Server()->Name());
    HotKeyGrabber grabber(name);
    xtest::OtherClient other(name.toStdString());
    grabber.StartHook();
    ASSERT_EQ(grabber.Lock(TRUE), TRUE);
    grabber.StopHook();
    EXPECT_FALSE(grabber.IsLocked());
    EXPECT_TRUE(other.CanGrabKeyboard());
}

TEST(HotKeyGrabberTest, ALockHeldByAnotherProgramIsRefused) {
    REQUIRE_X_SERVER();
    const QString name = QString::fromStdString(xtest::Server()->Name());
    HotKeyGrabber holder(name);
    ASSERT_EQ(holder.Lock(TRUE), TRUE);
    HotKeyGrabber grabber(name);
    EXPECT_EQ(grabber.Lock(TRUE), FALSE);
    EXPECT_FALSE(grabber.IsLocked());
}

// While a remote member drives this computer its own keyboard and pointer are held (nobody
// else can take them), and what is injected for him still reaches the desktop.
TEST(HotKeyGrabberTest, HeldLocalDevicesLeaveOnlyInjectedInput) {
    REQUIRE_X_SERVER();
    const QString name = QString::fromStdString(xtest::Server()->Name());
    xtest::OtherClient other(name.toStdString());
    const int devices = other.GrabbableLocalDevices();
    ASSERT_GT(devices, 0) << "the server has no keyboard or pointer of its own";
    HotKeyGrabber grabber(name);
    ASSERT_EQ(grabber.HoldLocalDevices(TRUE), TRUE);
    EXPECT_TRUE(grabber.HoldsLocalDevices());
    EXPECT_EQ(other.GrabbableLocalDevices(), 0);
    EXPECT_TRUE(other.InjectedKeyArrives());
    // Not a lock: the core keyboard stays free for the desktop's programs.
    EXPECT_TRUE(other.CanGrabKeyboard());
    EXPECT_EQ(grabber.HoldLocalDevices(FALSE), TRUE);
    EXPECT_FALSE(grabber.HoldsLocalDevices());
    EXPECT_EQ(other.GrabbableLocalDevices(), devices);
}

// A locked computer's pointer stays where it was, however the mouse moves; unlocked it moves.
TEST(HotKeyGrabberTest, LockPinsThePointer) {
    REQUIRE_X_SERVER();
    const QString name = QString::fromStdString(xtest::Server()->Name());
    xtest::OtherClient mouse(name.toStdString());
    Display* d = mouse.display();
    auto moveTo = [&](int x, int y) {
        XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
        XSync(d, False);
    };
    auto at = [&] {
        Window root = 0, child = 0;
        int x = 0, y = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &wx, &wy, &mask);
        return std::make_pair(x, y);
    };
    moveTo(100, 120);
    ASSERT_EQ(at(), std::make_pair(100, 120));
    HotKeyGrabber grabber(name);
    ASSERT_EQ(grabber.Lock(TRUE), TRUE);
    moveTo(500, 400);
    EXPECT_EQ(at(), std::make_pair(100, 120));
    EXPECT_EQ(grabber.Lock(FALSE), TRUE);
    moveTo(500, 400);
    EXPECT_EQ(at(), std::make_pair(500, 400));
}

}  // namespace
