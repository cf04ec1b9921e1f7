// The voice window: decoders per speaker and stream, channels handed out and taken back, the
// jitter queue, codec changes, and the fill amounts the course player paces by.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "media/CVocWnd.h"
#include "media/CVoiceDecoder.h"
#include "media/VoiceFormat.h"
#include "voice_fixture.h"

namespace {

std::vector<BYTE> Coded(int codec, BYTE mark) {
    std::vector<BYTE> b(static_cast<std::size_t>(voice::CodecBlockSize(codec)), mark);
    return b;
}

std::int16_t FirstSample(const BYTE* pcm) {
    std::int16_t v;
    std::memcpy(&v, pcm, 2);
    return v;
}

class VocWndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        wnd_.SetClockForTesting([this] { return now_.load(); });
    }
    void Create(int channels = 8, int jitter = 0) {
        VocWndSettings s;
        s.maxChannels = channels;
        s.jitterDepth = jitter;
        ASSERT_TRUE(wnd_.Create(s));
    }
    int Add(DWORD sender, int codec = 2, BYTE mark = 1, int stream = 0, int* channel = nullptr) {
        const auto block = Coded(codec, mark);
        int ch = 0;
        const int n = wnd_.AddVoice(codec, block.data(), static_cast<int>(block.size()), pcm_,
                                    sender, &ch, stream);
        if (channel) *channel = ch;
        return n;
    }

    std::atomic<std::uint32_t> now_{100000};
    CVocWnd wnd_{voicetest::FakeCodecs(), voicetest::SilentBackend()};
    BYTE pcm_[480] = {};
};

TEST_F(VocWndTest, EachSpeakerGetsAChannelOfHisOwn) {
    Create();
    int ch1 = 0, ch2 = 0;
    EXPECT_EQ(Add(11, 2, 3, 0, &ch1), 480);
    EXPECT_EQ(FirstSample(pcm_), 300);
    EXPECT_EQ(Add(22, 2, 4, 0, &ch2), 480);
    EXPECT_EQ(ch1, 1);
    EXPECT_EQ(ch2, 2);
    EXPECT_EQ(wnd_.ChannelSender(0), 11u);
    EXPECT_EQ(wnd_.ChannelSender(1), 22u);
    EXPECT_TRUE(wnd_.Channel(0)->IsPlaying());
    int again = 0;
    Add(11, 2, 5, 0, &again);
    EXPECT_EQ(again, 1);
    EXPECT_EQ(wnd_.DecoderCount(), 2);
}

TEST_F(VocWndTest, NinthSpeakerIsSilentUntilHisDecoderIsSweptAndAChannelFreed) {
    Create(8);
    for (DWORD id = 1; id <= 9; ++id)
        Add(id);
    int ch = -1;
    Add(9, 2, 1, 0, &ch);
    EXPECT_EQ(ch, 0) << "no channel for the ninth";
    // Speaker 1 and the ninth pause; the others keep talking.
    now_ += 2000;
    for (DWORD id = 2; id <= 8; ++id)
        Add(id);
    now_ += 1500;
    wnd_.IdleSweep();
    EXPECT_EQ(wnd_.ChannelSender(0), CVocWnd::kFreeChannel);
    EXPECT_EQ(wnd_.DecoderCount(), 7);
    Add(9, 2, 1, 0, &ch);
    EXPECT_EQ(ch, 1);
}

TEST_F(VocWndTest, SweepKeepsASpeakerHeardWithinThreeSeconds) {
    Create();
    Add(5);
    now_ += 3000;
    wnd_.IdleSweep();
    EXPECT_EQ(wnd_.DecoderCount(), 1);
    now_ += 1;
    wnd_.IdleSweep();
    EXPECT_EQ(wnd_.DecoderCount(), 0);
    EXPECT_FALSE(wnd_.Channel(0)->IsPlaying());
}

TEST_F(VocWndTest, JitterDepthThreeHoldsTwoBlocksThenLags) {
    Create(8, 3);
    EXPECT_EQ(Add(7, 4 - 2, 1), 0);
    EXPECT_EQ(Add(7, 2, 2), 0);
    EXPECT_EQ(Add(7, 2, 3), 480);
    EXPECT_EQ(FirstSample(pcm_), 100) << "the third block returns the first";
    EXPECT_EQ(Add(7, 2, 4), 480);
    EXPECT_EQ(FirstSample(pcm_), 200);
}

TEST_F(VocWndTest, CodecSwitchIsSilentUntilTheNextSweep) {
    Create();
    EXPECT_EQ(Add(3, 2, 1), 480);
    EXPECT_EQ(Add(3, 1, 1), 0);
    EXPECT_EQ(Add(3, 1, 1), 0);
    wnd_.IdleSweep();
    EXPECT_EQ(wnd_.DecoderCount(), 0);
    EXPECT_EQ(Add(3, 1, 2), 480);
}

TEST_F(VocWndTest, TwoStreamsOfOneSenderPlayOnTwoChannels) {
    Create();
    int a = 0, b = 0;
    Add(4, 2, 1, 0, &a);
    Add(4, 2, 1, 1, &b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(wnd_.DecoderCount(), 2);
}

TEST_F(VocWndTest, HostileBlocksTakeNothing) {
    Create();
    const auto block = Coded(2, 1);
    int ch = 0;
    // Not a codec: no decoder, no channel.
    EXPECT_EQ(wnd_.AddVoice(5, block.data(), 120, pcm_, 1, &ch, 0), 0);
    EXPECT_EQ(wnd_.AddVoice(255, block.data(), 120, pcm_, 1, &ch, 0), 0);
    EXPECT_EQ(wnd_.DecoderCount(), 0);
    EXPECT_EQ(ch, 0);
    // A block of the wrong length for its codec decodes to nothing.
    EXPECT_EQ(wnd_.AddVoice(2, block.data(), 119, pcm_, 1, &ch, 0), 0);
    EXPECT_EQ(wnd_.AddVoice(4, block.data(), 120, pcm_, 1, &ch, 0), 0);
    EXPECT_EQ(wnd_.AddVoice(2, nullptr, 120, pcm_, 1, &ch, 0), 0);
}

TEST_F(VocWndTest, PcmBlocksPassThrough) {
    Create();
    std::vector<BYTE> block(480);
    for (int i = 0; i < 480; ++i)
        block[i] = static_cast<BYTE>(i * 7);
    EXPECT_EQ(wnd_.AddVoice(4, block.data(), 480, pcm_, 8, nullptr, 0), 480);
    EXPECT_EQ(std::vector<BYTE>(pcm_, pcm_ + 480), block);
}

TEST_F(VocWndTest, PlaybackFillCountsOnlyRecordedVoice) {
    Create();
    EXPECT_EQ(wnd_.GetMinPlaybackFill(), 0u);
    EXPECT_EQ(wnd_.GetMaxPlaybackFill(), 0u);
    Add(9);  // a live speaker: not counted
    EXPECT_EQ(wnd_.GetMaxPlaybackFill(), 0u);
    Add(0, 2, 1, 1);  // recorded voice, channel of stream 1
    Add(0, 2, 1, 2);  // and stream 2
    Add(0, 2, 1, 2);
    // The output drains in real time, so read the channels as they are.
    const DWORD max = wnd_.GetMaxPlaybackFill();
    const DWORD min = wnd_.GetMinPlaybackFill();
    EXPECT_GT(max, 0u);
    EXPECT_LE(min, max);
}

TEST_F(VocWndTest, SwitchingToSoftwareMixingDropsDecodersAndUsesNoChannel) {
    Create();
    Add(1);
    wnd_.SetHardwareMix(FALSE);
    EXPECT_EQ(wnd_.DecoderCount(), 0);
    EXPECT_EQ(wnd_.ChannelSender(0), CVocWnd::kFreeChannel);
    int ch = 0;
    EXPECT_EQ(Add(1, 2, 1, 0, &ch), 480);
    EXPECT_EQ(ch, 0);
}

TEST_F(VocWndTest, DestroyWithSpeakersAndAgainIsHarmless) {
    Create();
    Add(1);
    Add(2);
    wnd_.Destroy();
    wnd_.Destroy();
    EXPECT_EQ(wnd_.DecoderCount(), 0);
    // Blocks after the window is gone decode without a channel.
    EXPECT_EQ(Add(3), 480);
}

TEST(VoiceDecoder, JitterQueueDropsTheOldestWhenItRunsAhead) {
    const SpeechCodecFactory codecs = voicetest::FakeCodecs();
    CVoiceDecoder d(codecs, 1);
    ASSERT_TRUE(d.Init(2, 1, 0, nullptr, -1, 0));
    BYTE pcm[480];
    // Depth 1: every block comes straight out and the queue never holds more than 2.
    for (BYTE m = 1; m < 6; ++m) {
        const auto b = Coded(2, m);
        EXPECT_EQ(d.Decode(b.data(), 120, pcm, 2, 0), 480);
        EXPECT_EQ(FirstSample(pcm), m * 100);
        EXPECT_LT(d.Queued(), 3);
    }
    EXPECT_FALSE(d.Init(5, 1, 0, nullptr, -1, 0));
}

TEST(VoiceDecoder, DepthAboveFiftySharesRingSlots) {
    const SpeechCodecFactory codecs = voicetest::FakeCodecs();
    CVoiceDecoder d(codecs, 60);
    ASSERT_TRUE(d.Init(2, 1, 0, nullptr, -1, 0));
    BYTE pcm[480];
    int out = 0;
    for (int i = 0; i < 60; ++i) {
        const auto b = Coded(2, static_cast<BYTE>(i + 1));
        out = d.Decode(b.data(), 120, pcm, 2, 0);
    }
    EXPECT_EQ(out, 480);
    // Block 1's slot was overwritten by block 51 before it was played.
    EXPECT_EQ(FirstSample(pcm), 51 * 100);
}

}  // namespace

namespace {

TEST(VocWndPlayerCopy, SpeakersWithoutAChannelAreNotMixedAndQueuesAreReported) {
    CVocWnd wnd(voicetest::FakeCodecs(), voicetest::SilentBackend());
    VocWndSettings s;
    s.maxChannels = 1;
    s.mixOverflowSpeakers = false;
    ASSERT_TRUE(wnd.Create(s));
    const std::vector<BYTE> block(120, 1);
    BYTE pcm[480];
    EXPECT_EQ(wnd.GetMaxQueuedBytes(), 0u);
    EXPECT_EQ(wnd.AddVoice(2, block.data(), 120, pcm, 1, nullptr, 0), 480);
    EXPECT_GT(wnd.GetMaxQueuedBytes(), 0u);
    // Recorded voice without a channel: no mixer entry is made.
    EXPECT_EQ(wnd.AddVoice(2, block.data(), 120, pcm, 0, nullptr, 0), 480);
    EXPECT_EQ(wnd.MixerForTesting().FindSpeaker(0), -1);
}

}  // namespace
