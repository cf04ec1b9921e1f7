// One encoder of each speech codec, kept for the life of the program. Encoding is stateful, so
// there is exactly one encoding stream: the voice sender's thread is its only user.
#pragma once

#include <array>
#include <memory>

#include "media/SpeechCodec.h"
#include "media/VoiceFormat.h"

class CVoiceEncoderSet {
  public:
    explicit CVoiceEncoderSet(const SpeechCodecFactory& codecs = DefaultSpeechCodecs());

    // Codecs 0 to 3 encode the 480-byte block and return 24, 90, 120 or 150 bytes (0 when the
    // coder is missing or fails); codec 4 copies len bytes (at most one block) and returns len;
    // other numbers return 0.
    int Encode(int codec, const BYTE* pcm, int len, BYTE* out);

  private:
    std::array<std::unique_ptr<ISpeechEncoder>, voice::kCodecPcm> encoders_;
};
