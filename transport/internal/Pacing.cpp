#include "transport/internal/Pacing.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "transport/TransportSettings.h"

namespace bmnet {

int EffectiveBandwidth(int processWideKbps, int argumentKbps) {
    if (processWideKbps > 0 && argumentKbps > 0) return std::min(processWideKbps, argumentKbps);
    return std::max({processWideKbps, argumentKbps, 0});
}

int MessageSleepMs(long long len, int bandwidthKbps, int elapsedMs, int carryMs,
                   MessageSleepRule rule) {
    const long long rate = BytesPerSecond(bandwidthKbps);
    if (rate <= 0) return 0;
    long long t = len * 1000 / rate - elapsedMs - carryMs + 3;
    if (bandwidthKbps >= 1024) {
        t = std::min(t - rule.trimFrom1024, 50LL);
    } else if (bandwidthKbps >= 480) {
        t = std::min(t - rule.trimBelow1024, 100LL);
    } else if (bandwidthKbps >= 200) {
        t = std::min(t - rule.trimBelow1024, 200LL);
    }
    return static_cast<int>(std::clamp<long long>(t, -1000000000LL, 1000000000LL));
}

int TcpChunkGapMs(int packetSize, int bandwidthKbps, int fullChunks) {
    const int rate = BytesPerSecond(bandwidthKbps);
    if (bandwidthKbps <= 0 || fullChunks <= 0 || rate <= 0) return 5;
    return std::max(packetSize * 1000 / rate - 10, 5);
}

int UdpChunkGapMs(int packetSize, int bandwidthKbps, int fullChunks, int speed, bool toList) {
    const int rate = BytesPerSecond(bandwidthKbps);
    if (bandwidthKbps <= 0 || fullChunks <= 0 || rate <= 0) return toList ? 5 : 3;
    const long long gap = static_cast<long long>(packetSize) * 1000 * (speed + 1) / rate;
    return static_cast<int>(std::max<long long>(gap - (toList ? 10 : 5), 5));
}

void SleepMs(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SleepWithCarry(int t, std::atomic<int>& carry) {
    if (t <= 0 || t >= kLongestSleepMs) {
        carry.store(0, std::memory_order_relaxed);
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    SleepMs(t);
    const auto slept = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
    carry.store(static_cast<int>(slept) - t, std::memory_order_relaxed);
}

std::atomic<int>& TcpCarry() {
    static std::atomic<int> carry{0};
    return carry;
}

std::atomic<int>& UdpSingleCarry() {
    static std::atomic<int> carry{0};
    return carry;
}

std::atomic<int>& UdpListCarry() {
    static std::atomic<int> carry{0};
    return carry;
}

}  // namespace bmnet
