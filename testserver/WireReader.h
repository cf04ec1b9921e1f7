// Bounds-checked little-endian reader over one received message. Every read either takes
// the whole field or fails and leaves the position where it was, so a short or inconsistent
// message is dropped instead of read past its end.
#pragma once

#include <cstddef>
#include <string>

#include "base/BaseTypes.h"

class WireReader {
  public:
    WireReader(const BYTE* data, std::size_t length) : data_(data), length_(data ? length : 0) {}

    std::size_t Position() const { return pos_; }
    std::size_t Remaining() const { return length_ - pos_; }

    bool U8(BYTE* value);
    bool U16(WORD* value);
    bool U32(DWORD* value);
    // Four bytes kept in the order they arrived: addresses stay in network byte order.
    bool NetAddress(DWORD* value);
    // Two bytes kept in the order they arrived (network byte order port).
    bool NetPort(UINT* value);
    bool Bytes(void* out, std::size_t count);
    bool Skip(std::size_t count);
    // A fixed-size text field: at most size - 1 characters up to the first zero byte.
    bool Text(std::size_t size, std::string* text);
    // count bytes taken as text without a terminator (stops at an embedded zero byte).
    bool RawText(std::size_t count, std::string* text);

  private:
    // The next count bytes, moving past them; null (and no move) when they are not all there.
    const BYTE* Take(std::size_t count);

    const BYTE* data_;
    std::size_t length_;
    std::size_t pos_ = 0;
};
