// The FFmpeg stream player on media made by the tests: pictures and the tone of an MPEG-1
// program stream, an MP3, a Video CD track through the streamer; a start in the middle from
// the head; damaged bytes skipped; pause holds the queue; channel gains; ALSA's file device.
// The media window: file types, waves once or over, MIDI files synthesised and damaged ones told.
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
#include "reelcast/MidiSynth.h"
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

TEST(ReelcastMediaWindow, PlaysWavesOnceOrOverAndADamagedMidiLeavesAnError) {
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

// A standard MIDI file of one track: a piano, four quarter notes at 120 beats a minute (two
// seconds), its tracks' bytes as given.
Bytes MidiFile(const Bytes& track, int division = 96, int tracks = 1) {
    Bytes f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0};
    f.push_back(static_cast<BYTE>(tracks >> 8));
    f.push_back(static_cast<BYTE>(tracks));
    f.push_back(static_cast<BYTE>(division >> 8));
    f.push_back(static_cast<BYTE>(division));
    f.insert(f.end(), {'M', 'T', 'r', 'k'});
    for (int i = 3; i >= 0; --i)
        f.push_back(static_cast<BYTE>(track.size() >> (8 * i)));
    f.insert(f.end(), track.begin(), track.end());
    return f;
}

Bytes FourNotes() {
    Bytes t = {0x00, 0xC0, 0x00};  // piano on channel 1
    for (BYTE note : {60, 64, 67, 72}) {
        // on at once, off a quarter (96 ticks) later; the off by running status (velocity 0)
        t.insert(t.end(), {0x00, 0x90, note, 100, 0x60, note, 0x00});
    }
    t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
    return t;
}

void WriteBytes(const std::filesystem::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

TEST(ReelcastMediaWindow, PlaysAMidiFileToItsEnd) {
    testfs::TempDir dir;
    const auto path = dir.Path() / "Tune.MID";
    WriteBytes(path, MidiFile(FourNotes()));
    // On ALSA's null device, as in a class without a sound card: played out, its end told.
    CMCIWnd media(
        [] { return std::make_unique<CMpgStreamPlayer>([] { return MakeAlsaOutput("null"); }); });
    media.Open(path.string(), CMCIWnd::kPlayNow);
    ASSERT_TRUE(media.IsPlaying()) << media.LastError().toStdString();
    EXPECT_EQ(media.FileType(), CMCIWnd::kMidi);
    ASSERT_TRUE(Wait([&] { return media.PlayedToEnd() == 1; }));
    EXPECT_FALSE(media.IsPlaying());
    EXPECT_TRUE(media.IsOpen());
    auto* player = dynamic_cast<CMpgStreamPlayer*>(media.Player());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->SoundRate(), midi::kRate);
    EXPECT_EQ(player->SoundChannels(), midi::kChannels);
    // The four notes' two seconds, and no more than their ring-out after them.
    EXPECT_GE(player->SoundFramesWritten(), 2 * midi::kRate * 95 / 100);
    EXPECT_LE(player->SoundFramesWritten(),
              2 * midi::kRate + midi::kRate * midi::kTailMs / 1000 + midi::kRate / 10);
    long position = 0;
    media.GetPosition(&position, nullptr);
    EXPECT_GE(position, 1900);

    // The notes are heard: the same file on a capturing output is not silence.
    auto captured = std::make_shared<Captured>();
    CMCIWnd heard([captured] {
        return std::make_unique<CMpgStreamPlayer>(
            [captured] { return std::make_unique<CaptureOutput>(captured); });
    });
    heard.Open(path.string(), CMCIWnd::kPlayNow);
    ASSERT_TRUE(Wait([&] { return heard.PlayedToEnd() == 1; }));
    const auto pcm = captured->Get();
    const auto loud =
        std::count_if(pcm.begin(), pcm.end(), [](short v) { return std::abs(v) > 300; });
    EXPECT_GT(loud, static_cast<long>(pcm.size() / 10));
}

TEST(ReelcastMediaWindow, ADamagedMidiFileIsToldAndNothingOpens) {
    const Bytes good = FourNotes();
    Bytes cut = MidiFile(good);
    cut.resize(cut.size() - 6);  // the track's length runs past the file
    Bytes longLength = MidiFile(good);
    longLength[18] = 0x7F;            // a track of 2 GB
    Bytes noData = {0x00, 0x90, 60};  // a note without its velocity, at the track's end
    Bytes runningFirst = {0x00, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};  // no status to run on
    Bytes hugeMeta = {0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F, 'a'};
    Bytes endlessDelta = {0x80, 0x80, 0x80, 0x80, 0x80, 0x90, 60, 100};
    Bytes twoTracks = MidiFile(good, 96, 2);
    twoTracks[9] = 1;  // format 1, and only one track follows
    Bytes systemCommon = {0x00, 0xF2, 0x00, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    const struct {
        const char* name;
        Bytes bytes;
    } kCases[] = {
        {"header only", {'M', 'T', 'h', 'd'}},
        {"no header", Bytes(64, 0x55)},
        {"track cut short", cut},
        {"track length past the file", longLength},
        {"event without its data", MidiFile(noData)},
        {"running status first", MidiFile(runningFirst)},
        {"meta longer than the track", MidiFile(hugeMeta)},
        {"delta of five bytes", MidiFile(endlessDelta)},
        {"system common message", MidiFile(systemCommon)},
        {"time in frames", MidiFile(good, 0xE728)},
        {"no tracks", MidiFile(good, 96, 0)},
        {"a missing second track", twoTracks},
    };
    testfs::TempDir dir;
    CMCIWnd media(
        [] { return std::make_unique<CMpgStreamPlayer>([] { return MakeAlsaOutput("null"); }); });
    for (const auto& c : kCases) {
        const auto path = dir.Path() / "bad.mid";
        WriteBytes(path, c.bytes);
        EXPECT_FALSE(midi::IsWellFormed(c.bytes)) << c.name;
        media.Open(path.string(), CMCIWnd::kPlayNow);
        EXPECT_FALSE(media.IsOpen()) << c.name;
        EXPECT_EQ(media.LastError(), "The MIDI file is damaged and cannot be played") << c.name;
    }
    EXPECT_TRUE(midi::IsWellFormed(MidiFile(good)));
    // A good file opens after them.
    WriteBytes(dir.Path() / "good.mid", MidiFile(good));
    media.Open((dir.Path() / "good.mid").string(), CMCIWnd::kPlayNow);
    EXPECT_TRUE(media.IsPlaying());
    EXPECT_TRUE(media.LastError().isEmpty());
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
