#include "WireReader.h"

#include <cstring>

bool WireReader::U8(BYTE* value) {
    if (Remaining() < 1) return false;
    *value = data_[pos_++];
    return true;
}

bool WireReader::U16(WORD* value) {
    if (Remaining() < 2) return false;
    *value = static_cast<WORD>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
}

bool WireReader::U32(DWORD* value) {
    if (Remaining() < 4) return false;
    *value = static_cast<DWORD>(data_[pos_]) | (static_cast<DWORD>(data_[pos_ + 1]) << 8) |
             (static_cast<DWORD>(data_[pos_ + 2]) << 16) |
             (static_cast<DWORD>(data_[pos_ + 3]) << 24);
    pos_ += 4;
    return true;
}

bool WireReader::NetAddress(DWORD* value) {
    if (Remaining() < 4) return false;
    std::memcpy(value, data_ + pos_, 4);
    pos_ += 4;
    return true;
}

bool WireReader::NetPort(UINT* value) {
    if (Remaining() < 2) return false;
    WORD port = 0;
    std::memcpy(&port, data_ + pos_, 2);
    *value = port;
    pos_ += 2;
    return true;
}

bool WireReader::Bytes(void* out, std::size_t count) {
    if (Remaining() < count) return false;
    if (count > 0) std::memcpy(out, data_ + pos_, count);
    pos_ += count;
    return true;
}

bool WireReader::Skip(std::size_t count) {
    if (Remaining() < count) return false;
    pos_ += count;
    return true;
}

bool WireReader::Text(std::size_t size, std::string* text) {
    if (size == 0 || Remaining() < size) return false;
    const BYTE* field = data_ + pos_;
    std::size_t n = 0;
    while (n < size - 1 && field[n] != 0)
        ++n;
    text->assign(reinterpret_cast<const char*>(field), n);
    pos_ += size;
    return true;
}

bool WireReader::RawText(std::size_t count, std::string* text) {
    if (Remaining() < count) return false;
    const BYTE* field = data_ + pos_;
    std::size_t n = 0;
    while (n < count && field[n] != 0)
        ++n;
    text->assign(reinterpret_cast<const char*>(field), n);
    pos_ += count;
    return true;
}
