// The event sounds: the wave file reader takes PCM files and refuses damaged ones; the player
// plays a file once or until it is replaced or stopped, and ends its worker when it goes.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "media/EventSoundPlayer.h"
#include "temp_dir_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

Bytes Wave(int channels, int bits, const Bytes& data, int format = 1) {
    Bytes b{'R', 'I', 'F', 'F'};
    Put32(b, static_cast<std::uint32_t>(36 + data.size()));
    for (char c : std::string("WAVEfmt "))
        b.push_back(static_cast<std::uint8_t>(c));
    Put32(b, 16);
    Put16(b, static_cast<std::uint16_t>(format));
    Put16(b, static_cast<std::uint16_t>(channels));
    Put32(b, 8000);
    Put32(b, static_cast<std::uint32_t>(8000 * channels * bits / 8));
    Put16(b, static_cast<std::uint16_t>(channels * bits / 8));
    Put16(b, static_cast<std::uint16_t>(bits));
    for (char c : std::string("data"))
        b.push_back(static_cast<std::uint8_t>(c));
    Put32(b, static_cast<std::uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

TEST(WaveFile, PcmFilesAreReadAndDamagedOnesRefused) {
    const auto mono = ParseWaveFile(Wave(1, 16, {0x00, 0x80, 0xFF, 0x7F}));
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->sampleRate, 8000);
    EXPECT_EQ(mono->samples, (std::vector<std::int16_t>{-32768, 32767}));
    const auto eight = ParseWaveFile(Wave(2, 8, {0, 255, 128, 128}));
    ASSERT_TRUE(eight);
    EXPECT_EQ(eight->samples, (std::vector<std::int16_t>{-32768, 32512, 0, 0}));
    // Not PCM, no samples, three channels, a header cut short, not a wave file at all.
    EXPECT_FALSE(ParseWaveFile(Wave(1, 16, {1, 2}, 2)));
    EXPECT_FALSE(ParseWaveFile(Wave(1, 16, {})));
    EXPECT_FALSE(ParseWaveFile(Wave(3, 16, {1, 2, 3, 4, 5, 6})));
    Bytes cut = Wave(1, 16, {1, 2, 3, 4});
    cut.resize(30);
    EXPECT_FALSE(ParseWaveFile(cut));
    EXPECT_FALSE(ParseWaveFile(Bytes{'R', 'I', 'F', 'F'}));
    // A data chunk longer than the file keeps the whole samples that are there.
    Bytes longer = Wave(1, 16, {1, 2, 3, 4, 5, 6, 7, 8});
    longer.resize(longer.size() - 3);
    const auto partial = ParseWaveFile(longer);
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->samples.size(), 2u);
}

// An output that counts the frames it takes.
class CountingOutput : public ISoundOutput {
  public:
    explicit CountingOutput(std::shared_ptr<std::atomic<int>> frames)
        : frames_(std::move(frames)) {}
    bool Open(int, int) override { return open_ = true; }
    bool IsOpen() const override { return open_; }
    int Write(const std::int16_t*, int count) override {
        *frames_ += count;
        // Real time, roughly: the repeat test must not spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return count;
    }
    void Close() override { open_ = false; }

  private:
    std::shared_ptr<std::atomic<int>> frames_;
    bool open_ = false;
};

template <typename Pred>
bool WaitFor(Pred done) {
    for (int i = 0; i < 1000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

TEST(EventSoundPlayer, PlaysOnceRepeatsUntilStoppedAndEndsItsWorker) {
    testfs::TempDir dir;
    const std::filesystem::path file = dir.Path() / "s.wav";
    {
        const Bytes wave = Wave(1, 16, Bytes(1000, 0));
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(wave.data()),
                   static_cast<std::streamsize>(wave.size()));
    }
    auto frames = std::make_shared<std::atomic<int>>(0);
    {
        EventSoundPlayer player([frames] { return std::make_unique<CountingOutput>(frames); });
        EXPECT_FALSE(player.Play((dir.Path() / "missing.wav").string(), false));
        ASSERT_TRUE(player.Play(file.string(), false));
        ASSERT_TRUE(WaitFor([&] { return player.Played() == 1; }));
        EXPECT_EQ(frames->load(), 500);
        // Repeated: more than one round, until stopped.
        ASSERT_TRUE(player.Play(file.string(), true));
        ASSERT_TRUE(WaitFor([&] { return frames->load() > 1500; }));
        player.Stop();
        ASSERT_TRUE(WaitFor([&] { return player.Played() == 2; }));
        const int after = frames->load();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(frames->load(), after);
        // A repeating sound still playing when the player goes.
        ASSERT_TRUE(player.Play(file.string(), true));
    }
}

}  // namespace
