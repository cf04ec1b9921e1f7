// The listener goes on accepting after accept() failed for want of descriptors. The listener
// runs in a child process whose descriptor limit the test lowers and raises again.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "listen_fixture.h"
#include "transport/CConnectSocket.h"
#include "transport/CListenSocket.h"

using namespace listentest;

namespace {

CListenSocket* g_echoListener = nullptr;
std::atomic<int> g_echoed{0};

void Echo(BYTE* data, int length, void* client) {
    if (!data) return;
    if (g_echoListener->Send(client, data, length, 1, 1) == length) ++g_echoed;
}

bool ReadWithin(int fd, void* out, size_t n, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1 && ::read(fd, out, n) == static_cast<ssize_t>(n);
}

// The child: a listener that echoes, started with no descriptor to spare.
[[noreturn]] void RunChild(int toParent, int fromParent) {
    CListenSocket listener;
    g_echoListener = &listener;
    if (!listener.Create(&Echo, 0, nullptr, 0, 0)) ::_exit(2);
    rlimit saved{};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    if (::setrlimit(RLIMIT_NOFILE, &tight) != 0) ::_exit(3);

    const UINT port = listener.GetPort();
    if (::write(toParent, &port, sizeof port) != sizeof port) ::_exit(4);
    char go = 0;
    if (!ReadWithin(fromParent, &go, 1, kWaitMs)) ::_exit(5);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    const bool echoed = Eventually([] { return g_echoed.load() > 0; });
    listener.Close();
    ::_exit(echoed ? 0 : 6);
}

TEST(ListenAccept, GoesOnAcceptingAfterRunningOutOfDescriptors) {
    int up[2];
    int down[2];
    ASSERT_EQ(::pipe(up), 0);
    ASSERT_EQ(::pipe(down), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(up[0]);
        ::close(down[1]);
        RunChild(up[1], down[0]);
    }
    ::close(up[1]);
    ::close(down[0]);

    UINT port = 0;
    ASSERT_TRUE(ReadWithin(up[0], &port, sizeof port, kWaitMs));
    ClearInboxes();
    CConnectSocket client;
    // The connection is made in the backlog although the child cannot accept it yet.
    ASSERT_TRUE(
        client.Create(ObjectCallback(1), LoopbackAddress(), port, 0, 0, 0, nullptr, nullptr, 0));
    const std::vector<BYTE> ping = PlainMessage(3000, 1);
    ASSERT_EQ(client.Send(ping.data(), 3000, 1, 0, 1), 3000);
    std::this_thread::sleep_for(std::chrono::milliseconds(kQuietMs));
    EXPECT_EQ(GetInbox(1).Count(), 0u) << "accepted although out of descriptors";

    const char go = 'g';
    ASSERT_EQ(::write(down[1], &go, 1), 1);
    EXPECT_TRUE(GetInbox(1).WaitForCount(1));
    if (GetInbox(1).Count() > 0) {
        EXPECT_EQ(GetInbox(1).Snapshot()[0].data, ping);
    }
    client.Close();

    int status = 0;
    const bool ended = Eventually([&] { return ::waitpid(child, &status, WNOHANG) == child; });
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    EXPECT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::close(up[0]);
    ::close(down[1]);
    ClearInboxes();
}

}  // namespace
