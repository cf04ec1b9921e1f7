// The ALSA adapters against ALSA's own null device and file plugin (a private configuration of
// this test program): what is played lands in a file, a file plays as the microphone, and a
// device that does not exist is reported, never fatal.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "media/CSoundMixOutput.h"
#include "media/CVocWnd.h"
#include "media/CWaveBase.h"
#include "media/CWaveRecord.h"
#include "media/SoundDevice.h"
#include "media/VoiceFormat.h"
#include "voice_fixture.h"

namespace {

using voicetest::AlsaTestHome;

class AlsaDeviceTest : public ::testing::Test {
  protected:
    AlsaTestHome& home_ = AlsaTestHome::Get();
};

TEST_F(AlsaDeviceTest, WhatIsWrittenToTheFileDeviceIsWhatWasPlayed) {
    std::filesystem::remove(home_.OutFile());
    auto out = MakeAlsaOutput("qvtest_out");
    ASSERT_TRUE(out->Open(8000, 1));
    const auto sound = voicetest::Sine(4000, 440, 9000);
    int written = 0;
    for (int tries = 0; written < 4000 && tries < 10000; ++tries) {
        const int n = out->Write(sound.data() + written, 4000 - written);
        ASSERT_GE(n, 0);
        written += n;
        if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(written, 4000);
    out->Close();
    const auto played = voicetest::ReadSamples(home_.OutFile());
    ASSERT_GE(played.size(), sound.size());
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), played.begin()));
}

TEST_F(AlsaDeviceTest, AFilePlaysAsTheMicrophoneInBlocksOf480Bytes) {
    const auto sound = voicetest::Sine(240 * 6, 300, 12000);
    voicetest::WriteSamples(home_.InFile(), sound);
    CWaveRecord rec;
    std::mutex m;
    std::vector<std::int16_t> got;
    std::atomic<int> blocks{0};
    ASSERT_EQ(rec.WaveInBeginOn(
                  [&](UINT kind, UINT len, const BYTE* data) {
                      ASSERT_EQ(kind, 0u);
                      ASSERT_EQ(len, 480u);
                      std::lock_guard g(m);
                      const auto s = voicetest::Samples({data, len});
                      got.insert(got.end(), s.begin(), s.end());
                      ++blocks;
                  },
                  "qvtest_in"),
              1);
    EXPECT_TRUE(rec.IsRecording());
    for (int i = 0; i < 2000 && blocks.load() < 6; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    rec.WaveInStop();
    EXPECT_FALSE(rec.IsRecording());
    rec.WaveInStop();  // harmless
    std::lock_guard g(m);
    ASSERT_GE(got.size(), sound.size());
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), got.begin()));
}

TEST_F(AlsaDeviceTest, MissingDevicesAreReportedNotFatal) {
    CWaveRecord rec;
    EXPECT_EQ(rec.WaveInBeginOn([](UINT, UINT, const BYTE*) {}, "qvtest_no_such_device"), 0);
    EXPECT_FALSE(rec.IsRecording());
    EXPECT_EQ(rec.WaveInBegin([](UINT, UINT, const BYTE*) {}, 0x4, CWaveRecord::kWaveMapper, 1, 30,
                              5, 3000),
              0)
        << "only the voice format records";
    CSoundMixOutput out(MakeAlsaOutput("qvtest_no_such_device"));
    EXPECT_FALSE(out.Start());
    EXPECT_TRUE(out.Running()) << "streams still drain without a device";
    out.Stop();
}

TEST_F(AlsaDeviceTest, TheNullDeviceTakesTheMixInRealTime) {
    CSoundMixOutput out(MakeAlsaOutput("null"));
    CSoundStreamWnd s;
    ASSERT_TRUE(s.Create(voice::kVoiceWaveFormat, &out));
    s.Play();
    // Read before the mixer starts: on a loaded machine it may take all there is before this
    // thread runs again.
    const int before = s.GetQueuedBytes();
    ASSERT_GT(before, 0);
    EXPECT_TRUE(out.Start());
    EXPECT_TRUE(voicetest::WaitUntil([&] { return s.GetQueuedBytes() < before; }, 5000));
    s.Close();
    out.Stop();
}

TEST_F(AlsaDeviceTest, VoiceReceivedPlaysOutOfTheFileDevice) {
    std::filesystem::remove(home_.OutFile());
    const auto sound = voicetest::Sine(240 * 4, 500, 7000);
    {
        CVocWnd wnd(voicetest::FakeCodecs(), AlsaSoundBackend());
        VocWndSettings settings;
        settings.deviceName = "qvtest_out";
        ASSERT_TRUE(wnd.Create(settings));
        ASSERT_TRUE(wnd.Output()->DeviceOpen());
        BYTE pcm[480];
        int channel = 0;
        for (int i = 0; i < 4; ++i) {
            const auto block = voicetest::BlockBytes(sound, i);
            ASSERT_EQ(wnd.AddVoice(4, block.data(), 480, pcm, 42, &channel, 0), 480);
        }
        EXPECT_EQ(channel, 1);
        // Everything written so far (lead and blocks) has passed the play cursor.
        const int end = wnd.Channel(0)->WritePosition();
        EXPECT_TRUE(voicetest::WaitUntil(
            [&] {
                const int p = wnd.Channel(0)->PlayPosition();
                return p >= end && p < end + 8000;
            },
            5000));
        wnd.Destroy();
    }
    // Each block whole and in order; a block added late (this thread held up on a loaded
    // machine) may follow silence the stream played meanwhile, as a late packet would.
    const auto played = voicetest::ReadSamples(home_.OutFile());
    auto from = played.begin();
    for (int i = 0; i < 4; ++i) {
        const auto block = sound.begin() + i * 240;
        from = std::search(from, played.end(), block, block + 240);
        ASSERT_NE(from, played.end()) << "block " << i;
        from += 240;
    }
}

TEST(WaveLevel, PeakOfTheBlock) {
    const auto s = voicetest::Sine(240, 1000, 12000);
    const auto b = voicetest::BlockBytes(s, 0);
    EXPECT_NEAR(CWaveBase::CalcVolume(b.data(), 480, 16), 12000, 1);
    std::vector<BYTE> min(480, 0);
    min[10] = 0x00;
    min[11] = 0x80;  // -32768
    EXPECT_EQ(CWaveBase::CalcVolume(min.data(), 480, 16), 32767);
    EXPECT_EQ(CWaveBase::CalcVolume(nullptr, 480, 16), 0);
    EXPECT_EQ(CWaveBase::CalcVolume(b.data(), 1, 16), 0);
}

}  // namespace

namespace {

class ZeroCapture : public ISoundCapture {
  public:
    bool Open(int, int) override { return open_ = true; }
    bool IsOpen() const override { return open_; }
    int Read(std::int16_t* frames, int count) override {
        std::fill(frames, frames + count, 0);
        return count;
    }
    void Close() override { open_ = false; }

  private:
    bool open_ = false;
};

TEST(WaveRecord, StopFromInsideTheCallbackAndStartAgain) {
    SoundBackend backend;
    backend.makeCapture = [](const std::string&) { return std::make_unique<ZeroCapture>(); };
    CWaveRecord rec(backend);
    std::atomic<int> calls{0};
    ASSERT_EQ(rec.WaveInBeginOn(
                  [&](UINT, UINT, const BYTE*) {
                      ++calls;
                      rec.WaveInStop();
                  },
                  "fake"),
              1);
    EXPECT_TRUE(voicetest::WaitUntil([&] { return !rec.IsRecording(); }, 5000));
    EXPECT_EQ(calls.load(), 1);
    std::atomic<int> again{0};
    ASSERT_EQ(rec.WaveInBeginOn([&](UINT, UINT, const BYTE*) { ++again; }, "fake"), 1);
    EXPECT_TRUE(voicetest::WaitUntil([&] { return again.load() >= 2; }, 5000));
    rec.WaveInStop();
}

// A device that gives two blocks of sound, then fails for good.
class FailingCapture : public ZeroCapture {
  public:
    int Read(std::int16_t* frames, int count) override {
        if (served_ >= 2 * voice::kBlockSamples) return -1;
        const int n = std::min(count, voice::kBlockSamples);
        served_ += n;
        return ZeroCapture::Read(frames, n);
    }

  private:
    int served_ = 0;
};

TEST(WaveRecord, AFailedDeviceEndsTheRecordingAndSaysSoOnce) {
    SoundBackend backend;
    backend.makeCapture = [](const std::string&) { return std::make_unique<FailingCapture>(); };
    CWaveRecord rec(backend);
    std::atomic<int> blocks{0};
    std::atomic<int> failures{0};
    ASSERT_EQ(rec.WaveInBeginOn(
                  [&](UINT kind, UINT len, const BYTE* data) {
                      if (kind == CWaveRecord::kDeviceFailed) {
                          EXPECT_EQ(len, 0u);
                          EXPECT_EQ(data, nullptr);
                          ++failures;
                      } else {
                          ++blocks;
                      }
                  },
                  "fake"),
              1);
    EXPECT_TRUE(voicetest::WaitUntil([&] { return failures.load() == 1; }, 5000));
    EXPECT_FALSE(rec.IsRecording());
    EXPECT_EQ(blocks.load(), 2);
    rec.WaveInStop();  // harmless
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(failures.load(), 1);
    // A new begin opens the device again.
    ASSERT_EQ(rec.WaveInBeginOn([&](UINT kind, UINT, const BYTE*) { failures += kind; }, "fake"),
              1);
    EXPECT_TRUE(voicetest::WaitUntil([&] { return failures.load() == 2; }, 5000));
}

}  // namespace

namespace {

TEST(AlsaDeviceNames, NumbersPastTheListFallBackToTheDefaultDevice) {
    voicetest::AlsaTestHome::Get();
    EXPECT_EQ(AlsaPlaybackDeviceName(0), "default");
    EXPECT_EQ(AlsaCaptureDeviceName(0), "default");
    const auto outputs = AlsaDeviceNames(false);
    EXPECT_EQ(AlsaPlaybackDeviceName(static_cast<int>(outputs.size()) + 1), "default");
    if (!outputs.empty()) {
        EXPECT_EQ(AlsaPlaybackDeviceName(1), outputs[0]);
    }
}

}  // namespace
