#include "base/ByteReader.h"

#include <cstring>

#include "base/ByteOrder.h"
#include "base/FixedText.h"

std::span<const std::uint8_t> ByteReader::Rest() const {
    if (bad_ || data_ == nullptr) return {};
    return {data_ + pos_, size_ - pos_};
}

const std::uint8_t* ByteReader::Take(std::size_t n) {
    if (!Has(n)) {
        bad_ = true;
        return nullptr;
    }
    // A zero-length read of an empty reader still succeeds: hand out a valid pointer.
    static constexpr std::uint8_t kNothing = 0;
    const std::uint8_t* p = data_ ? data_ + pos_ : &kNothing;
    pos_ += n;
    return p;
}

std::uint8_t ByteReader::ReadU8() {
    const std::uint8_t* p = Take(1);
    return p ? p[0] : 0;
}

std::uint16_t ByteReader::ReadU16() {
    const std::uint8_t* p = Take(2);
    return p ? GetU16(p) : 0;
}

std::uint32_t ByteReader::ReadU32() {
    const std::uint8_t* p = Take(4);
    return p ? GetU32(p) : 0;
}

std::uint64_t ByteReader::ReadU64() {
    const std::uint8_t* p = Take(8);
    return p ? GetU64(p) : 0;
}

std::uint16_t ByteReader::ReadNetU16() {
    std::uint16_t v = 0;
    ReadBytes(&v, sizeof v);
    return v;
}

std::uint32_t ByteReader::ReadNetU32() {
    std::uint32_t v = 0;
    ReadBytes(&v, sizeof v);
    return v;
}

bool ByteReader::ReadBytes(void* out, std::size_t n) {
    const std::uint8_t* p = Take(n);
    if (p == nullptr) return false;
    if (n > 0) std::memcpy(out, p, n);
    return true;
}

std::span<const std::uint8_t> ByteReader::ReadSpan(std::size_t n) {
    const std::uint8_t* p = Take(n);
    if (p == nullptr) return {};
    return {p, n};
}

bool ByteReader::Skip(std::size_t n) {
    return Take(n) != nullptr;
}

bool ByteReader::Seek(std::size_t position) {
    if (bad_ || position > size_) {
        bad_ = true;
        return false;
    }
    pos_ = position;
    return true;
}

std::string ByteReader::ReadFixedText(std::size_t fieldSize) {
    const std::uint8_t* p = Take(fieldSize);
    if (p == nullptr || fieldSize == 0) return {};
    const std::string_view field(reinterpret_cast<const char*>(p), fieldSize);
    return std::string(field.substr(0, Utf8PrefixLength(field, fieldSize - 1)));
}

bool ByteReader::ReadFixedText(std::size_t fieldSize, char* out, std::size_t outSize) {
    if (outSize == 0) return Skip(fieldSize);
    const std::uint8_t* p = Take(fieldSize);
    if (p == nullptr) {
        out[0] = '\0';
        return false;
    }
    const std::size_t limit = fieldSize == 0 ? 0 : fieldSize - 1;
    const std::string_view field(reinterpret_cast<const char*>(p), fieldSize);
    SetFixedText(out, outSize, field.substr(0, Utf8PrefixLength(field, limit)));
    return true;
}

std::string ByteReader::ReadText(std::size_t n) {
    const std::uint8_t* p = Take(n);
    if (p == nullptr) return {};
    const std::string_view text(reinterpret_cast<const char*>(p), n);
    return std::string(text.substr(0, text.find('\0')));
}

std::optional<std::uint32_t> ByteReader::ReadCount32(std::size_t elementSize) {
    const std::uint32_t count = ReadU32();
    if (!Ok()) return std::nullopt;
    if (elementSize != 0 && count > Remaining() / elementSize) {
        bad_ = true;
        return std::nullopt;
    }
    return count;
}

std::optional<std::uint16_t> ByteReader::ReadCount16(std::size_t elementSize) {
    const std::uint16_t count = ReadU16();
    if (!Ok()) return std::nullopt;
    if (elementSize != 0 && count > Remaining() / elementSize) {
        bad_ = true;
        return std::nullopt;
    }
    return count;
}
