// links: BmNetStatic
// Multicast receive capacity on loopback at P = 1024: how many messages per second one
// receiving CMultiCastSocket takes without loss, for single-packet messages and for messages
// of several fragments. A plain socket sends pre-cut packets at a steady rate through
// 127.0.0.1 with TTL 0, so nothing leaves the machine.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "transport/CMultiCastSocket.h"
#include "transport/TransportSettings.h"
#include "transport/internal/CMemCellPool.h"
#include "transport/internal/WireFormat.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPacketSize = 1024;
constexpr int kMessagesPerStep = 20000;
constexpr int kQuietMs = 200;         // no more arrivals for this long ends a step
constexpr int kBurstPeriodUs = 1000;  // the sender sends one burst per period
constexpr int kLossyStepsToStop = 2;
// Loopback delivery runs in the sender's system call, so one sending thread may be slower than
// the receiver; several share the offered rate.
constexpr int kSenderThreads = 3;
// A step whose senders reach less than this share of the offered rate is sender-bound.
constexpr double kSaturated = 0.9;

std::atomic<long long> g_received{0};
std::atomic<long long> g_receivedBytes{0};

void Count(BYTE*, int length, void*) {
    g_received.fetch_add(1, std::memory_order_relaxed);
    g_receivedBytes.fetch_add(length, std::memory_order_relaxed);
}

struct Step {
    long long offered = 0;  // messages per second asked of the sender
    double sentRate = 0;    // messages per second actually sent
    long long sent = 0;
    long long received = 0;
};

// One sender: count messages (each a list of datagrams) at rate messages per second.
void SendAtRate(int fd, const sockaddr_in& group, const std::vector<std::vector<BYTE>>& message,
                double rate, long long count) {
    const auto start = Clock::now();
    long long done = 0;
    while (done < count) {
        const double elapsedUs =
            std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        const long long due =
            std::min<long long>(count, static_cast<long long>(elapsedUs * rate / 1e6) + 1);
        for (; done < due; ++done)
            for (const auto& datagram : message)
                ::sendto(fd, datagram.data(), datagram.size(), 0,
                         reinterpret_cast<const sockaddr*>(&group), sizeof group);
        std::this_thread::sleep_for(std::chrono::microseconds(kBurstPeriodUs));
    }
}

Step RunStep(const std::vector<int>& fds, const sockaddr_in& group,
             const std::vector<std::vector<BYTE>>& message, long long rate, int count) {
    g_received.store(0);
    g_receivedBytes.store(0);
    Step step;
    step.offered = rate;
    const auto start = Clock::now();
    const long long each = count / static_cast<long long>(fds.size());
    std::vector<std::thread> senders;
    for (int fd : fds)
        senders.emplace_back(SendAtRate, fd, std::cref(group), std::cref(message),
                             static_cast<double>(rate) / fds.size(), each);
    for (std::thread& t : senders)
        t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long long done = each * static_cast<long long>(fds.size());
    step.sent = done;
    step.sentRate = done / seconds;
    long long last = -1;
    while (g_received.load() != last && g_received.load() < done) {
        last = g_received.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(kQuietMs));
    }
    step.received = g_received.load();
    return step;
}

// The packets of one message of length bytes, cut as the library cuts it.
std::vector<std::vector<BYTE>> Cut(int length) {
    std::vector<BYTE> body(static_cast<size_t>(length), 0x5A);
    int bufferLength = 0;
    CellRef packets(bmnet::Packetize(body.data(), length, &bufferLength, CMemCellPool::Library(), 0,
                                     kPacketSize));
    std::vector<std::vector<BYTE>> out;
    for (int offset = 0; packets.get() && offset < bufferLength; offset += kPacketSize) {
        const int n = std::min(kPacketSize, bufferLength - offset);
        out.emplace_back(packets.get()->data + offset, packets.get()->data + offset + n);
    }
    return out;
}

void Measure(const char* title, int messageBytes, const std::vector<int>& fds,
             const sockaddr_in& group) {
    const std::vector<std::vector<BYTE>> message = Cut(messageBytes);
    std::printf("\n%s: %d-byte messages, %zu datagram(s) each, %d messages per step\n", title,
                messageBytes, message.size(), kMessagesPerStep);
    std::printf("%12s %12s %12s %10s %12s\n", "offered/s", "sent/s", "received", "loss %",
                "MB/s taken");
    long long best = 0;
    int lossy = 0;
    int saturated = 0;
    for (long long rate = 5000; lossy < kLossyStepsToStop && saturated < kLossyStepsToStop;
         rate *= 2) {
        const Step s = RunStep(fds, group, message, rate, kMessagesPerStep);
        const double loss = s.sent ? 100.0 * (s.sent - s.received) / s.sent : 0;
        const double mb = s.sentRate * messageBytes * (s.sent ? double(s.received) / s.sent : 0) /
                          (1024.0 * 1024.0);
        std::printf("%12lld %12.0f %12lld %10.2f %12.1f\n", s.offered, s.sentRate, s.received, loss,
                    mb);
        if (s.received == s.sent) {
            best = std::max(best, static_cast<long long>(s.sentRate));
            lossy = 0;
        } else {
            ++lossy;
        }
        saturated = s.sentRate < kSaturated * s.offered ? saturated + 1 : 0;
    }
    std::printf("highest rate without loss: %lld messages/s%s\n", best,
                lossy == 0 ? " (no loss seen: the senders were the limit)" : "");
}

long ReadProcNumber(const char* path) {
    std::ifstream in(path);
    long value = -1;
    in >> value;
    return value;
}

}  // namespace

int main() {
    bmnet::SetPacketSize(kPacketSize);
    std::random_device rd;
    const std::string group =
        "239.255." + std::to_string(rd() % 256) + "." + std::to_string(1 + rd() % 254);

    // A free port for the group.
    int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof any;
    ::bind(probe, reinterpret_cast<sockaddr*>(&any), sizeof any);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&any), &len);
    ::close(probe);
    const UINT port = any.sin_port;

    CMultiCastSocket receiver;
    if (!receiver.Create(&Count, group.c_str(), port, "127.0.0.1", 0, 1, 1)) {
        std::printf("cannot join %s on 127.0.0.1 (errno %d)\n", group.c_str(),
                    receiver.LastError());
        return 1;
    }
    std::vector<int> fds;
    for (int i = 0; i < kSenderThreads; ++i) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        in_addr iface{};
        iface.s_addr = htonl(INADDR_LOOPBACK);
        const unsigned char ttl = 0;
        if (fd < 0 || ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &iface, sizeof iface) != 0 ||
            ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0) {
            std::printf("cannot make a loopback-only sender\n");
            return 1;
        }
        const int buffer = CMultiCastSocket::kSocketBufferBytes;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        fds.push_back(fd);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    inet_pton(AF_INET, group.c_str(), &to.sin_addr);
    to.sin_port = static_cast<in_port_t>(port);

    std::printf(
        "multicast receive on loopback, group %s, P = %d, receive buffer asked %d, "
        "net.core.rmem_max %ld, %u CPUs, %d sending threads\n",
        group.c_str(), kPacketSize, CMultiCastSocket::kSocketBufferBytes,
        ReadProcNumber("/proc/sys/net/core/rmem_max"), std::thread::hardware_concurrency(),
        kSenderThreads);
    Measure("single packets", kPacketSize - bmnet::kSingleHeaderBytes, fds, to);
    Measure("fragmented", 8 * (kPacketSize - bmnet::kFragmentHeaderBytes), fds, to);
    for (int fd : fds)
        ::close(fd);
    receiver.Close();
    return 0;
}
