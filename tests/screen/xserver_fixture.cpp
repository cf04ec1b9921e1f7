#include "xserver_fixture.h"

#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>

namespace xtest {

QColor PatternWindow::PatternAt(int x, int y) {
    // Bands of 40 pixels, colour by band and row parity: every block of the grid differs.
    return QColor((x / 40 * 37) % 256, (y / 40 * 53) % 256, ((x / 40 + y / 40) * 29) % 256);
}

PatternWindow::PatternWindow(const QRect& rect, const char* title) : rect_(rect) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    const int screen = DefaultScreen(display_);
    XSetWindowAttributes attrs{};
    attrs.override_redirect = False;
    attrs.background_pixel = BlackPixel(display_, screen);
    window_ =
        XCreateWindow(display_, RootWindow(display_, screen), rect.x(), rect.y(),
                      static_cast<unsigned>(rect.width()), static_cast<unsigned>(rect.height()), 0,
                      CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attrs);
    XStoreName(display_, window_, title);
    XSelectInput(display_, window_,
                 ExposureMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask |
                     KeyReleaseMask | PointerMotionMask);
    XMapRaised(display_, window_);
    XSync(display_, False);
    // Drawing before the first exposure is lost: wait for it (bounded).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    XEvent e;
    while (std::chrono::steady_clock::now() < end &&
           !XCheckTypedWindowEvent(display_, window_, Expose, &e))
        ::usleep(5000);
    Redraw();
}

PatternWindow::~PatternWindow() {
    if (display_) {
        if (window_) XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
}

void PatternWindow::Redraw() {
    GC gc = XCreateGC(display_, window_, 0, nullptr);
    for (int y = 0; y < rect_.height(); y += 40)
        for (int x = 0; x < rect_.width(); x += 40) {
            const QColor c = PatternAt(x, y);
            XSetForeground(display_, gc,
                           static_cast<unsigned long>(c.red() << 16 | c.green() << 8 | c.blue()));
            XFillRectangle(display_, window_, gc, x, y, 40, 40);
        }
    XFreeGC(display_, gc);
    XSync(display_, False);
}

void PatternWindow::Fill(const QRect& part, QColor c) {
    GC gc = XCreateGC(display_, window_, 0, nullptr);
    XSetForeground(display_, gc,
                   static_cast<unsigned long>(c.red() << 16 | c.green() << 8 | c.blue()));
    XFillRectangle(display_, window_, gc, part.x(), part.y(), static_cast<unsigned>(part.width()),
                   static_cast<unsigned>(part.height()));
    XFreeGC(display_, gc);
    XSync(display_, False);
}

void PatternWindow::Focus() {
    XRaiseWindow(display_, window_);
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
}

}  // namespace xtest
