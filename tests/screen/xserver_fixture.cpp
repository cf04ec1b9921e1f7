#include "xserver_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace xtest {

namespace {
constexpr int kServerStartMs = 10000;
}

PrivateXServer::PrivateXServer(int width, int height) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    const std::string geometry = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> args{"Xvfb",   "-displayfd", fd,    "-screen", "0",
                                  geometry, "-nolisten",  "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return;
    }
    pid_ = pid;
    std::string number;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kServerStartMs);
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
    if (!name_.empty()) ::setenv("DISPLAY", name_.c_str(), 1);
}

PrivateXServer::~PrivateXServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

PrivateXServer* Server() {
    static PrivateXServer server;
    return &server;
}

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
