#include "udp_ear_fixture.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace frametest {
namespace {

// The first byte of a peer probe on the wire ("A").
constexpr BYTE kProbeRequest = 0x41;

}  // namespace

UdpEar::UdpEar() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(0x7F000001);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = a.sin_port;
}

UdpEar::~UdpEar() {
    ::close(fd_);
}

bool UdpEar::Hears(const std::function<bool(const std::vector<BYTE>&)>& wanted, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        pollfd p{fd_, POLLIN, 0};
        // A time that has run out still takes what has come already.
        if (::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0))) != 1) return false;
        std::vector<BYTE> b(65536);
        const ssize_t n = ::recv(fd_, b.data(), b.size(), 0);
        if (n <= 0) return false;
        b.resize(static_cast<std::size_t>(n));
        if (wanted(b)) return true;
    }
}

bool UdpEar::HearsProbe(int timeoutMs) {
    return Hears([](const std::vector<BYTE>& d) { return !d.empty() && d[0] == kProbeRequest; },
                 timeoutMs);
}

}  // namespace frametest
