#include "WireWriter.h"

#include <cstring>

WireWriter& WireWriter::U8(BYTE value) {
    data_.push_back(value);
    return *this;
}

WireWriter& WireWriter::U16(WORD value) {
    data_.push_back(static_cast<BYTE>(value));
    data_.push_back(static_cast<BYTE>(value >> 8));
    return *this;
}

WireWriter& WireWriter::U32(DWORD value) {
    for (int shift = 0; shift < 32; shift += 8)
        data_.push_back(static_cast<BYTE>(value >> shift));
    return *this;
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
    if (text.size() <= limit) return text.size();
    std::size_t n = limit;
    // Step back over continuation bytes so that no character is cut in half.
    while (n > 0 && (static_cast<BYTE>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}
