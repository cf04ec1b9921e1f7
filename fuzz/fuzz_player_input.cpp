// The course player's own readers: a voice record's blocks always lie inside the record and
// are at most ten; the numbers of HTTP header lines come only from their digits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "player/PlayerRecordParse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const BYTE> bytes(data, size);
    if (const auto voice = player::ParseVoiceRecord(bytes)) {
        if (voice->blocks > player::kMaxVoiceBlocks || voice->blockSize == 0) std::abort();
        if (4 + static_cast<std::size_t>(voice->blocks) * voice->blockSize > size) std::abort();
        for (int i = 0; i < voice->blocks; ++i) {
            const auto block = voice->Block(i);
            if (block.data() < data || block.data() + block.size() > data + size) std::abort();
        }
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto n = player::ContentLengthOf(text)) {
        if (*n > (std::uint64_t{1} << 60) * 10 + 9) std::abort();
    }
    (void)player::RangeTotalOf(text);
    (void)player::LeadingNumber(text);
    return 0;
}
