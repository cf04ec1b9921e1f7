// A socket closed from inside its own receive callback leaves its thread running until the
// callback returns. Destroying the socket (its owner going away) on another thread must wait
// for that thread: the callback may still use the owner, and the thread still releases into
// the library's pools, which go away with the process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "tcp_peer_fixture.h"
#include "transport/CConnectSocket.h"

namespace {

using namespace testpeer;

std::atomic<int> g_stage{0};
std::atomic<bool> g_callbackDone{false};

// On the loss of the link: close the socket from here, tell the test, and go on working a
// while as a slow owner's handler would.
void CloseInCallback(BYTE* data, int, void* context) {
    if (data != nullptr) return;
    static_cast<CConnectSocket*>(context)->Close();
    g_stage.store(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    g_callbackDone.store(true);
}

TEST(SocketTeardown, DestroyingAConnectionClosedInItsCallbackWaitsForTheCallback) {
    for (int round = 0; round < 3; ++round) {
        g_stage.store(0);
        g_callbackDone.store(false);
        LoopbackListener listener;
        auto socket = std::make_unique<CConnectSocket>();
        ASSERT_TRUE(socket->Create(CloseInCallback, Loopback(), listener.netPort(), 0, 0, 0,
                                   nullptr, nullptr, 1));
        RawConnection peer = listener.Accept();
        ASSERT_TRUE(peer.valid());
        peer.Close();  // the link is lost: the callback closes the socket itself
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (g_stage.load() == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(g_stage.load(), 1);
        socket.reset();
        EXPECT_TRUE(g_callbackDone.load()) << round;
    }
}

// A Close from another thread after the callback's own Close waits the same way, and a
// second Create after it works.
TEST(SocketTeardown, ACloseAfterTheCallbacksOwnWaitsAndTheSocketIsUsableAgain) {
    g_stage.store(0);
    g_callbackDone.store(false);
    LoopbackListener listener;
    CConnectSocket socket;
    ASSERT_TRUE(socket.Create(CloseInCallback, Loopback(), listener.netPort(), 0, 0, 0, nullptr,
                              nullptr, 1));
    RawConnection peer = listener.Accept();
    peer.Close();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (g_stage.load() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(g_stage.load(), 1);
    socket.Close();
    EXPECT_TRUE(g_callbackDone.load());
    ASSERT_TRUE(socket.Create(CloseInCallback, Loopback(), listener.netPort(), 0, 0, 0, nullptr,
                              nullptr, 1));
    RawConnection again = listener.Accept();
    EXPECT_TRUE(again.valid());
    EXPECT_TRUE(socket.IsConnected());
    socket.Close();
}

}  // namespace
