// The voice window: turns the blocks of received voice packets into sound. One decoder per
// speaker and stream, a jitter queue per decoder, a fixed set of playback channels handed out
// to speakers as they start and taken back when they fall silent, and a feeder thread that
// keeps every playing channel topped up with silence so that a late block never replays stale
// sound. It also holds the encoder set of the voice sender (Encode).
//
// Threads: AddVoice runs on the socket threads (voice packets are class 1) and on the course
// player's thread; IdleSweep and SetHardwareMix on the interface thread (the sweep on a timer
// of this object); the feeder alone. One lock serialises the decoders, the channel assignments
// and the mixer; the feeder only touches the channels, which lock themselves.
#pragma once

#include <QObject>
#include <QTimer>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/BaseTypes.h"
#include "base/Clock.h"
#include "media/CSoundMixOutput.h"
#include "media/CSoundStreamWnd.h"
#include "media/CVoiceDecoder.h"
#include "media/CVoiceEncoderSet.h"
#include "media/CVoiceMixer.h"
#include "media/CWavePlay.h"
#include "media/SoundDevice.h"
#include "media/SpeechCodec.h"

// The settings the voice window reads when it is created.
struct VocWndSettings {
    int maxChannels = 8;     // [Option] MaxVocChannel
    int playDevice = 0;      // [Format] WavePlayDevice (0 = default device)
    std::string deviceName;  // an ALSA device name; when set it wins over playDevice
    int jitterDepth = 0;     // [Format] VocPlayTempPack (held in 0..100)
    int bufferBlocks = 40;   // [Format] VocPlayBuf
    // Speakers without a channel, live or recorded, get an entry in the software mixer and
    // are mixed and heard there until their decoder is swept (after a pause of more than 3 s;
    // the next block then takes a channel that has come free). The player's copy: false,
    // nothing reaches the mixer.
    bool mixOverflowSpeakers = true;
    // The live voice path's cushion against late packets: the silence a channel keeps queued
    // ahead of its cursor (a new speaker's first block lands after leadBytes; the feeder tops a
    // channel up by feederRefill whenever less than feederLowWater is queued) and how far the
    // output runs ahead of the clock. Each queued byte is 1/16 ms of delay; the feeder runs
    // every 10 ms, so the low water must cover one period.
    int leadBytes = CSoundStreamWnd::kLeadBytes;  // 1040: 65 ms
    int feederLowWater = 961;                     // 60 ms
    int feederRefill = 960;
    int outputLeadMs = CSoundMixOutput::kLeadMs;
};

class CVocWnd : public QObject {
  public:
    static constexpr DWORD kFreeChannel = 0xFFFFFFFF;
    static constexpr int kMaxChannels = 64;
    static constexpr int kFeederPeriodMs = 10;
    static constexpr int kSweepPeriodMs = 3000;
    static constexpr std::uint32_t kIdleLimitMs = 3001;

    explicit CVocWnd(SpeechCodecFactory codecs = DefaultSpeechCodecs(),
                     SoundBackend backend = AlsaSoundBackend(), QObject* parent = nullptr);
    ~CVocWnd() override;

    // Opens the output and the channels, starts the feeder and the idle sweep's timer. A device
    // that does not open leaves the voice path working and silent. FALSE when already created.
    BOOL Create(const VocWndSettings& settings);
    // Stops the feeder and the timer, drops every decoder, stops and closes the channels.
    void Destroy();
    bool IsCreated() const { return created_; }

    // One block of a voice packet from (senderId, stream); pcmOut gets the 480 decoded bytes,
    // channelNo the number (1..N) of the channel that plays this speaker (unchanged when none).
    // Returns 480, or 0 when nothing came out.
    int AddVoice(int codec, const BYTE* block, int blockLen, BYTE* pcmOut, DWORD senderId,
                 int* channelNo, int stream);
    // TRUE: a channel per speaker while channels last (the mode in force); FALSE: every speaker
    // through the software mixer. A change drops all decoders first.
    void SetHardwareMix(BOOL perChannel);
    BOOL HardwareMix() const;
    // Course playback stopped: every playing channel is reset and plays again.
    void ResetChannels();
    // Queued bytes of the channels that play recorded voice (sender 0).
    DWORD GetMaxPlaybackFill();
    DWORD GetMinPlaybackFill();
    // The largest queued amount of any channel (the frame paces the video bars by it).
    DWORD GetMaxQueuedBytes();
    // The voice sender's encoder (see CVoiceEncoderSet::Encode).
    int Encode(int codec, const BYTE* pcm, int len, BYTE* out);

    // Removes decoders idle for more than 3 s (run by the timer every 3 s).
    void IdleSweep();
    void ResetDecoders();

    void SetClockForTesting(MsClock clock);
    int ChannelCount() const { return static_cast<int>(channels_.size()); }
    CSoundStreamWnd* Channel(int index);
    DWORD ChannelSender(int index) const;
    int DecoderCount() const;
    CSoundMixOutput* Output() { return output_.get(); }
    CVoiceMixer& MixerForTesting() { return mixer_; }

  private:
    void Feeder();
    void WakeFeeder();
    void FreeChannelLocked(CVoiceDecoder& d);
    std::uint32_t Now() const { return clock_(); }

    SpeechCodecFactory codecs_;
    SoundBackend backend_;
    CVoiceEncoderSet encoders_;
    MsClock clock_ = RealClock();
    VocWndSettings settings_;
    bool created_ = false;

    mutable std::mutex lock_;
    std::vector<std::unique_ptr<CVoiceDecoder>> decoders_;
    bool hardwareMix_ = true;
    CVoiceMixer mixer_;
    CWavePlay mixerPlay_;
    std::unique_ptr<CSoundMixOutput> output_;
    std::vector<std::unique_ptr<CSoundStreamWnd>> channels_;
    std::vector<DWORD> channelSender_;

    std::mutex feederLock_;
    std::condition_variable feederWake_;
    bool feederStop_ = false;
    bool feederKick_ = false;
    std::thread feeder_;
    QTimer sweepTimer_;
};
