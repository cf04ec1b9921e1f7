// Little-endian message builder for the server's replies.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "base/BaseTypes.h"

class WireWriter {
  public:
    WireWriter& U8(BYTE value);
    WireWriter& U16(WORD value);
    WireWriter& U32(DWORD value);
    // Address and port already in network byte order, written as they are in memory.
    WireWriter& NetAddress(DWORD value);
    WireWriter& NetPort(UINT value);
    WireWriter& Bytes(const void* data, std::size_t count);
    // A zero-filled field of size bytes holding at most size - 1 bytes of text, cut at a
    // UTF-8 character boundary, always terminated.
    WireWriter& Text(std::string_view text, std::size_t size);
    WireWriter& Zeros(std::size_t count);

    std::size_t Size() const { return data_.size(); }
    const std::vector<BYTE>& Data() const { return data_; }
    std::vector<BYTE> Take() { return std::move(data_); }

    // Length of text cut to at most limit bytes without splitting a UTF-8 character (see
    // Utf8CutLength).
    static std::size_t CutLength(std::string_view text, std::size_t limit);

  private:
    std::vector<BYTE> data_;
};
