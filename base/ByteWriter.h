// Little-endian writer of wire and file data into a growing buffer. The counterpart of
// ByteReader: what one writes, the other reads back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

class ByteWriter {
  public:
    ByteWriter() = default;
    explicit ByteWriter(std::size_t reserve) { bytes_.reserve(reserve); }

    void WriteU8(std::uint8_t v) { bytes_.push_back(v); }
    void WriteU16(std::uint16_t v);
    void WriteU32(std::uint32_t v);
    void WriteU64(std::uint64_t v);
    void WriteI8(std::int8_t v) { WriteU8(static_cast<std::uint8_t>(v)); }
    void WriteI16(std::int16_t v) { WriteU16(static_cast<std::uint16_t>(v)); }
    void WriteI32(std::int32_t v) { WriteU32(static_cast<std::uint32_t>(v)); }
    // Fields in network byte order: the value's bytes in memory go out unchanged (see
    // ByteReader::ReadNetU32).
    void WriteNetU16(std::uint16_t v);
    void WriteNetU32(std::uint32_t v);

    void WriteBytes(const void* data, std::size_t n);
    void WriteBytes(std::span<const std::uint8_t> bytes) { WriteBytes(bytes.data(), bytes.size()); }
    void WriteZeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    // text in a field of fieldSize bytes: cut to fieldSize − 1 bytes at a character boundary,
    // terminated and zero-filled.
    void WriteFixedText(std::string_view text, std::size_t fieldSize);
    // The bytes of text, without terminator.
    void WriteText(std::string_view text) { WriteBytes(text.data(), text.size()); }

    // Overwrites 4 bytes at offset (a length or count known only later); false when they are
    // not all inside what was written.
    bool PatchU32(std::size_t offset, std::uint32_t v);

    std::size_t Size() const { return bytes_.size(); }
    const std::uint8_t* Data() const { return bytes_.data(); }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }
    void Clear() { bytes_.clear(); }

  private:
    // n more bytes at the end (zero), to be filled in.
    std::uint8_t* Grow(std::size_t n);

    std::vector<std::uint8_t> bytes_;
};
