// The notices to the program that started the client: a client message on the window it named.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <unistd.h>

#include "platform/HostNotice.h"
#include "x_server_fixture.h"

namespace {

// The host program's side: a window of its own on the private server.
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

TEST(HostNotice, TheNamedWindowGetsTheMessageNumberAndTheStep) {
    REQUIRE_X_SERVER();
    HostWindow host;
    ASSERT_NE(host.display, nullptr);
    struct Case {
        WPARAM step;
    } cases[] = {{hostnotice::kLoggedIn}, {hostnotice::kClosing}};
    for (const Case& c : cases) {
        ASSERT_TRUE(hostnotice::Post(host.window, 0x8123, c.step, 0));
        XClientMessageEvent got{};
        ASSERT_TRUE(host.Next(&got));
        EXPECT_EQ(got.window, host.window);
        EXPECT_EQ(got.message_type, XInternAtom(host.display, hostnotice::kHostMessageAtom, True));
        EXPECT_EQ(got.format, 32);
        EXPECT_EQ(got.data.l[0], 0x8123);
        EXPECT_EQ(got.data.l[1], static_cast<long>(c.step));
        EXPECT_EQ(got.data.l[2], 0);
    }
}

TEST(HostNotice, AWindowThatIsGoneOrNoneIsNoError) {
    REQUIRE_X_SERVER();
    EXPECT_FALSE(hostnotice::Post(0, 0x8123, hostnotice::kLoggedIn, 0));
    Window gone = 0;
    {
        HostWindow host;
        ASSERT_NE(host.display, nullptr);
        gone = host.window;
    }
    EXPECT_FALSE(hostnotice::Post(gone, 0x8123, hostnotice::kClosing, 0));
}

}  // namespace
