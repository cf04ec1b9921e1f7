#include "WireReader.h"

#include <cstring>

#include "base/ByteOrder.h"
#include "base/FixedText.h"

const BYTE* WireReader::Take(std::size_t count) {
    if (Remaining() < count) return nullptr;
    // An empty read of a reader without data still succeeds: hand out a valid pointer.
    static constexpr BYTE kNothing = 0;
    const BYTE* field = data_ ? data_ + pos_ : &kNothing;
    pos_ += count;
    return field;
}

bool WireReader::U8(BYTE* value) {
    const BYTE* field = Take(1);
    if (field) *value = field[0];
    return field != nullptr;
}

bool WireReader::U16(WORD* value) {
    const BYTE* field = Take(2);
    if (field) *value = GetU16(field);
    return field != nullptr;
}

bool WireReader::U32(DWORD* value) {
    const BYTE* field = Take(4);
    if (field) *value = GetU32(field);
    return field != nullptr;
}

bool WireReader::NetAddress(DWORD* value) {
    return Bytes(value, 4);
}

bool WireReader::NetPort(UINT* value) {
    WORD port = 0;
    if (!Bytes(&port, 2)) return false;
    *value = port;
    return true;
}

bool WireReader::Bytes(void* out, std::size_t count) {
    const BYTE* field = Take(count);
    if (field && count > 0) std::memcpy(out, field, count);
    return field != nullptr;
}

bool WireReader::Skip(std::size_t count) {
    return Take(count) != nullptr;
}

bool WireReader::Text(std::size_t size, std::string* text) {
    if (size == 0) return false;
    const BYTE* field = Take(size);
    if (field) text->assign(FixedTextView(reinterpret_cast<const char*>(field), size - 1));
    return field != nullptr;
}

bool WireReader::RawText(std::size_t count, std::string* text) {
    const BYTE* field = Take(count);
    if (field) text->assign(FixedTextView(reinterpret_cast<const char*>(field), count));
    return field != nullptr;
}
