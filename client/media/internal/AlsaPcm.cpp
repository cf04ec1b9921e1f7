// ALSA PCM devices. Both directions run non-blocking: the workers wait on their own wake-up
// between tries, so that a stop never waits for a device.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "media/SoundDevice.h"
#include "media/internal/AlsaErrors.h"

namespace {

// ALSA prints its own errors to stderr (on a machine without a sound card, every open);
// ours are reported through the results instead.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void QuietAlsaErrors() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&IgnoreAlsaError); });
}

namespace {

struct PcmCloser {
    void operator()(snd_pcm_t* p) const { snd_pcm_close(p); }
};
using PcmPtr = std::unique_ptr<snd_pcm_t, PcmCloser>;

PcmPtr OpenPcm(const std::string& device, snd_pcm_stream_t dir, int rate, int channels) {
    const unsigned latencyUs =
        1000u * static_cast<unsigned>(dir == SND_PCM_STREAM_PLAYBACK ? kAlsaOutputBufferMs
                                                                     : kAlsaCaptureBufferMs);
    QuietAlsaErrors();
    snd_pcm_t* raw = nullptr;
    if (snd_pcm_open(&raw, device.c_str(), dir, SND_PCM_NONBLOCK) < 0) return nullptr;
    PcmPtr pcm(raw);
    if (snd_pcm_set_params(raw, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                           static_cast<unsigned>(channels), static_cast<unsigned>(rate), 1,
                           latencyUs) < 0)
        return nullptr;
    return pcm;
}

class AlsaOutput final : public ISoundOutput {
  public:
    explicit AlsaOutput(std::string device) : device_(std::move(device)) {}
    ~AlsaOutput() override { Close(); }
    bool Open(int sampleRate, int channels) override {
        Close();
        pcm_ = OpenPcm(device_, SND_PCM_STREAM_PLAYBACK, sampleRate, channels);
        channels_ = std::max(1, channels);
        rampIn_ = false;
        return pcm_ != nullptr;
    }
    bool IsOpen() const override { return pcm_ != nullptr; }
    int Write(const std::int16_t* frames, int count) override {
        if (!pcm_) return -1;
        const std::int16_t* data = frames;
        if (rampIn_ && count > 0) {
            // After an underrun the card restarts from silence: the first samples are ramped
            // up so that the restart is not a click.
            ramp_.assign(frames, frames + count * channels_);
            const int n = std::min(count, kRampFrames);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < channels_; ++c) {
                    std::int16_t& v = ramp_[static_cast<std::size_t>(i * channels_ + c)];
                    v = static_cast<std::int16_t>(v * (i + 1) / (n + 1));
                }
            data = ramp_.data();
        }
        snd_pcm_sframes_t n = snd_pcm_writei(pcm_.get(), data, count);
        if (n == -EAGAIN) return 0;
        if (n < 0) {
            if (snd_pcm_recover(pcm_.get(), static_cast<int>(n), 1) < 0) return -1;
            rampIn_ = true;
            return 0;
        }
        if (n > 0) rampIn_ = false;
        return static_cast<int>(n);
    }
    void Close() override {
        if (!pcm_) return;
        // What was written is played out before the device goes.
        snd_pcm_nonblock(pcm_.get(), 0);
        snd_pcm_drain(pcm_.get());
        pcm_.reset();
    }

  private:
    static constexpr int kRampFrames = 32;  // 4 ms at 8000 Hz
    std::string device_;
    PcmPtr pcm_;
    int channels_ = 1;
    bool rampIn_ = false;
    std::vector<std::int16_t> ramp_;
};

class AlsaCapture final : public ISoundCapture {
  public:
    explicit AlsaCapture(std::string device) : device_(std::move(device)) {}
    ~AlsaCapture() override { Close(); }
    bool Open(int sampleRate, int channels) override {
        Close();
        pcm_ = OpenPcm(device_, SND_PCM_STREAM_CAPTURE, sampleRate, channels);
        if (pcm_ && snd_pcm_start(pcm_.get()) < 0) pcm_.reset();
        return pcm_ != nullptr;
    }
    bool IsOpen() const override { return pcm_ != nullptr; }
    int Read(std::int16_t* frames, int count) override {
        if (!pcm_) return -1;
        snd_pcm_sframes_t n = snd_pcm_readi(pcm_.get(), frames, count);
        if (n == -EAGAIN) return 0;
        if (n < 0) {
            if (snd_pcm_recover(pcm_.get(), static_cast<int>(n), 1) < 0) return -1;
            snd_pcm_start(pcm_.get());
            return 0;
        }
        return static_cast<int>(n);
    }
    void Close() override {
        if (!pcm_) return;
        snd_pcm_drop(pcm_.get());
        pcm_.reset();
    }

  private:
    std::string device_;
    PcmPtr pcm_;
};

}  // namespace

std::unique_ptr<ISoundOutput> MakeAlsaOutput(const std::string& device) {
    return std::make_unique<AlsaOutput>(device);
}

std::unique_ptr<ISoundCapture> MakeAlsaCapture(const std::string& device) {
    return std::make_unique<AlsaCapture>(device);
}

SoundBackend AlsaSoundBackend() {
    return {&MakeAlsaOutput, &MakeAlsaCapture};
}

std::vector<std::string> AlsaDeviceNames(bool capture) {
    std::vector<std::string> names;
    void** hints = nullptr;
    QuietAlsaErrors();
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints) return names;
    for (void** h = hints; *h; ++h) {
        char* name = snd_device_name_get_hint(*h, "NAME");
        char* io = snd_device_name_get_hint(*h, "IOID");
        // No IOID means both directions.
        const bool fits = !io || std::strcmp(io, capture ? "Input" : "Output") == 0;
        if (name && fits && std::strcmp(name, "null") != 0) names.emplace_back(name);
        free(name);
        free(io);
    }
    snd_device_name_free_hint(hints);
    return names;
}

namespace {

std::string DeviceAt(bool capture, int index) {
    if (index <= 0) return "default";
    const std::vector<std::string> names = AlsaDeviceNames(capture);
    if (static_cast<std::size_t>(index) > names.size()) return "default";
    return names[static_cast<std::size_t>(index) - 1];
}

}  // namespace

std::string AlsaPlaybackDeviceName(int index) {
    return DeviceAt(false, index);
}

std::string AlsaCaptureDeviceName(int index) {
    return DeviceAt(true, index);
}
