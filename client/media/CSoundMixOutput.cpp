#include "media/CSoundMixOutput.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "media/VoiceFormat.h"

namespace {

constexpr int kDeviceRetryMs = 5;

double GainOf(int attenuationCentiBel) {
    if (attenuationCentiBel >= 0) return 1.0;
    if (attenuationCentiBel <= -10000) return 0.0;
    return std::pow(10.0, attenuationCentiBel / 2000.0);
}

}  // namespace

void MixAddSamples(std::span<std::int32_t> sum, std::span<const std::int16_t> samples,
                   double gain) {
    const std::size_t n = std::min(sum.size(), samples.size());
    if (gain == 1.0) {
        for (std::size_t i = 0; i < n; ++i)
            sum[i] += samples[i];
    } else {
        for (std::size_t i = 0; i < n; ++i)
            sum[i] += static_cast<std::int32_t>(std::lround(samples[i] * gain));
    }
}

void ClipSamples(std::span<const std::int32_t> sum, std::span<std::int16_t> out) {
    const std::size_t n = std::min(sum.size(), out.size());
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::int16_t>(std::clamp<std::int32_t>(sum[i], -32768, 32767));
}

CSoundMixOutput::CSoundMixOutput(std::unique_ptr<ISoundOutput> sink, int leadMs)
    : sink_(std::move(sink)), leadMs_(std::max(0, leadMs)) {}

CSoundMixOutput::~CSoundMixOutput() {
    Stop();
}

WaveFormatEx CSoundMixOutput::DeviceFormat() {
    WaveFormatEx f;
    CSoundStreamWnd::WaveFormatFromFlag(voice::kVoiceWaveFormat, &f);
    return f;
}

bool CSoundMixOutput::Start() {
    std::lock_guard g(runLock_);
    if (running_) return deviceOpen_;
    deviceOpen_ = sink_ && sink_->Open(voice::kSampleRate, 1);
    running_ = true;
    worker_ = std::thread(&CSoundMixOutput::Worker, this);
    return deviceOpen_;
}

void CSoundMixOutput::Stop() {
    std::thread t;
    {
        std::lock_guard g(runLock_);
        if (!running_) return;
        running_ = false;
        wake_.notify_all();
        t = std::move(worker_);
    }
    if (t.joinable()) t.join();
    if (sink_) sink_->Close();
    deviceOpen_ = false;
}

bool CSoundMixOutput::DeviceOpen() const {
    std::lock_guard g(runLock_);
    return deviceOpen_;
}

bool CSoundMixOutput::Running() const {
    std::lock_guard g(runLock_);
    return running_;
}

void CSoundMixOutput::Attach(CSoundStreamWnd* stream) {
    std::lock_guard g(streamsLock_);
    if (std::find(streams_.begin(), streams_.end(), stream) == streams_.end())
        streams_.push_back(stream);
}

void CSoundMixOutput::Detach(CSoundStreamWnd* stream) {
    std::lock_guard g(streamsLock_);
    streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
}

void CSoundMixOutput::Wake() {
    std::lock_guard g(runLock_);
    woken_ = true;
    wake_.notify_all();
}

bool CSoundMixOutput::Resting() const {
    std::lock_guard g(runLock_);
    return resting_;
}

bool CSoundMixOutput::AnySound() {
    std::lock_guard g(streamsLock_);
    for (CSoundStreamWnd* s : streams_)
        if (s->HasSound()) return true;
    return false;
}

void CSoundMixOutput::MixChunk(std::span<std::int16_t> out) {
    std::lock_guard g(streamsLock_);
    sum_.assign(out.size(), 0);
    scratch_.resize(out.size() * 2);
    samples_.resize(out.size());
    const WaveFormatEx device = DeviceFormat();
    for (CSoundStreamWnd* s : streams_) {
        if (!(s->Format() == device)) continue;
        if (!s->Pull(scratch_.data(), static_cast<int>(scratch_.size()))) continue;
        std::memcpy(samples_.data(), scratch_.data(), scratch_.size());
        MixAddSamples(sum_, samples_, GainOf(s->Volume()));
    }
    ClipSamples(sum_, out);
}

void CSoundMixOutput::Worker() {
    using Clock = std::chrono::steady_clock;
    std::vector<std::int16_t> chunk(kChunkFrames);
    auto start = Clock::now();
    std::int64_t framesDone = 0;
    std::unique_lock g(runLock_);
    while (running_) {
        // Nothing to play (no stream plays, or every playing one has run dry, like the
        // software mixer's stream between speakers): rest until a stream starts or is given
        // sound (the streams' locks are taken without ours, which their wake takes). Every way
        // a stream comes to have sound wakes the worker, so it never looks on its own.
        woken_ = false;
        g.unlock();
        const bool playing = AnySound();
        g.lock();
        if (!playing) {
            resting_ = true;
            wake_.wait(g, [this] { return !running_ || woken_; });
            continue;
        }
        if (resting_) {
            // The clock goes on from here, not from where the rest began.
            resting_ = false;
            start =
                Clock::now() - std::chrono::milliseconds(framesDone * 1000 / voice::kSampleRate);
        }
        // Keep the device at most leadMs_ ahead of the clock.
        const auto due =
            start + std::chrono::milliseconds(framesDone * 1000 / voice::kSampleRate - leadMs_);
        if (Clock::now() < due) {
            wake_.wait_until(g, due, [this] { return !running_; });
            continue;
        }
        const bool open = deviceOpen_;
        g.unlock();
        MixChunk(chunk);
        int written = 0;
        while (open && written < kChunkFrames) {
            const int n = sink_->Write(chunk.data() + written, kChunkFrames - written);
            if (n < 0) break;
            if (n == 0) {
                g.lock();
                const bool stop = wake_.wait_for(g, std::chrono::milliseconds(kDeviceRetryMs),
                                                 [this] { return !running_; });
                g.unlock();
                if (stop) break;
                continue;
            }
            written += n;
        }
        framesDone += kChunkFrames;
        g.lock();
    }
}
