#include "platform/ProgramWindows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>

// Xlib last: its macros would clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/XErrorTrap.h"

namespace program_windows {
namespace {

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// One CARDINAL or WINDOW property value of a window; false when it has none.
bool LongProperty(Display* d, Window w, Atom property, Atom type, unsigned long* value) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool ok = XGetWindowProperty(d, w, property, 0, 1, False, type, &actual, &format, &count,
                                       &after, &data) == Success &&
                    actual == type && format == 32 && count == 1 && data;
    if (ok) *value = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return ok;
}

bool HasWindowManager(Display* d) {
    unsigned long check = 0;
    const Atom supporting = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    return LongProperty(d, DefaultRootWindow(d), supporting, XA_WINDOW, &check) && check != 0;
}

// The windows below parent (a window manager's frames included, two levels down) whose
// _NET_WM_PID is pid and that are shown.
void Collect(Display* d, Window parent, Atom pidAtom, unsigned long pid, int depth,
             std::vector<unsigned long>& out) {
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i) {
        const Window w = children[i];
        unsigned long owner = 0;
        if (LongProperty(d, w, pidAtom, XA_CARDINAL, &owner)) {
            XWindowAttributes a{};
            if (owner == pid && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable)
                out.push_back(w);
        } else if (depth > 0) {
            Collect(d, w, pidAtom, pid, depth - 1, out);
        }
    }
    if (children) XFree(children);
}

std::vector<unsigned long> Find(Display* d, std::int64_t pid) {
    std::vector<unsigned long> out;
    if (pid <= 0) return out;
    XErrorTrap trap(d);  // a window may go while it is looked at
    Collect(d, DefaultRootWindow(d), XInternAtom(d, "_NET_WM_PID", False),
            static_cast<unsigned long>(pid), 2, out);
    trap.Sync();
    return out;
}

// A request to the window manager about window w (a client message to the root window).
void AskWindowManager(Display* d, Window w, const char* type, long a0, long a1, long a2) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, type, False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = a0;
    e.xclient.data.l[1] = a1;
    e.xclient.data.l[2] = a2;
    e.xclient.data.l[3] = 1;  // from an application
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &e);
}

void Apply(Display* d, Window w, int mode, bool managed) {
    const int screen = DefaultScreen(d);
    switch (mode) {
        case kShowMinimized:
            if (managed)
                XIconifyWindow(d, w, screen);
            else
                XUnmapWindow(d, w);
            break;
        case kShowMaximized:
            if (managed) {
                // Add (1) both maximised states.
                AskWindowManager(
                    d, w, "_NET_WM_STATE", 1,
                    static_cast<long>(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
                    static_cast<long>(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False)));
            } else {
                XMoveResizeWindow(d, w, 0, 0, static_cast<unsigned>(DisplayWidth(d, screen)),
                                  static_cast<unsigned>(DisplayHeight(d, screen)));
            }
            break;
        case kShowHidden:
            XWithdrawWindow(d, w, screen);
            break;
        default:
            break;
    }
}

int ApplyOn(Display* d, std::int64_t pid, int mode) {
    if (mode != kShowMinimized && mode != kShowMaximized && mode != kShowHidden) return 0;
    const std::vector<unsigned long> windows = Find(d, pid);
    if (windows.empty()) return 0;
    const bool managed = HasWindowManager(d);
    XErrorTrap trap(d);
    for (unsigned long w : windows)
        Apply(d, w, mode, managed);
    trap.Sync();
    return static_cast<int>(windows.size());
}

}  // namespace

std::vector<unsigned long> ShownWindowsOf(std::int64_t pid) {
    DisplayPtr d(XOpenDisplay(nullptr));
    return d ? Find(d.get(), pid) : std::vector<unsigned long>{};
}

int ApplyShowMode(std::int64_t pid, int mode) {
    DisplayPtr d(XOpenDisplay(nullptr));
    return d ? ApplyOn(d.get(), pid, mode) : 0;
}

void ApplyShowModeWhenShown(std::int64_t pid, int mode, int waitMs) {
    if (pid <= 0 || mode == kShowNormal || !QCoreApplication::instance()) return;
    if (mode != kShowMinimized && mode != kShowMaximized && mode != kShowHidden) return;
    auto display = std::make_shared<DisplayPtr>(XOpenDisplay(nullptr));
    if (!*display) return;
    auto* timer = new QTimer(QCoreApplication::instance());
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        if (ApplyOn(display->get(), pid, mode) > 0 || clock->elapsed() >= waitMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(kLookEveryMs);
}

}  // namespace program_windows
