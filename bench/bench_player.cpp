// links: QvPlayerLib
// sources: tests/player/player_fixture.cpp tests/recording/course_file_fixture.cpp
// The course player's engine: the seek to 50 % of a 1 GiB recording (with the 5 MB replay of
// screen records before the target, and without) against the byte-by-byte marker scan of up to
// 512 000 steps timed in the same run; and how closely a replay with the real clock keeps each
// record to its time, from a file and over loopback HTTP, against a plain sleep-until loop.
//
// Usage: bench_player [replay seconds (default 60)]
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "base/ByteOrder.h"
#include "bench_replay.h"
#include "bench_report.h"
#include "player/CBufferedFile.h"
#include "player/CCourseEngine.h"
#include "player_fixture.h"
#include "recording/CourseRecordFormat.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

using benchrep::RankPercentile;

// Bytes without structure (what compressed pictures look like), never the marker.
void FillNoise(std::vector<BYTE>& bytes, std::uint64_t seed) {
    benchrep::FillNoise(bytes, seed);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == 'K') bytes[i] = 'k';
}

// Counts the screen records replayed by a seek (on the seeking thread).
class CountingSink : public CourseReplaySink {
  public:
    void OnReplayedCommand(const ReplayedCommand& c) override {
        if (c.type == course::kTagSCRN && std::this_thread::get_id() == main_) ++count;
    }
    std::atomic<int> count{0};

  private:
    std::thread::id main_ = std::this_thread::get_id();
};

// ---- seek ----

void BenchSeek(const fs::path& dir) {
    constexpr std::size_t kRecord = 1u << 20;
    constexpr int kRecords = 1024;  // 1 GiB
    const fs::path path = dir / "big.kvc";
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        BYTE length[4];
        PutU32(length, kRecords * 1000);
        const auto first = course::BuildRecord(kRecords * 1000, course::kTagLENR, {length, 4});
        bool ok = ::write(fd, first.data(), first.size()) == static_cast<ssize_t>(first.size());
        std::vector<BYTE> data(kRecord);
        for (int i = 0; i < kRecords && ok; ++i) {
            FillNoise(data, static_cast<std::uint64_t>(i));
            const DWORD type = i % 2 ? course::kTagSCRN : course::kTagVIDO;
            const auto record = course::BuildRecord(static_cast<DWORD>(i * 1000), type, data);
            ok = ::write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
        }
        ::close(fd);
        if (!ok) {
            std::printf("cannot write the 1 GiB recording\n");
            return;
        }
    }
    CountingSink sink;
    CCourseEngine engine;
    if (!engine.OpenFile(&sink, path.string())) {
        std::printf("cannot open the 1 GiB recording\n");
        return;
    }
    while (engine.GetTotalLength() < 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    engine.SetPlaying(FALSE);
    std::printf("seek in a 1 GiB recording of 1 MiB records (%llu bytes):\n",
                static_cast<unsigned long long>(engine.SourceSize()));
    std::vector<std::string> seekFigures;
    for (int seekTemp : {5, 0}) {
        engine.SetSeekTemp(seekTemp);
        std::vector<double> ms;
        int replayed = 0;
        for (int percent : {50, 49, 51, 50, 50}) {
            const int before = sink.count.load();
            const auto start = Clock::now();
            engine.Seek(percent);
            ms.push_back(MsSince(start));
            replayed += sink.count.load() - before;
            engine.SetPlaying(FALSE);
        }
        seekFigures.push_back(benchrep::Text(
            "  seek to 50 %% with a %d MB replay window: median %.2f ms, max %.2f ms "
            "(%d screen records replayed in 5 seeks)",
            seekTemp, RankPercentile(ms, 0.5), RankPercentile(ms, 1.0), replayed));
    }
    engine.Stop();

    // Reference: the marker scan one byte at a time (read 4, step back 3), 512 000 steps from
    // inside a record's data where no marker follows within them.
    CBufferedFile file;
    file.Open(path);
    std::vector<double> ms;
    for (int round = 0; round < 3; ++round) {
        file.Seek(static_cast<std::int64_t>(engine.SourceSize() / 2 + 1000), CRawFile::kBegin);
        const auto start = Clock::now();
        int steps = 0;
        BYTE four[4];
        for (; steps < 512000; ++steps) {
            if (file.Read(four, 4) < 4 || GetU32(four) == course::kMarker) break;
            file.Seek(-3, CRawFile::kCurrent);
        }
        ms.push_back(MsSince(start));
        if (steps != 512000) std::printf("  (the scan stopped after %d steps)\n", steps);
    }
    const std::string reference =
        benchrep::Text("the 512 000-step byte scan through the 64 KB buffer, median %.2f ms",
                       RankPercentile(ms, 0.5));
    for (const std::string& figure : seekFigures)
        benchrep::Figure(figure, "", reference, "faster than the scan");
    fs::remove(path);
}

// ---- replay ----

class TimingSink : public CourseReplaySink {
  public:
    explicit TimingSink(Clock::time_point origin) : origin_(origin) {}
    void OnReplayedCommand(const ReplayedCommand& c) override {
        const double now =
            std::chrono::duration<double, std::milli>(Clock::now() - origin_).count();
        std::lock_guard lock(lock_);
        delivered_.push_back({c.time, now});
    }
    void OnPlaybackEnd() override { QCoreApplication::quit(); }
    std::vector<std::pair<DWORD, double>> Results() const {
        std::lock_guard lock(lock_);
        return delivered_;
    }

  private:
    Clock::time_point origin_;
    mutable std::mutex lock_;
    std::vector<std::pair<DWORD, double>> delivered_;
};

std::vector<std::pair<DWORD, DWORD>> LessonTimes(DWORD lengthMs) {
    std::vector<std::pair<DWORD, DWORD>> records;
    for (DWORD t = 0, i = 0; t <= lengthMs; t += 1 + (i * 7) % 3, ++i) {
        const DWORD type = i % 4 == 3   ? course::kTagEWBR
                           : i % 8 == 5 ? course::kTagTEXT
                                        : course::kTagVIDO;
        records.push_back({t, type});
    }
    return records;
}

pltest::Bytes LessonBytes(DWORD lengthMs) {
    std::vector<pltest::Rec> recs;
    for (const auto& [time, type] : LessonTimes(lengthMs))
        recs.push_back({time, type, pltest::Bytes(64, 1)});
    return pltest::BuildCourse(lengthMs, recs);
}

// The reference of the replays, measured once: a plain sleep-until loop over the same times.
std::string g_reference;

void BenchReplay(const fs::path& dir, DWORD lengthMs, bool http) {
    const pltest::Bytes bytes = LessonBytes(lengthMs);
    const fs::path path = dir / "lesson.kvc";
    pltest::WriteBytes(path, bytes);
    std::unique_ptr<pltest::LoopbackHttpServer> server;
    if (http)
        server = std::make_unique<pltest::LoopbackHttpServer>(
            bytes, pltest::LoopbackHttpServer::Options{});
    const auto origin = Clock::now();
    TimingSink sink(origin);
    CCourseEngine engine;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::quit(); });
    guard.start(static_cast<int>(lengthMs) + 30000);
    const bool opened =
        http ? engine.Open(&sink, server->Url()) : engine.OpenFile(&sink, path.string());
    if (!opened) {
        std::printf("cannot open the lesson\n");
        return;
    }
    QCoreApplication::exec();
    engine.Stop();
    const auto results = sink.Results();
    std::printf("replay of a %.0f s lesson with the real clock %s:\n", lengthMs / 1000.0,
                http ? "over loopback HTTP" : "from a file");
    if (results.empty()) {
        std::printf("  nothing played!\n");
        return;
    }
    std::vector<double> errors;
    const double start = results.front().second - results.front().first;
    for (const auto& [time, at] : results)
        errors.push_back(at - start - time);
    benchrep::Figure(
        "  delivery - record time", benchrep::ErrorText(errors),
        "a plain sleep-until loop over the same record times (first 20 s): " + g_reference,
        "as the sleep loop");
    fs::remove(path);
}

void ReplayReference(DWORD lengthMs) {
    g_reference = benchrep::ReferenceText(LessonTimes(lengthMs));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const benchrep::ReplayRun run = benchrep::StartReplayRun(argc, argv, "player");
    if (run.dir.empty()) return 1;
    const DWORD lengthMs = run.lengthMs;
    const fs::path& dir = run.dir;
    BenchSeek(dir);
    ReplayReference(std::min<DWORD>(lengthMs, 20000));
    BenchReplay(dir, lengthMs, false);
    BenchReplay(dir, lengthMs, true);
    fs::remove_all(dir);
    return 0;
}
