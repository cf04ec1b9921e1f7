// The few pieces of outside input the player reads itself, checked against their lengths:
// a voice record's header and blocks, and the numbers of an HTTP response's header lines.
// Plain C++ (no Qt), so that they are fuzzed on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/BaseTypes.h"

namespace player {

// Voice record: u8 codec, u8 block count n, u16 block size, then n blocks.
inline constexpr int kMaxVoiceBlocks = 10;
struct VoiceRecordView {
    int codec = 0;
    int blocks = 0;
    std::size_t blockSize = 0;
    std::span<const BYTE> data;  // the n blocks
    std::span<const BYTE> Block(int i) const {
        return data.subspan(static_cast<std::size_t>(i) * blockSize, blockSize);
    }
};
// nullopt unless n <= 10, the size is not 0 and 4 + n x size <= the record's length.
std::optional<VoiceRecordView> ParseVoiceRecord(std::span<const BYTE> record);

// The decimal number after optional blanks at the start of text; nullopt when there is none
// or it is beyond 2^60.
std::optional<std::uint64_t> LeadingNumber(std::string_view text);
// "Content-Length: n" (any letter case): n; nullopt for another line.
std::optional<std::uint64_t> ContentLengthOf(std::string_view line);
// "Content-Range: bytes a-b/total": total; nullopt for another line or "*".
std::optional<std::uint64_t> RangeTotalOf(std::string_view line);
bool StartsWithNoCase(std::string_view text, std::string_view lowerPrefix);

}  // namespace player
