// The speech codecs behind one small interface: G.723.1 from FFmpeg, G.726 at 24, 32 and 40
// kbit/s from spandsp. Each object is one stateful stream (encoding and decoding remember the
// previous blocks), so a speaker needs a decoder of his own.
#pragma once

#include <functional>
#include <memory>

#include "base/BaseTypes.h"

class ISpeechEncoder {
  public:
    virtual ~ISpeechEncoder() = default;
    // Encodes one 480-byte PCM block into out (room for voice::CodecBlockSize bytes); the
    // bytes written, 0 on failure.
    virtual int Encode(const BYTE* pcm, BYTE* out) = 0;
};

class ISpeechDecoder {
  public:
    virtual ~ISpeechDecoder() = default;
    // Decodes one encoded block of len bytes into 480 bytes of PCM; 480, or 0 when the block
    // is refused.
    virtual int Decode(const BYTE* block, int len, BYTE* pcm) = 0;
};

// Where encoders and decoders come from: the real libraries, or a fake in tests. Both return
// null for codec 4 (a copy needs no coder) and for a number that is not a codec.
struct SpeechCodecFactory {
    std::function<std::unique_ptr<ISpeechEncoder>(int codec)> makeEncoder;
    std::function<std::unique_ptr<ISpeechDecoder>(int codec)> makeDecoder;
};

// The coders of FFmpeg (codec 0) and spandsp (codecs 1 to 3).
SpeechCodecFactory DefaultSpeechCodecs();
std::unique_ptr<ISpeechEncoder> MakeSpeechEncoder(int codec);
std::unique_ptr<ISpeechDecoder> MakeSpeechDecoder(int codec);
