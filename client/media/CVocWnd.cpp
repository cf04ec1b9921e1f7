#include "media/CVocWnd.h"

#include <algorithm>
#include <chrono>

#include "media/VoiceFormat.h"

CVocWnd::CVocWnd(SpeechCodecFactory codecs, SoundBackend backend, QObject* parent)
    : QObject(parent),
      codecs_(std::move(codecs)),
      backend_(std::move(backend)),
      encoders_(codecs_) {
    setObjectName(QStringLiteral("VocWnd"));
    sweepTimer_.setInterval(kSweepPeriodMs);
    QObject::connect(&sweepTimer_, &QTimer::timeout, this, &CVocWnd::IdleSweep);
}

CVocWnd::~CVocWnd() {
    Destroy();
}

BOOL CVocWnd::Create(const VocWndSettings& settings) {
    if (created_) return FALSE;
    settings_ = settings;
    settings_.maxChannels = std::clamp(settings.maxChannels, 0, kMaxChannels);
    settings_.jitterDepth = std::clamp(settings.jitterDepth, 0, CVoiceDecoder::kMaxJitterDepth);
    const std::string device = !settings_.deviceName.empty()
                                   ? settings_.deviceName
                                   : AlsaPlaybackDeviceName(settings_.playDevice);
    settings_.leadBytes = std::max(0, settings.leadBytes);
    settings_.feederLowWater = std::max(0, settings.feederLowWater);
    settings_.feederRefill = std::max(2, settings.feederRefill) & ~1;
    output_ = std::make_unique<CSoundMixOutput>(
        backend_.makeOutput ? backend_.makeOutput(device) : nullptr, settings_.outputLeadMs);
    {
        std::lock_guard g(lock_);
        channels_.clear();
        channelSender_.assign(static_cast<std::size_t>(settings_.maxChannels), kFreeChannel);
        for (int i = 0; i < settings_.maxChannels; ++i) {
            auto ch = std::make_unique<CSoundStreamWnd>(settings_.bufferBlocks);
            ch->SetLeadBytes(settings_.leadBytes);
            ch->Create(voice::kVoiceWaveFormat, output_.get());
            channels_.push_back(std::move(ch));
        }
        mixerPlay_.Open(output_.get());
        mixer_.SetWavePlay(&mixerPlay_);
    }
    output_->Start();
    {
        std::lock_guard g(feederLock_);
        feederStop_ = false;
    }
    feeder_ = std::thread(&CVocWnd::Feeder, this);
    sweepTimer_.start();
    created_ = true;
    return TRUE;
}

void CVocWnd::Destroy() {
    if (!created_) return;
    sweepTimer_.stop();
    {
        std::lock_guard g(feederLock_);
        feederStop_ = true;
        feederWake_.notify_all();
    }
    if (feeder_.joinable()) feeder_.join();
    ResetDecoders();
    {
        std::lock_guard g(lock_);
        mixer_.Reset();
        mixer_.SetWavePlay(nullptr);
        mixerPlay_.Close();
        for (auto& ch : channels_)
            ch->Close();
    }
    output_->Stop();
    {
        std::lock_guard g(lock_);
        channels_.clear();
        channelSender_.clear();
    }
    output_.reset();
    created_ = false;
}

void CVocWnd::SetClockForTesting(MsClock clock) {
    std::lock_guard g(lock_);
    clock_ = std::move(clock);
}

int CVocWnd::AddVoice(int codec, const BYTE* block, int blockLen, BYTE* pcmOut, DWORD senderId,
                      int* channelNo, int stream) {
    if (!block || !pcmOut || blockLen <= 0) return 0;
    std::lock_guard g(lock_);
    const std::uint32_t now = Now();
    for (auto& d : decoders_) {
        if (d->Sender() != senderId || d->Stream() != stream) continue;
        const int n = d->Decode(block, blockLen, pcmOut, codec, now);
        if (n == voice::kBlockBytes) {
            if (d->Channel()) {
                d->FeedChannel(pcmOut, n);
                if (channelNo) *channelNo = d->ChannelIndex() + 1;
            } else if (settings_.mixOverflowSpeakers) {
                mixer_.PutBlock(senderId, n, pcmOut);
            }
        }
        return n;
    }
    if (!voice::IsVoiceCodec(codec)) return 0;
    auto decoder = std::make_unique<CVoiceDecoder>(codecs_, settings_.jitterDepth);
    CSoundStreamWnd* channel = nullptr;
    int index = -1;
    if (hardwareMix_) {
        for (std::size_t i = 0; i < channels_.size(); ++i) {
            if (channelSender_[i] != kFreeChannel) continue;
            channelSender_[i] = senderId;
            channel = channels_[i].get();
            index = static_cast<int>(i);
            if (channelNo) *channelNo = index + 1;
            break;
        }
    }
    decoder->Init(codec, senderId, stream, channel, index, now);
    CVoiceDecoder& d = *decoder;
    decoders_.push_back(std::move(decoder));
    const int n = d.Decode(block, blockLen, pcmOut, codec, now);
    // The channel starts playing once its first block is decoded: the output (woken by Play)
    // takes the lead of silence at once, and the block follows the lead at once.
    if (channel) channel->Play();
    if (n == voice::kBlockBytes) {
        if (channel) {
            d.FeedChannel(pcmOut, n);
        } else if (settings_.mixOverflowSpeakers) {
            // A speaker beyond the channels, live or recorded, is heard through the mixer
            // until his decoder is swept.
            mixer_.AddSpeaker(senderId);
            mixer_.PutBlock(senderId, n, pcmOut);
        }
    }
    // The feeder, resting while no channel played, is woken only now: had it topped the new
    // channel up before its first block (the output, woken by Play, takes a whole lead at
    // once), that block would wait behind the silence.
    if (channel) WakeFeeder();
    return n;
}

void CVocWnd::FreeChannelLocked(CVoiceDecoder& d) {
    const int i = d.ChannelIndex();
    if (i >= 0 && static_cast<std::size_t>(i) < channels_.size()) {
        channelSender_[i] = kFreeChannel;
        // Stopped and back to its lead of silence: the next speaker given this channel has
        // his first block land one lead on, as on a channel never used (what a speaker left
        // queued, or nothing once it ran dry, would shorten it).
        channels_[i]->Reset();
    }
    d.DropChannel();
    d.ClearQueue();
}

void CVocWnd::IdleSweep() {
    std::lock_guard g(lock_);
    const std::uint32_t now = Now();
    for (std::size_t i = decoders_.size(); i-- > 0;) {
        CVoiceDecoder& d = *decoders_[i];
        if (!d.IsIdle(now, kIdleLimitMs)) continue;
        if (!d.Channel()) mixer_.RemoveSpeaker(d.Sender());
        FreeChannelLocked(d);
        decoders_.erase(decoders_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void CVocWnd::ResetDecoders() {
    std::lock_guard g(lock_);
    for (auto& d : decoders_) {
        FreeChannelLocked(*d);
        mixer_.RemoveSpeaker(d->Sender());
    }
    decoders_.clear();
}

void CVocWnd::SetHardwareMix(BOOL perChannel) {
    const bool want = perChannel != FALSE;
    {
        std::lock_guard g(lock_);
        if (want == hardwareMix_) return;
    }
    ResetDecoders();
    std::lock_guard g(lock_);
    hardwareMix_ = want;
}

BOOL CVocWnd::HardwareMix() const {
    std::lock_guard g(lock_);
    return hardwareMix_ ? TRUE : FALSE;
}

void CVocWnd::ResetChannels() {
    std::lock_guard g(lock_);
    for (auto& ch : channels_) {
        if (!ch->IsPlaying()) continue;
        ch->Reset();
        ch->Play();
    }
    WakeFeeder();
}

DWORD CVocWnd::GetMaxPlaybackFill() {
    std::lock_guard g(lock_);
    int best = 0;
    for (std::size_t i = 0; i < channels_.size(); ++i)
        if (channelSender_[i] == 0) best = std::max(best, channels_[i]->GetQueuedBytes());
    return static_cast<DWORD>(best);
}

DWORD CVocWnd::GetMinPlaybackFill() {
    std::lock_guard g(lock_);
    int running = 0;
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        if (channelSender_[i] != 0) continue;
        const int q = channels_[i]->GetQueuedBytes();
        if (running == 0 || q <= running) running = q;
    }
    return static_cast<DWORD>(running);
}

DWORD CVocWnd::GetMaxQueuedBytes() {
    std::lock_guard g(lock_);
    int best = 0;
    for (std::size_t i = 0; i < channels_.size(); ++i)
        if (channelSender_[i] != kFreeChannel)
            best = std::max(best, channels_[i]->GetQueuedBytes());
    return static_cast<DWORD>(best);
}

int CVocWnd::Encode(int codec, const BYTE* pcm, int len, BYTE* out) {
    return encoders_.Encode(codec, pcm, len, out);
}

CSoundStreamWnd* CVocWnd::Channel(int index) {
    std::lock_guard g(lock_);
    if (index < 0 || static_cast<std::size_t>(index) >= channels_.size()) return nullptr;
    return channels_[index].get();
}

DWORD CVocWnd::ChannelSender(int index) const {
    std::lock_guard g(lock_);
    if (index < 0 || static_cast<std::size_t>(index) >= channelSender_.size()) return kFreeChannel;
    return channelSender_[index];
}

int CVocWnd::DecoderCount() const {
    std::lock_guard g(lock_);
    return static_cast<int>(decoders_.size());
}

void CVocWnd::WakeFeeder() {
    std::lock_guard g(feederLock_);
    feederKick_ = true;
    feederWake_.notify_all();
}

void CVocWnd::Feeder() {
    std::unique_lock g(feederLock_);
    bool anyPlaying = false;
    while (!feederStop_) {
        // With no channel playing there is nothing to top up: the feeder rests until a
        // channel starts (both ways a channel starts kick it).
        const auto woken = [this] { return feederStop_ || feederKick_; };
        if (anyPlaying)
            feederWake_.wait_for(g, std::chrono::milliseconds(kFeederPeriodMs), woken);
        else
            feederWake_.wait(g, woken);
        if (feederStop_) break;
        feederKick_ = false;
        g.unlock();
        // The channel array is fixed between Create and Destroy, which joins this thread first.
        anyPlaying = false;
        for (auto& ch : channels_) {
            if (!ch->IsPlaying()) continue;
            anyPlaying = true;
            if (ch->GetQueuedBytes() < settings_.feederLowWater)
                ch->WriteSilence(settings_.feederRefill);
        }
        g.lock();
    }
}
