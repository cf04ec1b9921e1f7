// links: BmNetStatic
// One 64 KB message sent by CUDPCastSocket to a list of 30 and of 60 loopback addresses at
// several bandwidths: wall time and CPU time of the sending thread, beside the time the
// pacing rules mean the send to take (the gaps after every (speed + 1) packets plus the
// message-level sleep, which the list form reckons once per message, not per address).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "transport/CUDPCastSocket.h"
#include "transport/TransportSettings.h"
#include "transport/internal/Pacing.h"
#include "transport/internal/WireFormat.h"

namespace {

constexpr int kMessageBytes = 64 * 1024;
constexpr int kPacketSize = 1024;
constexpr int kSpeed = CUDPCastSocket::kDefaultSendSpeed;
constexpr int kRuns = 3;
constexpr int kListSizes[] = {30, 60};
constexpr int kBandwidthsKbps[] = {0, 8192, 2048, 1024, 512, 256};

double ThreadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// What the pacing rules intend for one list send of len bytes at bandwidth, with no carry.
double IntendedMs(int len, int bandwidth, int* packets, int* gaps, int* gapMs, int* sleepMs) {
    const int single = len + bmnet::kSingleHeaderBytes;
    const int D = kPacketSize - bmnet::kFragmentHeaderBytes;
    const int count = (len + D - 1) / D;
    const int bufferLength =
        single <= kPacketSize ? single : count * bmnet::kFragmentHeaderBytes + len;
    const int full = bufferLength / kPacketSize;
    *packets = full + (bufferLength % kPacketSize ? 1 : 0);
    *gaps = full > 0 ? (full - 1) / (kSpeed + 1) : 0;
    *gapMs = bmnet::UdpChunkGapMs(kPacketSize, bandwidth, full, kSpeed, true);
    const int gapTotal = *gaps * *gapMs;
    *sleepMs = 0;
    if (bandwidth > 0 && full > 0) {
        const int t = bmnet::MessageSleepMs(len, bandwidth, gapTotal, 0, bmnet::kUdpListSleepRule);
        if (t > 0 && t < bmnet::kLongestSleepMs) *sleepMs = t;
    }
    return gapTotal + *sleepMs;
}

}  // namespace

int main() {
    CUDPSocket::Init(7);
    CUDPSocket::SetPackSize(kPacketSize);
    CUDPSocket::SetBandWidth(0);

    // Receivers that never read: datagrams beyond their buffers are dropped by the kernel,
    // which costs the sender nothing.
    std::vector<int> sinks;
    std::vector<DWORD> ips;
    std::vector<DWORD> ports;
    for (int i = 0; i < 60; ++i) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            std::fprintf(stderr, "cannot open receiver %d\n", i);
            return 1;
        }
        sinks.push_back(fd);
        ips.push_back(a.sin_addr.s_addr);
        ports.push_back(a.sin_port);
    }

    CUDPCastSocket sender;
    sender.SetBindIP("127.0.0.1");
    if (!sender.Create(nullptr, nullptr, 0, nullptr, CUDPSocket::kModeDirect, nullptr, 0, nullptr,
                       nullptr, 1)) {
        std::fprintf(stderr, "cannot open the sender\n");
        return 1;
    }
    sender.SetSendSpeed(kSpeed);
    std::vector<BYTE> message(kMessageBytes);
    for (int i = 0; i < kMessageBytes; ++i)
        message[static_cast<size_t>(i)] = static_cast<BYTE>(i * 31);

    std::printf("UDP list send of one %d-byte message, packet size %d, speed %d, %d runs each\n",
                kMessageBytes, kPacketSize, kSpeed, kRuns);
    std::printf("%5s %6s %7s %5s %6s %8s %9s | %9s %9s %9s %8s\n", "addrs", "kbit/s", "packets",
                "gaps", "gap ms", "sleep ms", "intended", "wall ms", "cpu ms", "datagrams", "MB/s");
    for (int addresses : kListSizes) {
        const std::vector<DWORD> someIps(ips.begin(), ips.begin() + addresses);
        const std::vector<DWORD> somePorts(ports.begin(), ports.begin() + addresses);
        for (int bandwidth : kBandwidthsKbps) {
            int packets = 0, gaps = 0, gapMs = 0, sleepMs = 0;
            const double intended =
                IntendedMs(kMessageBytes, bandwidth, &packets, &gaps, &gapMs, &sleepMs);
            double wall = 0, cpu = 0;
            for (int run = 0; run < kRuns; ++run) {
                const auto start = std::chrono::steady_clock::now();
                const double cpuStart = ThreadCpuMs();
                sender.Send(someIps, somePorts, message.data(), kMessageBytes, 1, 1, bandwidth);
                cpu += ThreadCpuMs() - cpuStart;
                wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                  start)
                            .count();
            }
            wall /= kRuns;
            cpu /= kRuns;
            const double bytesOut = static_cast<double>(packets) * addresses * kPacketSize;
            std::printf("%5d %6d %7d %5d %6d %8d %9.1f | %9.1f %9.1f %9d %8.1f\n", addresses,
                        bandwidth, packets, gaps, gapMs, sleepMs, intended, wall, cpu,
                        packets * addresses, bytesOut / 1e6 / (wall / 1000.0));
        }
    }
    std::printf(
        "intended = gaps x gap ms + sleep ms (no carry); the bandwidth is reckoned per\n"
        "message, so the line carries addresses x the message in that time.\n");
    sender.Close();
    for (int fd : sinks)
        ::close(fd);
    return 0;
}
