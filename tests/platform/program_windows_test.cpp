// The show mode of a remote command on the started program's windows, on a private X server
// without a window manager: the windows are found by their process id, each mode does what the
// X server alone can, and a program the runner starts gets its mode once its window shows.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QRect>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ProgramRunner.h"
#include "platform/ProgramWindows.h"
#include "qt_spin.h"
#include "temp_dir_fixture.h"
#include "x_server_fixture.h"

// Xlib last: its macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/XErrorTrap.h"

namespace {

constexpr char kOwnerEnv[] = "QV_PROGRAM_WINDOWS_OWNER";
constexpr char kOwnerTitle[] = "run mode probe";

// A top-level window of this test's own connection that claims to belong to process pid.
class OwnedWindow {
  public:
    OwnedWindow(std::int64_t pid, const QRect& rect, const char* title = "owned")
        : d_(XOpenDisplay(nullptr)) {
        if (!d_) return;
        w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), rect.x(), rect.y(),
                                 static_cast<unsigned>(rect.width()),
                                 static_cast<unsigned>(rect.height()), 0, 0, 0xFFFFFF);
        const unsigned long value = static_cast<unsigned long>(pid);
        XChangeProperty(d_, w_, XInternAtom(d_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
        XStoreName(d_, w_, title);
        XMapWindow(d_, w_);
        XSync(d_, False);
    }
    ~OwnedWindow() {
        if (!d_) return;
        XDestroyWindow(d_, w_);
        XCloseDisplay(d_);
    }
    OwnedWindow(const OwnedWindow&) = delete;
    OwnedWindow& operator=(const OwnedWindow&) = delete;
    Display* Dpy() const { return d_; }
    Window Id() const { return w_; }
    XWindowAttributes Attributes() const {
        XWindowAttributes a{};
        XSync(d_, False);
        XGetWindowAttributes(d_, w_, &a);
        return a;
    }

  private:
    Display* d_ = nullptr;
    Window w_ = 0;
};

// A process id no program here has.
constexpr std::int64_t kFakePid = 0x3FFFFF00;

TEST(ProgramWindows, EachShowModeOnTheWindowsOfTheProcess) {
    REQUIRE_X_SERVER();
    struct Case {
        int mode;
        int acted;
        bool shown;
        QRect rect;  // after the mode
    };
    const QRect start(40, 30, 200, 100);
    const Case cases[] = {
        {program_windows::kShowNormal, 0, true, start},
        {program_windows::kShowMinimized, 1, false, start},
        {program_windows::kShowMaximized, 1, true, QRect(0, 0, 1024, 768)},
        {program_windows::kShowHidden, 1, false, start},
        {7, 0, true, start},
    };
    for (const Case& c : cases) {
        OwnedWindow mine(kFakePid, start);
        OwnedWindow other(kFakePid + 1, start);
        ASSERT_NE(mine.Dpy(), nullptr);
        ASSERT_EQ(program_windows::ShownWindowsOf(kFakePid).size(), 1u);
        EXPECT_EQ(program_windows::ApplyShowMode(kFakePid, c.mode), c.acted) << c.mode;
        const XWindowAttributes a = mine.Attributes();
        EXPECT_EQ(a.map_state == IsViewable, c.shown) << c.mode;
        EXPECT_EQ(QRect(a.x, a.y, a.width, a.height), c.rect) << c.mode;
        // Another program's window is left alone.
        const XWindowAttributes b = other.Attributes();
        EXPECT_EQ(b.map_state, IsViewable) << c.mode;
        EXPECT_EQ(QRect(b.x, b.y, b.width, b.height), start) << c.mode;
    }
    // No window of that process: nothing to do.
    EXPECT_EQ(program_windows::ApplyShowMode(kFakePid, program_windows::kShowHidden), 0);
    EXPECT_TRUE(program_windows::ShownWindowsOf(0).empty());
}

TEST(ProgramWindows, AWindowShownLaterWithinTheWaitTakesTheMode) {
    REQUIRE_X_SERVER();
    program_windows::ApplyShowModeWhenShown(kFakePid, program_windows::kShowMaximized, 5000);
    qttest::RunFor(300);
    OwnedWindow late(kFakePid, QRect(10, 10, 50, 50));
    EXPECT_TRUE(qttest::SpinUntil([&] {
        const XWindowAttributes a = late.Attributes();
        return a.width == 1024 && a.height == 768;
    }));
    // After the wait a new window is not looked for any more.
    program_windows::ApplyShowModeWhenShown(kFakePid + 2, program_windows::kShowHidden, 200);
    qttest::RunFor(500);
    OwnedWindow tooLate(kFakePid + 2, QRect(10, 10, 50, 50));
    qttest::RunFor(300);
    EXPECT_EQ(tooLate.Attributes().map_state, IsViewable);
}

// Not a test of its own: the program the runner starts in the next test (this test program
// again), which shows one window of its process and stays until it is ended.
TEST(ProgramWindowsOwner, ShowsAWindowUntilEnded) {
    if (!std::getenv(kOwnerEnv)) GTEST_SKIP() << "started by the runner test only";
    OwnedWindow window(::getpid(), QRect(60, 60, 120, 80), kOwnerTitle);
    ASSERT_NE(window.Dpy(), nullptr);
    for (int i = 0; i < 300; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// The windows named kOwnerTitle and the process each claims.
std::vector<std::pair<Window, long>> Probes(Display* d) {
    std::vector<std::pair<Window, long>> out;
    XErrorTrap trap(d);  // the probe's window may go while it is looked at
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &up, &children, &count)) return out;
    for (unsigned int i = 0; i < count; ++i) {
        char* name = nullptr;
        if (XFetchName(d, children[i], &name) && name && std::string(name) == kOwnerTitle) {
            Atom type = 0;
            int format = 0;
            unsigned long n = 0, after = 0;
            unsigned char* data = nullptr;
            long pid = 0;
            if (XGetWindowProperty(d, children[i], XInternAtom(d, "_NET_WM_PID", False), 0, 1,
                                   False, XA_CARDINAL, &type, &format, &n, &after,
                                   &data) == Success &&
                data && n == 1)
                pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
            if (data) XFree(data);
            out.emplace_back(children[i], pid);
        }
        if (name) XFree(name);
    }
    if (children) XFree(children);
    trap.Sync();
    return out;
}

TEST(ProgramWindows, TheRunnerGivesTheStartedProgramsWindowItsMode) {
    REQUIRE_X_SERVER();
    testfs::ScopedEnv owner(kOwnerEnv, "1");
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    DesktopProgramRunner runner;
    for (const int mode : {ProgramRunner::kShowHidden, ProgramRunner::kShowNormal}) {
        ASSERT_TRUE(runner.Run(self, "--gtest_filter=ProgramWindowsOwner.*", "", mode));
        std::vector<std::pair<Window, long>> probes;
        ASSERT_TRUE(qttest::SpinUntil([&] {
            probes = Probes(d);
            return !probes.empty();
        })) << mode;
        ASSERT_EQ(probes.size(), 1u);
        const auto [window, pid] = probes.front();
        ASSERT_GT(pid, 0);
        if (mode == ProgramRunner::kShowHidden) {
            EXPECT_TRUE(qttest::SpinUntil([&] {
                XWindowAttributes a{};
                return XGetWindowAttributes(d, window, &a) && a.map_state == IsUnmapped;
            }));
        } else {
            qttest::RunFor(500);
            XWindowAttributes a{};
            ASSERT_TRUE(XGetWindowAttributes(d, window, &a));
            EXPECT_EQ(a.map_state, IsViewable);
        }
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        EXPECT_TRUE(qttest::SpinUntil([&] { return Probes(d).empty(); })) << mode;
    }
    XCloseDisplay(d);
}

}  // namespace
