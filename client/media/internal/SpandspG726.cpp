// G.726 on spandsp: 3, 4 or 5 bits a sample, packed from the left, so that one 240-sample
// block always fills a whole number of bytes (90, 120, 150) and blocks stay independent of
// one another's bit packing.
#include <cstdint>
#include <cstring>

#include "media/VoiceFormat.h"
#include "media/internal/SpeechCoders.h"

#include <spandsp.h>

namespace {

struct G726Deleter {
    void operator()(g726_state_t* s) const { g726_free(s); }
};
using G726Ptr = std::unique_ptr<g726_state_t, G726Deleter>;

int BlockBytesFor(int bitRate) {
    return voice::kBlockSamples * (bitRate / 8000) / 8;
}

G726Ptr OpenState(int bitRate) {
    if (bitRate != 24000 && bitRate != 32000 && bitRate != 40000) return nullptr;
    return G726Ptr(g726_init(nullptr, bitRate, G726_ENCODING_LINEAR, G726_PACKING_LEFT));
}

class G726Encoder final : public ISpeechEncoder {
  public:
    G726Encoder(G726Ptr s, int bytes) : state_(std::move(s)), bytes_(bytes) {}
    int Encode(const BYTE* pcm, BYTE* out) override {
        int16_t samples[voice::kBlockSamples];
        std::memcpy(samples, pcm, sizeof samples);
        const int n = g726_encode(state_.get(), out, samples, voice::kBlockSamples);
        return n == bytes_ ? n : 0;
    }

  private:
    G726Ptr state_;
    int bytes_;
};

class G726Decoder final : public ISpeechDecoder {
  public:
    G726Decoder(G726Ptr s, int bytes) : state_(std::move(s)), bytes_(bytes) {}
    int Decode(const BYTE* block, int len, BYTE* pcm) override {
        if (len != bytes_) return 0;
        int16_t samples[voice::kBlockSamples + 8];
        const int n = g726_decode(state_.get(), samples, block, len);
        if (n != voice::kBlockSamples) return 0;
        std::memcpy(pcm, samples, voice::kBlockBytes);
        return voice::kBlockBytes;
    }

  private:
    G726Ptr state_;
    int bytes_;
};

}  // namespace

namespace speechcoders {

std::unique_ptr<ISpeechEncoder> MakeG726Encoder(int bitRate) {
    G726Ptr s = OpenState(bitRate);
    if (!s) return nullptr;
    return std::make_unique<G726Encoder>(std::move(s), BlockBytesFor(bitRate));
}

std::unique_ptr<ISpeechDecoder> MakeG726Decoder(int bitRate) {
    G726Ptr s = OpenState(bitRate);
    if (!s) return nullptr;
    return std::make_unique<G726Decoder>(std::move(s), BlockBytesFor(bitRate));
}

}  // namespace speechcoders
