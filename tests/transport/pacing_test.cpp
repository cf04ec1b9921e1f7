#include <gtest/gtest.h>

#include "transport/TransportSettings.h"
#include "transport/internal/Pacing.h"

namespace {

using namespace bmnet;

TEST(Pacing, EffectiveBandwidthTakesTheSmallerCap) {
    const struct {
        int processWide, argument, expected;
    } cases[] = {{256, 512, 256}, {0, 512, 512}, {512, 0, 512},   {-1, 0, 0},
                 {0, 0, 0},       {0, -5, 0},    {1024, 128, 128}};
    for (auto c : cases)
        EXPECT_EQ(EffectiveBandwidth(c.processWide, c.argument), c.expected)
            << c.processWide << "," << c.argument;
}

TEST(Pacing, ByteRateCountsTenBitsPerByte) {
    EXPECT_EQ(BytesPerSecond(512), 52428);
    EXPECT_EQ(BytesPerSecond(128), 13107);
}

TEST(Pacing, TcpChunkGap) {
    EXPECT_EQ(TcpChunkGapMs(1024, 512, 10), 9);
    EXPECT_EQ(TcpChunkGapMs(1024, 0, 10), 5);     // no cap: the plain 5 ms
    EXPECT_EQ(TcpChunkGapMs(1024, 512, 0), 5);    // a single short chunk
    EXPECT_EQ(TcpChunkGapMs(1024, 2048, 10), 5);  // at least 5
    EXPECT_EQ(TcpChunkGapMs(1024, 64, 10), 146);
}

TEST(Pacing, UdpChunkGap) {
    // P * 1000 * (speed + 1) / R - 5 for one address, - 10 for a list.
    EXPECT_EQ(UdpChunkGapMs(1024, 512, 10, 2, false), 1024 * 1000 * 3 / 52428 - 5);
    EXPECT_EQ(UdpChunkGapMs(1024, 512, 10, 2, true), 1024 * 1000 * 3 / 52428 - 10);
    EXPECT_EQ(UdpChunkGapMs(1024, 0, 10, 2, false), 3);
    EXPECT_EQ(UdpChunkGapMs(1024, 0, 10, 2, true), 5);
    EXPECT_EQ(UdpChunkGapMs(1024, 4096, 10, 0, true), 5);
}

TEST(Pacing, MessageSleepIsTrimmedAndCappedByBandwidthClass) {
    // 100000 bytes at 512 kbit/s would take 1907 ms; the sleep is capped at 100.
    EXPECT_EQ(MessageSleepMs(100000, 512, 0, 0, kTcpSleepRule), 100);
    // Below 200 kbit/s nothing is trimmed or capped.
    EXPECT_EQ(MessageSleepMs(13107, 128, 100, 0, kTcpSleepRule), 1000 - 100 + 3);
    // 200..479: trimmed by 10 (TCP) or 7 (UDP to one address), at most 200.
    EXPECT_EQ(MessageSleepMs(2560, 200, 0, 0, kTcpSleepRule), 125 + 3 - 10);
    EXPECT_EQ(MessageSleepMs(2560, 200, 0, 0, kUdpSingleSleepRule), 125 + 3 - 7);
    EXPECT_EQ(MessageSleepMs(1000000, 300, 0, 0, kTcpSleepRule), 200);
    // From 1024: trimmed by 5, at most 50.
    EXPECT_EQ(MessageSleepMs(5242, 1024, 0, 0, kTcpSleepRule), 49 + 3 - 5);
    EXPECT_EQ(MessageSleepMs(1000000, 2048, 0, 0, kUdpListSleepRule), 50);
    // Time already spent and the carried oversleep come off.
    EXPECT_EQ(MessageSleepMs(13107, 128, 0, 40, kTcpSleepRule), 1000 - 40 + 3);
    EXPECT_LT(MessageSleepMs(1000, 512, 500, 0, kTcpSleepRule), 0);
}

TEST(Pacing, CarryIsClearedWhenThereIsNothingToSleep) {
    std::atomic<int> carry{7};
    SleepWithCarry(0, carry);
    EXPECT_EQ(carry.load(), 0);
    carry = 7;
    SleepWithCarry(kLongestSleepMs, carry);
    EXPECT_EQ(carry.load(), 0);
    SleepWithCarry(2, carry);
    EXPECT_GE(carry.load(), 0);
}

}  // namespace
