// The FFmpeg stream player on media made by the tests: pictures and the tone of an MPEG-1
// program stream, an MP3, a Video CD track through the streamer; a start in the middle from
// the head; damaged bytes skipped; pause holds the queue; channel gains; ALSA's file device.
#include <gtest/gtest.h>

#include <alsa/asoundlib.h>

#include <QApplication>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "media/SoundDevice.h"
#include "media_fixture.h"
#include "reelcast/CMCIWnd.h"
#include "reelcast/CMpgStreamPlayer.h"
#include "reelcast/CReelcastFile.h"
#include "reelcast/ReelcastMessages.h"
#include "temp_dir_fixture.h"

namespace {

using Bytes = std::vector<BYTE>;

struct Captured {
    std::mutex lock;
    std::vector<short> samples;
    int rate = 0, channels = 0;
    std::vector<short> Get() {
        std::lock_guard g(lock);
        return samples;
    }
};

class CaptureOutput : public ISoundOutput {
  public:
    explicit CaptureOutput(std::shared_ptr<Captured> c) : c_(std::move(c)) {}
    bool Open(int rate, int channels) override {
        std::lock_guard g(c_->lock);
        c_->rate = rate;
        c_->channels = channels;
        open_ = true;
        return true;
    }
    bool IsOpen() const override { return open_; }
    int Write(const std::int16_t* f, int n) override {
        std::lock_guard g(c_->lock);
        c_->samples.insert(c_->samples.end(), f, f + static_cast<std::ptrdiff_t>(n) * c_->channels);
        return n;
    }
    void Close() override { open_ = false; }

  private:
    std::shared_ptr<Captured> c_;
    bool open_ = false;
};

Bytes ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), {});
}

bool Wait(const std::function<bool()>& done, int ms = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

struct PlayerWorld {
    std::shared_ptr<Captured> sound = std::make_shared<Captured>();
    CMpgStreamPlayer player{[s = sound] { return std::make_unique<CaptureOutput>(s); }};
};

class ReelcastPlayer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new testfs::TempDir();
        ASSERT_TRUE(mediatest::WriteMpeg(Mpg(), 4.0));
        long start = 0;
        ASSERT_TRUE(mediatest::WriteVcdDat(Dat(), 4.0, &start));
        dataStart_ = start;
        mp3_ = mediatest::WriteMp3(Mp3(), 3.0);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::filesystem::path Mpg() { return dir_->Path() / "pattern.mpg"; }
    static std::filesystem::path Dat() { return dir_->Path() / "track.dat"; }
    static std::filesystem::path Mp3() { return dir_->Path() / "tone.mp3"; }
    static testfs::TempDir* dir_;
    static long dataStart_;
    static bool mp3_;
};
testfs::TempDir* ReelcastPlayer::dir_ = nullptr;
long ReelcastPlayer::dataStart_ = 0;
bool ReelcastPlayer::mp3_ = false;

TEST_F(ReelcastPlayer, PlaysTheProgramStreamAtPlaybackSpeed) {
    PlayerWorld w;
    const Bytes file = ReadAll(Mpg());
    w.player.SetFileExt(".mpg");
    w.player.AddBuffer(file.data(), static_cast<int>(file.size()));
    w.player.SetEndOfData();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(w.player.OpenVideo(QRect(0, 0, 320, 240), nullptr));
    ASSERT_TRUE(Wait([&] { return w.player.Finished(); }));
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // the clock paces it: four seconds of programme take about that long, never much less
    EXPECT_GT(took, 3.0);
    EXPECT_TRUE(w.player.Opened());
    EXPECT_GT(w.player.PicturesShown(), 50);
    const QImage last = w.player.CurrentPicture();
    EXPECT_EQ(last.size(), QSize(mediatest::kWidth, mediatest::kHeight));
    EXPECT_TRUE(mediatest::ShowsBars(last));
    EXPECT_GT(mediatest::FrameNumberOf(last), 80);
    EXPECT_EQ(w.sound->rate, 44100);
    EXPECT_EQ(w.sound->channels, 2);
    const auto pcm = w.sound->Get();
    EXPECT_GT(pcm.size(), 44100u * 2 * 3);
    EXPECT_GT(mediatest::ToneShare(pcm.data() + 44100, 44100, 2, 44100, 1000), 0.8);
    EXPECT_EQ(w.player.BytesConsumed(), static_cast<long long>(file.size()));
}

TEST_F(ReelcastPlayer, PlaysAnMp3) {
    if (!mp3_) GTEST_SKIP() << "no MP3 encoder in this FFmpeg";
    PlayerWorld w;
    const Bytes file = ReadAll(Mp3());
    w.player.SetFileExt(".MP3");
    w.player.AddBuffer(file.data(), static_cast<int>(file.size()));
    w.player.SetEndOfData();
    w.player.OpenVideo({}, nullptr);
    ASSERT_TRUE(Wait([&] { return w.player.Finished(); }));
    EXPECT_EQ(w.player.PicturesShown(), 0);
    const auto pcm = w.sound->Get();
    ASSERT_GT(pcm.size(), 44100u * 2 * 2);
    EXPECT_GT(
        mediatest::ToneShare(pcm.data() + 44100, 44100, w.sound->channels, w.sound->rate, 1000),
        0.8);
}

TEST_F(ReelcastPlayer, PlaysAVideoCdTrackThroughTheStreamer) {
    CReelcastFile f;
    ASSERT_TRUE(f.Open(Dat().string()));
    EXPECT_EQ(f.FileType(), reelcast::kFileVcd);
    EXPECT_EQ(f.DataStart(), dataStart_);
    PlayerWorld w;
    w.player.SetFileExt(".dat");
    w.player.AddBuffer(f.GetHead(), reelcast::kHeadSize);
    Bytes chunk(153600);
    for (int n; (n = f.Read(chunk.data(), 153600)) > 0;)
        w.player.AddBuffer(chunk.data(), n);
    w.player.SetEndOfData();
    w.player.OpenVideo({}, nullptr);
    ASSERT_TRUE(Wait([&] { return w.player.Finished(); }, 40000));
    EXPECT_GT(w.player.PicturesShown(), 50);
    EXPECT_TRUE(mediatest::ShowsBars(w.player.CurrentPicture()));
}

TEST_F(ReelcastPlayer, AReceiverStartsInTheMiddleFromTheHead) {
    const Bytes file = ReadAll(Mpg());
    ASSERT_GT(file.size(), 400'000u);
    PlayerWorld w;
    w.player.SetFileExt(".mpg");
    w.player.SetHead(file.data(), reelcast::kHeadSize);
    w.player.SetOpenPos(300'000 + 1024);
    std::mutex framesLock;
    std::vector<int> frames;
    w.player.SetPictureCallback([&] {
        const int n = mediatest::FrameNumberOf(w.player.CurrentPicture());
        std::lock_guard g(framesLock);
        frames.push_back(n);
    });
    // what a late member gets: the head, then the stream from far behind it
    w.player.AddBuffer(file.data() + 300'000, static_cast<int>(file.size() - 300'000));
    w.player.SetEndOfData();
    w.player.OpenVideo({}, nullptr);
    ASSERT_TRUE(Wait([&] { return w.player.Finished(); }));
    EXPECT_TRUE(mediatest::ShowsBars(w.player.CurrentPicture()));
    EXPECT_GT(mediatest::FrameNumberOf(w.player.CurrentPicture()), 80);
    // the head's own pictures (the film's first second) are not shown: it starts where the
    // queue starts, 300000 bytes (about two seconds) in
    std::lock_guard g(framesLock);
    ASSERT_FALSE(frames.empty());
    EXPECT_GT(*std::min_element(frames.begin(), frames.end()), 30);
    w.player.SetPictureCallback(nullptr);
}

TEST_F(ReelcastPlayer, DamagedBytesAreSkipped) {
    Bytes file = ReadAll(Mpg());
    // a run of garbage and a hole in the middle of the stream
    for (std::size_t i = 200'000; i < 230'000; ++i)
        file[i] = static_cast<BYTE>(i * 131 + 7);
    file.erase(file.begin() + 300'000, file.begin() + 310'000);
    PlayerWorld w;
    w.player.SetFileExt(".mpg");
    w.player.AddBuffer(file.data(), static_cast<int>(file.size()));
    w.player.SetEndOfData();
    w.player.OpenVideo({}, nullptr);
    ASSERT_TRUE(Wait([&] { return w.player.Finished(); }));
    EXPECT_GT(mediatest::FrameNumberOf(w.player.CurrentPicture()), 80);
    EXPECT_TRUE(mediatest::ShowsBars(w.player.CurrentPicture()));
}

TEST_F(ReelcastPlayer, PauseHoldsTheQueueAndGainsSetTheChannels) {
    const Bytes file = ReadAll(Mpg());
    PlayerWorld w;
    w.player.SetFileExt(".mpg");
    w.player.SetVolume(65535, 0);
    w.player.AddBuffer(file.data(), static_cast<int>(file.size()));
    EXPECT_FALSE(w.player.WillEmpty());
    EXPECT_TRUE(w.player.WillFull() == (file.size() > CMpgStreamPlayer::kWillFullBytes));
    w.player.OpenVideo({}, nullptr);
    ASSERT_TRUE(Wait([&] { return w.player.PicturesShown() > 10; }));
    w.player.PauseVideo();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long long held = w.player.BytesConsumed();
    const int pictures = w.player.PicturesShown();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(w.player.BytesConsumed(), held);
    EXPECT_EQ(w.player.PicturesShown(), pictures);
    w.player.PlayVideo();
    ASSERT_TRUE(Wait([&] { return w.player.PicturesShown() > pictures + 5; }));
    // the right channel's gain is 0
    const auto pcm = w.sound->Get();
    ASSERT_GT(pcm.size(), 20000u);
    long long left = 0, right = 0;
    for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
        left += std::abs(pcm[i]);
        right += std::abs(pcm[i + 1]);
    }
    EXPECT_GT(left, 1000000);
    EXPECT_EQ(right, 0);
    // emptied: nothing queued, and it nearly drained
    w.player.EmptyBuffer();
    EXPECT_TRUE(w.player.IsEmpty());
    EXPECT_TRUE(w.player.WillEmpty());
    w.player.CloseVideo();
}

TEST_F(ReelcastPlayer, SoundReachesAlsasFileDevice) {
    testfs::TempDir home;
    const auto out = home.Path() / "played.raw";
    std::ofstream(home.Path() / ".asoundrc")
        << "pcm.reeltest_out {\n  type file\n  slave.pcm \"null\"\n  file \"" << out.string()
        << "\"\n  format \"raw\"\n}\n";
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home.Path().c_str(), 1);
    snd_config_update_free_global();
    {
        CMpgStreamPlayer player([] { return MakeAlsaOutput("reeltest_out"); });
        const Bytes file = ReadAll(Mpg());
        player.SetFileExt(".mpg");
        player.AddBuffer(file.data(), static_cast<int>(file.size()));
        player.SetEndOfData();
        player.OpenVideo({}, nullptr);
        ASSERT_TRUE(Wait([&] { return player.Finished(); }));
    }
    setenv("HOME", oldHome.c_str(), 1);
    snd_config_update_free_global();
    const Bytes raw = ReadAll(out);
    ASSERT_GT(raw.size(), 44100u * 4 * 2);
    const auto* s = reinterpret_cast<const short*>(raw.data());
    EXPECT_GT(mediatest::ToneShare(s + 44100 * 2, 44100, 2, 44100, 1000), 0.8);
}

TEST(ReelcastMediaWindow, TypesByTheRealExtension) {
    const struct {
        const char* path;
        int type;
    } kCases[] = {{"a.wav", 0},
                  {"a.WAV", 0},
                  {"song.mid", 1},
                  {"clip.avi", 2},
                  {"film.mpg", 3},
                  {"movie.mpeg", 3},
                  {"track.dat", 3},
                  {"s.mp3", 4},
                  {"/home/wav.files/tune.mid", 1},
                  {"/x.mp3/notes.txt", -1},
                  {"none", -1}};
    for (const auto& c : kCases)
        EXPECT_EQ(CMCIWnd::FileTypeOf(c.path), c.type) << c.path;
}

TEST(ReelcastMediaWindow, PlaysWavesOnceOrOverAndMidiLeavesAnError) {
    testfs::TempDir dir;
    // a 0.3 s wave
    const int rate = 8000, n = 2400;
    std::string wav = "RIFF";
    const auto u32 = [](uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    const auto u16 = [](uint16_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
    };
    wav += u32(36 + n * 2) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) + u32(rate * 2) +
           u16(2) + u16(16) + "data" + u32(n * 2);
    for (int i = 0; i < n; ++i)
        wav += u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 0.5))));
    std::ofstream(dir.Path() / "ding.wav", std::ios::binary) << wav;
    std::ofstream(dir.Path() / "tune.mid", std::ios::binary) << "MThd";
    auto captured = std::make_shared<Captured>();
    CMCIWnd media([captured] {
        return std::make_unique<CMpgStreamPlayer>(
            [captured] { return std::make_unique<CaptureOutput>(captured); });
    });
    media.Open((dir.Path() / "tune.mid").string(), CMCIWnd::kPlayNow);
    EXPECT_FALSE(media.IsOpen());
    EXPECT_FALSE(media.LastError().isEmpty());
    media.Open((dir.Path() / "ding.wav").string(), CMCIWnd::kPlayNow);
    EXPECT_TRUE(media.IsPlaying());
    ASSERT_TRUE(Wait([&] { return media.PlayedToEnd() == 1; }));
    EXPECT_FALSE(media.IsPlaying());
    EXPECT_EQ(captured->rate, rate);
    EXPECT_GE(captured->Get().size(), static_cast<std::size_t>(n));
    // repeating: again and again until another sound comes
    media.PlayEventSound((dir.Path() / "ding.wav").string(), true);
    ASSERT_TRUE(Wait([&] { return media.PlayedToEnd() >= 3; }));
    EXPECT_TRUE(media.IsPlaying());
    media.PlayEventSound(std::string(), false);
    ASSERT_TRUE(Wait([&] { return !media.IsOpen(); }));
}

TEST_F(ReelcastPlayer, TheMediaWindowShowsAFilmsFirstPictureSilentlyWithoutAPlayFlag) {
    auto captured = std::make_shared<Captured>();
    CMCIWnd media([captured] {
        return std::make_unique<CMpgStreamPlayer>(
            [captured] { return std::make_unique<CaptureOutput>(captured); });
    });
    media.Create(nullptr, QRect(0, 0, 320, 240), 5);
    media.Open(Mpg().string(), 0);
    EXPECT_EQ(media.FileType(), CMCIWnd::kMpeg);
    ASSERT_TRUE(Wait([&] { return !media.IsPlaying(); }));
    EXPECT_TRUE(media.IsOpen());
    ASSERT_TRUE(Wait([&] { return !media.Player()->CurrentPicture().isNull(); }));
    EXPECT_TRUE(mediatest::ShowsBars(media.Player()->CurrentPicture()));
    for (short v : captured->Get())
        ASSERT_EQ(v, 0);
    // Play: from there on with sound
    media.Play();
    ASSERT_TRUE(Wait([&] {
        const auto pcm = captured->Get();
        return std::any_of(pcm.begin(), pcm.end(), [](short v) { return v != 0; });
    }));
    long position = 0;
    int fraction = 0;
    ASSERT_TRUE(Wait([&] {
        media.GetPosition(&position, &fraction);
        return position > 500 && fraction > 0;
    }));
    EXPECT_LT(fraction, 65535);
    media.Close();
}

}  // namespace
