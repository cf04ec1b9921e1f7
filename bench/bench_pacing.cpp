// links: BmNet
// Pacing accuracy of the TCP client socket: the payload byte rate a long send reaches on
// loopback at a bandwidth cap, against the rate the cap intends (B * 1024 / 10 bytes/s).
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "transport/CConnectSocket.h"
#include "transport/TransportSettings.h"

namespace {

constexpr double kSecondsPerRun = 2.0;

void Ignore(BYTE*, int, void*) {}

// Accepts one connection and drains it until told to stop.
struct Drain {
    int listenFd = -1;
    unsigned short port = 0;
    std::atomic<bool> stop{false};
    std::atomic<long long> bytes{0};
    std::thread thread;

    Drain() {
        listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listenFd, 1);
        socklen_t len = sizeof a;
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len);
        port = a.sin_port;
        thread = std::thread([this] {
            int fd = ::accept(listenFd, nullptr, nullptr);
            std::vector<char> buf(1 << 16);
            while (!stop) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 100) <= 0) continue;
                ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
                if (n <= 0) break;
                bytes += n;
            }
            ::close(fd);
        });
    }
    ~Drain() {
        stop = true;
        thread.join();
        ::close(listenFd);
    }
};

}  // namespace

int main() {
    std::printf("%-10s %-10s %-14s %-14s %-8s\n", "kbit/s", "message", "intended B/s",
                "measured B/s", "ratio");
    for (int kbps : {128, 512, 2048})
        for (int kMessageBytes : {1000, 16000, 100000}) {
            bmnet::SetBandWidth(kbps);
            Drain drain;
            CConnectSocket socket;
            if (!socket.Create(Ignore, htonl(INADDR_LOOPBACK), drain.port, 0, 0, 0, nullptr,
                               nullptr, 1)) {
                std::printf("could not connect\n");
                return 1;
            }
            const double intended = bmnet::BytesPerSecond(kbps);
            const long long total = static_cast<long long>(intended * kSecondsPerRun);
            std::vector<BYTE> msg(kMessageBytes, 0x5A);
            long long sent = 0;
            const auto start = std::chrono::steady_clock::now();
            while (sent < total)
                sent += socket.Send(msg.data(), kMessageBytes, 1, 0, 1);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double measured = static_cast<double>(sent) / seconds;
            std::printf("%-10d %-10d %-14.0f %-14.0f %-8.3f\n", kbps, kMessageBytes, intended,
                        measured, measured / intended);
            socket.Close();
        }
    return 0;
}
