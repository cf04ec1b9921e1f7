// The notices to the program that started the client: a client message on the window it named.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "platform/HostNotice.h"
#include "x_host_window.h"
#include "x_server_fixture.h"

namespace {

TEST(HostNotice, TheNamedWindowGetsTheMessageNumberAndTheStep) {
    REQUIRE_X_SERVER();
    xtest::HostWindow host;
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
        xtest::HostWindow host;
        ASSERT_NE(host.display, nullptr);
        gone = host.window;
    }
    EXPECT_FALSE(hostnotice::Post(gone, 0x8123, hostnotice::kClosing, 0));
}

}  // namespace
