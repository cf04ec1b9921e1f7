#include "base/ByteWriter.h"

#include <cstring>

#include "base/FixedText.h"

void ByteWriter::WriteU16(std::uint16_t v) {
    bytes_.push_back(static_cast<std::uint8_t>(v));
    bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
}

void ByteWriter::WriteU32(std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        bytes_.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

void ByteWriter::WriteU64(std::uint64_t v) {
    WriteU32(static_cast<std::uint32_t>(v));
    WriteU32(static_cast<std::uint32_t>(v >> 32));
}

void ByteWriter::WriteNetU16(std::uint16_t v) {
    WriteBytes(&v, sizeof v);
}

void ByteWriter::WriteNetU32(std::uint32_t v) {
    WriteBytes(&v, sizeof v);
}

void ByteWriter::WriteBytes(const void* data, std::size_t n) {
    if (n == 0) return;
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
}

void ByteWriter::WriteFixedText(std::string_view text, std::size_t fieldSize) {
    if (fieldSize == 0) return;
    const std::size_t n = Utf8PrefixLength(text, fieldSize - 1);
    WriteBytes(text.data(), n);
    WriteZeros(fieldSize - n);
}

bool ByteWriter::PatchU32(std::size_t offset, std::uint32_t v) {
    if (offset > bytes_.size() || bytes_.size() - offset < 4) return false;
    for (int i = 0; i < 4; ++i) {
        bytes_[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    return true;
}
