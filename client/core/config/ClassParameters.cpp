#include "config/ClassParameters.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>

#include "base/FixedText.h"

namespace {

constexpr std::size_t kNumberCount = 9;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::size_t ClassParameters::ReadNumbers(std::string_view text, std::span<int> out) {
    std::size_t read = 0;
    std::size_t at = 0;
    while (read < out.size()) {
        while (at < text.size() && IsBlank(text[at]))
            ++at;
        bool negative = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            negative = text[at] == '-';
            ++at;
        }
        if (at >= text.size() || text[at] < '0' || text[at] > '9') break;
        long long value = 0;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
            value = std::min<long long>(value * 10 + (text[at] - '0'), LLONG_MAX / 10);
        }
        if (negative) value = -value;
        out[read++] = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
    }
    return read;
}

PasteSize ClassParameters::SanePasteSize(int cx, int cy) {
    auto sane = [](int value, int def) {
        if (value <= 0) return def;
        return std::min(value, kMaxPasteDimension);
    };
    return {sane(cx, kDefaultPasteWidth), sane(cy, kDefaultPasteHeight)};
}

int ClassParameters::FormatClassParams(char* out) const {
    std::memset(out, 0, kFieldSize);
    // Nine ints take at most 9 * 11 + 8 bytes, well inside the field.
    std::snprintf(out, kFieldSize, "%d %d %d %d %d %d %d %d %d", m_nKickoutTime,
                  m_bScreenNoVideo ? 0 : 1, m_bPasteBmpScale, m_bPasteBmpLimit ? 0 : 1,
                  static_cast<int>(m_crSeatColor), static_cast<int>(m_crWBColor), m_szPasteBmp.cx,
                  m_szPasteBmp.cy, m_nKickoutScore);
    return static_cast<int>(kFieldSize);
}

void ClassParameters::ParseClassParams(const char* field) {
    ParseClassParams(std::span<const char>(field, kFieldSize));
}

void ClassParameters::ParseClassParams(std::span<const char> field) {
    const std::string_view text = FixedTextView(field.data(), std::min(field.size(), kFieldSize));
    if (text.empty()) return;
    std::array<int, kNumberCount> n{};
    ReadNumbers(text, n);
    m_nKickoutTime = n[0] == 0 ? kKickoutTimeForZero : n[0];
    m_bScreenNoVideo = n[1] == 0 ? 1 : 0;
    m_bPasteBmpScale = n[2];
    m_bPasteBmpLimit = n[3] == 0 ? 1 : 0;
    m_crSeatColor = n[4] == 0 ? kDefaultSeatColor : static_cast<DWORD>(n[4]);
    m_crWBColor = n[5] == 0 ? kDefaultWBColor : static_cast<DWORD>(n[5]);
    m_szPasteBmp = SanePasteSize(n[6], n[7]);
    m_nKickoutScore = n[8] == 0 ? kDefaultKickoutScore : n[8];
}
