#include "player/PlayerRecordParse.h"

#include "base/ByteOrder.h"

namespace player {

std::optional<VoiceRecordView> ParseVoiceRecord(std::span<const BYTE> record) {
    if (record.size() < 4) return std::nullopt;
    VoiceRecordView v;
    v.codec = record[0];
    v.blocks = record[1];
    v.blockSize = GetU16(record.data() + 2);
    if (v.blocks > kMaxVoiceBlocks || v.blockSize == 0) return std::nullopt;
    const std::size_t bytes = static_cast<std::size_t>(v.blocks) * v.blockSize;
    if (bytes > record.size() - 4) return std::nullopt;
    v.data = record.subspan(4, bytes);
    return v;
}

bool StartsWithNoCase(std::string_view text, std::string_view lowerPrefix) {
    if (text.size() < lowerPrefix.size()) return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerPrefix[i]) return false;
    }
    return true;
}

std::optional<std::uint64_t> LeadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i == text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
    std::uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value > (std::uint64_t{1} << 60)) return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    return value;
}

std::optional<std::uint64_t> ContentLengthOf(std::string_view line) {
    constexpr std::string_view kName = "content-length:";
    if (!StartsWithNoCase(line, kName)) return std::nullopt;
    return LeadingNumber(line.substr(kName.size()));
}

std::optional<std::uint64_t> RangeTotalOf(std::string_view line) {
    if (!StartsWithNoCase(line, "content-range:")) return std::nullopt;
    const auto slash = line.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    return LeadingNumber(line.substr(slash + 1));
}

}  // namespace player
