#include "screen/X11Desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr int kIconSize = 16;
constexpr long kMaxPropertyLongs = 1 << 20;  // 4 MB of a property at most

// X reports request errors asynchronously. On the desktops' own connections a window that went
// away between two calls is not a reason to end the program: those errors are dropped, others
// are reported. Errors of every other connection (Qt's among them) go to the handler that was
// there before, as if this one did not exist. Xlib has one handler per process.
struct DesktopErrors {
    std::mutex lock;
    std::vector<Display*> displays;
    XErrorHandler previous = nullptr;
};

DesktopErrors& Errors() {
    static DesktopErrors errors;
    return errors;
}

int OnXError(Display* display, XErrorEvent* error) {
    DesktopErrors& e = Errors();
    XErrorHandler previous = nullptr;
    bool own = false;
    {
        std::lock_guard<std::mutex> guard(e.lock);
        own = std::find(e.displays.begin(), e.displays.end(), display) != e.displays.end();
        previous = e.previous;
    }
    if (!own) return previous ? previous(display, error) : 0;
    switch (error->error_code) {
        case BadWindow:
        case BadDrawable:
        case BadMatch:
            return 0;  // the window is gone, or not (yet) what it was
        default:
            std::fprintf(stderr, "X11Desktop: X error %d (request %d.%d)\n", error->error_code,
                         error->request_code, error->minor_code);
            return 0;
    }
}

void WatchErrorsOf(Display* display) {
    DesktopErrors& e = Errors();
    std::lock_guard<std::mutex> guard(e.lock);
    e.displays.push_back(display);
    // Ours on top of whatever handler is there now (set again when someone replaced it).
    const XErrorHandler current = XSetErrorHandler(&OnXError);
    if (current != &OnXError) e.previous = current;
}

void ForgetErrorsOf(Display* display) {
    DesktopErrors& e = Errors();
    std::lock_guard<std::mutex> guard(e.lock);
    e.displays.erase(std::remove(e.displays.begin(), e.displays.end(), display), e.displays.end());
}

struct XFreeDeleter {
    void operator()(void* p) const {
        if (p) XFree(p);
    }
};

}  // namespace

struct X11Desktop::Impl {
    Display* display = nullptr;
    Window root = 0;
    bool shm = false;
    XShmSegmentInfo segment{};
    XImage* shmImage = nullptr;
    QSize shmSize;
    Atom activeWindow = 0, clientListStacking = 0, wmState = 0, wmStateAbove = 0, wmName = 0,
         utf8 = 0, wmIcon = 0, supportingWm = 0;

    ~Impl() {
        DropShm();
        if (!display) return;
        XCloseDisplay(display);
        ForgetErrorsOf(display);
    }
    void DropShm() {
        if (!shmImage) return;
        XShmDetach(display, &segment);
        XDestroyImage(shmImage);
        shmdt(segment.shmaddr);
        shmImage = nullptr;
        shmSize = QSize();
    }
    bool MakeShm(QSize size) {
        if (shmImage && shmSize == size) return true;
        DropShm();
        const int screen = DefaultScreen(display);
        segment = {};
        shmImage = XShmCreateImage(display, DefaultVisual(display, screen),
                                   static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap,
                                   nullptr, &segment, static_cast<unsigned>(size.width()),
                                   static_cast<unsigned>(size.height()));
        if (!shmImage) return false;
        segment.shmid =
            shmget(IPC_PRIVATE, static_cast<std::size_t>(shmImage->bytes_per_line) * size.height(),
                   IPC_CREAT | 0600);
        if (segment.shmid < 0) {
            XDestroyImage(shmImage);
            shmImage = nullptr;
            return false;
        }
        segment.shmaddr = shmImage->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
        segment.readOnly = False;
        // Marked for removal at once: the segment goes away with the last detach, even when
        // the program does not end cleanly.
        const bool attached =
            segment.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display, &segment);
        shmctl(segment.shmid, IPC_RMID, nullptr);
        if (!attached) {
            if (segment.shmaddr != reinterpret_cast<char*>(-1)) shmdt(segment.shmaddr);
            shmImage->data = nullptr;
            XDestroyImage(shmImage);
            shmImage = nullptr;
            return false;
        }
        XSync(display, False);
        shmSize = size;
        return true;
    }
    bool HasWindowManager() const {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool ok = XGetWindowProperty(display, root, supportingWm, 0, 1, False, XA_WINDOW,
                                           &type, &format, &count, &after, &data) == Success &&
                        data && count == 1;
        std::unique_ptr<void, XFreeDeleter> hold(data);
        return ok;
    }
    std::vector<unsigned long> Longs(Window w, Atom property, Atom type, long max) const {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> out;
        if (XGetWindowProperty(display, w, property, 0, max, False, type, &actual, &format, &count,
                               &after, &data) != Success)
            return out;
        std::unique_ptr<void, XFreeDeleter> hold(data);
        if (!data || format != 32) return out;
        const auto* v = reinterpret_cast<const unsigned long*>(data);
        out.assign(v, v + count);
        return out;
    }
    // A request about window w to the window manager (a client message to the root window).
    void SendToWindowManager(Window w, Atom messageType, long l0, long l1 = 0, long l3 = 0) const {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = messageType;
        e.xclient.format = 32;
        e.xclient.data.l[0] = l0;
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[3] = l3;
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }
};

std::unique_ptr<X11Desktop> X11Desktop::Open() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return nullptr;
    WatchErrorsOf(d);
    auto impl = std::make_unique<Impl>();
    impl->display = d;
    impl->root = DefaultRootWindow(d);
    int major = 0, minor = 0;
    Bool pixmaps = False;
    impl->shm = XShmQueryVersion(d, &major, &minor, &pixmaps) != 0;
    impl->activeWindow = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    impl->clientListStacking = XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False);
    impl->wmState = XInternAtom(d, "_NET_WM_STATE", False);
    impl->wmStateAbove = XInternAtom(d, "_NET_WM_STATE_ABOVE", False);
    impl->wmName = XInternAtom(d, "_NET_WM_NAME", False);
    impl->utf8 = XInternAtom(d, "UTF8_STRING", False);
    impl->wmIcon = XInternAtom(d, "_NET_WM_ICON", False);
    impl->supportingWm = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    std::unique_ptr<X11Desktop> desktop(new X11Desktop(std::move(impl)));
    return desktop;
}

X11Desktop::X11Desktop(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    const int s = DefaultScreen(impl_->display);
    screen_ = QRect(0, 0, DisplayWidth(impl_->display, s), DisplayHeight(impl_->display, s));
}

X11Desktop::~X11Desktop() = default;

bool X11Desktop::UsesSharedMemory() const {
    return impl_->shm;
}

QImage X11Desktop::Grab(const QRect& wanted) {
    QImage out;
    if (!GrabInto(wanted, out)) return {};
    return out;
}

bool X11Desktop::GrabInto(const QRect& wanted, QImage& out, bool borrow) {
    const QRect area = wanted & screen_;
    if (area.isEmpty()) return false;
    std::lock_guard<std::mutex> guard(lock_);
    Display* d = impl_->display;
    XImage* image = nullptr;
    bool own = false;
    if (impl_->shm && impl_->MakeShm(area.size()) &&
        XShmGetImage(d, impl_->root, impl_->shmImage, area.x(), area.y(), AllPlanes)) {
        image = impl_->shmImage;
    } else {
        image = XGetImage(d, impl_->root, area.x(), area.y(), static_cast<unsigned>(area.width()),
                          static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
        own = true;
    }
    if (!image) return false;
    if (borrow && !own && image->bits_per_pixel == 32) {
        out = QImage(reinterpret_cast<const uchar*>(image->data), area.width(), area.height(),
                     image->bytes_per_line, QImage::Format_RGB32);
        return true;
    }
    if (out.size() != area.size() || out.format() != QImage::Format_RGB32)
        out = QImage(area.size(), QImage::Format_RGB32);
    if (out.isNull()) {
        if (own) XDestroyImage(image);
        return false;
    }
    if (image->bits_per_pixel == 32) {
        const std::size_t rowBytes = static_cast<std::size_t>(area.width()) * 4;
        for (int y = 0; y < area.height(); ++y)
            std::memcpy(out.scanLine(y),
                        image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line,
                        rowBytes);
    } else {
        for (int y = 0; y < area.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < area.width(); ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                row[x] = qRgb(static_cast<int>((p & image->red_mask) * 255 / image->red_mask),
                              static_cast<int>((p & image->green_mask) * 255 / image->green_mask),
                              static_cast<int>((p & image->blue_mask) * 255 / image->blue_mask));
            }
        }
    }
    if (own) XDestroyImage(image);
    return true;
}

bool X11Desktop::Pointer(QPoint* at) {
    std::lock_guard<std::mutex> guard(lock_);
    Window rootReturn = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(impl_->display, impl_->root, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask))
        return false;
    *at = QPoint(rx, ry);
    return true;
}

DesktopWindow X11Desktop::Parent(DesktopWindow window) {
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(impl_->display, window, &rootReturn, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    return parent;
}

DesktopWindow X11Desktop::ActiveWindow() {
    std::lock_guard<std::mutex> guard(lock_);
    const auto v = impl_->Longs(impl_->root, impl_->activeWindow, XA_WINDOW, 1);
    if (!v.empty() && v[0] != 0) return v[0];
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(impl_->display, &focus, &revert);
    return focus > PointerRoot ? focus : 0;
}

bool X11Desktop::InFront(DesktopWindow window) {
    if (window == 0) return false;
    DesktopWindow w = ActiveWindow();
    std::lock_guard<std::mutex> guard(lock_);
    for (int depth = 0; w != 0 && w != impl_->root && depth < 64; ++depth) {
        if (w == window) return true;
        w = Parent(w);
    }
    return false;
}

bool X11Desktop::Exists(DesktopWindow window) {
    if (window == 0) return false;
    std::lock_guard<std::mutex> guard(lock_);
    XWindowAttributes a{};
    return XGetWindowAttributes(impl_->display, window, &a) != 0;
}

DesktopWindow X11Desktop::TopLevelOf(DesktopWindow window) {
    // The child of the root that holds the window: its frame when a window manager made one.
    DesktopWindow w = window;
    for (int depth = 0; depth < 64; ++depth) {
        const DesktopWindow p = Parent(w);
        if (p == 0 || p == impl_->root) return w;
        w = p;
    }
    return window;
}

QRect X11Desktop::WindowRect(DesktopWindow window) {
    if (window == 0) return {};
    std::lock_guard<std::mutex> guard(lock_);
    const DesktopWindow outer = TopLevelOf(window);
    XWindowAttributes a{};
    if (!XGetWindowAttributes(impl_->display, outer, &a)) return {};
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(impl_->display, outer, impl_->root, 0, 0, &x, &y, &child);
    return QRect(x, y, a.width, a.height);
}

QString X11Desktop::Title(DesktopWindow window) {
    std::lock_guard<std::mutex> guard(lock_);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(impl_->display, window, impl_->wmName, 0, 1024, False, impl_->utf8,
                           &type, &format, &count, &after, &data) == Success &&
        data && format == 8 && count > 0) {
        const QString title =
            QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
        XFree(data);
        return title;
    }
    if (data) XFree(data);
    char* name = nullptr;
    if (XFetchName(impl_->display, window, &name) && name) {
        const QString title = QString::fromLocal8Bit(name);
        XFree(name);
        return title;
    }
    return {};
}

std::vector<DesktopWindowInfo> X11Desktop::TopLevelWindows(DesktopWindow own) {
    std::vector<DesktopWindow> candidates;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const auto stacking = impl_->Longs(impl_->root, impl_->clientListStacking, XA_WINDOW, 4096);
        if (!stacking.empty()) {
            // Top of the stack first, as the list shows them.
            candidates.assign(stacking.rbegin(), stacking.rend());
        } else {
            Window rootReturn = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(impl_->display, impl_->root, &rootReturn, &parent, &children, &count)) {
                for (unsigned int i = count; i-- > 0;) {
                    XWindowAttributes a{};
                    // Mapped, not a pop-up (menus and tool tips bypass the window manager).
                    if (XGetWindowAttributes(impl_->display, children[i], &a) &&
                        a.map_state == IsViewable && !a.override_redirect)
                        candidates.push_back(children[i]);
                }
                if (children) XFree(children);
            }
        }
    }
    std::vector<DesktopWindowInfo> out;
    for (DesktopWindow w : candidates) {
        if (w == own) continue;
        DesktopWindowInfo info;
        info.window = w;
        info.title = Title(w).left(255);
        if (info.title.isEmpty()) continue;
        std::lock_guard<std::mutex> guard(lock_);
        const auto icon = impl_->Longs(w, impl_->wmIcon, XA_CARDINAL, kMaxPropertyLongs);
        if (icon.size() > 2) {
            const unsigned long iw = icon[0], ih = icon[1];
            if (iw > 0 && ih > 0 && iw <= 1024 && ih <= 1024 && icon.size() >= 2 + iw * ih) {
                QImage picture(static_cast<int>(iw), static_cast<int>(ih), QImage::Format_ARGB32);
                for (unsigned long y = 0; y < ih; ++y)
                    for (unsigned long x = 0; x < iw; ++x)
                        picture.setPixel(static_cast<int>(x), static_cast<int>(y),
                                         static_cast<QRgb>(icon[2 + y * iw + x]));
                info.icon = picture.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio,
                                           Qt::SmoothTransformation);
            }
        }
        out.push_back(std::move(info));
    }
    return out;
}

void X11Desktop::Place(DesktopWindow window, const QRect& rect) {
    if (window == 0 || rect.isEmpty()) return;
    std::lock_guard<std::mutex> guard(lock_);
    if (window == impl_->root) return;
    XMoveResizeWindow(impl_->display, window, rect.x(), rect.y(),
                      static_cast<unsigned>(rect.width()), static_cast<unsigned>(rect.height()));
    XSync(impl_->display, False);
}

void X11Desktop::SetTopmost(DesktopWindow window, bool topmost) {
    if (window == 0) return;
    std::lock_guard<std::mutex> guard(lock_);
    Display* d = impl_->display;
    if (impl_->HasWindowManager()) {
        // Add (1) or remove (0) "above"; the request comes from an application (1).
        impl_->SendToWindowManager(window, impl_->wmState, topmost ? 1 : 0,
                                   static_cast<long>(impl_->wmStateAbove), 1);
    } else if (topmost) {
        XRaiseWindow(d, TopLevelOf(window));
    }
    XFlush(d);
}

bool X11Desktop::IsTopmost(DesktopWindow window) {
    if (window == 0) return false;
    std::lock_guard<std::mutex> guard(lock_);
    if (impl_->HasWindowManager()) {
        for (unsigned long a : impl_->Longs(window, impl_->wmState, XA_ATOM, 64))
            if (a == impl_->wmStateAbove) return true;
        return false;
    }
    // No window manager: on top means last among the root's mapped children.
    const DesktopWindow outer = TopLevelOf(window);
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    bool top = false;
    if (XQueryTree(impl_->display, impl_->root, &rootReturn, &parent, &children, &count)) {
        for (unsigned int i = count; i-- > 0;) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(impl_->display, children[i], &a) ||
                a.map_state != IsViewable || a.override_redirect)
                continue;
            top = children[i] == outer;
            break;
        }
        if (children) XFree(children);
    }
    return top;
}

void X11Desktop::Activate(DesktopWindow window) {
    if (window == 0) return;
    std::lock_guard<std::mutex> guard(lock_);
    Display* d = impl_->display;
    if (impl_->HasWindowManager()) {
        // From a pager (2): the request is honoured.
        impl_->SendToWindowManager(window, impl_->activeWindow, 2);
    } else {
        XRaiseWindow(d, TopLevelOf(window));
        XSetInputFocus(d, window, RevertToParent, CurrentTime);
    }
    XFlush(d);
}
