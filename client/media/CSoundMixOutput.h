// The one sound output of the voice path: a worker thread that, every 10 ms of sound, takes a
// slice from every playing stream (CSoundStreamWnd), adds them up with each stream's volume,
// clips the sum to 16 bits and writes it to the device. Speakers are mixed here, in software,
// so any number of channels plays on one device.
//
// While no stream has sound to play (none plays, or every playing one has run dry) the worker
// rests and writes nothing to the device; a stream's Play, or sound written into a dry playing
// stream, wakes it, and its clock starts again where it resumes: the device is filled to the
// lead at once, so a stream's first sound waits no longer than while the worker ran. An idle
// program does not wake every 10 ms.
//
// The worker keeps pace with the clock, not with the device: ALSA's null device (and a machine
// without a sound card, where the output cannot open) takes sound at any speed, yet the
// streams still drain in real time, so the queue amounts the course player paces by stay true.
// Stop = flag, wake, join.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "media/CSoundStreamWnd.h"
#include "media/SoundDevice.h"

class CSoundMixOutput {
  public:
    static constexpr int kChunkFrames = 80;  // 10 ms at 8000 Hz
    static constexpr int kLeadMs = 60;       // how far the device is kept ahead of the clock

    // sink may be null: nothing is heard, the streams still drain. leadMs: how far the device
    // is kept ahead of the clock (what sound waits in it).
    explicit CSoundMixOutput(std::unique_ptr<ISoundOutput> sink, int leadMs = kLeadMs);
    ~CSoundMixOutput();
    CSoundMixOutput(const CSoundMixOutput&) = delete;
    CSoundMixOutput& operator=(const CSoundMixOutput&) = delete;

    // Opens the device (8000 Hz mono, 16 bits) and starts the worker; false when the device
    // did not open (the worker runs all the same).
    bool Start();
    void Stop();
    bool DeviceOpen() const;
    bool Running() const;

    // The format every stream is mixed in; streams in another format are not heard.
    static WaveFormatEx DeviceFormat();

    void Attach(CSoundStreamWnd* stream);
    void Detach(CSoundStreamWnd* stream);
    // A stream started playing or was given sound: a resting worker goes on at once.
    void Wake();
    // The worker is resting (no stream had sound at its last look).
    bool Resting() const;

    // One slice of the mix: every playing stream's next out.size() samples, with its volume,
    // summed and clipped. The worker calls it; tests call it straight.
    void MixChunk(std::span<std::int16_t> out);

  private:
    void Worker();
    bool AnySound();

    std::unique_ptr<ISoundOutput> sink_;
    int leadMs_;
    bool deviceOpen_ = false;
    std::mutex streamsLock_;
    std::vector<CSoundStreamWnd*> streams_;
    std::vector<BYTE> scratch_;
    std::vector<std::int16_t> samples_;
    std::vector<std::int32_t> sum_;
    mutable std::mutex runLock_;
    std::condition_variable wake_;
    bool running_ = false;
    bool woken_ = false;
    bool resting_ = false;
    std::thread worker_;
};

// Adds one stream's samples to a sum with a gain (1.0 = as is).
void MixAddSamples(std::span<std::int32_t> sum, std::span<const std::int16_t> samples, double gain);
// The sum clipped to 16 bits.
void ClipSamples(std::span<const std::int32_t> sum, std::span<std::int16_t> out);
