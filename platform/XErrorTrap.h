// Catching the X errors of one display connection while a request is checked.
#pragma once

#include <X11/Xlib.h>

#include <mutex>

// Catches the X errors of one display while a request is checked. Xlib has only one error
// handler per process, so the trap takes it for the duration and hands errors of every other
// display to the handler it replaced.
class XErrorTrap {
  public:
    explicit XErrorTrap(Display* display) : lock_(Mutex()) {
        trapped_ = display;
        errorCode_ = 0;
        previous_ = XSetErrorHandler(&XErrorTrap::Handle);
    }
    ~XErrorTrap() {
        XSetErrorHandler(previous_);
        trapped_ = nullptr;
    }
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Waits until the server has handled every request so far; the first error code of the
    // trapped display since the last call, 0 for none.
    int Sync() {
        XSync(trapped_, False);
        const int code = errorCode_;
        errorCode_ = 0;
        return code;
    }

  private:
    static std::mutex& Mutex() {
        static std::mutex m;
        return m;
    }
    static int Handle(Display* display, XErrorEvent* error) {
        if (display == trapped_) {
            if (errorCode_ == 0) errorCode_ = error->error_code;
            return 0;
        }
        return previous_ ? previous_(display, error) : 0;
    }

    std::lock_guard<std::mutex> lock_;
    static inline Display* trapped_ = nullptr;
    static inline int errorCode_ = 0;
    static inline XErrorHandler previous_ = nullptr;
};
