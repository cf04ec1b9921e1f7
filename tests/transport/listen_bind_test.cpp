#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tcp_peer_fixture.h"
#include "transport/CListenSocket.h"

namespace {

void Ignore(BYTE*, int, void*) {}

TEST(ListenBind, ListensOnTheChosenAddressOnly) {
    CListenSocket listener;
    EXPECT_EQ(listener.SetBindIP("not an address"), 0);
    EXPECT_EQ(listener.SetBindIP(nullptr), 0);
    ASSERT_EQ(listener.SetBindIP("127.0.0.1"), 1);
    ASSERT_TRUE(listener.Create(Ignore, 0, nullptr, 0, 1));
    const std::uint16_t port = ntohs(static_cast<std::uint16_t>(listener.GetPort()));
    ASSERT_NE(port, 0);
    testpeer::RawConnection c = testpeer::RawConnection::ConnectTo(port);
    EXPECT_TRUE(c.valid());
    // Bound to 127.0.0.1, the port is not open on another loopback address.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in other{};
    other.sin_family = AF_INET;
    other.sin_port = htons(port);
    other.sin_addr.s_addr = htonl(0x7F000002);  // 127.0.0.2
    EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&other), sizeof other), 0);
    ::close(fd);
    listener.Close();
}

}  // namespace
