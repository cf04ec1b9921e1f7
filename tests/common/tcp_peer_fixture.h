// Loopback TCP peers written for the tests: a listener that accepts one connection at a
// time and a raw connection that sends and reads bytes with time-outs.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testpeer {

using Bytes = std::vector<std::uint8_t>;
constexpr int kWaitMs = 10000;

// An IPv4 socket address from an address and port in host order.
sockaddr_in Address(std::uint32_t ipHost, unsigned short port);

class RawConnection {
  public:
    explicit RawConnection(int fd = -1) : fd_(fd) {}
    RawConnection(RawConnection&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    RawConnection& operator=(RawConnection&& o) noexcept;
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    static RawConnection ConnectTo(std::uint16_t port);

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    bool SendBytes(const Bytes& bytes);
    bool SendFrame(const Bytes& payload);
    // Exactly n bytes, or nothing when the time-out passes or the peer closes.
    std::optional<Bytes> ReadExact(size_t n, int timeoutMs = kWaitMs);
    // One frame payload (header checked for the magic).
    std::optional<Bytes> ReadFrame(int timeoutMs = kWaitMs);
    // True when the peer closes within the time-out (anything it still sends is skipped).
    bool WaitClosed(int timeoutMs = kWaitMs);
    void Close();

  private:
    int fd_ = -1;
};

class LoopbackListener {
  public:
    LoopbackListener();
    ~LoopbackListener();
    std::uint16_t port() const { return port_; }
    // Port in network byte order, as the library takes it.
    unsigned netPort() const { return htons(port_); }
    RawConnection Accept(int timeoutMs = kWaitMs);

  private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

Bytes Frame(const Bytes& payload);
Bytes Pattern(size_t n, std::uint32_t seed = 1);
std::uint32_t Loopback();  // 127.0.0.1 in network byte order

// Collects what a receive callback delivers, for any thread to wait on. Declared before the
// socket that delivers into it: the socket's thread may deliver until the socket is closed.
class Inbox {
  public:
    void Add(const std::uint8_t* data, int length);
    void AddLoss();
    bool WaitCount(size_t n, int timeoutMs = kWaitMs);
    bool WaitLoss(int timeoutMs = kWaitMs);
    std::vector<Bytes> Messages();
    int Losses();

  private:
    std::mutex lock_;
    std::condition_variable cv_;
    std::vector<Bytes> messages_;
    int losses_ = 0;
};

// A receive callback for a CConnectSocket whose user data is an Inbox: messages are
// collected, (null, 0) counts as a loss.
void CollectInto(std::uint8_t* data, int length, void* socket);

}  // namespace testpeer
