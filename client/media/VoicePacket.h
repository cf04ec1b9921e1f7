// The voice packet (peer command 3, header word 0x01140300: class 1, kind 4, command 3).
//
// Sent with a direct header (8 bytes) when the target is 0xFFFFFFFF (straight to the listed
// addresses), otherwise with a relay header of kind 3 to the target (20 bytes). Body, little
// endian:
//
//   0  u8   codec (0..4)
//   1  u8   n, blocks in the packet (1..10)
//   2  u16  size of one encoded block (the codec's block size)
//   4  ...  n × size bytes, oldest block first
//
// The body (without header) is also what a course recording stores as "VOIC" or "VOI1".."VOI8".
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/BaseTypes.h"
#include "protocol/ProtocolHeaders.h"

namespace voice {

inline constexpr BYTE kVoiceCommand = 3;
inline constexpr COMMAND_WORD kVoicePacketWord = 0x01140300;
inline constexpr int kMaxBlocksPerPacket = 10;
inline constexpr std::size_t kBodyHeaderSize = 4;
// Target id meaning "straight to the listed addresses".
inline constexpr DWORD kDirectTarget = 0xFFFFFFFF;

// A checked voice packet body; blocks points into the body it was read from.
struct VoicePacketView {
    int codec = 0;
    int count = 0;
    int blockSize = 0;
    std::span<const BYTE> blocks;
    std::span<const BYTE> Block(int i) const {
        return blocks.subspan(static_cast<std::size_t>(i) * blockSize, blockSize);
    }
};

// Reads a body under the receiver bounds: dropped (nullopt) when shorter than 4 bytes, when n is
// above 10, when the codec is not one of 0..4 or the size is not its block size, or when the
// blocks do not fit the body. A packet with n = 0 is well formed and carries no sound.
std::optional<VoicePacketView> ParseVoiceBody(std::span<const BYTE> body);

// Appends a body: codec, count, size, then the encoded bytes.
void AppendVoiceBody(std::vector<BYTE>& out, int codec, int count, int blockSize,
                     std::span<const BYTE> encoded);

// A whole message: direct header for target 0xFFFFFFFF, relay header to the group otherwise,
// then the body. The header's size is returned in headerSize when given.
std::vector<BYTE> BuildVoiceMessage(DWORD target, DWORD myId, int codec, int count, int blockSize,
                                    std::span<const BYTE> encoded,
                                    std::size_t* headerSize = nullptr);

// The recording type of received voice: "VOI1".."VOI8" for channels 1 to 8, "VOIC" otherwise.
std::array<char, 4> VoiceRecordTag(int channel);

}  // namespace voice

// Called with every voice packet sent or played, for the course recorder: the four-letter type
// ("VOIC", or "VOI1".."VOI8") and the body without header. Called on the sending or receiving
// thread; the recorder locks for itself.
using VoiceRecordTap = std::function<void(std::string_view tag, std::span<const BYTE> body)>;
