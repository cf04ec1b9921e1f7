// The lock under a real X server: the input lock a locked student's computer takes keeps
// other programs from the keyboard and the pointer until the unlock, and a lock that another
// program kept from being taken is taken on a later retry.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/HotKeyGrabber.h"
#include "qt_spin.h"
#include "tools/ScreenLockControl.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

constexpr int kServerStartMs = 10000;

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

  private:
    Display* display_;
};

TEST(ScreenLockOnX, OtherProgramsCannotGrabWhileLockedAndCanAfterUnlock) {
    REQUIRE_X_SERVER();
    HotKeyGrabber grabber(QString::fromStdString(Server()->Name()));
    ASSERT_TRUE(grabber.IsAvailable());
    OtherClient other(Server()->Name());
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
    HotKeyGrabber grabber(QString::fromStdString(Server()->Name()));
    ASSERT_TRUE(grabber.IsAvailable());
    OtherClient other(Server()->Name());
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
