// Stream outputs and the software mix of several speakers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "media/CSoundMixOutput.h"
#include "media/CSoundStreamWnd.h"
#include "media/CVoiceMixer.h"
#include "media/CWavePlay.h"
#include "media/VoiceFormat.h"
#include "qt_spin.h"
#include "voice_fixture.h"

namespace {

std::vector<BYTE> Constant(std::int16_t v, int samples = 240) {
    std::vector<BYTE> b(static_cast<std::size_t>(samples) * 2);
    for (int i = 0; i < samples; ++i)
        std::memcpy(b.data() + 2 * i, &v, 2);
    return b;
}

class StreamTest : public ::testing::Test {
  protected:
    // The output is never started: the test pulls by hand.
    CSoundMixOutput out_{nullptr};
    CSoundStreamWnd stream_;
};

TEST_F(StreamTest, CreateLeavesAStoppedSilentStreamWithTheLeadQueued) {
    ASSERT_TRUE(stream_.Create(voice::kVoiceWaveFormat, &out_));
    EXPECT_EQ(stream_.GetBufferSize(), 19200);
    EXPECT_EQ(stream_.State(), CSoundStreamWnd::kStateStopped);
    EXPECT_TRUE(stream_.IsSilent());
    EXPECT_EQ(stream_.WritePosition(), 1040);
    EXPECT_EQ(stream_.GetQueuedBytes(), 1040);
    EXPECT_EQ(stream_.GetFreeSpace(), 19200 - 1040);
    EXPECT_FALSE(stream_.Create(0x3, &out_)) << "not a capability value";
    EXPECT_FALSE(stream_.Create(voice::kVoiceWaveFormat, nullptr)) << "no device";
}

TEST_F(StreamTest, ASetLeadPlacesTheFirstBlockThatFarAhead) {
    stream_.SetLeadBytes(320);
    ASSERT_TRUE(stream_.Create(voice::kVoiceWaveFormat, &out_));
    EXPECT_EQ(stream_.WritePosition(), 320);
    EXPECT_EQ(stream_.GetQueuedBytes(), 320);
    stream_.Play();
    const auto b = Constant(4321);
    ASSERT_EQ(stream_.PutBlock(b.data(), 480), 480);
    std::vector<std::int16_t> mix(160 + 240);
    out_.MixChunk(mix);
    EXPECT_EQ(mix[159], 0);
    EXPECT_EQ(mix[160], 4321) << "20 ms of lead, then the block";
    stream_.Reset();
    EXPECT_EQ(stream_.WritePosition(), 320) << "a rewind keeps the lead";
}

TEST_F(StreamTest, PutBlockOnAStoppedStreamWritesNothing) {
    ASSERT_TRUE(stream_.Create(voice::kVoiceWaveFormat, &out_));
    const auto b = Constant(1000);
    EXPECT_EQ(stream_.PutBlock(b.data(), 480), 0);
    EXPECT_TRUE(stream_.IsSilent());
}

TEST_F(StreamTest, FirstBlockPlaysAfterTheLead) {
    ASSERT_TRUE(stream_.Create(voice::kVoiceWaveFormat, &out_));
    stream_.Play();
    const auto b = Constant(1234);
    ASSERT_EQ(stream_.PutBlock(b.data(), 480), 480);
    std::vector<std::int16_t> mix(520 + 240 + 10);
    out_.MixChunk(mix);
    EXPECT_EQ(mix[519], 0);
    EXPECT_EQ(mix[520], 1234) << "1040 bytes of lead, then the block";
    EXPECT_EQ(mix[759], 1234);
    EXPECT_EQ(mix[760], 0);
}

TEST_F(StreamTest, PlayedSoundIsClearedAndALateBlockPlaysNext) {
    ASSERT_TRUE(stream_.Create(voice::kVoiceWaveFormat, &out_));
    stream_.Play();
    const auto b = Constant(500);
    stream_.PutBlock(b.data(), 480);
    std::vector<std::int16_t> mix(19200 / 2);
    out_.MixChunk(mix);  // a whole loop: the block is played and cleared, the stream ran dry
    EXPECT_EQ(stream_.GetQueuedBytes(), 0);
    std::vector<std::int16_t> again(240);
    out_.MixChunk(again);
    EXPECT_EQ(again[0], 0) << "no stale sound on the next loop";
    const auto late = Constant(-700);
    stream_.PutBlock(late.data(), 480);
    out_.MixChunk(again);
    EXPECT_EQ(again[0], -700) << "a late block is heard at once, not a loop later";
}

TEST_F(StreamTest, SilenceToppedUpWhileABlockWasLateIsGivenBackDownToTheLead) {
    stream_.SetLeadBytes(320);
    ASSERT_TRUE(stream_.Create(voice::kVoiceWaveFormat, &out_));
    stream_.Play();
    const auto first = Constant(100);
    stream_.PutBlock(first.data(), 480);  // 320 of lead, then the block
    std::vector<std::int16_t> mix(320);   // 640 bytes played: 160 of the block left
    out_.MixChunk(mix);
    // The next block is late: a feeder tops the stream up three times.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(stream_.WriteSilence(320));
    EXPECT_EQ(stream_.GetQueuedBytes(), 160 + 960);
    const auto late = Constant(-200);
    EXPECT_EQ(stream_.PutBlock(late.data(), 480), 480);
    EXPECT_EQ(stream_.GetQueuedBytes(), 320 + 480) << "the lead kept, the extra silence gone";
    std::vector<std::int16_t> heard(400);
    out_.MixChunk(heard);
    EXPECT_EQ(heard[79], 100) << "what was queued of the first block still plays";
    EXPECT_EQ(heard[80], 0);
    EXPECT_EQ(heard[159], 0);
    EXPECT_EQ(heard[160], -200) << "the late block follows the lead, not all the silence";
    // Silence below the lead stays.
    const auto next = Constant(7);
    stream_.WriteSilence(160);
    stream_.PutBlock(next.data(), 480);
    EXPECT_EQ(stream_.GetQueuedBytes(), 160 + 480) << "the queue ran dry: nothing to give back";
}

TEST_F(StreamTest, ABlockIsNeverWrittenOverSoundNotYetPlayed) {
    stream_.SetBufferBlocks(4);
    ASSERT_TRUE(stream_.Create(voice::kVoiceWaveFormat, &out_));
    stream_.Play();
    const auto b = Constant(9);
    int taken = 0;
    for (int i = 0; i < 10; ++i)
        taken += stream_.PutBlock(b.data(), 480);
    EXPECT_EQ(taken, 480) << "1920 bytes hold the 1040-byte lead and one block";
    EXPECT_TRUE(stream_.WriteSilence(960));
    EXPECT_EQ(stream_.GetQueuedBytes(), 1920);
}

TEST_F(StreamTest, ResetStopsSilencesAndRewinds) {
    ASSERT_TRUE(stream_.Create(voice::kVoiceWaveFormat, &out_));
    stream_.Play();
    const auto b = Constant(77);
    stream_.PutBlock(b.data(), 480);
    stream_.Reset();
    EXPECT_EQ(stream_.State(), CSoundStreamWnd::kStateStopped);
    EXPECT_TRUE(stream_.IsSilent());
    EXPECT_EQ(stream_.WritePosition(), 1040);
}

TEST(StreamBalance, CentreHalfIsCentredOutsideIsHardLeftOrRight) {
    CSoundStreamWnd s;
    const struct {
        int position, pan;
    } cases[] = {{0, -10000}, {24, -10000}, {25, 0}, {50, 0}, {75, 0}, {76, 10000}, {100, 10000}};
    for (const auto& c : cases) {
        s.SetBalance(c.position, 100);
        EXPECT_EQ(s.Pan(), c.pan) << c.position;
    }
}

TEST(StreamFormats, CapabilityValuesGiveTheirPcmFormats) {
    const struct {
        DWORD value;
        WORD channels;
        DWORD rate, bytes;
        WORD align, bits;
    } cases[] = {{0x1, 1, 11025, 11025, 1, 8},     {0x8, 2, 11025, 44100, 4, 16},
                 {0x40, 1, 22050, 44100, 2, 16},   {0x200, 2, 44100, 88200, 2, 8},
                 {0x800, 2, 44100, 176400, 4, 16}, {0x10000000, 1, 8000, 16000, 2, 16}};
    for (const auto& c : cases) {
        WaveFormatEx f;
        ASSERT_TRUE(CSoundStreamWnd::WaveFormatFromFlag(c.value, &f)) << c.value;
        EXPECT_EQ(f.channels, c.channels);
        EXPECT_EQ(f.samplesPerSec, c.rate);
        EXPECT_EQ(f.avgBytesPerSec, c.bytes);
        EXPECT_EQ(f.blockAlign, c.align);
        EXPECT_EQ(f.bitsPerSample, c.bits);
    }
    WaveFormatEx f;
    EXPECT_FALSE(CSoundStreamWnd::WaveFormatFromFlag(0x1000, &f));
    EXPECT_FALSE(CSoundStreamWnd::WaveFormatFromFlag(0, &f));
}

TEST(SoundMix, SpeakersAreSummedAndClippedTo16Bits) {
    CSoundMixOutput out(nullptr);
    CSoundStreamWnd a, b, c, quiet;
    for (CSoundStreamWnd* s : {&a, &b, &c, &quiet}) {
        ASSERT_TRUE(s->Create(voice::kVoiceWaveFormat, &out));
        s->Play();
        s->Rewind();
    }
    // Drop the lead so that the blocks start at once.
    std::vector<std::int16_t> lead(520);
    out.MixChunk(lead);
    const auto loud = Constant(20000);
    const auto neg = Constant(-30000);
    a.PutBlock(loud.data(), 480);
    b.PutBlock(loud.data(), 480);
    c.PutBlock(Constant(100).data(), 480);
    quiet.SetVolume(100, 100);  // -100 dB: not heard
    quiet.PutBlock(Constant(1000).data(), 480);
    std::vector<std::int16_t> mix(240);
    out.MixChunk(mix);
    EXPECT_EQ(mix[0], 32767) << "20000 + 20000 + 100 clips";
    a.PutBlock(neg.data(), 480);
    b.PutBlock(neg.data(), 480);
    c.PutBlock(Constant(5).data(), 480);
    out.MixChunk(mix);
    EXPECT_EQ(mix[239], -32768);
    a.PutBlock(Constant(300).data(), 480);
    b.PutBlock(Constant(-100).data(), 480);
    out.MixChunk(mix);
    EXPECT_EQ(mix[10], 200) << "within range the sum is exact";
    // A stopped stream is not heard; a closed one is gone from the mix.
    a.Stop();
    c.Close();
    b.PutBlock(Constant(42).data(), 480);
    out.MixChunk(mix);
    EXPECT_EQ(mix[0], 42);
}

TEST(SoundMix, HalfVolumeIsMinusSixDecibels) {
    CSoundMixOutput out(nullptr);
    CSoundStreamWnd s;
    ASSERT_TRUE(s.Create(voice::kVoiceWaveFormat, &out));
    s.Play();
    std::vector<std::int16_t> lead(520);
    out.MixChunk(lead);
    s.SetVolume(6, 100);  // -6 dB
    s.PutBlock(Constant(10000).data(), 480);
    std::vector<std::int16_t> mix(240);
    out.MixChunk(mix);
    EXPECT_NEAR(mix[0], 5012, 2);
}

TEST(VoiceMixerTest, PendingBlocksAreMixedClippedAndPlayedWhenASpeakerComesAgain) {
    CSoundMixOutput out(nullptr);
    CWavePlay player;
    ASSERT_TRUE(player.Open(&out));
    CVoiceMixer mixer;
    mixer.SetWavePlay(&player);
    mixer.AddSpeaker(1);
    mixer.AddSpeaker(2);
    EXPECT_EQ(mixer.FindSpeaker(2), 1);
    EXPECT_EQ(mixer.FindSpeaker(3), -1);
    EXPECT_FALSE(mixer.PutBlock(3, 480, Constant(1).data())) << "no entry: dropped";
    EXPECT_FALSE(mixer.PutBlock(1, 480, Constant(30000).data()));
    EXPECT_FALSE(mixer.PutBlock(2, 480, Constant(30000).data()));
    EXPECT_EQ(mixer.PendingCount(), 2);
    EXPECT_TRUE(mixer.PutBlock(1, 480, Constant(5).data()));
    EXPECT_EQ(mixer.LastMix()[0], 32767) << "clipped, not wrapped";
    EXPECT_EQ(mixer.PendingCount(), 1);
    EXPECT_GT(player.Stream().GetQueuedBytes(), 1040);
    mixer.RemoveSpeaker(1);
    EXPECT_EQ(mixer.PendingCount(), 0);
    mixer.Reset();
    EXPECT_EQ(mixer.FindSpeaker(2), -1);
}

}  // namespace

namespace {

// The output rests while no stream plays: nothing reaches the device; a stream that starts
// playing wakes it and its sound comes out.
TEST(MixOutputRest, NothingIsWrittenWhileNoStreamPlaysAndPlayWakesIt) {
    auto fake = std::make_unique<voicetest::FakeOutput>();
    voicetest::FakeOutput* device = fake.get();
    CSoundMixOutput out(std::move(fake));
    CSoundStreamWnd stream;
    ASSERT_TRUE(stream.Create(voice::kVoiceWaveFormat, &out));
    ASSERT_TRUE(out.Start());
    ASSERT_TRUE(qttest::SpinUntil([&] { return out.Resting(); }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(device->Written().empty()) << "a resting output writes nothing";
    stream.Play();
    const auto b = Constant(2222);
    stream.PutBlock(b.data(), 480);
    EXPECT_TRUE(qttest::SpinUntil(
        [&] {
            const auto w = device->Written();
            return std::find(w.begin(), w.end(), 2222) != w.end();
        },
        5000));
    EXPECT_FALSE(out.Resting());
    stream.Stop();
    EXPECT_TRUE(qttest::SpinUntil([&] { return out.Resting(); }, 5000));
    out.Stop();
    stream.Close();
}

}  // namespace
