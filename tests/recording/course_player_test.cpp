// The recording player with a clock the test moves: records reach their sink in order and at
// their times, on the right thread, cast to the class but for page changes; pause, jump, stop,
// the end of the file and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/ByteOrder.h"
#include "course_file_fixture.h"
#include "qt_spin.h"
#include "recording/CCoursePlayer.h"
#include "recording/CourseRecordFormat.h"
#include "temp_dir_fixture.h"

using namespace course;
using rectest::Bytes;
using rectest::FileRecord;

namespace {

// Waits for the playback thread without running the event loop (records posted to this
// thread stay queued).
template <typename Pred>
bool WaitWithoutEvents(Pred done) {
    for (int i = 0; i < 10000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

class RecordingPlayerTest : public ::testing::Test {
  protected:
    std::filesystem::path Course(const std::vector<FileRecord>& records, DWORD duration = 500) {
        const auto path = dir.Path() / "lesson.kvc";
        rectest::WriteBytes(path, rectest::BuildCourse(duration, records));
        return path;
    }
    // Runs the event loop until the playback thread waits until the clock reads now + ms.
    bool PacedFor(std::uint32_t ms) {
        return qttest::SpinUntil([&] {
            const auto target = player.PacingWaitTarget();
            return target && *target == clock.Now() + ms;
        });
    }
    bool Delivered(std::size_t n) {
        return qttest::SpinUntil([&] { return sink.Count() >= n; });
    }
    void Advance(std::uint32_t ms) {
        clock.Advance(ms);
        player.WakeUp();
    }

    testfs::TempDir dir;
    rectest::FakeClock clock;
    rectest::RecordingSink sink;
    CCoursePlayer player{clock.Clock()};
};

TEST_F(RecordingPlayerTest, RecordsArriveInOrderAtTheirTimes) {
    const auto path = Course({{0, kTagTEXT, rectest::Payload(kTagTEXT, 0)},
                              {100, kTagEWBR, rectest::Payload(kTagEWBR, 100)},
                              {250, kTagSCRN, rectest::Payload(kTagSCRN, 250)},
                              {250, kTagMKEY, rectest::Payload(kTagMKEY, 250)},
                              {400, kTagSEWB, rectest::Payload(kTagSEWB, 400)}},
                             400);
    ASSERT_TRUE(player.Open(&sink, path));
    EXPECT_TRUE(player.IsOpen());

    // Each wait is the recorded spacing less 5 ms; the next record comes only after it.
    ASSERT_TRUE(PacedFor(95));
    ASSERT_TRUE(Delivered(1));
    EXPECT_EQ(sink.Types(), (std::vector<DWORD>{kTagTEXT}));
    EXPECT_EQ(player.TotalDuration(), 400u);
    Advance(95);
    ASSERT_TRUE(PacedFor(145));
    ASSERT_TRUE(Delivered(2));
    EXPECT_EQ(sink.Count(), 2u);
    // Equal time stamps follow each other without a wait.
    Advance(145);
    ASSERT_TRUE(PacedFor(145));
    ASSERT_TRUE(Delivered(4));
    Advance(145);
    ASSERT_TRUE(qttest::SpinUntil([&] { return sink.Ends() == 1; }));

    EXPECT_EQ(sink.Types(), (std::vector<DWORD>{kTagTEXT, kTagEWBR, kTagSCRN, kTagMKEY, kTagSEWB}));
    for (const rectest::Delivery& d : sink.Deliveries()) {
        EXPECT_EQ(d.sender, 0u);
        EXPECT_EQ(d.data, rectest::Payload(d.type, static_cast<int>(d.time)));
        EXPECT_EQ(d.track, TagToTrack(d.type));
    }
    // At the end it rests paused at the start until its owner stops it.
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_TRUE(player.IsOpen());
    player.Stop();
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(sink.Resets(), 1);
}

TEST_F(RecordingPlayerTest, AnOverrunShortensTheNextWait) {
    const auto path = Course({{0, kTagTEXT, {}}, {100, kTagEWBR, {}}, {250, kTagSCRN, {}}});
    ASSERT_TRUE(player.Open(&sink, path));
    ASSERT_TRUE(PacedFor(95));
    Advance(145);  // the pass took 50 ms longer than its wait
    ASSERT_TRUE(PacedFor(150 - 50 - 5));
    // A long stall is forgotten rather than made up by rushing.
    Advance(5000);
    ASSERT_TRUE(qttest::SpinUntil([&] { return sink.Ends() == 1; }));
}

TEST_F(RecordingPlayerTest, VoiceIsPacedByWhatTheVoiceWindowStillHolds) {
    const auto path = Course({{0, kTagTEXT, {}}, {40, kTagVOIC, {}}, {1000, kTagTEXT, {}}});
    sink.voiceQueued = 12 * CCoursePlayer::kVoiceBlockBytes;
    ASSERT_TRUE(player.Open(&sink, path));
    // 40 ms spacing + 12 blocks × 10 + 30 = 190, less 5.
    ASSERT_TRUE(PacedFor(185));
    player.Stop();

    // With no voice queued the voice record and those right after it follow without a wait.
    rectest::RecordingSink idle;
    CCoursePlayer second(clock.Clock());
    ASSERT_TRUE(second.Open(&idle, path));
    ASSERT_TRUE(qttest::SpinUntil([&] { return idle.Ends() == 1; }));
    // (Voice plays on the playback thread, text on this one: their order may differ.)
    auto types = idle.Types();
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<DWORD>{kTagVOIC, kTagTEXT, kTagTEXT}));
}

TEST_F(RecordingPlayerTest, StreamsPlayOnThePlaybackThreadAndAllButPagesAreCast) {
    std::vector<Bytes> cast;
    std::mutex castLock;
    player.SetCastSender([&](const Bytes& message) {
        std::lock_guard lock(castLock);
        cast.push_back(message);
    });
    player.SetOwnUserId(77);
    const auto path = Course({{0, kTagVIDO, {1}},
                              {0, VoiceTag(1), {2}},
                              {0, VideoTag(4), {3}},
                              {0, kTagWEBR, {4}},
                              {0, kTagTEXT, {5}},
                              {0, kTagSCLK, {0, 0, 0, 0}}});
    ASSERT_TRUE(player.Open(&sink, path));
    ASSERT_TRUE(qttest::SpinUntil([&] { return sink.Ends() == 1; }));

    const auto deliveries = sink.Deliveries();
    ASSERT_EQ(deliveries.size(), 5u);  // SCLK is not played
    std::map<DWORD, rectest::Delivery> byType;
    for (const auto& d : deliveries)
        byType[d.type] = d;
    EXPECT_FALSE(byType[kTagVIDO].onMainThread);
    EXPECT_FALSE(byType[VoiceTag(1)].onMainThread);
    EXPECT_TRUE(byType[VideoTag(4)].onMainThread);
    EXPECT_TRUE(byType[kTagWEBR].onMainThread);
    EXPECT_TRUE(byType[kTagTEXT].onMainThread);
    EXPECT_EQ(byType[VideoTag(4)].channel, 0x40);
    EXPECT_EQ(byType[VoiceTag(1)].channel, 0x10);

    std::lock_guard lock(castLock);
    ASSERT_EQ(cast.size(), 4u);  // not the page change
    bool sawVid4 = false;
    for (const Bytes& m : cast) {
        ASSERT_EQ(m.size(), kRelayHeaderSize + 1);
        EXPECT_EQ(GetU32(m.data()), kCastRelayWord);
        EXPECT_EQ(GetU32(m.data() + 8), 77u);
        EXPECT_EQ(GetU32(m.data() + 16), 77u);
        EXPECT_NE(m[20], 4);  // the WEBR body
        if (m[20] == 3) {
            sawVid4 = true;
            EXPECT_EQ(GetU32(m.data() + 12), 0x01140240u);
        }
    }
    EXPECT_TRUE(sawVid4);
}

TEST_F(RecordingPlayerTest, PauseHoldsTheNextRecordUntilPlay) {
    const auto path = Course({{0, kTagTEXT, {}}, {100, kTagEWBR, {}}, {200, kTagSCRN, {}}});
    ASSERT_TRUE(player.Open(&sink, path));
    ASSERT_TRUE(PacedFor(95));
    player.SetPlaying(FALSE);
    EXPECT_FALSE(player.IsPlaying());
    const auto passes = player.RecordCount();
    Advance(95);
    ASSERT_TRUE(qttest::SpinUntil([&] { return !player.PacingWaitTarget(); }));
    qttest::Settle();
    EXPECT_EQ(sink.Types(), (std::vector<DWORD>{kTagTEXT}));
    EXPECT_EQ(player.RecordCount(), passes);
    player.SetPlaying(TRUE);
    ASSERT_TRUE(Delivered(2));
    EXPECT_EQ(sink.Types()[1], kTagEWBR);
}

TEST_F(RecordingPlayerTest, AJumpCutsTheWaitShortAndPlaysFromTheRecordFound) {
    const auto path = Course(
        {{0, kTagTEXT, {}}, {60000, kTagEWBR, {}}, {120000, kTagSCRN, {}}, {180000, kTagMKEY, {}}});
    ASSERT_TRUE(player.Open(&sink, path));
    ASSERT_TRUE(PacedFor(59995));
    // LENR 20 bytes, TEXT 16 at 20, EWBR 16 at 36, SCRN at 52: a byte inside EWBR finds SCRN.
    player.Seek(37);
    ASSERT_TRUE(Delivered(2));
    EXPECT_EQ(sink.Types(), (std::vector<DWORD>{kTagTEXT, kTagSCRN}));
    ASSERT_TRUE(PacedFor(59995));
    // Stop ends the long wait at once (the clock never moves here).
    player.Stop();
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(sink.Ends(), 0);
}

TEST_F(RecordingPlayerTest, RecordsQueuedForTheWindowAreDroppedByStop) {
    const auto path = Course({{0, kTagTEXT, {}}, {60000, kTagEWBR, {}}});
    ASSERT_TRUE(player.Open(&sink, path));
    ASSERT_TRUE(WaitWithoutEvents([&] { return player.PacingWaitTarget().has_value(); }));
    player.Stop();
    qttest::Settle();
    EXPECT_EQ(sink.Count(), 0u);
}

TEST_F(RecordingPlayerTest, PlayAfterTheEndStartsAgainFromTheBeginning) {
    const auto path = Course({{0, kTagTEXT, {}}, {0, kTagEWBR, {}}});
    ASSERT_TRUE(player.Open(&sink, path));
    ASSERT_TRUE(qttest::SpinUntil([&] { return sink.Ends() == 1; }));
    player.SetPlaying(TRUE);
    ASSERT_TRUE(qttest::SpinUntil([&] { return sink.Ends() == 2; }));
    EXPECT_EQ(sink.Types(), (std::vector<DWORD>{kTagTEXT, kTagEWBR, kTagTEXT, kTagEWBR}));
    EXPECT_EQ(player.TotalDuration(), 500u);
}

TEST_F(RecordingPlayerTest, PlayLoopPausesThenPlaysAgainWithoutAnEndNotice) {
    player.SetPlayLoop(true);
    const auto path = Course({{0, kTagTEXT, {}}});
    ASSERT_TRUE(player.Open(&sink, path));
    ASSERT_TRUE(PacedFor(CCoursePlayer::kLoopPauseMs));
    ASSERT_TRUE(Delivered(1));
    Advance(CCoursePlayer::kLoopPauseMs);
    ASSERT_TRUE(Delivered(2));
    ASSERT_TRUE(PacedFor(CCoursePlayer::kLoopPauseMs));
    player.Stop();  // ends the loop pause at once
    qttest::Settle();
    EXPECT_EQ(sink.Ends(), 0);
}

TEST_F(RecordingPlayerTest, DamageInTheMiddlePausesAndAJumpGoesOn) {
    Bytes bytes = rectest::BuildCourse(500, {{0, kTagTEXT, {}}});
    bytes.insert(bytes.end(), 10, 'x');
    const std::uint64_t afterDamage = bytes.size();
    const Bytes tail = rectest::BuildFile({{0, kTagEWBR, {}}});
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    const auto path = dir.Path() / "damaged.kvc";
    rectest::WriteBytes(path, bytes);

    ASSERT_TRUE(player.Open(&sink, path));
    ASSERT_TRUE(qttest::SpinUntil([&] { return sink.Count() == 1 && !player.IsPlaying(); }));
    EXPECT_EQ(sink.Ends(), 0);
    player.Seek(afterDamage - 3);
    player.SetPlaying(TRUE);
    ASSERT_TRUE(qttest::SpinUntil([&] { return sink.Ends() == 1; }));
    EXPECT_EQ(sink.Types(), (std::vector<DWORD>{kTagTEXT, kTagEWBR}));
}

TEST_F(RecordingPlayerTest, ACutFilePlaysUpToTheCutAndEnds) {
    for (std::size_t cut : {1u, 7u, 16u, 18u}) {
        SCOPED_TRACE(cut);
        rectest::RecordingSink cutSink;
        Bytes bytes = rectest::BuildCourse(500, {{0, kTagTEXT, {}}, {0, kTagEWBR, Bytes(4, 1)}});
        bytes.resize(bytes.size() - 20 + cut);  // the EWBR record keeps only `cut` bytes
        const auto path = dir.Path() / "cut.kvc";
        rectest::WriteBytes(path, bytes);
        ASSERT_TRUE(player.Open(&cutSink, path));
        ASSERT_TRUE(qttest::SpinUntil([&] { return cutSink.Ends() == 1; }));
        EXPECT_EQ(cutSink.Types(), (std::vector<DWORD>{kTagTEXT}));
        player.Stop();
    }
}

TEST_F(RecordingPlayerTest, OpeningAMissingFileChangesNothing) {
    EXPECT_FALSE(player.Open(&sink, dir.Path() / "missing.kvc"));
    EXPECT_FALSE(player.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing.kvc"));
    player.Stop();  // harmless
    EXPECT_EQ(sink.Resets(), 0);
}

TEST_F(RecordingPlayerTest, OpeningAnotherFileStopsTheFirst) {
    const auto first = Course({{0, kTagTEXT, {}}, {60000, kTagEWBR, {}}});
    ASSERT_TRUE(player.Open(&sink, first));
    ASSERT_TRUE(PacedFor(59995));
    ASSERT_TRUE(Delivered(1));
    const auto second = dir.Path() / "second.kvc";
    rectest::WriteBytes(second, rectest::BuildCourse(9, {{0, kTagSCRN, {}}}));
    rectest::RecordingSink other;
    ASSERT_TRUE(player.Open(&other, second));
    EXPECT_EQ(sink.Resets(), 1);
    ASSERT_TRUE(qttest::SpinUntil([&] { return other.Ends() == 1; }));
    EXPECT_EQ(other.Types(), (std::vector<DWORD>{kTagSCRN}));
    EXPECT_EQ(sink.Types(), (std::vector<DWORD>{kTagTEXT}));
    EXPECT_EQ(player.Path(), second);
}

// A sink that stops the player from a record played on the playback thread.
class StoppingSink : public rectest::RecordingSink {
  public:
    explicit StoppingSink(CCoursePlayer& player) : player_(player) {}
    void OnVoicePacket(const ReplayedCommand& c) override {
        OnReplayedCommand(c);
        player_.Stop();
    }

  private:
    CCoursePlayer& player_;
};

TEST_F(RecordingPlayerTest, StopFromThePlaybackThreadFinishesOnTheWindowThread) {
    StoppingSink stopping(player);
    const auto path = Course({{0, kTagVOIC, {}}, {0, kTagTEXT, {}}, {60000, kTagEWBR, {}}});
    ASSERT_TRUE(player.Open(&stopping, path));
    ASSERT_TRUE(qttest::SpinUntil([&] { return !player.IsOpen(); }));
    qttest::Settle();
    EXPECT_EQ(stopping.Types(), (std::vector<DWORD>{kTagVOIC}));
    EXPECT_EQ(stopping.Resets(), 1);
}

}  // namespace
