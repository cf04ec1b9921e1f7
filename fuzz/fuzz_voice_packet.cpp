// A voice packet body as it arrives from a peer or a recording: the bounds hold (what is
// accepted fits the body and names a codec of the right block size), and every accepted block
// goes through the speech decoder of its codec and a playback channel without harm.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fuzz/fuzz_check.h"
#include "media/CSoundMixOutput.h"
#include "media/CSoundStreamWnd.h"
#include "media/CVoiceDecoder.h"
#include "media/VoiceFormat.h"
#include "media/VoicePacket.h"

using fuzzcheck::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> body(data, size);
    const auto packet = voice::ParseVoiceBody(body);
    if (!packet) return 0;
    Check(voice::IsVoiceCodec(packet->codec));
    Check(packet->blockSize == voice::CodecBlockSize(packet->codec));
    Check(packet->count <= voice::kMaxBlocksPerPacket);
    Check(4 + static_cast<std::size_t>(packet->count) * packet->blockSize <= size);

    static const SpeechCodecFactory codecs = DefaultSpeechCodecs();
    CSoundMixOutput output(nullptr);
    CSoundStreamWnd channel(4);
    Check(channel.Create(voice::kVoiceWaveFormat, &output));
    channel.Play();
    CVoiceDecoder decoder(codecs, size % 4);
    Check(decoder.Init(packet->codec, 1, 0, &channel, 0, 0));
    std::uint8_t pcm[voice::kBlockBytes];
    for (int i = 0; i < packet->count; ++i) {
        const auto block = packet->Block(i);
        const int n =
            decoder.Decode(block.data(), static_cast<int>(block.size()), pcm, packet->codec, 0);
        Check(n == 0 || n == voice::kBlockBytes);
        if (n) decoder.FeedChannel(pcm, n);
        Check(channel.GetQueuedBytes() <= channel.GetBufferSize());
    }
    return 0;
}
