// libBmNet.so as the programs use it: public headers only, nothing of the library linked in
// but the shared object. Settings made by the program must govern the library's own sockets,
// and messages must cross the library's classes and callbacks whole, on loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "transport/BmTypes.h"
#include "transport/CClientSocket.h"
#include "transport/CConnectSocket.h"
#include "transport/CListenSocket.h"
#include "transport/CUDPCastSocket.h"
#include "transport/TransportSettings.h"

namespace {

constexpr int kWaitMs = 10000;
// After the last datagram: how long to wait for one too many.
constexpr int kDatagramWaitMs = 1000;

struct Message {
    std::vector<BYTE> data;
    void* context = nullptr;
};

// Complete messages handed to a plain receive callback, one inbox per callback.
class Inbox {
  public:
    void Add(BYTE* data, int length, void* context) {
        std::lock_guard<std::mutex> guard(lock_);
        messages_.push_back({std::vector<BYTE>(data, data + length), context});
        changed_.notify_all();
    }
    // The first message, or an empty one when none came in time.
    Message Wait() {
        std::unique_lock<std::mutex> lock(lock_);
        changed_.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                          [this] { return !messages_.empty(); });
        return messages_.empty() ? Message{} : messages_.front();
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Message> messages_;
};

Inbox g_server;
Inbox g_client;
Inbox g_udp;

void ToServer(BYTE* data, int length, void* context) {
    if (data) g_server.Add(data, length, context);
}
void ToClient(BYTE* data, int length, void* context) {
    if (data) g_client.Add(data, length, context);
}
void ToUdp(BYTE* data, int length, void* context) {
    if (data) g_udp.Add(data, length, context);
}

std::vector<BYTE> Pattern(int length) {
    std::vector<BYTE> bytes(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<BYTE>(i * 7 + 3);
    return bytes;
}

DWORD Loopback() {
    return htonl(INADDR_LOOPBACK);
}

// Restores the process-wide settings a test changes.
class SharedLibraryTest : public ::testing::Test {
  protected:
    void TearDown() override {
        CUDPSocket::SetPackSize(bmnet::kDefaultPacketSize);
        CUDPSocket::SetBandWidth(0);
        CUDPSocket::Init(bmnet::kDefaultOwnId);
    }
};

TEST_F(SharedLibraryTest, SettingsHaveOneHomeWhicheverNameSetsThem) {
    struct Case {
        int set;
        bool throughHeader;  // bmnet::SetPacketSize, else CUDPSocket::SetPackSize
        int expected;
    };
    const Case cases[] = {
        {100, true, 300}, {4000, false, 2048}, {700, true, 700}, {512, false, 512}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        if (c.throughHeader)
            bmnet::SetPacketSize(c.set);
        else
            CUDPSocket::SetPackSize(c.set);
        EXPECT_EQ(CUDPSocket::GetPackSize(), c.expected);
        EXPECT_EQ(bmnet::PacketSize(), c.expected);
    }
    bmnet::SetBandWidth(256);
    CUDPSocket::SetBandWidth(-1);  // ignored
    EXPECT_EQ(CUDPSocket::GetBandWidth(), 256);
    CUDPSocket::Init(42);
    EXPECT_EQ(bmnet::OwnId(), 42u);
}

TEST_F(SharedLibraryTest, PacketSizeSetByTheProgramCutsTheLibrarysDatagrams) {
    constexpr int P = 512;
    bmnet::SetPacketSize(P);
    // A plain UDP socket stands in for the peer, so the datagrams are seen as sent.
    const int peer = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(peer, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = Loopback();
    socklen_t atLength = sizeof at;
    ASSERT_EQ(::bind(peer, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::getsockname(peer, reinterpret_cast<sockaddr*>(&at), &atLength), 0);

    CUDPCastSocket sender;
    sender.SetBindIP("127.0.0.1");
    ASSERT_TRUE(sender.Create(nullptr, nullptr, 0, nullptr, CUDPSocket::kModeDirect, nullptr, 0,
                              nullptr, nullptr));
    const std::vector<BYTE> message = Pattern(3 * P);
    EXPECT_GT(sender.Send(Loopback(), at.sin_port, message.data(), static_cast<int>(message.size()),
                          1, 1, 0),
              0);
    std::vector<int> sizes;
    pollfd readable{peer, POLLIN, 0};
    while (sizes.size() < 5 && ::poll(&readable, 1, kDatagramWaitMs) == 1) {
        BYTE buffer[4096];
        const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        sizes.push_back(static_cast<int>(n));
    }
    ::close(peer);
    // Three full fragments of P bytes and the rest: 3 × P of message in fragments of P - 19.
    ASSERT_EQ(sizes.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sizes[static_cast<size_t>(i)], P) << i;
    EXPECT_EQ(sizes[3], 19 + 3 * P - 3 * (P - 19));
}

TEST_F(SharedLibraryTest, MessagesCrossTheListenerAndTheConnectionBothWays) {
    CListenSocket listener;
    ASSERT_TRUE(listener.SetBindIP("127.0.0.1"));
    ASSERT_TRUE(listener.Create(ToServer, 0, nullptr, 0, 1));
    CConnectSocket connection;
    ASSERT_TRUE(
        connection.Create(ToClient, Loopback(), listener.GetPort(), 0, 0, 0, nullptr, nullptr, 1));

    // Cut into fragments on the way in, whole on the way back.
    const std::vector<BYTE> up = Pattern(5000);
    ASSERT_EQ(connection.Send(up.data(), static_cast<int>(up.size()), 1, 0, 0), 5000);
    const Message atServer = g_server.Wait();
    EXPECT_EQ(atServer.data, up);
    ASSERT_NE(atServer.context, nullptr);
    auto* client = static_cast<CClientSocket*>(atServer.context);
    EXPECT_EQ(client->GetListener(), &listener);

    const std::vector<BYTE> down = Pattern(3000);
    EXPECT_EQ(listener.Send(client, down.data(), static_cast<int>(down.size()), 0, 0), 3000);
    const Message atClient = g_client.Wait();
    EXPECT_EQ(atClient.data, down);
    EXPECT_EQ(atClient.context, &connection);
    connection.Close();
    listener.Close();
}

TEST_F(SharedLibraryTest, CastSocketsPutAFragmentedMessageTogether) {
    CUDPCastSocket sender;
    CUDPCastSocket receiver;
    sender.SetBindIP("127.0.0.1");
    receiver.SetBindIP("127.0.0.1");
    ASSERT_TRUE(sender.Create(nullptr, nullptr, 0, nullptr, CUDPSocket::kModeDirect, nullptr, 0,
                              nullptr, nullptr));
    ASSERT_TRUE(receiver.Create(ToUdp, nullptr, 0, nullptr, CUDPSocket::kModeDirect, nullptr, 0,
                                nullptr, nullptr));
    const std::vector<BYTE> message = Pattern(20000);
    EXPECT_GT(sender.Send(Loopback(), receiver.GetLocalPort(), message.data(),
                          static_cast<int>(message.size()), 1, 1, 0),
              0);
    const Message got = g_udp.Wait();
    EXPECT_EQ(got.data, message);
    ASSERT_NE(got.context, nullptr);
    EXPECT_EQ(static_cast<const sockaddr_in*>(got.context)->sin_port, sender.GetLocalPort());
}

}  // namespace
