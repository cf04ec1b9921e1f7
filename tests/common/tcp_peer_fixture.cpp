#include "tcp_peer_fixture.h"

#include "transport/CConnectSocket.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testpeer {

sockaddr_in Address(std::uint32_t ipHost, unsigned short port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ipHost);
    a.sin_port = htons(port);
    return a;
}
namespace {

bool WaitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

}  // namespace

RawConnection& RawConnection::operator=(RawConnection&& o) noexcept {
    if (this != &o) {
        Close();
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

RawConnection::~RawConnection() {
    Close();
}

void RawConnection::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

RawConnection RawConnection::ConnectTo(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return RawConnection();
    }
    return RawConnection(fd);
}

bool RawConnection::SendBytes(const Bytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        if (!WaitFor(fd_, POLLOUT, kWaitMs)) return false;
        ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool RawConnection::SendFrame(const Bytes& payload) {
    return SendBytes(Frame(payload));
}

std::optional<Bytes> RawConnection::ReadExact(size_t n, int timeoutMs) {
    Bytes out(n);
    size_t done = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (done < n) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0 || !WaitFor(fd_, POLLIN, static_cast<int>(left))) return std::nullopt;
        ssize_t r = ::recv(fd_, out.data() + done, n - done, 0);
        if (r <= 0) {
            if (r < 0 && errno == EINTR) continue;
            return std::nullopt;
        }
        done += static_cast<size_t>(r);
    }
    return out;
}

std::optional<Bytes> RawConnection::ReadFrame(int timeoutMs) {
    auto header = ReadExact(8, timeoutMs);
    if (!header) return std::nullopt;
    std::uint32_t magic, length;
    std::memcpy(&magic, header->data(), 4);
    std::memcpy(&length, header->data() + 4, 4);
    if (magic != 0x000055AD) return std::nullopt;
    return ReadExact(length, timeoutMs);
}

bool RawConnection::WaitClosed(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::uint8_t buf[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0 || !WaitFor(fd_, POLLIN, static_cast<int>(left))) return false;
        ssize_t r = ::recv(fd_, buf, sizeof buf, 0);
        if (r == 0) return true;
        if (r < 0 && errno != EINTR) return errno == ECONNRESET;
    }
}

LoopbackListener::LoopbackListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
}

LoopbackListener::~LoopbackListener() {
    if (fd_ >= 0) ::close(fd_);
}

RawConnection LoopbackListener::Accept(int timeoutMs) {
    if (!WaitFor(fd_, POLLIN, timeoutMs)) return RawConnection();
    return RawConnection(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
}

Bytes Frame(const Bytes& payload) {
    Bytes out(8 + payload.size());
    const std::uint32_t magic = 0x000055AD;
    const std::uint32_t length = static_cast<std::uint32_t>(payload.size());
    std::memcpy(out.data(), &magic, 4);
    std::memcpy(out.data() + 4, &length, 4);
    if (!payload.empty()) std::memcpy(out.data() + 8, payload.data(), payload.size());
    return out;
}

Bytes Pattern(size_t n, std::uint32_t seed) {
    Bytes out(n);
    std::uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = static_cast<std::uint8_t>(x >> 16);
    }
    return out;
}

std::uint32_t Loopback() {
    return htonl(INADDR_LOOPBACK);
}

void Inbox::Add(const std::uint8_t* data, int length) {
    std::lock_guard<std::mutex> g(lock_);
    messages_.emplace_back(data, data + length);
    cv_.notify_all();
}

void Inbox::AddLoss() {
    std::lock_guard<std::mutex> g(lock_);
    ++losses_;
    cv_.notify_all();
}

bool Inbox::WaitCount(size_t n, int timeoutMs) {
    std::unique_lock<std::mutex> g(lock_);
    return cv_.wait_for(g, std::chrono::milliseconds(timeoutMs),
                        [&] { return messages_.size() >= n; });
}

bool Inbox::WaitLoss(int timeoutMs) {
    std::unique_lock<std::mutex> g(lock_);
    return cv_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return losses_ > 0; });
}

std::vector<Bytes> Inbox::Messages() {
    std::lock_guard<std::mutex> g(lock_);
    return messages_;
}

int Inbox::Losses() {
    std::lock_guard<std::mutex> g(lock_);
    return losses_;
}

void CollectInto(std::uint8_t* data, int length, void* socket) {
    auto* inbox = static_cast<Inbox*>(static_cast<CConnectSocket*>(socket)->GetUserData());
    if (!data)
        inbox->AddLoss();
    else
        inbox->Add(data, length);
}

}  // namespace testpeer
