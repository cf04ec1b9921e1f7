// Pacing of large sends to a bandwidth: the gap after every few packets and the sleep at
// the end of a message, with the oversleep carried into the next message.
#pragma once

#include <atomic>

namespace bmnet {

// When both are above 0 the smaller one, otherwise the larger (0 and 0: no cap).
int EffectiveBandwidth(int processWideKbps, int argumentKbps);

// How much the message-level sleep is trimmed and capped, by bandwidth class.
struct MessageSleepRule {
    int trimBelow1024;  // for 200..1023 kbit/s
    int trimFrom1024;   // for 1024 kbit/s and above
};
constexpr MessageSleepRule kTcpSleepRule{10, 5};
constexpr MessageSleepRule kUdpSingleSleepRule{7, 5};
constexpr MessageSleepRule kUdpListSleepRule{10, 5};

// Milliseconds still to wait at the end of a message of len bytes at bandwidthKbps after
// elapsedMs, less the carry. A result outside 0 < t < kLongestSleepMs means no sleep.
int MessageSleepMs(long long len, int bandwidthKbps, int elapsedMs, int carryMs,
                   MessageSleepRule rule);
constexpr int kLongestSleepMs = 3000;

// Gap after every third chunk of a TCP message of fullChunks full chunks.
int TcpChunkGapMs(int packetSize, int bandwidthKbps, int fullChunks);
// Gap after every (speed + 1) UDP packets; toList selects the list form's constants.
int UdpChunkGapMs(int packetSize, int bandwidthKbps, int fullChunks, int speed, bool toList);

// Sleeps t when 0 < t < kLongestSleepMs and keeps the time overslept in carry; otherwise the
// carry becomes 0.
void SleepWithCarry(int t, std::atomic<int>& carry);

// One carry per send form for the whole process.
std::atomic<int>& TcpCarry();
std::atomic<int>& UdpSingleCarry();
std::atomic<int>& UdpListCarry();

void SleepMs(int ms);

}  // namespace bmnet
