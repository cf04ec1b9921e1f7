// Another client of a test's X server: it presses keys as a keyboard would and tries the grabs
// a second program would try. Header only: the programs that use it link Xlib and XTest.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <string>

namespace xtest {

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

}  // namespace xtest
