// The side of a program that starts the client and names one of its windows for its notices:
// that window on the test's private X server, and the client messages it receives.
#pragma once

#include <X11/Xlib.h>
#include <unistd.h>

#include "x_server_fixture.h"

namespace xtest {

struct HostWindow {
    HostWindow() {
        display = XOpenDisplay(xtest::Server()->Name().c_str());
        if (!display) return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
        XSync(display, False);
    }
    ~HostWindow() {
        if (!display) return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    // The next client message, if one came within a second.
    bool Next(XClientMessageEvent* out) {
        for (int i = 0; i < 100; ++i) {
            XSync(display, False);
            while (XPending(display) > 0) {
                XEvent e;
                XNextEvent(display, &e);
                if (e.type == ClientMessage) {
                    *out = e.xclient;
                    return true;
                }
            }
            usleep(10000);
        }
        return false;
    }
    Display* display = nullptr;
    Window window = 0;
};

}  // namespace xtest
