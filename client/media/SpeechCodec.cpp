#include "media/SpeechCodec.h"

#include "media/VoiceFormat.h"
#include "media/internal/SpeechCoders.h"

namespace {

// G.726 bit rates of codecs 1 to 3.
int G726Rate(int codec) {
    switch (codec) {
        case voice::kCodecG726_24:
            return 24000;
        case voice::kCodecG721:
            return 32000;
        case voice::kCodecG726_40:
            return 40000;
        default:
            return 0;
    }
}

}  // namespace

std::unique_ptr<ISpeechEncoder> MakeSpeechEncoder(int codec) {
    if (codec == voice::kCodecG7231) return speechcoders::MakeG7231Encoder();
    if (const int rate = G726Rate(codec)) return speechcoders::MakeG726Encoder(rate);
    return nullptr;
}

std::unique_ptr<ISpeechDecoder> MakeSpeechDecoder(int codec) {
    if (codec == voice::kCodecG7231) return speechcoders::MakeG7231Decoder();
    if (const int rate = G726Rate(codec)) return speechcoders::MakeG726Decoder(rate);
    return nullptr;
}

SpeechCodecFactory DefaultSpeechCodecs() {
    return {&MakeSpeechEncoder, &MakeSpeechDecoder};
}
