// The player's course engine: the address rule, the first-bytes check, pacing through the
// recording player, the end, large records, damage, and the seek by percent with its replay of
// screen records.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "player/CBufferedFile.h"
#include "player/CCourseEngine.h"
#include "player_fixture.h"
#include "qt_spin.h"
#include "temp_dir_fixture.h"

using namespace pltest;
using course::kTagSCRN;
using course::kTagTEXT;
using course::kTagVIDO;

namespace {

TEST(CourseEngineUrl, RuleTable) {
    struct Case {
        const char* text;
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {"www.School.org/Lessons/A.kvc", "http://www.School.org/Lessons/A.kvc"},
        {"//Server/Lessons/Lesson One.kvc", "http://Server/Lessons/Lesson One.kvc"},
        {"C:\\Lessons\\a.kvc", std::nullopt},
        {"/home/Anna/Lessons/A.kvc", std::nullopt},
        {"lesson.kvc", std::nullopt},
        // Detected in any letter case, kept as typed (paths on servers are case-sensitive).
        {"HTTP://Server/Path/A.KVC", "HTTP://Server/Path/A.KVC"},
        {"http:\\\\server\\Dir\\a.kvc", "http://server/Dir/a.kvc"},
        {"http:/server/a.kvc", "http://server/a.kvc"},
        {"open http://x/a.kvc", "http://x/a.kvc"},
        {"https://h/a.kvc", "https://h/a.kvc"},
        {"WWW.H.COM/X.kvc", "http://WWW.H.COM/X.kvc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CCourseEngine::UrlOf(c.text), c.url);
    }
}

TEST(CourseEngineUrl, TrackTable) {
    EXPECT_EQ(CCourseEngine::TrackOfTag(course::MakeTag("TEXT")), 0);
    EXPECT_EQ(CCourseEngine::TrackOfTag(course::MakeTag("EWBR")), 1);
    EXPECT_EQ(CCourseEngine::TrackOfTag(course::MakeTag("VID5")), 2);
    EXPECT_EQ(CCourseEngine::TrackOfTag(course::MakeTag("VOI4")), 3);
    EXPECT_EQ(CCourseEngine::TrackOfTag(course::MakeTag("SCRN")), 5);
    EXPECT_EQ(CCourseEngine::TrackOfTag(course::MakeTag("WEBR")), 6);
    EXPECT_EQ(CCourseEngine::TrackOfTag(course::MakeTag("MKEY")), 7);
    EXPECT_EQ(CCourseEngine::TrackOfTag(course::MakeTag("SEWB")), 28);
    EXPECT_EQ(CCourseEngine::TrackOfTag(course::MakeTag("SCLK")), -1);
    EXPECT_EQ(course::ChannelCode(course::MakeTag("VID4")), 0x40);
    EXPECT_EQ(course::ChannelCode(course::MakeTag("VOI5")), 0x50);
}

TEST(BufferedFile, ReadsAcrossTheBufferAndSeeksFromWhatWasRead) {
    testfs::TempDir dir;
    Bytes bytes(300000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<BYTE>(i * 31 + (i >> 9));
    WriteBytes(dir.Path() / "f.bin", bytes);
    CBufferedFile file;
    ASSERT_TRUE(file.Open(dir.Path() / "f.bin"));
    Bytes got(4);
    ASSERT_EQ(file.Read(got.data(), 4), 4u);
    EXPECT_EQ(file.GetPosition(), 4u);
    // Back 3 from what was read, though 64 KB are buffered.
    EXPECT_EQ(file.Seek(-3, CRawFile::kCurrent), 1u);
    Bytes big(200000);
    ASSERT_EQ(file.Read(big.data(), big.size()), big.size());
    EXPECT_TRUE(std::equal(big.begin(), big.end(), bytes.begin() + 1));
    EXPECT_EQ(file.Seek(-12, CRawFile::kCurrent), 200001u - 12u);
    ASSERT_EQ(file.Read(got.data(), 4), 4u);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + 200001 - 12));
    file.Seek(299998, CRawFile::kBegin);
    EXPECT_EQ(file.Read(got.data(), 4), 2u);
    EXPECT_EQ(file.Read(got.data(), 4), 0u);
}

class EngineTest : public ::testing::Test {
  protected:
    bool OpenBytes(const Bytes& bytes) {
        path_ = dir_.Path() / "Lesson One.kvc";
        WriteBytes(path_, bytes);
        return engine_.OpenFile(&sink_, path_.string()) != FALSE;
    }
    bool WaitCount(std::size_t n) {
        return qttest::SpinUntil([&] { return sink_.Count() >= n; });
    }
    // Lets the playback thread reach its next wait on the fake clock.
    bool WaitForPacing() {
        return qttest::SpinUntil([&] { return engine_.Player().PacingWaitTarget().has_value(); });
    }
    void Step(std::uint32_t ms) {
        clock_.Advance(ms);
        engine_.Player().WakeUp();
    }

    testfs::TempDir dir_;
    std::filesystem::path path_;
    FakeClock clock_;
    RecordingSink sink_;
    CCourseEngine engine_{clock_.Clock()};
};

TEST_F(EngineTest, OpensWhenTheFirstBytesHoldLengthAndMarker) {
    // Something before the first record: it still opens, and plays from the first marker.
    Bytes prefixed(20, 'x');
    const Bytes course = BuildCourse(5000, {{0, kTagTEXT, Payload(kTagTEXT, 1)}});
    prefixed.insert(prefixed.end(), course.begin(), course.end());
    ASSERT_TRUE(OpenBytes(prefixed));
    ASSERT_TRUE(WaitCount(1));
    EXPECT_EQ(sink_.Deliveries()[0].data, Payload(kTagTEXT, 1));
    EXPECT_EQ(engine_.GetTotalLength(), 5000);
    engine_.Stop();

    Bytes late(120, 'x');
    late.insert(late.end(), course.begin(), course.end());
    EXPECT_FALSE(OpenBytes(late));
    engine_.Stop();
    EXPECT_FALSE(OpenBytes(Bytes(500, 'a')));
    engine_.Stop();
    EXPECT_FALSE(engine_.OpenFile(&sink_, (dir_.Path() / "none.kvc").string()));
    EXPECT_FALSE(engine_.IsOpen());
}

TEST_F(EngineTest, PathsKeepTheirCase) {
    const Bytes course = BuildCourse(1000, {{0, kTagTEXT, Payload(kTagTEXT, 1)}});
    const auto upper = dir_.Path() / "Lessons" / "Week ONE.kvc";
    std::filesystem::create_directories(upper.parent_path());
    WriteBytes(upper, course);
    ASSERT_TRUE(engine_.Open(&sink_, upper.string()));
    EXPECT_EQ(engine_.SourceName(), upper.string());
    EXPECT_FALSE(engine_.IsHttp());
}

TEST_F(EngineTest, PacingEqualAndBackwardStamps) {
    ASSERT_TRUE(OpenBytes(BuildCourse(5000, {{0, kTagVIDO, Payload(kTagVIDO, 1)},
                                             {1000, kTagVIDO, Payload(kTagVIDO, 2)},
                                             {1000, kTagVIDO, Payload(kTagVIDO, 3)},
                                             {400, kTagVIDO, Payload(kTagVIDO, 4)},
                                             {3000, kTagVIDO, Payload(kTagVIDO, 5)}})));
    ASSERT_TRUE(WaitCount(1));
    ASSERT_TRUE(WaitForPacing());
    Step(999);
    ASSERT_TRUE(WaitForPacing());
    EXPECT_EQ(sink_.Count(), 1u);
    Step(1);
    // The equal stamp and the one before it come at once.
    ASSERT_TRUE(WaitCount(4));
    ASSERT_TRUE(WaitForPacing());
    EXPECT_EQ(sink_.Count(), 4u);
    Step(2000);
    ASSERT_TRUE(WaitCount(5));
}

TEST_F(EngineTest, ALongPauseIsForgotten) {
    ASSERT_TRUE(OpenBytes(BuildCourse(9000, {{0, kTagVIDO, Payload(kTagVIDO, 1)},
                                             {1000, kTagVIDO, Payload(kTagVIDO, 2)},
                                             {2000, kTagVIDO, Payload(kTagVIDO, 3)}})));
    ASSERT_TRUE(WaitCount(1));
    ASSERT_TRUE(WaitForPacing());
    engine_.SetPlaying(FALSE);
    Step(10000);
    engine_.SetPlaying(TRUE);
    // After ten seconds of pause the next record still waits its second, not rushes.
    ASSERT_TRUE(WaitForPacing());
    EXPECT_EQ(sink_.Count(), 1u);
    Step(1000);
    ASSERT_TRUE(WaitCount(2));
    ASSERT_TRUE(WaitForPacing());
    EXPECT_EQ(sink_.Count(), 2u);
}

TEST_F(EngineTest, EndRewindsPausesAndPlayPlaysAgain) {
    ASSERT_TRUE(OpenBytes(BuildCourse(
        2000, {{0, kTagTEXT, Payload(kTagTEXT, 1)}, {0, kTagTEXT, Payload(kTagTEXT, 2)}})));
    ASSERT_TRUE(qttest::SpinUntil([&] { return sink_.Ends() == 1; }));
    EXPECT_EQ(sink_.Count(), 2u);
    EXPECT_TRUE(engine_.IsOpen());
    EXPECT_FALSE(engine_.IsPlaying());
    engine_.SetPlaying(TRUE);
    ASSERT_TRUE(qttest::SpinUntil([&] { return sink_.Ends() == 2; }));
    const auto d = sink_.Deliveries();
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[2].data, Payload(kTagTEXT, 1));
}

TEST_F(EngineTest, RecordsOver64KBComeWhole) {
    const Bytes big = Payload(kTagVIDO, 9, 200000);
    ASSERT_TRUE(
        OpenBytes(BuildCourse(1000, {{0, kTagVIDO, big}, {0, kTagVIDO, Payload(kTagVIDO, 2)}})));
    ASSERT_TRUE(WaitCount(2));
    EXPECT_EQ(sink_.Deliveries()[0].data, big);
}

TEST_F(EngineTest, ADamagedFilePlaysUpToTheDamage) {
    Bytes cut = BuildCourse(
        1000, {{0, kTagTEXT, Payload(kTagTEXT, 1)}, {0, kTagTEXT, Payload(kTagTEXT, 2, 100)}});
    cut.resize(cut.size() - 30);
    ASSERT_TRUE(OpenBytes(cut));
    ASSERT_TRUE(qttest::SpinUntil([&] { return sink_.Ends() == 1; }));
    EXPECT_EQ(sink_.Count(), 1u);
    engine_.Stop();

    // A record claiming more than the file or any record holds: nothing is allocated for it,
    // playing ends there.
    Bytes oversize = BuildCourse(1000, {{0, kTagTEXT, Payload(kTagTEXT, 1)}});
    const Bytes huge = course::BuildRecord(0, kTagTEXT, Payload(kTagTEXT, 2));
    Bytes bad = huge;
    const DWORD claimed = 0x7FFFFFF0;
    std::memcpy(bad.data() + 12, &claimed, 4);
    oversize.insert(oversize.end(), bad.begin(), bad.end());
    sink_.Clear();
    ASSERT_TRUE(OpenBytes(oversize));
    ASSERT_TRUE(WaitCount(1));
    ASSERT_TRUE(qttest::SpinUntil([&] { return sink_.Ends() == 2; }));
    EXPECT_EQ(sink_.Count(), 1u);
    EXPECT_FALSE(engine_.IsPlaying());
    EXPECT_TRUE(engine_.IsOpen());
}

TEST_F(EngineTest, StopDoesNotWaitForTheWebPageHandOver) {
    Bytes page(769, 0);
    ASSERT_TRUE(OpenBytes(
        BuildCourse(1000, {{0, course::kTagWEBR, page}, {0, kTagTEXT, Payload(kTagTEXT, 1)}})));
    // The playback thread waits for this (interface) thread to take the first page; Stop here
    // without turning the event loop must still return.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    engine_.Stop();
    EXPECT_FALSE(engine_.IsOpen());
    qttest::Settle();
    EXPECT_EQ(sink_.Count(), 0u);  // what was queued for the stopped playback is dropped
}

TEST_F(EngineTest, ClockAndSeekWaitForTheLength) {
    // No LENR has been played yet: the length is unknown and a seek does nothing.
    EXPECT_EQ(engine_.GetTotalLength(), -1);
    engine_.Seek(50);
    EXPECT_FALSE(engine_.IsOpen());
}

// ---- seek by percent ----

struct SeekFile {
    Bytes bytes;
    std::vector<std::uint64_t> offsets;  // of each record after LENR
    std::vector<DWORD> types;
};

// LENR, then 40 pairs of a 100 000-byte SCRN and a short TEXT; record i has time stamp i.
SeekFile MakeSeekFile() {
    std::vector<Rec> records;
    for (int i = 0; i < 80; ++i) {
        if (i % 2 == 0)
            records.push_back(
                {static_cast<DWORD>(i * 100), kTagSCRN, Payload(kTagSCRN, i, 100000)});
        else
            records.push_back({static_cast<DWORD>(i * 100), kTagTEXT, Payload(kTagTEXT, i)});
    }
    SeekFile f;
    f.bytes = BuildCourse(8000, records);
    std::uint64_t at = 20;  // after LENR
    for (const Rec& r : records) {
        f.offsets.push_back(at);
        f.types.push_back(r.type);
        at += 16 + r.data.size();
    }
    return f;
}

class SeekTest : public EngineTest {
  protected:
    void SetUp() override {
        file_ = MakeSeekFile();
        ASSERT_TRUE(OpenBytes(file_.bytes));
        ASSERT_TRUE(WaitCount(1));
        ASSERT_TRUE(WaitForPacing());
        engine_.SetPlaying(FALSE);
        sink_.Clear();
    }
    // Seeks; the records replayed during the seek, then the first record played after it.
    std::pair<std::vector<Delivery>, Delivery> SeekTo(int percent, int seekTemp) {
        engine_.SetSeekTemp(seekTemp);
        engine_.Seek(percent);
        std::vector<Delivery> replayed = sink_.Deliveries();  // synchronous: only the replay
        const std::size_t before = replayed.size();
        EXPECT_TRUE(engine_.IsPlaying());
        EXPECT_TRUE(WaitCount(before + 1));
        const Delivery next = sink_.Deliveries().at(before);
        engine_.SetPlaying(FALSE);
        return {replayed, next};
    }
    // Index of the first record at or after offset.
    std::size_t FirstAtOrAfter(std::uint64_t offset) const {
        std::size_t i = 0;
        while (i < file_.offsets.size() && file_.offsets[i] < offset)
            ++i;
        return i;
    }
    std::uint64_t Target(int percent) const {
        return static_cast<std::uint64_t>(percent / 100.0 *
                                          static_cast<double>(file_.bytes.size()));
    }

    SeekFile file_;
};

TEST_F(SeekTest, ZeroPercentRestartsAtTheFirstRecord) {
    auto [replayed, next] = SeekTo(0, 5);
    EXPECT_TRUE(replayed.empty());
    EXPECT_EQ(next.time, 0u);
}

TEST_F(SeekTest, WithinTheWindowReplaysScreensFromTheStart) {
    // 50 % of about 4 MB with a 5 MB window: every screen record before the target is replayed.
    const std::uint64_t target = Target(50);
    auto [replayed, next] = SeekTo(50, 5);
    const std::size_t first = FirstAtOrAfter(target);
    std::size_t screens = 0;
    for (std::size_t i = 0; i < first; ++i)
        screens += file_.types[i] == kTagSCRN;
    ASSERT_EQ(replayed.size(), screens);
    for (const Delivery& d : replayed) {
        EXPECT_EQ(d.type, kTagSCRN);
        EXPECT_TRUE(d.onMainThread);
    }
    EXPECT_EQ(replayed.front().time, 0u);
    EXPECT_EQ(next.time, first * 100);
}

TEST_F(SeekTest, BeyondTheWindowReplaysOnlyItsScreens) {
    const std::uint64_t target = Target(75);
    auto [replayed, next] = SeekTo(75, 1);
    const std::size_t from = FirstAtOrAfter(target - CCourseEngine::kMegabyte);
    const std::size_t to = FirstAtOrAfter(target);
    std::size_t screens = 0;
    for (std::size_t i = from; i < to; ++i)
        screens += file_.types[i] == kTagSCRN;
    ASSERT_EQ(replayed.size(), screens);
    EXPECT_EQ(replayed.front().time,
              static_cast<DWORD>(from * 100 + (file_.types[from] == kTagSCRN ? 0 : 100)));
    EXPECT_EQ(next.time, to * 100);
}

TEST_F(SeekTest, NoWindowJumpsToTheNextMarker) {
    const std::uint64_t target = Target(50);
    auto [replayed, next] = SeekTo(50, 0);
    EXPECT_TRUE(replayed.empty());
    EXPECT_EQ(next.time, FirstAtOrAfter(target) * 100);
}

TEST_F(SeekTest, ANearTargetRestartsFromTheBeginning) {
    // 10 % is about 400 KB: within the first 512 000 bytes nothing is replayed and the window's
    // start is the file's start.
    auto [replayed, next] = SeekTo(10, 5);
    EXPECT_TRUE(replayed.empty());
    EXPECT_EQ(next.time, 0u);
}

TEST_F(EngineTest, SeekPassesOverFalseMarkers) {
    // A chat line holding what looks like a record header, where a seek lands.
    Bytes fake = {'s', 'a', 'y', ' '};
    const Bytes header = course::BuildRecord(7, kTagSCRN, Bytes(8, 'z'));
    fake.insert(fake.end(), header.begin(), header.end());
    fake.insert(fake.end(), {'n', 'o', 't', ' ', 'a', ' ', 'm', 'a', 'r', 'k', 'e', 'r'});
    const Bytes course = BuildCourse(1000, {{0, kTagTEXT, Payload(kTagTEXT, 1, 2000)},
                                            {100, kTagTEXT, fake},
                                            {200, kTagTEXT, Payload(kTagTEXT, 3)}});
    ASSERT_TRUE(OpenBytes(course));
    ASSERT_TRUE(WaitCount(1));
    ASSERT_TRUE(WaitForPacing());
    engine_.SetPlaying(FALSE);
    sink_.Clear();
    engine_.SetSeekTemp(0);
    // Just before the fake header inside the second record.
    const auto percent = static_cast<int>(100.0 * (20 + 16 + 2000 + 16 + 2) / course.size());
    engine_.Seek(percent);
    ASSERT_TRUE(WaitCount(1));
    EXPECT_EQ(sink_.Deliveries()[0].time, 200u);
}

}  // namespace

namespace {

TEST_F(EngineTest, EveryVideoAndVoiceChannelPlaysOnThePlaybackThread) {
    ASSERT_TRUE(OpenBytes(
        BuildCourse(1000, {{0, course::MakeTag("VID7"), Payload(course::MakeTag("VID7"), 1)},
                           {0, course::MakeTag("VOI8"), Bytes{0, 0, 1, 0}},
                           {0, kTagTEXT, Payload(kTagTEXT, 3)}})));
    ASSERT_TRUE(WaitCount(3));
    const auto d = sink_.Deliveries();
    EXPECT_FALSE(d[0].onMainThread);
    EXPECT_EQ(d[0].channel, 0x70);
    EXPECT_FALSE(d[1].onMainThread);
    EXPECT_EQ(d[1].channel, 0x80);
    EXPECT_TRUE(d[2].onMainThread);
}

}  // namespace
