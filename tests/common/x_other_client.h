// Another client of a test's X server: it presses keys as a keyboard would and tries the grabs
// a second program would try. Header only: the programs that use it link Xlib and XTest (and
// XInput2 for the device grabs).
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cstring>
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

}  // namespace xtest
