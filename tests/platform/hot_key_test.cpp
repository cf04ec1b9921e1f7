#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

constexpr UINT kHookKeyMessage = WM_USER + 206;
constexpr int kServerStartMs = 10000;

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

// A private X server for the tests of this program: Xvfb picks a free display number itself
// and writes it to a pipe, so parallel test programs never collide.
class PrivateXServer {
  public:
    PrivateXServer() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args{"Xvfb",        "-displayfd", fd,    "-screen", "0",
                                      "1024x768x24", "-nolisten",  "tcp", "-noreset"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            pid_ = -1;
            ::close(fds[0]);
            return;
        }
        // The number arrives once the server takes connections; a bounded wait for it.
        std::string number;
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kServerStartMs);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char c;
            if (::read(fds[0], &c, 1) != 1) break;
            if (c == '\n') {
                name_ = ":" + number;
                break;
            }
            number += c;
        }
        ::close(fds[0]);
    }
    ~PrivateXServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool Running() const { return pid_ > 0 && !name_.empty(); }
    const std::string& Name() const { return name_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
};

// The program's X server: one per test program, started on first use.
PrivateXServer* Server() {
    static PrivateXServer server;
    return &server;
}

#define REQUIRE_X_SERVER()                                                  \
    do {                                                                    \
        if (!Server()->Running()) GTEST_SKIP() << "Xvfb cannot be started"; \
    } while (0)

// Another client of the same server: it presses keys as a keyboard would and tries the grabs
// a second program would try.
class OtherClient {
  public:
    explicit OtherClient(const std::string& name) : display_(XOpenDisplay(name.c_str())) {}
    ~OtherClient() {
        if (display_) XCloseDisplay(display_);
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    Display* display() const { return display_; }

    void Tap(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(display_, sym);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        XSync(display_, False);
    }
    bool CanGrabKeyboard() {
        const bool ok = XGrabKeyboard(display_, DefaultRootWindow(display_), False, GrabModeAsync,
                                      GrabModeAsync, CurrentTime) == GrabSuccess;
        if (ok) XUngrabKeyboard(display_, CurrentTime);
        XSync(display_, False);
        return ok;
    }
    bool CanGrabPointer() {
        const bool ok =
            XGrabPointer(display_, DefaultRootWindow(display_), False, ButtonPressMask,
                         GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
        if (ok) XUngrabPointer(display_, CurrentTime);
        XSync(display_, False);
        return ok;
    }

    // How many of the server's own keyboards and pointers (not the XTest ones) this client
    // can grab now.
    int GrabbableLocalDevices() {
        int major = 2, minor = 0;
        if (XIQueryVersion(display_, &major, &minor) != Success) return -1;
        int count = 0;
        XIDeviceInfo* devices = XIQueryDevice(display_, XIAllDevices, &count);
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XIEventMask mask{XIAllDevices, sizeof bits, bits};
        int grabbable = 0;
        for (int i = 0; i < count; ++i) {
            const XIDeviceInfo& d = devices[i];
            if (d.use != XISlaveKeyboard && d.use != XISlavePointer) continue;
            if (std::strstr(d.name, "XTEST")) continue;
            mask.deviceid = d.deviceid;
            if (XIGrabDevice(display_, d.deviceid, DefaultRootWindow(display_), CurrentTime, None,
                             XIGrabModeAsync, XIGrabModeAsync, False, &mask) == GrabSuccess) {
                ++grabbable;
                XIUngrabDevice(display_, d.deviceid, CurrentTime);
            }
        }
        XIFreeDeviceInfo(devices);
        XSync(display_, False);
        return grabbable;
    }
    // A focused window of this client sees a key injected through XTest.
    bool InjectedKeyArrives() {
        const Window w =
            XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 50, 50, 0, 0, 0);
        XSelectInput(display_, w, KeyPressMask | StructureNotifyMask);
        XMapWindow(display_, w);
        XEvent e;
        for (int i = 0; i < 200; ++i) {
            if (XCheckTypedWindowEvent(display_, w, MapNotify, &e)) break;
            ::usleep(10000);
        }
        XSetInputFocus(display_, w, RevertToParent, CurrentTime);
        XSync(display_, False);
        Tap(XK_a);
        bool arrived = false;
        for (int i = 0; i < 200 && !arrived; ++i) {
            arrived = XCheckTypedWindowEvent(display_, w, KeyPress, &e);
            if (!arrived) ::usleep(10000);
        }
        XDestroyWindow(display_, w);
        XSync(display_, False);
        return arrived;
    }

  private:
    Display* display_;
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
    HotKeyGrabber grabber(QString::fromStdString(Server()->Name()));
    ASSERT_TRUE(grabber.IsAvailable());
    Recorder frame;
    ASSERT_EQ(grabber.SetFilterKey(&frame, kHookKeyMessage, kHandUpKey), HotKeyResult::kGrabbed);
    EXPECT_FALSE(grabber.KeyRefused());

    OtherClient keyboard(Server()->Name());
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
    HotKeyGrabber grabber(QString::fromStdString(Server()->Name()));
    Recorder frame;
    ASSERT_EQ(grabber.SetFilterKey(&frame, kHookKeyMessage, kHandUpKey), HotKeyResult::kGrabbed);
    OtherClient keyboard(Server()->Name());
    keyboard.Tap(XK_Caps_Lock);
    keyboard.Tap(XK_F12);
    keyboard.Tap(XK_Caps_Lock);
    ASSERT_TRUE(qttest::SpinUntil([&] { return !frame.got.empty(); }));
    EXPECT_EQ(frame.got[0].wParam, 123u);
}

TEST(HotKeyGrabberTest, ASecondGrabberOfTheSameKeyIsRefusedOnceAndTheFirstKeepsIt) {
    REQUIRE_X_SERVER();
    const QString name = QString::fromStdString(Server()->Name());
    HotKeyGrabber first(name);
    Recorder firstFrame;
    ASSERT_EQ(first.SetFilterKey(&firstFrame, kHookKeyMessage, kHandUpKey), HotKeyResult::kGrabbed);

    HotKeyGrabber second(name);
    Recorder secondFrame;
    EXPECT_EQ(second.SetFilterKey(&secondFrame, kHookKeyMessage, kHandUpKey),
              HotKeyResult::kRefused);
    EXPECT_TRUE(second.KeyRefused());
    EXPECT_TRUE(second.IsAvailable());  // a refusal is not the end of the grabber

    OtherClient keyboard(name.toStdString());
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
    const QString name = QString::fromStdString(Server()->Name());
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
    HotKeyGrabber grabber(QString::fromStdString(Server()->Name()));
    auto frame = std::make_unique<Recorder>();
    ASSERT_EQ(grabber.SetFilterKey(frame.get(), kHookKeyMessage, kHandUpKey),
              HotKeyResult::kGrabbed);
    frame.reset();
    OtherClient keyboard(Server()->Name());
    keyboard.Tap(XK_F12);
    qttest::Settle(50);  // nothing to wait for: it must simply not crash
    Recorder later;
    ASSERT_EQ(grabber.SetFilterKey(&later, kHookKeyMessage, kHandUpKey), HotKeyResult::kGrabbed);
    keyboard.Tap(XK_F12);
    ASSERT_TRUE(qttest::SpinUntil([&] { return !later.got.empty(); }));
}

TEST(HotKeyGrabberTest, LockHoldsKeyboardAndPointerUntilReleased) {
    REQUIRE_X_SERVER();
    const QString name = QString::fromStdString(Server()->Name());
    HotKeyGrabber grabber(name);
    OtherClient other(name.toStdString());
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
    const QString name = QString::fromStdString(Server()->Name());
    HotKeyGrabber grabber(name);
    Recorder frame;
    ASSERT_EQ(grabber.SetFilterKey(&frame, kHookKeyMessage, kHandUpKey), HotKeyResult::kGrabbed);
    ASSERT_EQ(grabber.Lock(TRUE), TRUE);
    OtherClient keyboard(name.toStdString());
    keyboard.Tap(XK_a);  // swallowed
    keyboard.Tap(XK_F12);
    ASSERT_TRUE(qttest::SpinUntil([&] { return !frame.got.empty(); }));
    qttest::Settle();
    ASSERT_EQ(frame.got.size(), 1u);
    EXPECT_EQ(frame.got[0].wParam, 123u);
}

TEST(HotKeyGrabberTest, StoppingTheHooksReleasesALockStillHeld) {
    REQUIRE_X_SERVER();
    const QString name = QString::fromStdString(Server()->Name());
    HotKeyGrabber grabber(name);
    OtherClient other(name.toStdString());
    grabber.StartHook();
    ASSERT_EQ(grabber.Lock(TRUE), TRUE);
    grabber.StopHook();
    EXPECT_FALSE(grabber.IsLocked());
    EXPECT_TRUE(other.CanGrabKeyboard());
}

TEST(HotKeyGrabberTest, ALockHeldByAnotherProgramIsRefused) {
    REQUIRE_X_SERVER();
    const QString name = QString::fromStdString(Server()->Name());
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
    const QString name = QString::fromStdString(Server()->Name());
    OtherClient other(name.toStdString());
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
    const QString name = QString::fromStdString(Server()->Name());
    OtherClient mouse(name.toStdString());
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
