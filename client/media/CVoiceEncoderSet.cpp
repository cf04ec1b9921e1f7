#include "media/CVoiceEncoderSet.h"

#include <cstring>

CVoiceEncoderSet::CVoiceEncoderSet(const SpeechCodecFactory& codecs) {
    for (int c = 0; c < voice::kCodecPcm; ++c)
        if (codecs.makeEncoder) encoders_[c] = codecs.makeEncoder(c);
}

int CVoiceEncoderSet::Encode(int codec, const BYTE* pcm, int len, BYTE* out) {
    if (!pcm || !out) return 0;
    if (codec == voice::kCodecPcm) {
        if (len <= 0 || len > voice::kBlockBytes) return 0;
        std::memcpy(out, pcm, len);
        return len;
    }
    if (codec < 0 || codec >= voice::kCodecPcm || !encoders_[codec]) return 0;
    // Every coder takes exactly one block.
    if (len != voice::kBlockBytes) return 0;
    const int n = encoders_[codec]->Encode(pcm, out);
    return n == voice::CodecBlockSize(codec) ? n : 0;
}
