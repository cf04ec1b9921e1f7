// A received voice packet through the frame's helper: bounds, pauses, level and record type.
#include <gtest/gtest.h>

#include <string>

#include "media/CVocWnd.h"
#include "media/PeerVoice.h"
#include "media/VoiceFormat.h"
#include "voice_fixture.h"

namespace {

std::vector<BYTE> MarkedVoiceBody(int codec, int count, BYTE mark = 50) {
    std::vector<BYTE> encoded(static_cast<std::size_t>(count * voice::CodecBlockSize(codec)), mark);
    std::vector<BYTE> body;
    voice::AppendVoiceBody(body, codec, count, voice::CodecBlockSize(codec), encoded);
    return body;
}

class PeerVoiceTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(wnd_.Create(VocWndSettings{})); }
    PeerVoiceResult Play(DWORD sender, BYTE sub, const std::vector<BYTE>& body) {
        return PlayPeerVoice(
            wnd_, sender, sub, body,
            [this](std::string_view tag, std::span<const BYTE> b) {
                records_.emplace_back(std::string(tag), b.size());
            },
            [this](int ms) { pauses_.push_back(ms); });
    }
    CVocWnd wnd_{voicetest::FakeCodecs(), voicetest::SilentBackend()};
    std::vector<std::pair<std::string, std::size_t>> records_;
    std::vector<int> pauses_;
};

TEST_F(PeerVoiceTest, BlocksArePlayedWithPausesAndRecordedByChannel) {
    const auto r = Play(7, 0x00, MarkedVoiceBody(2, 5));
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.blocksDecoded, 5);
    EXPECT_EQ(r.channel, 1);
    EXPECT_EQ(r.level, 5000);
    EXPECT_EQ(pauses_, (std::vector<int>{10, 10, 10})) << "after blocks 0, 2 and 4";
    ASSERT_EQ(records_.size(), 1u);
    EXPECT_EQ(records_[0], (std::pair<std::string, std::size_t>{"VOI1", 4 + 5 * 120}));
}

TEST_F(PeerVoiceTest, SmallPacketsArePlayedWithoutPauses) {
    Play(7, 0x00, MarkedVoiceBody(0, 3));
    EXPECT_TRUE(pauses_.empty());
}

TEST_F(PeerVoiceTest, StreamComesFromTheSubCodesHighNibble) {
    const auto a = Play(7, 0x00, MarkedVoiceBody(2, 1));
    const auto b = Play(7, 0x30, MarkedVoiceBody(2, 1));
    EXPECT_EQ(a.channel, 1);
    EXPECT_EQ(b.channel, 2) << "stream 3 of the same sender has its own channel";
}

TEST_F(PeerVoiceTest, HostilePacketsAreNeitherPlayedNorRecorded) {
    auto eleven = MarkedVoiceBody(0, 10);
    eleven[1] = 11;
    eleven.resize(eleven.size() + 24, 0);
    auto shortBody = MarkedVoiceBody(1, 3);
    shortBody.pop_back();
    auto wrongSize = MarkedVoiceBody(2, 1);
    wrongSize[2] = 121;
    auto unknown = MarkedVoiceBody(4, 1);
    unknown[0] = 9;
    for (const auto& body : {eleven, shortBody, wrongSize, unknown, std::vector<BYTE>{1, 2}}) {
        const auto r = Play(7, 0, body);
        EXPECT_FALSE(r.accepted);
        EXPECT_EQ(r.blocksDecoded, 0);
    }
    EXPECT_TRUE(records_.empty());
    EXPECT_EQ(wnd_.DecoderCount(), 0);
}

TEST_F(PeerVoiceTest, WithoutAChannelTheRecordTypeIsVOIC) {
    CVocWnd noChannels(voicetest::FakeCodecs(), voicetest::SilentBackend());
    VocWndSettings s;
    s.maxChannels = 0;
    ASSERT_TRUE(noChannels.Create(s));
    std::string tag;
    const auto r = PlayPeerVoice(noChannels, 7, 0, MarkedVoiceBody(2, 1),
                                 [&](std::string_view t, std::span<const BYTE>) { tag = t; });
    EXPECT_EQ(r.channel, 0);
    EXPECT_EQ(tag, "VOIC");
}

TEST(PeerVoiceGate, PrivateTalkHearsOnlyThePartnerWhileHeIsNotSpeaking) {
    const struct {
        DWORD partner, sender, flags;
        bool allowed;
    } cases[] = {{0xFFFFFFFF, 5, 0x4, true},
                 {5, 5, 0, true},
                 {5, 6, 0, false},
                 {5, 5, 0x4, false},
                 {5, 5, 0x8, true}};
    for (const auto& c : cases)
        EXPECT_EQ(PeerVoiceAllowed(c.partner, c.sender, c.flags), c.allowed);
}

TEST(PeerVoiceTime, QueuedBytesInMilliseconds) {
    EXPECT_EQ(VoiceQueueMs(480), 30u);
    EXPECT_EQ(VoiceQueueMs(1000), 62u);
    EXPECT_EQ(VoiceQueueMs(0), 0u);
}

}  // namespace
