// The stream player on FFmpeg: bytes queued by the caller are read by libavformat through a
// custom reader (the MPEG program stream or the MP3 demuxer), decoded by libavcodec, pictures
// turned into QImages by libswscale and sound resampled by libswresample to 16 bits at the
// file's own rate and channels, written to its own sound output.
//
// One decode thread paces everything by a clock that runs while playing and stops while
// paused: sound is written a little ahead of it, a picture is published when its time comes.
// So the queue drains at playback speed whatever the sound device does (ALSA's null device
// takes sound at any speed), and WillEmpty follows playback. Jumps in the stream's time (a
// seek, a receiver that starts in the middle) move the clock to the new time.
//
// Bad data is the demuxer's and the decoders' to skip: they drop what does not parse and
// find the next start code or frame header.
//
// Threads: every operation may be called from any thread; the picture callback runs on the
// decode thread. CloseVideo and the destructor end the thread (flag, wake, join).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "media/SoundDevice.h"
#include "reelcast/StreamPlayer.h"

class CMpgStreamPlayer : public StreamPlayer {
  public:
    using OutputFactory = std::function<std::unique_ptr<ISoundOutput>()>;
    // The queue counts as nearly drained below this, as nearly full above the other.
    static constexpr std::size_t kWillEmptyBytes = 64 * 1024;
    static constexpr std::size_t kWillFullBytes = 8 * 153600;
    // Sound goes to the device this far ahead of the clock.
    static constexpr int kSoundLeadMs = 40;
    // A stream time this far from the clock moves the clock.
    static constexpr int kResyncMs = 1500;
    // A picture this late is not drawn.
    static constexpr int kDropLateMs = 300;
    static constexpr int kReadBufferBytes = 32 * 1024;
    static constexpr int kProbeBytes = 96 * 1024;
    static constexpr int kMaxPictureSide = 4096;
    // An open position past this (the head's own 1024) means the queued bytes do not continue
    // the head.
    static constexpr int kHeadContinuesAt = 1024;

    explicit CMpgStreamPlayer(OutputFactory makeOutput);
    ~CMpgStreamPlayer() override;
    CMpgStreamPlayer(const CMpgStreamPlayer&) = delete;
    CMpgStreamPlayer& operator=(const CMpgStreamPlayer&) = delete;

    void SetFileExt(const std::string& ext) override;
    void EmptyBuffer() override;
    void AddBuffer(const BYTE* data, int len) override;
    void SetHead(const BYTE* head, int len) override;
    void SetOpenPos(int position) override;
    bool OpenVideo(QRect rect, QWidget* window) override;
    void CloseVideo() override;
    void PlayVideo() override;
    void PauseVideo() override;
    void Seek(int position) override;
    bool WillEmpty() const override;
    bool WillFull() const override;
    bool IsEmpty() const override;
    void FullScreenVideo(bool on) override;
    bool IsFullScreen() const override;
    void SetVolume(int left, int right) override;
    QImage CurrentPicture() const override;
    void SetPictureCallback(std::function<void()> ready) override;
    void SetEndOfData() override;
    void SetStartDelay(int ms) override;
    bool Finished() const override { return finished_.load(); }

    // What has happened so far (tests, benchmarks).
    long long BytesConsumed() const { return consumed_.load(); }
    int PicturesShown() const { return pictures_.load(); }
    long long SoundFramesWritten() const { return soundFrames_.load(); }
    bool Opened() const { return opened_.load(); }
    // The stream time of the picture shown (seconds, -1 before the first) and when it was
    // published (steady clock, nanoseconds since its epoch).
    double PictureTime() const { return pictureTime_.load(); }
    long long PictureShownAt() const { return pictureShownAt_.load(); }
    bool Paused() const;
    int SoundRate() const { return soundRate_.load(); }
    int SoundChannels() const { return soundChannels_.load(); }

  private:
    struct Decoder;
    friend struct Decoder;
    static int ReadCallback(void* opaque, uint8_t* buf, int size);
    int Read(uint8_t* buf, int size);
    void Run();
    // Waits until the clock reaches t (seconds of stream time) less lead; false when the
    // thread must stop or the stream was flushed meanwhile.
    bool WaitFor(double t, double lead, std::uint64_t generation);
    double ClockNowLocked() const;
    void RebaseLocked(double t);
    void Publish(QImage picture, double time);
    void WriteSound(const std::int16_t* samples, int frames, int channels);

    OutputFactory makeOutput_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<BYTE> queue_;
    std::vector<BYTE> head_;
    std::size_t headRead_ = 0;
    std::string demuxer_ = "mpeg";
    bool endOfData_ = false;
    bool running_ = false;
    bool paused_ = false;
    bool fullScreen_ = false;
    std::uint64_t generation_ = 0;  // counts flushes
    int openPos_ = 0;
    double startDelay_ = 0;  // seconds
    // The clock: stream time clockPts_ at clockStart_, frozen at pausedPts_ while paused.
    bool clockSet_ = false;
    std::chrono::steady_clock::time_point clockStart_{};
    double clockPts_ = 0;
    double pausedPts_ = 0;
    int gainLeft_ = 65535;
    int gainRight_ = 65535;
    QImage picture_;
    std::function<void()> pictureReady_;
    std::unique_ptr<ISoundOutput> sound_;
    std::thread thread_;
    std::atomic<long long> consumed_{0};
    std::atomic<int> pictures_{0};
    std::atomic<long long> soundFrames_{0};
    std::atomic<bool> opened_{false};
    std::atomic<double> pictureTime_{-1};
    std::atomic<long long> pictureShownAt_{0};
    std::atomic<bool> finished_{false};
    std::atomic<int> soundRate_{0};
    std::atomic<int> soundChannels_{0};
};
