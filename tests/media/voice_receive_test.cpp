// The voice window: decoders per speaker and stream, channels handed out and taken back, the
// jitter queue, codec changes, and the fill amounts the course player paces by.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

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
    // And stream 2, well over a second of it: the output drains in real time, and a loaded
    // machine may hold this thread for a while before the channels are read.
    for (int i = 0; i < 40; ++i)
        Add(0, 2, 1, 2);
    // Read the channels as they are.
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

namespace {

// A voice window on the shipped settings whose device keeps what it is given.
struct HeardWindow {
    voicetest::FakeOutput* device = nullptr;
    CVocWnd wnd{voicetest::FakeCodecs(), Backend()};
    std::atomic<std::uint32_t> now{100000};

    HeardWindow() {
        wnd.SetClockForTesting([this] { return now.load(); });
    }
    SoundBackend Backend() {
        SoundBackend b = voicetest::SilentBackend();
        b.makeOutput = [this](const std::string&) {
            auto out = std::make_unique<voicetest::FakeOutput>();
            device = out.get();
            return out;
        };
        return b;
    }
    // One G.721 block of a speaker; the fake coder plays it as 240 samples of mark × 100.
    int Speak(DWORD sender, BYTE mark, int* channel = nullptr) {
        const std::vector<BYTE> block(120, mark);
        BYTE pcm[480];
        int ch = 0;
        const int n = wnd.AddVoice(2, block.data(), 120, pcm, sender, &ch, 0);
        if (channel) *channel = ch;
        return n;
    }
    bool Heard(std::int16_t sample) {
        const auto w = device->Written();
        return std::find(w.begin(), w.end(), sample) != w.end();
    }
    bool WaitHeard(std::int16_t sample) {
        return voicetest::WaitUntil([&] { return Heard(sample); }, 5000);
    }
    // Speakers whose marks are powers of two are told apart in the output's sums: whether
    // some sample written holds the speaker of this mark.
    bool HeardMark(int mark) {
        const auto w = device->Written();
        return std::any_of(w.begin(), w.end(), [mark](std::int16_t s) {
            return s > 0 && s % 100 == 0 && ((s / 100) & mark) != 0;
        });
    }
};

// While nobody speaks the output rests and writes nothing (the software mixer's own stream
// plays, empty, all the while); the first block of a speaker wakes it and lands after the
// channel's lead of silence, as it did on an output that never rested; when the speaker's
// channel is taken back the output rests again.
TEST(VocWndAtRest, NothingIsWrittenUntilAVoiceComesWhoseFirstBlockKeepsTheChannelLead) {
    HeardWindow h;
    ASSERT_TRUE(h.wnd.Create(VocWndSettings{}));
    ASSERT_NE(h.device, nullptr);
    ASSERT_TRUE(voicetest::WaitUntil([&] { return h.wnd.Output()->Resting(); }, 5000));
    // (The mixer's stream starts with its lead of silence, played before the first rest.)
    const std::size_t atRest = h.device->Written().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(h.device->Written().size(), atRest) << "a resting output writes nothing";

    // The speaker's channel starts once his block is decoded, so the block lands one lead
    // after the wake, also on a channel given back and taken again (the second and third
    // tries). A loaded machine may hold this thread between the two while the output already
    // plays: the block then lands one lead after it was put, later by what was played
    // meanwhile (at most the output's own lead). Each try rests and speaks again.
    constexpr int kLead = CSoundStreamWnd::kLeadBytes / 2;
    constexpr int kOutputLead = CSoundMixOutput::kLeadMs * 8;
    std::vector<std::ptrdiff_t> silences;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::size_t resting = h.device->Written().size();
        ASSERT_EQ(h.Speak(7, 7), 480);
        // Until the whole block (and the lead before it) has reached the device.
        const std::size_t whole = resting + kLead + kOutputLead + 240;
        ASSERT_TRUE(
            voicetest::WaitUntil([&] { return h.device->Written().size() >= whole; }, 5000));
        const auto w = h.device->Written();
        const auto woke = w.begin() + static_cast<std::ptrdiff_t>(resting);
        const auto first = std::find(woke, w.end(), 700);
        silences.push_back(first - woke);
        EXPECT_GE(first - woke, kLead);
        EXPECT_LE(first - woke, kLead + kOutputLead) << "the rest added to the lead";
        EXPECT_TRUE(std::all_of(woke, first, [](std::int16_t s) { return s == 0; }));
        ASSERT_GE(w.end() - first, 240);
        EXPECT_TRUE(std::all_of(first, first + 240, [](std::int16_t s) { return s == 700; }));

        h.now += 3001;
        h.wnd.IdleSweep();
        ASSERT_TRUE(voicetest::WaitUntil([&] { return h.wnd.Output()->Resting(); }, 5000));
        const std::size_t rested = h.device->Written().size();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(h.device->Written().size(), rested);
    }
    // Silence the feeder put in front of the block would be a whole refill (60 ms); what a
    // loaded machine adds stays within one of the output's 10 ms chunks.
    EXPECT_LE(*std::min_element(silences.begin(), silences.end()),
              kLead + CSoundMixOutput::kChunkFrames)
        << "the block follows the channel's lead and nothing else: "
        << ::testing::PrintToString(silences);
    h.wnd.Destroy();
}

// Speakers beyond the numbered channels reach the software mixer: a live speaker without a
// channel is mixed and heard there, as recorded voice is, and leaves the mixer when his
// decoder is swept.
TEST(VocWndOverflow, SpeakersBeyondTheChannelsAreHeardThroughTheMixer) {
    HeardWindow h;
    VocWndSettings s;
    s.maxChannels = 2;
    ASSERT_TRUE(h.wnd.Create(s));
    int ch = -1;
    for (int round = 0; round < 4; ++round) {
        h.Speak(11, 1, &ch);
        EXPECT_EQ(ch, 1);
        h.Speak(22, 2, &ch);
        EXPECT_EQ(ch, 2);
        ch = 0;
        EXPECT_EQ(h.Speak(33, 4, &ch), 480) << "decoded for his level meter";
        EXPECT_EQ(ch, 0) << "no channel for the third live speaker";
    }
    EXPECT_NE(h.wnd.MixerForTesting().FindSpeaker(33), -1);
    for (int round = 0; round < 4; ++round)
        h.Speak(0, 8, &ch);
    EXPECT_NE(h.wnd.MixerForTesting().FindSpeaker(0), -1);
    auto wait = [&](int mark) {
        return voicetest::WaitUntil([&] { return h.HeardMark(mark); }, 5000);
    };
    EXPECT_TRUE(wait(1));
    EXPECT_TRUE(wait(2));
    EXPECT_TRUE(wait(8)) << "recorded voice without a channel is mixed and heard";
    EXPECT_TRUE(wait(4)) << "a live speaker without a channel is mixed and heard";
    // Silent past the sweep: out of the mixer.
    h.now += 3001;
    h.wnd.IdleSweep();
    EXPECT_EQ(h.wnd.MixerForTesting().FindSpeaker(33), -1);
    h.wnd.Destroy();
}

}  // namespace
