// The one unit of the voice path and the voice codecs.
//
// Sound travels as PCM blocks of 480 bytes: 240 signed 16-bit little-endian mono samples at
// 8000 samples per second, 30 ms. Every encoder takes one block, every decoder yields one.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"

namespace voice {

inline constexpr int kSampleRate = 8000;
inline constexpr int kBlockSamples = 240;
inline constexpr int kBlockBytes = kBlockSamples * 2;
inline constexpr int kBlockMs = 30;
inline constexpr int kBytesPerSecond = kSampleRate * 2;
// The program's own capability value of the voice format (mono, 8000 Hz, 16 bits).
inline constexpr DWORD kVoiceWaveFormat = 0x10000000;

// Codec numbers: the first byte of every voice packet and [Format] VoiceCompressStyle.
inline constexpr int kCodecG7231 = 0;    // G.723.1 at 6300 bit/s
inline constexpr int kCodecG726_24 = 1;  // G.723 at 24 kbit/s (G.726, 3 bits a sample)
inline constexpr int kCodecG721 = 2;     // G.721 (G.726 at 32 kbit/s)
inline constexpr int kCodecG726_40 = 3;  // G.723 at 40 kbit/s (G.726, 5 bits a sample)
inline constexpr int kCodecPcm = 4;      // raw PCM copy
inline constexpr int kCodecCount = 5;

// Bytes one 480-byte block encodes to; 0 for a number that is not a codec.
constexpr int CodecBlockSize(int codec) {
    switch (codec) {
        case kCodecG7231:
            return 24;
        case kCodecG726_24:
            return 90;
        case kCodecG721:
            return 120;
        case kCodecG726_40:
            return 150;
        case kCodecPcm:
            return kBlockBytes;
        default:
            return 0;
    }
}

constexpr bool IsVoiceCodec(int codec) {
    return codec >= 0 && codec < kCodecCount;
}

}  // namespace voice
