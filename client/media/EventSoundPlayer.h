// The player of the short event sounds (hand up, talk request, start of class, ...): a wave
// file read whole, played once or over and over on its own output device by one worker
// thread. A new sound replaces the one playing; Stop and the destructor end the worker
// (flag, wake, join).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "media/SoundDevice.h"

// The samples of a PCM wave file, 16-bit (8-bit files are widened).
struct WaveSound {
    int sampleRate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;  // interleaved
};

// Reads a RIFF/WAVE file image: PCM only, 8 or 16 bits, 1 or 2 channels; nullopt for anything
// else or a damaged file (every chunk length is checked against the image).
std::optional<WaveSound> ParseWaveFile(std::span<const std::uint8_t> image);

class EventSoundPlayer {
  public:
    static constexpr std::size_t kMaxFileBytes = 16u << 20;
    static constexpr int kChunkFrames = 256;

    using OutputFactory = std::function<std::unique_ptr<ISoundOutput>()>;
    explicit EventSoundPlayer(OutputFactory makeOutput);
    ~EventSoundPlayer();
    EventSoundPlayer(const EventSoundPlayer&) = delete;
    EventSoundPlayer& operator=(const EventSoundPlayer&) = delete;

    // Plays the file (replacing what plays); false when it cannot be read as a wave file.
    bool Play(const std::string& path, bool repeat);
    void Stop();
    // Sounds played to their end or replaced so far (tests).
    int Played() const;

  private:
    void Worker();

    OutputFactory makeOutput_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::shared_ptr<const WaveSound> next_;
    bool nextRepeat_ = false;
    std::uint64_t generation_ = 0;
    bool quit_ = false;
    int played_ = 0;
    std::thread worker_;
};
