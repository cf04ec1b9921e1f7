#include "base/ByteWriter.h"

#include <cstring>

#include "base/ByteOrder.h"
#include "base/FixedText.h"

std::uint8_t* ByteWriter::Grow(std::size_t n) {
    bytes_.resize(bytes_.size() + n);
    return bytes_.data() + bytes_.size() - n;
}

void ByteWriter::WriteU16(std::uint16_t v) {
    PutU16(Grow(2), v);
}

void ByteWriter::WriteU32(std::uint32_t v) {
    PutU32(Grow(4), v);
}

void ByteWriter::WriteU64(std::uint64_t v) {
    PutU64(Grow(8), v);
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
    PutU32(bytes_.data() + offset, v);
    return true;
}
