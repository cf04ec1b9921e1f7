#include "media/VoicePacket.h"

#include "base/ByteReader.h"
#include "media/VoiceFormat.h"

namespace voice {

std::optional<VoicePacketView> ParseVoiceBody(std::span<const BYTE> body) {
    ByteReader r(body);
    VoicePacketView v;
    v.codec = r.ReadU8();
    v.count = r.ReadU8();
    v.blockSize = r.ReadU16();
    if (!r.Ok()) return std::nullopt;
    if (v.count > kMaxBlocksPerPacket) return std::nullopt;
    if (!IsVoiceCodec(v.codec) || v.blockSize != CodecBlockSize(v.codec)) return std::nullopt;
    const std::size_t bytes = static_cast<std::size_t>(v.count) * v.blockSize;
    if (!r.Has(bytes)) return std::nullopt;
    v.blocks = r.ReadSpan(bytes);
    return v;
}

void AppendVoiceBody(std::vector<BYTE>& out, int codec, int count, int blockSize,
                     std::span<const BYTE> encoded) {
    out.push_back(static_cast<BYTE>(codec));
    out.push_back(static_cast<BYTE>(count));
    out.push_back(static_cast<BYTE>(blockSize & 0xFF));
    out.push_back(static_cast<BYTE>((blockSize >> 8) & 0xFF));
    out.insert(out.end(), encoded.begin(), encoded.end());
}

std::vector<BYTE> BuildVoiceMessage(DWORD target, DWORD myId, int codec, int count, int blockSize,
                                    std::span<const BYTE> encoded, std::size_t* headerSize) {
    std::vector<BYTE> out;
    out.reserve(kRelayHeaderSize + kBodyHeaderSize + encoded.size());
    if (target == kDirectTarget) {
        const auto h = MakeDirectHeader(kVoicePacketWord, myId);
        out.insert(out.end(), h.begin(), h.end());
    } else {
        const auto h = MakeRelayHeader(kRelayWordToGroup, target, myId, kVoicePacketWord);
        out.insert(out.end(), h.begin(), h.end());
    }
    if (headerSize) *headerSize = out.size();
    AppendVoiceBody(out, codec, count, blockSize, encoded);
    return out;
}

std::array<char, 4> VoiceRecordTag(int channel) {
    if (channel >= 1 && channel <= 8) return {'V', 'O', 'I', static_cast<char>('0' + channel)};
    return {'V', 'O', 'I', 'C'};
}

}  // namespace voice
