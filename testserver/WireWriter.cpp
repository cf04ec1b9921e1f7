#include "WireWriter.h"

#include "base/ByteOrder.h"
#include "base/FixedText.h"

WireWriter& WireWriter::U8(BYTE value) {
    data_.push_back(value);
    return *this;
}

WireWriter& WireWriter::U16(WORD value) {
    BYTE bytes[2];
    PutU16(bytes, value);
    return Bytes(bytes, sizeof bytes);
}

WireWriter& WireWriter::U32(DWORD value) {
    BYTE bytes[4];
    PutU32(bytes, value);
    return Bytes(bytes, sizeof bytes);
}

WireWriter& WireWriter::NetAddress(DWORD value) {
    return Bytes(&value, 4);
}

WireWriter& WireWriter::NetPort(UINT value) {
    const WORD port = static_cast<WORD>(value);
    return Bytes(&port, 2);
}

WireWriter& WireWriter::Bytes(const void* data, std::size_t count) {
    const auto* bytes = static_cast<const BYTE*>(data);
    data_.insert(data_.end(), bytes, bytes + count);
    return *this;
}

WireWriter& WireWriter::Text(std::string_view text, std::size_t size) {
    if (size == 0) return *this;
    const std::size_t n = CutLength(text, size - 1);
    Bytes(text.data(), n);
    return Zeros(size - n);
}

WireWriter& WireWriter::Zeros(std::size_t count) {
    data_.insert(data_.end(), count, 0);
    return *this;
}

std::size_t WireWriter::CutLength(std::string_view text, std::size_t limit) {
    return Utf8CutLength(text, limit);
}
