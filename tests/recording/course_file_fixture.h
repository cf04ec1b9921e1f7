// Helpers of the recording tests: a clock the test moves, course files built byte by byte,
// and a replay sink that notes what it was handed and on which thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/BaseTypes.h"
#include "base/Clock.h"
#include "recording/CourseRecordFormat.h"
#include "recording/CourseReplaySink.h"

namespace rectest {

using Bytes = std::vector<BYTE>;

class FakeClock {
  public:
    explicit FakeClock(std::uint32_t start = 100000) : now_(start) {}
    MsClock Clock() {
        return [this] { return now_.load(); };
    }
    std::uint32_t Now() const { return now_.load(); }
    void Advance(std::uint32_t ms) { now_ += ms; }

  private:
    std::atomic<std::uint32_t> now_;
};

struct FileRecord {
    DWORD time = 0;
    DWORD type = 0;
    Bytes data;
};

// The bytes of records one after the other.
Bytes BuildFile(const std::vector<FileRecord>& records);
// LENR (duration) first, then the records.
Bytes BuildCourse(DWORD duration, const std::vector<FileRecord>& records);
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);
Bytes ReadBytes(const std::filesystem::path& path);
// Data that names itself: "<tag>#<n>".
Bytes Payload(DWORD type, int n);

struct Delivery {
    DWORD type = 0;
    int track = -1;
    BYTE channel = 0;
    DWORD sender = 0xFFFFFFFF;
    DWORD time = 0;
    Bytes data;
    bool onMainThread = false;
};

class RecordingSink : public CourseReplaySink {
  public:
    RecordingSink() : mainThread_(std::this_thread::get_id()) {}

    void OnReplayedCommand(const ReplayedCommand& c) override;
    void OnPlaybackEnd() override { ++ends_; }
    int VoiceQueuedBytes() override { return voiceQueued.load(); }
    void ResetVoiceChannels() override { ++resets_; }

    std::vector<Delivery> Deliveries() const;
    std::size_t Count() const;
    std::vector<DWORD> Types() const;
    int Ends() const { return ends_.load(); }
    int Resets() const { return resets_.load(); }
    void Clear();

    std::atomic<int> voiceQueued{0};

  private:
    std::thread::id mainThread_;
    mutable std::mutex lock_;
    std::vector<Delivery> deliveries_;
    std::atomic<int> ends_{0};
    std::atomic<int> resets_{0};
};

}  // namespace rectest
