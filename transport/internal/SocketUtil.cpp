#include "transport/internal/SocketUtil.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace bmnet {

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

WakeEvent::WakeEvent() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void WakeEvent::Signal() {
    const std::uint64_t one = 1;
    ssize_t ignored = ::write(fd_.get(), &one, sizeof one);
    (void)ignored;
}

void WakeEvent::Drain() {
    std::uint64_t value = 0;
    ssize_t ignored = ::read(fd_.get(), &value, sizeof value);
    (void)ignored;
}

bool ResolveIPv4(const char* host, DWORD* address) {
    if (!host || !*host || !address) return false;
    in_addr parsed{};
    if (::inet_pton(AF_INET, host, &parsed) == 1) {
        *address = parsed.s_addr;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &result) != 0 || !result) return false;
    *address = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(result);
    return true;
}

bool SetNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

sockaddr_in MakeAddress(DWORD ipNetworkOrder, UINT portNetworkOrder) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ipNetworkOrder;
    a.sin_port = static_cast<in_port_t>(portNetworkOrder);
    return a;
}

bool ConnectWithCountdown(int fd, const sockaddr_in& to, std::atomic<int>& countdown) {
    constexpr int kStepMs = 1000;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return true;
    if (errno != EINPROGRESS) return false;
    while (countdown.load() > 0) {
        countdown.fetch_sub(1);
        pollfd p{fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, kStepMs);
        if (r == 0) continue;
        if (r < 0) {
            if (errno == EINTR) continue;
            countdown.store(0);
            break;
        }
        int error = 0;
        socklen_t len = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
            countdown.store(0);
        } else {
            countdown.store(1);
        }
        break;
    }
    return countdown.load() > 0;
}

namespace {

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

bool SendAll(int fd, const void* data, int length, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const char* p = static_cast<const char*>(data);
    int done = 0;
    while (done < length) {
        const ssize_t n = ::send(fd, p + done, length - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int left = RemainingMs(deadline);
            pollfd pfd{fd, POLLOUT, 0};
            if (left == 0 || ::poll(&pfd, 1, left) <= 0) return false;
            continue;
        }
        return false;
    }
    return true;
}

bool RecvAll(int fd, void* data, int length, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char* p = static_cast<char*>(data);
    int done = 0;
    while (done < length) {
        const ssize_t n = ::recv(fd, p + done, length - done, 0);
        if (n > 0) {
            done += static_cast<int>(n);
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            const int left = RemainingMs(deadline);
            pollfd pfd{fd, POLLIN, 0};
            if (left == 0 || ::poll(&pfd, 1, left) <= 0) return false;
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace bmnet
