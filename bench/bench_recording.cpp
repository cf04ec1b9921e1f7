// links: QvRecording
// Lesson recording: the seek of the recording player into a 1 GiB recording of 1 MiB records,
// the recorder's throughput with four writing threads against the same bytes written plainly to
// a fresh file (runs interleaved, each ending with fsync; target >= 0.8), and how closely a replay
// with the real clock keeps each record to its time (without and with voice) against a plain
// sleep-until loop over the same times.
//
// Usage: bench_recording [replay seconds (default 60)]
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/ByteOrder.h"
#include "bench_replay.h"
#include "bench_report.h"
#include "recording/CCoursePlayer.h"
#include "recording/CCourseRecorder.h"
#include "recording/CRawFile.h"
#include "recording/CourseFileReader.h"
#include "recording/CourseRecordFormat.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

using benchrep::RankPercentile;

using benchrep::FillNoise;

// ---- seek ----

void BenchSeek(const fs::path& dir) {
    constexpr std::uint64_t kMiB = 1u << 20;
    constexpr std::uint64_t kRecords = 1024;  // 1 GiB
    const fs::path path = dir / "seek.kvc";
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<BYTE> record(kMiB);
        for (std::uint64_t i = 0; i < kRecords; ++i) {
            FillNoise(record, i);
            course::PutRecordHeader(record.data(), {static_cast<DWORD>(i * 40), course::kTagSCRN,
                                                    static_cast<DWORD>(kMiB - 16)});
            if (::write(fd, record.data(), record.size()) != static_cast<ssize_t>(kMiB)) {
                std::printf("seek: cannot write the test file\n");
                ::close(fd);
                return;
            }
        }
        ::close(fd);
    }
    std::vector<double> seeks, reads;
    bool allFound = true;
    for (int run = 0; run < 9; ++run) {
        const std::uint64_t target =
            kRecords * kMiB / 2 + 1 + static_cast<std::uint64_t>(run) * 7919;
        CRawFile file;
        file.Open(path, CRawFile::kGenericRead);
        course::CourseFileReader reader(file);
        const auto start = Clock::now();
        const bool found = reader.SeekToMarker(target);
        seeks.push_back(MsSince(start));
        allFound =
            allFound && found && file.GetPosition() % kMiB == 0 && file.GetPosition() > target;
        // Reference: a plain read of the megabyte the search may have to cross.
        std::vector<BYTE> buffer(kMiB);
        const auto readStart = Clock::now();
        file.Seek(static_cast<std::int64_t>(target), CRawFile::kBegin);
        file.Read(buffer.data(), buffer.size());
        reads.push_back(MsSince(readStart));
    }
    benchrep::Figure(
        "seek to 50 % of a 1 GiB recording, records 1 MiB apart (page cache warm)",
        benchrep::Text("median %.3f ms, worst %.3f ms, found the real record: %s", Median(seeks),
                       *std::max_element(seeks.begin(), seeks.end()), allFound ? "yes" : "NO"),
        benchrep::Text("a plain read of 1 MiB there, median %.3f ms", Median(reads)), "<= 200 ms");
    fs::remove(path);
}

// ---- recorder ----

std::vector<BYTE> ReadFile(const fs::path& path) {
    std::vector<BYTE> bytes(fs::file_size(path));
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return bytes;
}

// Puts what was written to path on the disk: every run ends with it, so that no run leaves
// dirty pages for the next to pay.
void SyncFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

constexpr std::size_t kRecordSizes[] = {24, 180, 3000, 24000, 700, 60};  // voice .. screen

// A recording made by four writing threads, from Start to the file on the disk.
double RecorderRun(CCourseRecorder& recorder, const fs::path& path, int threads, int perThread) {
    const auto start = Clock::now();
    recorder.Start(path);
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([&recorder, t, perThread] {
            std::vector<BYTE> data(32000, static_cast<BYTE>(t));
            const DWORD type = course::VideoTag(t + 1);
            for (int i = 0; i < perThread; ++i) {
                const std::size_t size = kRecordSizes[(i + t) % std::size(kRecordSizes)];
                recorder.WriteRecord(type, data.data(), static_cast<DWORD>(size));
            }
        });
    }
    for (auto& w : writers)
        w.join();
    recorder.Stop();
    SyncFile(path);
    return MsSince(start);
}

// Reference: the recording's own bytes, laid out in memory beforehand, written plainly to a
// fresh file in 1 MiB pieces, then put on the disk.
double PlainRun(const fs::path& path, const std::vector<BYTE>& image) {
    const auto start = Clock::now();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (std::size_t done = 0; done < image.size();) {
        const std::size_t n = std::min<std::size_t>(1u << 20, image.size() - done);
        if (::write(fd, image.data() + done, n) != static_cast<ssize_t>(n)) break;
        done += n;
    }
    ::fsync(fd);
    ::close(fd);
    return MsSince(start);
}

void BenchRecorder(const fs::path& dir) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 12000;
    constexpr int kRuns = 7;
    std::uint64_t bytes = 40;  // LENR, SCLK
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kPerThread; ++i)
            bytes += 16 + kRecordSizes[(i + t) % std::size(kRecordSizes)];
    const fs::path recorded = dir / "recorder.kvc";
    const fs::path plainPath = dir / "plain.kvc";
    CCourseRecorder recorder;  // one for all runs, as the program keeps its own
    // The reference's bytes: a recording made beforehand (its file removed, on the disk).
    RecorderRun(recorder, recorded, kThreads, kPerThread);
    const std::vector<BYTE> image = ReadFile(recorded);
    fs::remove(recorded);
    std::vector<double> recorderMs, plainMs, ratios;
    bool sizesRight = image.size() == bytes;
    // Interleaved, each on a fresh file, the order swapped every run.
    for (int run = 0; run < kRuns; ++run) {
        double r = 0, p = 0;
        if (run % 2 == 0) {
            r = RecorderRun(recorder, recorded, kThreads, kPerThread);
            p = PlainRun(plainPath, image);
        } else {
            p = PlainRun(plainPath, image);
            r = RecorderRun(recorder, recorded, kThreads, kPerThread);
        }
        sizesRight = sizesRight && fs::file_size(recorded) == bytes;
        fs::remove(recorded);
        fs::remove(plainPath);
        recorderMs.push_back(r);
        plainMs.push_back(p);
        ratios.push_back(p / r);
    }
    const double mb = static_cast<double>(bytes) / 1048576.0;
    std::printf(
        "recorder, %d writing threads, %d records of 24 B to 24 kB, %.1f MiB, %d interleaved runs, "
        "each to a fresh file ending with fsync%s:\n",
        kThreads, kThreads * kPerThread, mb, kRuns, sizesRight ? "" : " (FILE SIZE DIFFERS!)");
    benchrep::Figure(
        "  recorder / plain write",
        benchrep::Text("median %.2f of the plain write's throughput (recorder median %.1f ms, "
                       "%.0f MiB/s)",
                       Median(ratios), Median(recorderMs), mb / Median(recorderMs) * 1000),
        benchrep::Text("the same bytes written plainly to a fresh file, median %.1f ms, %.0f MiB/s",
                       Median(plainMs), mb / Median(plainMs) * 1000),
        ">= 0.8");
    // Where the recorder's time goes: the same recording with the file's writes discarded
    // (stamping, queueing, the writers' copies and the writer thread's turns, no disk).
    CCourseRecorder dry;
    dry.SetWriteFunction(
        [](CRawFile&, std::uint64_t, const BYTE*, std::size_t count) { return count; });
    std::vector<double> dryMs;
    for (int run = 0; run < kRuns; ++run) {
        dryMs.push_back(RecorderRun(dry, recorded, kThreads, kPerThread));
        fs::remove(recorded);
    }
    std::printf("  the recorder's own part (writes discarded): median %.1f ms\n", Median(dryMs));
}

// ---- replay ----

struct Delivered {
    DWORD time;
    double atMs;  // since the bench clock's origin
    bool voice;
};

// Plays voice as a sound card would: each packet is 30 ms of sound, heard when what was queued
// before it has played.
class TimingSink : public CourseReplaySink {
  public:
    explicit TimingSink(Clock::time_point origin, std::size_t expected) : origin_(origin) {
        delivered_.reserve(expected);
    }
    void OnReplayedCommand(const ReplayedCommand& c) override {
        const double now = Now();
        std::lock_guard lock(lock_);
        delivered_.push_back({c.time, now, false});
    }
    void OnVoicePacket(const ReplayedCommand& c) override {
        const double now = Now();
        std::lock_guard lock(lock_);
        const double start = std::max(now, audioEnd_);
        if (audioEnd_ > 0 && now > audioEnd_ + 1) ++underruns_;
        audioEnd_ = start + kVoicePacketMs;
        delivered_.push_back({c.time, start, true});
    }
    int VoiceQueuedBytes() override {
        const double now = Now();
        std::lock_guard lock(lock_);
        return static_cast<int>(std::max(0.0, audioEnd_ - now) * CCoursePlayer::kVoiceBytesPerMs);
    }
    void OnPlaybackEnd() override { QCoreApplication::quit(); }

    std::vector<Delivered> Results() const {
        std::lock_guard lock(lock_);
        return delivered_;
    }
    int Underruns() const {
        std::lock_guard lock(lock_);
        return underruns_;
    }
    static constexpr double kVoicePacketMs = 30;

  private:
    double Now() const {
        return std::chrono::duration<double, std::milli>(Clock::now() - origin_).count();
    }
    Clock::time_point origin_;
    mutable std::mutex lock_;
    std::vector<Delivered> delivered_;
    double audioEnd_ = 0;
    int underruns_ = 0;
};

struct Lesson {
    std::vector<std::pair<DWORD, DWORD>> records;  // time, type
};

Lesson MakeLesson(DWORD lengthMs, bool voice) {
    Lesson lesson;
    DWORD nextVoice = 0;
    for (DWORD t = 0, i = 0; t <= lengthMs; t += 1 + (i * 7) % 3, ++i) {
        while (voice && nextVoice <= t) {
            lesson.records.push_back({nextVoice, course::kTagVOIC});
            nextVoice += 30;
        }
        // Pictures on the playback thread, board and chat through the window thread.
        const DWORD type = i % 4 == 3   ? course::kTagEWBR
                           : i % 8 == 5 ? course::kTagTEXT
                                        : course::kTagVIDO;
        lesson.records.push_back({t, type});
    }
    return lesson;
}

void WriteLesson(const fs::path& path, const Lesson& lesson, DWORD lengthMs) {
    std::vector<BYTE> bytes;
    auto add = [&](DWORD time, DWORD type, std::size_t size) {
        const std::vector<BYTE> data(size, 1);
        const auto record = course::BuildRecord(time, type, data);
        bytes.insert(bytes.end(), record.begin(), record.end());
    };
    BYTE length[4];
    PutU32(length, lengthMs);
    const auto first = course::BuildRecord(lengthMs, course::kTagLENR, {length, 4});
    bytes.insert(bytes.end(), first.begin(), first.end());
    for (const auto& [time, type] : lesson.records)
        add(time, type, type == course::kTagVOIC ? 24 : 64);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::printf("cannot write lesson\n");
    ::close(fd);
}

// The reference of the replays, measured once: a plain sleep-until loop over the same times.
std::string g_reference;

void PrintErrors(const char* what, const std::vector<double>& errors) {
    benchrep::Figure(std::string("  ") + what, benchrep::ErrorText(errors),
                     "a plain sleep-until loop over the same record times (first 20 s, no "
                     "voice): " +
                         g_reference,
                     "as the sleep loop");
}

void BenchReplay(const fs::path& dir, DWORD lengthMs, bool voice) {
    const Lesson lesson = MakeLesson(lengthMs, voice);
    const fs::path path = dir / (voice ? "voice.kvc" : "plain.kvc");
    WriteLesson(path, lesson, lengthMs);
    const auto origin = Clock::now();
    TimingSink sink(origin, lesson.records.size() + 16);
    CCoursePlayer player;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::quit(); });
    guard.start(static_cast<int>(lengthMs) + 30000);
    player.Open(&sink, path);
    QCoreApplication::exec();
    player.Stop();
    const auto results = sink.Results();
    std::printf("replay of a %.0f s lesson with the real clock, %s voice:\n", lengthMs / 1000.0,
                voice ? "with" : "without");
    if (results.empty()) {
        std::printf("  nothing played!\n");
        return;
    }
    std::vector<double> errors;
    if (!voice) {
        // The lesson starts with its first record.
        const double start = results.front().atMs - results.front().time;
        for (const Delivered& d : results)
            errors.push_back(d.atMs - start - d.time);
        PrintErrors("delivery - record time", errors);
    } else {
        // Against the sound: the moment the voice of the same lesson time is heard.
        std::vector<Delivered> heard;
        for (const Delivered& d : results)
            if (d.voice) heard.push_back(d);
        std::sort(heard.begin(), heard.end(), [](auto& a, auto& b) { return a.time < b.time; });
        for (const Delivered& d : results) {
            if (d.voice) continue;
            auto it = std::upper_bound(heard.begin(), heard.end(), d.time,
                                       [](DWORD t, const Delivered& v) { return t < v.time; });
            if (it == heard.begin()) continue;
            --it;
            errors.push_back(d.atMs - (it->atMs + (d.time - it->time)));
        }
        PrintErrors("delivery - moment its time is heard", errors);
        std::printf("  voice: %zu packets, %d ran dry before the next came\n", heard.size(),
                    sink.Underruns());
    }
    std::printf("  played %zu of %zu records, ran %.1f s\n", results.size(), lesson.records.size(),
                (results.back().atMs - results.front().atMs) / 1000.0);
    fs::remove(path);
}

// Reference: a plain loop sleeping until each record's time, in this run.
void ReplayReference(DWORD lengthMs) {
    g_reference = benchrep::ReferenceText(MakeLesson(lengthMs, false).records);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const benchrep::ReplayRun run = benchrep::StartReplayRun(argc, argv, "recording");
    if (run.dir.empty()) return 1;
    const double seconds = run.seconds;
    const DWORD lengthMs = run.lengthMs;
    const fs::path& dir = run.dir;
    BenchSeek(dir);
    BenchRecorder(dir);
    if (seconds > 0) ReplayReference(std::min<DWORD>(lengthMs, 20000));
    BenchReplay(dir, lengthMs, false);
    BenchReplay(dir, lengthMs, true);
    fs::remove_all(dir);
    return 0;
}
