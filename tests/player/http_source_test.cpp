// Course recordings over HTTP on loopback: with and without Range and Content-Length, seeks,
// and a server that stalls (Stop returns).
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "player/CCourseEngine.h"
#include "player/CHttpFile.h"
#include "player_fixture.h"
#include "qt_spin.h"
#include "temp_dir_fixture.h"

using namespace pltest;
using course::kTagSCRN;
using course::kTagTEXT;

namespace {

Bytes Lesson(int records, std::size_t size) {
    std::vector<Rec> recs;
    for (int i = 0; i < records; ++i)
        recs.push_back(
            {0, i % 2 ? kTagTEXT : kTagSCRN, Payload(i % 2 ? kTagTEXT : kTagSCRN, i, size)});
    return BuildCourse(1000, recs);
}

TEST(HttpFile, ReadsSeeksAndSizes) {
    // Longer than the reader's read-ahead and skip together: the far seek cannot be met from
    // what was read ahead, however fast the server sends.
    const Bytes body = Lesson(30, 300000);
    for (bool range : {true, false}) {
        for (bool length : {true, false}) {
            SCOPED_TRACE(std::string(range ? "range" : "no range") +
                         (length ? ", length" : ", no length"));
            LoopbackHttpServer server(body, {range, length, 0});
            CHttpFile file;
            ASSERT_TRUE(file.OpenUrl(server.Url()));
            EXPECT_EQ(file.ContentLength(), length ? body.size() : 0u);
            Bytes head(16);
            ASSERT_EQ(file.Read(head.data(), head.size()), 16u);
            EXPECT_TRUE(std::equal(head.begin(), head.end(), body.begin()));
            // Far ahead: a new request (ranged or skipped to).
            const std::uint64_t far = body.size() - 1000;
            EXPECT_EQ(file.Seek(static_cast<std::int64_t>(far), CRawFile::kBegin), far);
            Bytes tail(5000);
            ASSERT_EQ(file.Read(tail.data(), tail.size()), 1000u);
            EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + 1000,
                                   body.begin() + static_cast<std::ptrdiff_t>(far)));
            EXPECT_EQ(file.GetLength(), body.size());  // known at the latest at the end
            // A small step back costs no request.
            const int requests = file.Requests();
            file.Seek(-12, CRawFile::kCurrent);
            ASSERT_EQ(file.Read(head.data(), 12), 12u);
            EXPECT_EQ(file.Requests(), requests);
            // Back to the start.
            file.Seek(0, CRawFile::kBegin);
            Bytes all(body.size() + 10);
            ASSERT_EQ(file.Read(all.data(), all.size()), body.size());
            EXPECT_TRUE(std::equal(body.begin(), body.end(), all.begin()));
            if (range) {
                EXPECT_GT(server.RangeRequests(), 0);
            }
        }
    }
}

TEST(HttpFile, RefusesWhatIsNoRecording) {
    LoopbackHttpServer server(Bytes(10, 'x'), {});
    CHttpFile file;
    EXPECT_FALSE(file.OpenUrl("ftp://127.0.0.1/x"));
    server.Stop();
    // Nobody listens any more.
    EXPECT_FALSE(file.OpenUrl(server.Url()));
}

class HttpEngineTest : public ::testing::Test {
  protected:
    FakeClock clock_;
    RecordingSink sink_;
    CCourseEngine engine_{clock_.Clock()};
};

TEST_F(HttpEngineTest, PlaysTheWholeLessonWithAndWithoutRangeAndLength) {
    const Bytes body = Lesson(20, 20000);
    for (bool range : {true, false}) {
        for (bool length : {true, false}) {
            SCOPED_TRACE(std::string(range ? "range" : "no range") +
                         (length ? ", length" : ", no length"));
            LoopbackHttpServer server(body, {range, length, 0});
            sink_.Clear();
            const int endsBefore = sink_.Ends();
            ASSERT_TRUE(engine_.Open(&sink_, server.Url()));
            EXPECT_TRUE(engine_.IsHttp());
            EXPECT_EQ(engine_.SourceSize(), length ? body.size() : 0u);
            ASSERT_TRUE(qttest::SpinUntil([&] { return sink_.Ends() == endsBefore + 1; }, 30000));
            const auto d = sink_.Deliveries();
            ASSERT_EQ(d.size(), 20u);
            for (int i = 0; i < 20; ++i)
                EXPECT_EQ(d[static_cast<std::size_t>(i)].data,
                          Payload(i % 2 ? kTagTEXT : kTagSCRN, i, 20000));
            // Play again from the start (a rewind of the HTTP source).
            sink_.Clear();
            engine_.SetPlaying(TRUE);
            ASSERT_TRUE(qttest::SpinUntil([&] { return sink_.Ends() == endsBefore + 2; }, 30000));
            EXPECT_EQ(sink_.Count(), 20u);
            engine_.Stop();
        }
    }
}

TEST_F(HttpEngineTest, SeekOverHttpUsesRange) {
    std::vector<Rec> recs;
    // 10 MB: the target lies beyond what is read ahead.
    for (int i = 0; i < 100; ++i)
        recs.push_back({static_cast<DWORD>(i * 1000), kTagSCRN, Payload(kTagSCRN, i, 100000)});
    const Bytes body = BuildCourse(100000, recs);
    LoopbackHttpServer server(body, {true, true, 0});
    ASSERT_TRUE(engine_.Open(&sink_, server.Url()));
    ASSERT_TRUE(qttest::SpinUntil(
        [&] { return sink_.Count() >= 1 && engine_.Player().PacingWaitTarget(); }));
    engine_.SetPlaying(FALSE);
    sink_.Clear();
    engine_.SetSeekTemp(1);
    engine_.Seek(80);
    const std::size_t replayed = sink_.Count();
    EXPECT_GE(replayed, 9u);  // about 1 MB of 100 KB screens
    EXPECT_LE(replayed, 11u);
    ASSERT_TRUE(qttest::SpinUntil([&] { return sink_.Count() > replayed; }));
    const DWORD next = sink_.Deliveries()[replayed].time;
    EXPECT_GE(next, 79000u);
    EXPECT_LE(next, 81000u);
    EXPECT_GT(server.RangeRequests(), 0);
}

TEST_F(HttpEngineTest, StopReturnsFromAStallingServer) {
    const Bytes body = Lesson(20, 50000);
    LoopbackHttpServer server(body, {true, true, 70000});
    ASSERT_TRUE(engine_.Open(&sink_, server.Url()));
    // The reader now waits for bytes that do not come.
    ASSERT_TRUE(qttest::SpinUntil([&] { return sink_.Count() >= 1; }));
    auto stopped = std::async(std::launch::async, [this] {
        engine_.Stop();
        return true;
    });
    // Generous: on a loaded machine the transfer notices within about a second.
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(engine_.IsOpen());
}

}  // namespace

namespace {

// Voice of an HTTP source is handed on further ahead of its time than a file's.
TEST_F(HttpEngineTest, HttpVoiceGoesFurtherAhead) {
    const Bytes body = BuildCourse(5000, {{0, course::kTagVIDO, Payload(course::kTagVIDO, 1)},
                                          {1000, course::kTagVOIC, Payload(course::kTagVOIC, 2)}});
    LoopbackHttpServer server(body, {});
    ASSERT_TRUE(engine_.Open(&sink_, server.Url()));
    ASSERT_TRUE(qttest::SpinUntil([&] { return engine_.Player().PacingWaitTarget().has_value(); }));
    const DWORD httpTarget = *engine_.Player().PacingWaitTarget();
    engine_.Stop();

    testfs::TempDir dir;
    WriteBytes(dir.Path() / "l.kvc", body);
    ASSERT_TRUE(engine_.OpenFile(&sink_, (dir.Path() / "l.kvc").string()));
    ASSERT_TRUE(qttest::SpinUntil([&] { return engine_.Player().PacingWaitTarget().has_value(); }));
    const DWORD fileTarget = *engine_.Player().PacingWaitTarget();
    // The fake clock stood still: both lessons started at the same reading.
    EXPECT_EQ(fileTarget - httpTarget,
              static_cast<DWORD>(CCourseEngine::kHttpVoiceLeadMs - CCoursePlayer::kVoiceLeadMs));
}

}  // namespace
