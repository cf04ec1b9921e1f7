#include "base/FixedText.h"

#include <cstring>

namespace {

constexpr int kMaxContinuationBytes = 3;

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

}  // namespace

std::size_t Utf8CharLength(unsigned char lead) {
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

std::size_t Utf8CutLength(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    // The cut falls inside the text: step back to the start of the character that holds
    // position maxBytes and leave it out when it does not fit whole.
    std::size_t start = maxBytes;
    int steps = 0;
    while (start > 0 && steps < kMaxContinuationBytes &&
           IsContinuation(static_cast<unsigned char>(text[start]))) {
        --start;
        ++steps;
    }
    if (start < maxBytes &&
        start + Utf8CharLength(static_cast<unsigned char>(text[start])) > maxBytes) {
        return start;
    }
    return maxBytes;
}

std::size_t Utf8PrefixLength(std::string_view text, std::size_t maxBytes) {
    return Utf8CutLength(text.substr(0, text.find('\0')), maxBytes);
}

std::string_view FixedTextView(const char* field, std::size_t size) {
    const void* nul = std::memchr(field, 0, size);
    return std::string_view(
        field, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : size);
}

void SetFixedText(char* field, std::size_t size, std::string_view text) {
    if (size == 0) return;
    const std::size_t n = Utf8PrefixLength(text, size - 1);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, size - n);
}
