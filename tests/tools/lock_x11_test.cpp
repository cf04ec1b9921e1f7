// The lock under a real X server: the input lock a locked student's computer takes keeps
// other programs from the keyboard and the pointer until the unlock, and a lock that another
// program kept from being taken is taken on a later retry.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/HotKeyGrabber.h"
#include "qt_spin.h"
#include "tools/ScreenLockControl.h"
#include "x_other_client.h"
#include "x_server_fixture.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

TEST(ScreenLockOnX, OtherProgramsCannotGrabWhileLockedAndCanAfterUnlock) {
    REQUIRE_X_SERVER();
    HotKeyGrabber grabber(QString::fromStdString(xtest::Server()->Name()));
    ASSERT_TRUE(grabber.IsAvailable());
    xtest::OtherClient other(xtest::Server()->Name());
    ASSERT_NE(other.display(), nullptr);

    // Another program holds the keyboard when the lock comes.
    ASSERT_EQ(XGrabKeyboard(other.display(), DefaultRootWindow(other.display()), False,
                            GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    XSync(other.display(), False);

    ScreenLockControl::Hooks hooks;
    hooks.lockInput = [&](bool lock) { return grabber.Lock(lock ? TRUE : FALSE) != FALSE; };
    hooks.screenGeometry = [] { return QRect(0, 0, 200, 100); };
    ScreenLockControl control(hooks);
    const BYTE lockBlack[] = {0, 1};
    control.OnCommand(lockBlack, 2);
    EXPECT_TRUE(control.IsLocked());
    EXPECT_FALSE(control.InputHeld());

    XUngrabKeyboard(other.display(), CurrentTime);
    XSync(other.display(), False);
    ASSERT_TRUE(qttest::SpinUntil([&] { return control.InputHeld(); }, 5000));
    EXPECT_FALSE(other.CanGrabKeyboard());
    EXPECT_FALSE(other.CanGrabPointer());

    const BYTE unlock[] = {1};
    control.OnCommand(unlock, 1);
    EXPECT_TRUE(other.CanGrabKeyboard());
    EXPECT_TRUE(other.CanGrabPointer());
}

// Keys typed while the computer is locked reach no window; after the unlock they do again.
TEST(ScreenLockOnX, TypedKeysReachNoWindowWhileLocked) {
    REQUIRE_X_SERVER();
    HotKeyGrabber grabber(QString::fromStdString(xtest::Server()->Name()));
    ASSERT_TRUE(grabber.IsAvailable());
    xtest::OtherClient other(xtest::Server()->Name());
    Display* d = other.display();
    ASSERT_NE(d, nullptr);
    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 100, 100, 0, 0, 0);
    XSelectInput(d, window, KeyPressMask | StructureNotifyMask);
    XMapWindow(d, window);
    XEvent event;
    bool mapped = false;
    for (int i = 0; i < 100 && !mapped; ++i) {
        XSync(d, False);
        while (XCheckWindowEvent(d, window, StructureNotifyMask, &event))
            mapped = mapped || event.type == MapNotify;
        if (!mapped) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(mapped);
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    XSync(d, False);
    auto keysArrived = [&] {
        other.Tap(XK_a);
        qttest::Settle(20);  // the grabber reads its connection
        XSync(d, False);
        int presses = 0;
        while (XCheckWindowEvent(d, window, KeyPressMask, &event))
            ++presses;
        return presses;
    };
    ASSERT_GT(keysArrived(), 0);  // the window takes keys as long as nothing is locked

    ScreenLockControl::Hooks hooks;
    hooks.lockInput = [&](bool lock) { return grabber.Lock(lock ? TRUE : FALSE) != FALSE; };
    hooks.screenGeometry = [] { return QRect(0, 0, 200, 100); };
    ScreenLockControl control(hooks);
    control.Lock(true);
    ASSERT_TRUE(control.InputHeld());
    EXPECT_EQ(keysArrived(), 0);
    control.Unlock();
    EXPECT_GT(keysArrived(), 0);
    XDestroyWindow(d, window);
    XSync(d, False);
}

}  // namespace
