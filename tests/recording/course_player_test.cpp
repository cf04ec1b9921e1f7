// The recording player with a clock the test moves: records reach their sink in order and at
// their times, on the right thread, cast to the class but for page changes; pause, jump, stop,
// the end of the file and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>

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

    // Each record waits for its time on the lesson's clock; the next comes only after it.
    ASSERT_TRUE(PacedFor(100));
    ASSERT_TRUE(Delivered(1));
    EXPECT_EQ(sink.Types(), (std::vector<DWORD>{kTagTEXT}));
    EXPECT_EQ(player.TotalDuration(), 400u);
    Advance(100);
    ASSERT_TRUE(PacedFor(150));
    ASSERT_TRUE(Delivered(2));
    EXPECT_EQ(sink.Count(), 2u);
    // Equal time stamps follow each other without a wait.
    Advance(150);
    ASSERT_TRUE(PacedFor(150));
    ASSERT_TRUE(Delivered(4));
    Advance(150);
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

TEST_F(RecordingPlayerTest, ALateRecordDoesNotDelayTheOnesAfterIt) {
    const auto path = Course({{0, kTagTEXT, {}}, {100, kTagEWBR, {}}, {250, kTagSCRN, {}}});
    ASSERT_TRUE(player.Open(&sink, path));
    ASSERT_TRUE(PacedFor(100));
    Advance(145);  // the record went out 45 ms late
    ASSERT_TRUE(PacedFor(250 - 145));
    // A long stall is forgotten rather than made up by rushing.
    Advance(5000);
    ASSERT_TRUE(qttest::SpinUntil([&] { return sink.Ends() == 1; }));
}

TEST_F(RecordingPlayerTest, VoiceIsPacedByWhatTheVoiceWindowStillHolds) {
    const auto path = Course({{0, kTagTEXT, {}}, {40, kTagVOIC, {}}, {1000, kTagTEXT, {}}});
    sink.voiceQueued = 12 * CCoursePlayer::kVoiceBlockBytes;
    ASSERT_TRUE(player.Open(&sink, path));
    // The voice goes ahead of its time (nothing waits for it here); what it joins in the
    // voice window's queue is heard after 12 blocks (360 ms), and the lesson's clock follows
    // the sound: the text of 1000 comes 960 ms after the voice is heard.
    ASSERT_TRUE(PacedFor(360 + 960));
    player.Stop();

    // Voice that starts with the queue empty is heard at once: the text follows 960 ms later.
    rectest::RecordingSink idle;
    CCoursePlayer second(clock.Clock());
    ASSERT_TRUE(second.Open(&idle, path));
    ASSERT_TRUE(qttest::SpinUntil([&] {
        const auto target = second.PacingWaitTarget();
        return target && *target == clock.Now() + 960;
    }));
    clock.Advance(960);
    second.WakeUp();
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
    ASSERT_TRUE(PacedFor(100));
    Advance(30);
    player.SetPlaying(FALSE);
    EXPECT_FALSE(player.IsPlaying());
    const auto passes = player.RecordCount();
    Advance(500);
    ASSERT_TRUE(qttest::SpinUntil([&] { return !player.PacingWaitTarget(); }));
    qttest::Settle();
    EXPECT_EQ(sink.Types(), (std::vector<DWORD>{kTagTEXT}));
    EXPECT_EQ(player.RecordCount(), passes);
    // The pause moved the lesson on by its length: 70 ms of the wait are still to come.
    player.SetPlaying(TRUE);
    ASSERT_TRUE(PacedFor(70));
    Advance(70);
    ASSERT_TRUE(Delivered(2));
    EXPECT_EQ(sink.Types()[1], kTagEWBR);
}

TEST_F(RecordingPlayerTest, AJumpCutsTheWaitShortAndPlaysFromTheRecordFound) {
    const auto path = Course(
        {{0, kTagTEXT, {}}, {60000, kTagEWBR, {}}, {120000, kTagSCRN, {}}, {180000, kTagMKEY, {}}});
    ASSERT_TRUE(player.Open(&sink, path));
    ASSERT_TRUE(PacedFor(60000));
    // LENR 20 bytes, TEXT 16 at 20, EWBR 16 at 36, SCRN at 52: a byte inside EWBR finds SCRN.
    player.Seek(37);
    ASSERT_TRUE(Delivered(2));
    EXPECT_EQ(sink.Types(), (std::vector<DWORD>{kTagTEXT, kTagSCRN}));
    ASSERT_TRUE(PacedFor(60000));
    // Stop ends the long wait at once (the clock never moves here).
    player.Stop();
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(sink.Ends(), 0);
}

// A jump to the end made while playing, or made while paused by the player's slider (which
// resumes playing with the jump), pauses there; one made while paused rests there. Either way
// one Play then ends the playback.
TEST_F(RecordingPlayerTest, AJumpToTheEndPausesAndPlayThenEnds) {
    enum How { kWhilePlaying, kWhilePaused, kPausedResuming };
    const auto path = Course({{0, kTagTEXT, {}}, {60000, kTagEWBR, {}}});
    const auto length = std::filesystem::file_size(path);
    for (const How how : {kWhilePlaying, kWhilePaused, kPausedResuming}) {
        for (const std::uint64_t to : {length - 1, length}) {
            SCOPED_TRACE(testing::Message() << "how " << how << ", to " << to);
            rectest::RecordingSink endSink;
            ASSERT_TRUE(player.Open(&endSink, path));
            ASSERT_TRUE(PacedFor(60000));
            if (how != kWhilePlaying) player.SetPlaying(FALSE);
            player.Seek(to, how == kPausedResuming);
            if (how != kWhilePaused) {
                ASSERT_TRUE(qttest::SpinUntil([&] { return !player.IsPlaying(); }));
            }
            qttest::Settle();
            EXPECT_FALSE(player.IsPlaying());
            EXPECT_TRUE(player.IsOpen());
            EXPECT_EQ(endSink.Ends(), 0);
            player.SetPlaying(TRUE);
            ASSERT_TRUE(qttest::SpinUntil([&] { return endSink.Ends() == 1; }));
            player.Stop();
        }
    }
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
    ASSERT_TRUE(PacedFor(60000));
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

// Notes, for each video frame, its time stamp and the clock reading when it was handed on.
class TimingSink : public rectest::RecordingSink {
  public:
    explicit TimingSink(rectest::FakeClock& clock) : clock_(clock) {}
    void OnVideoFrame(const ReplayedCommand& c) override {
        std::lock_guard lock(lock_);
        seen_.push_back({c.time, clock_.Now()});
    }
    std::vector<std::pair<DWORD, DWORD>> Seen() const {
        std::lock_guard lock(lock_);
        return seen_;
    }
    DWORD LastTime() const {
        std::lock_guard lock(lock_);
        return seen_.empty() ? 0 : seen_.back().first;
    }

  private:
    rectest::FakeClock& clock_;
    mutable std::mutex lock_;
    std::vector<std::pair<DWORD, DWORD>> seen_;
};

TEST_F(RecordingPlayerTest, ALongLessonKeepsItsTimeThroughPauseAndJump) {
    // 60 s of video frames 1 to 3 ms apart (played on the playback thread).
    constexpr DWORD kLessonMs = 60000;
    constexpr DWORD kStepMs = 2;  // the clock moves in steps of this, as a coarse timer would
    constexpr DWORD kPauseAtMs = 20000, kPauseMs = 5000;
    constexpr DWORD kJumpAtMs = 40000, kJumpToMs = 45000;
    std::vector<FileRecord> records;
    std::uint64_t jumpOffset = 0;
    std::uint64_t offset = 20;  // after LENR
    for (DWORD t = 0, i = 0; t <= kLessonMs; t += 1 + (i * 7) % 3, ++i) {
        if (jumpOffset == 0 && t >= kJumpToMs) jumpOffset = offset;
        records.push_back({t, VideoTag(static_cast<int>(i % 3)), {}});
        offset += kRecordHeaderSize;
    }
    const auto path = Course(records, kLessonMs);
    TimingSink timing(clock);
    ASSERT_TRUE(player.Open(&timing, path));

    // Moves the clock one step whenever the playback thread waits for a later reading, until
    // done() holds.
    auto runUntil = [&](auto done) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            const auto target = player.PacingWaitTarget();
            if (target && static_cast<std::int32_t>(*target - clock.Now()) > 0) {
                Advance(kStepMs);
            } else {
                std::this_thread::yield();
            }
        }
        return true;
    };
    const DWORD start = clock.Now();
    ASSERT_TRUE(runUntil([&] { return timing.LastTime() >= kPauseAtMs; }));
    player.SetPlaying(FALSE);
    const DWORD pausedAt = clock.Now();
    Advance(kPauseMs);
    ASSERT_TRUE(qttest::SpinUntil([&] { return !player.PacingWaitTarget(); }));
    player.SetPlaying(TRUE);
    ASSERT_TRUE(runUntil([&] { return timing.LastTime() >= kJumpAtMs; }));
    const DWORD jumpedAt = clock.Now();
    player.Seek(jumpOffset - 1);  // inside the record before: the search finds this one
    ASSERT_TRUE(runUntil([&] { return timing.LastTime() >= kLessonMs; }));

    // Each part of the lesson keeps to its own start: no error adds up over the minute.
    const auto seen = timing.Seen();
    ASSERT_FALSE(seen.empty());
    std::size_t checked = 0, afterJump = 0;
    bool jumped = false;
    DWORD found = 0;  // the time of the record the jump found
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const auto [time, at] = seen[i];
        if (!jumped && i > 0 && time >= kJumpToMs && seen[i - 1].first < kJumpAtMs + 1000) {
            jumped = true;
            found = time;
        }
        DWORD due = 0;
        if (jumped) {
            ++afterJump;
            due = jumpedAt + (time - found);
        } else {
            due = start + time + (at > pausedAt ? kPauseMs : 0);
        }
        const auto late = static_cast<std::int32_t>(at - due);
        ASSERT_GE(late, 0) << "record of " << time << " ms";
        ASSERT_LT(late, static_cast<std::int32_t>(kStepMs)) << "record of " << time << " ms";
        ++checked;
    }
    EXPECT_TRUE(jumped);
    EXPECT_EQ(seen.front().first, 0u);
    // Every frame up to the jump (and maybe the one waiting when it came), then from the
    // record found to the end.
    const std::size_t beforeJump = seen.size() - afterJump;
    std::size_t expectedAfter = 0, expectedBefore = 0;
    for (const FileRecord& r : records) {
        if (r.time >= kJumpToMs) ++expectedAfter;
        if (r.time <= seen[beforeJump - 1].first) ++expectedBefore;
    }
    EXPECT_EQ(afterJump, expectedAfter);
    EXPECT_EQ(beforeJump, expectedBefore);
    EXPECT_EQ(checked, seen.size());
    player.Stop();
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
