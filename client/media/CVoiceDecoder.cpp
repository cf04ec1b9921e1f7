#include "media/CVoiceDecoder.h"

#include <algorithm>
#include <cstring>

#include "media/CSoundStreamWnd.h"

CVoiceDecoder::CVoiceDecoder(const SpeechCodecFactory& codecs, int jitterDepth)
    : codecs_(codecs), jitterDepth_(std::clamp(jitterDepth, 0, kMaxJitterDepth)) {}

BOOL CVoiceDecoder::Init(int codec, DWORD senderId, int stream, CSoundStreamWnd* channel,
                         int channelIndex, std::uint32_t nowMs) {
    if (!voice::IsVoiceCodec(codec)) return FALSE;
    codec_ = codec;
    sender_ = senderId;
    stream_ = stream;
    channel_ = channel;
    channelIndex_ = channel ? channelIndex : -1;
    lastUse_ = nowMs;
    expired_ = false;
    decoder_.reset();
    if (codec != voice::kCodecPcm && codecs_.makeDecoder) decoder_ = codecs_.makeDecoder(codec);
    return TRUE;
}

int CVoiceDecoder::Decode(const BYTE* block, int len, BYTE* pcmOut, int codec,
                          std::uint32_t nowMs) {
    if (codec != codec_) {
        // Silent until swept; the next block after that makes a decoder for the new codec.
        expired_ = true;
        return 0;
    }
    lastUse_ = nowMs;
    if (!block || !pcmOut || len != voice::CodecBlockSize(codec)) return 0;
    if (codec == voice::kCodecPcm) {
        std::memcpy(pcmOut, block, voice::kBlockBytes);
    } else if (!decoder_ || decoder_->Decode(block, len, pcmOut) != voice::kBlockBytes) {
        return 0;
    }
    std::memcpy(ring_[ringWrite_].data(), pcmOut, voice::kBlockBytes);
    if (queueCount_ == kQueueCapacity) {
        // Cannot happen with a depth of at most 100, kept as a guard.
        queueHead_ = (queueHead_ + 1) % kQueueCapacity;
        --queueCount_;
    }
    queue_[(queueHead_ + queueCount_) % kQueueCapacity] = ringWrite_;
    ++queueCount_;
    ringWrite_ = (ringWrite_ + 1) % kRingBlocks;
    if (queueCount_ < jitterDepth_) return 0;
    std::memcpy(pcmOut, ring_[queue_[queueHead_]].data(), voice::kBlockBytes);
    queueHead_ = (queueHead_ + 1) % kQueueCapacity;
    --queueCount_;
    while (queueCount_ >= jitterDepth_ + 2) {
        queueHead_ = (queueHead_ + 1) % kQueueCapacity;
        --queueCount_;
    }
    return voice::kBlockBytes;
}

void CVoiceDecoder::FeedChannel(const BYTE* pcm, int len) {
    if (!channel_) return;
    if (channel_->PutBlock(pcm, len) > 0)
        refusals_ = 0;
    else
        ++refusals_;
}

void CVoiceDecoder::ClearQueue() {
    queueHead_ = queueCount_ = 0;
    ringWrite_ = 0;
}

bool CVoiceDecoder::IsIdle(std::uint32_t nowMs, std::uint32_t limitMs) const {
    return expired_ || static_cast<std::uint32_t>(nowMs - lastUse_) >= limitMs;
}
