// One speaker's stream: its decoder, its jitter queue and the playback channel it plays on.
// Owned by the voice window, used under its lock; decoding a known speaker allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "base/BaseTypes.h"
#include "media/SpeechCodec.h"
#include "media/VoiceFormat.h"

class CSoundStreamWnd;

class CVoiceDecoder {
  public:
    static constexpr int kRingBlocks = 50;
    static constexpr int kMaxJitterDepth = 100;
    static constexpr DWORD kNoSender = 0xFFFFFFFF;

    // jitterDepth: [Format] VocPlayTempPack (held in 0..100).
    CVoiceDecoder(const SpeechCodecFactory& codecs, int jitterDepth);

    // FALSE for a codec outside 0..4; otherwise stores the values, stamps the last use and
    // makes the codec's decoder (none for codec 4). channel may be null, index -1.
    BOOL Init(int codec, DWORD senderId, int stream, CSoundStreamWnd* channel, int channelIndex,
              std::uint32_t nowMs);
    // 480 when a block comes out of the jitter queue into pcmOut, 0 while held back, for a
    // codec other than this decoder's (which also marks it for removal) and for a block the
    // decoder refuses.
    int Decode(const BYTE* block, int len, BYTE* pcmOut, int codec, std::uint32_t nowMs);
    // Hands one block to the channel, counting refusals in a row.
    void FeedChannel(const BYTE* pcm, int len);
    void ClearQueue();

    int Codec() const { return codec_; }
    DWORD Sender() const { return sender_; }
    int Stream() const { return stream_; }
    CSoundStreamWnd* Channel() const { return channel_; }
    int ChannelIndex() const { return channelIndex_; }
    void DropChannel() {
        channel_ = nullptr;
        channelIndex_ = -1;
    }
    int Refusals() const { return refusals_; }
    int Queued() const { return queueCount_; }
    // Idle long enough to be swept, or marked by a codec change.
    bool IsIdle(std::uint32_t nowMs, std::uint32_t limitMs) const;

  private:
    const SpeechCodecFactory& codecs_;
    int jitterDepth_;
    int codec_ = 1;
    DWORD sender_ = kNoSender;
    int stream_ = 0;
    std::uint32_t lastUse_ = 0;
    bool expired_ = false;
    CSoundStreamWnd* channel_ = nullptr;
    int channelIndex_ = -1;
    int refusals_ = 0;
    std::unique_ptr<ISpeechDecoder> decoder_;
    std::array<std::array<BYTE, voice::kBlockBytes>, kRingBlocks> ring_{};
    int ringWrite_ = 0;
    // FIFO of ring slots; room for the deepest jitter queue and the two it may grow past it.
    static constexpr int kQueueCapacity = kMaxJitterDepth + 2;
    std::array<int, kQueueCapacity> queue_{};
    int queueHead_ = 0;
    int queueCount_ = 0;
};
