#include "platform/HostNotice.h"

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>

namespace hostnotice {

namespace {

std::mutex g_lock;  // one notice at a time: the error handler below is process-wide
std::atomic<bool> g_failed{false};

int NoteError(Display*, XErrorEvent*) {
    g_failed.store(true);
    return 0;
}

}  // namespace

bool Post(std::uintptr_t window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == 0) return false;
    std::lock_guard<std::mutex> guard(g_lock);
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    g_failed.store(false);
    XErrorHandler previous = XSetErrorHandler(NoteError);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = d;
    event.xclient.window = static_cast<Window>(window);
    event.xclient.message_type = XInternAtom(d, kHostMessageAtom, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(message);
    event.xclient.data.l[1] = static_cast<long>(wParam);
    event.xclient.data.l[2] = static_cast<long>(lParam);
    const Status sent = XSendEvent(d, static_cast<Window>(window), False, NoEventMask, &event);
    XSync(d, False);
    XSetErrorHandler(previous);
    XCloseDisplay(d);
    return sent != 0 && !g_failed.load();
}

}  // namespace hostnotice
