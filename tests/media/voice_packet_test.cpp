// The voice packet on the wire: layout byte for byte, and the receiver's bounds.
#include <gtest/gtest.h>

#include <vector>

#include "media/VoiceFormat.h"
#include "media/VoicePacket.h"

namespace {

using Bytes = std::vector<BYTE>;

TEST(VoicePacketLayout, DirectAndRelayMessagesAreByteExact) {
    const Bytes encoded = {0xA1, 0xA2, 0xB1, 0xB2};  // two blocks of a pretend size 2
    struct Case {
        DWORD target;
        Bytes expected;
    };
    const Case cases[] = {
        // Straight to a member: direct header, word 0x01140300, sender id.
        {0xFFFFFFFF,
         {0x00, 0x03, 0x14, 0x01, 0x78, 0x56, 0x34, 0x12,  // header
          0x02, 0x02, 0x02, 0x00, 0xA1, 0xA2, 0xB1, 0xB2}},
        // To the whole class through the server: relay header of kind 3.
        {0xFFFFFFFD, {0x00, 0x00, 0x23, 0x01, 0xFD, 0xFF, 0xFF, 0xFF, 0x78, 0x56,
                      0x34, 0x12, 0x00, 0x03, 0x14, 0x01, 0x78, 0x56, 0x34, 0x12,  // header
                      0x02, 0x02, 0x02, 0x00, 0xA1, 0xA2, 0xB1, 0xB2}},
    };
    for (const Case& c : cases) {
        std::size_t header = 0;
        const Bytes m = voice::BuildVoiceMessage(c.target, 0x12345678, 2, 2, 2, encoded, &header);
        EXPECT_EQ(m, c.expected) << std::hex << c.target;
        EXPECT_EQ(header, c.target == 0xFFFFFFFF ? 8u : 20u);
    }
}

TEST(VoicePacketLayout, BodySizesOfEveryCodec) {
    // 4 + n × size; the largest body is codec 3 with ten blocks, a PCM body is 484 bytes.
    const struct {
        int codec, count;
        std::size_t body;
    } cases[] = {{0, 5, 124}, {1, 5, 454}, {2, 5, 604}, {3, 10, 1504}, {4, 1, 484}};
    for (const auto& c : cases) {
        const int size = voice::CodecBlockSize(c.codec);
        const Bytes encoded(static_cast<std::size_t>(c.count * size), 0x55);
        Bytes body;
        voice::AppendVoiceBody(body, c.codec, c.count, size, encoded);
        EXPECT_EQ(body.size(), c.body) << c.codec;
        const auto v = voice::ParseVoiceBody(body);
        ASSERT_TRUE(v) << c.codec;
        EXPECT_EQ(v->count, c.count);
        EXPECT_EQ(v->Block(c.count - 1).size(), static_cast<std::size_t>(size));
    }
}

Bytes VoiceBody(int codec, int count, int size, std::size_t dataBytes) {
    Bytes b = {static_cast<BYTE>(codec), static_cast<BYTE>(count), static_cast<BYTE>(size & 0xFF),
               static_cast<BYTE>(size >> 8)};
    b.resize(4 + dataBytes, 0x11);
    return b;
}

TEST(VoicePacketBounds, HostileBodiesAreDroppedWhole) {
    const struct {
        const char* what;
        Bytes body;
        bool accepted;
    } cases[] = {
        {"empty", {}, false},
        {"three bytes", {0, 1, 24}, false},
        {"eleven blocks", VoiceBody(0, 11, 24, 11 * 24), false},
        {"255 blocks", VoiceBody(0, 255, 24, 255 * 24), false},
        {"size not the codec's", VoiceBody(0, 1, 25, 25), false},
        {"size of another codec", VoiceBody(2, 1, 90, 90), false},
        {"unknown codec 5", VoiceBody(5, 1, 24, 24), false},
        {"unknown codec 255", VoiceBody(255, 1, 480, 480), false},
        {"blocks past the end", VoiceBody(1, 3, 90, 3 * 90 - 1), false},
        {"size field huge", VoiceBody(4, 1, 0xFFFF, 10), false},
        {"ten blocks", VoiceBody(0, 10, 24, 240), true},
        {"no blocks", VoiceBody(0, 0, 24, 0), true},
        {"trailing bytes", VoiceBody(4, 1, 480, 500), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(voice::ParseVoiceBody(c.body).has_value(), c.accepted) << c.what;
}

TEST(VoicePacketBounds, ZeroBlocksCarryNoSound) {
    const auto v = voice::ParseVoiceBody(VoiceBody(3, 0, 150, 0));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->count, 0);
    EXPECT_TRUE(v->blocks.empty());
}

TEST(VoiceRecordTag, ChannelsOneToEightGetTheirDigit) {
    const struct {
        int channel;
        const char* tag;
    } cases[] = {{0, "VOIC"}, {1, "VOI1"}, {8, "VOI8"}, {9, "VOIC"}, {-1, "VOIC"}};
    for (const auto& c : cases) {
        const auto t = voice::VoiceRecordTag(c.channel);
        EXPECT_EQ(std::string(t.begin(), t.end()), c.tag);
    }
}

}  // namespace
