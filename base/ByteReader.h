// Bounds-checked reader of little-endian wire and file data.
//
// Every read checks that its bytes are there. A read that would pass the end returns zero (or
// an empty value), does not move, and marks the reader bad; once bad, every further read fails
// the same way. Parsers therefore read a whole structure and test Ok() once at the end.
// The reader never owns its bytes: they must outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class ByteReader {
  public:
    ByteReader() = default;
    ByteReader(const void* data, std::size_t size)
        : data_(static_cast<const std::uint8_t*>(data)), size_(data ? size : 0) {}
    explicit ByteReader(std::span<const std::uint8_t> bytes)
        : ByteReader(bytes.data(), bytes.size()) {}

    bool Ok() const { return !bad_; }
    void MarkBad() { bad_ = true; }
    std::size_t Position() const { return pos_; }
    std::size_t Size() const { return size_; }
    std::size_t Remaining() const { return bad_ ? 0 : size_ - pos_; }
    // True when n more bytes can be read.
    bool Has(std::size_t n) const { return !bad_ && n <= size_ - pos_; }
    // The bytes not read yet (empty once bad).
    std::span<const std::uint8_t> Rest() const;

    std::uint8_t ReadU8();
    std::uint16_t ReadU16();
    std::uint32_t ReadU32();
    std::uint64_t ReadU64();
    std::int8_t ReadI8() { return static_cast<std::int8_t>(ReadU8()); }
    std::int16_t ReadI16() { return static_cast<std::int16_t>(ReadU16()); }
    std::int32_t ReadI32() { return static_cast<std::int32_t>(ReadU32()); }
    // Fields in network byte order (IPv4 addresses, ports): the value whose bytes in memory are
    // the bytes on the wire, as the socket layer expects them.
    std::uint16_t ReadNetU16();
    std::uint32_t ReadNetU32();

    // Copies n bytes into out; nothing is copied when they are not all there.
    bool ReadBytes(void* out, std::size_t n);
    // A view of the next n bytes, valid as long as the underlying buffer.
    std::span<const std::uint8_t> ReadSpan(std::size_t n);
    bool Skip(std::size_t n);
    // Moves to an absolute position (at most Size()).
    bool Seek(std::size_t position);

    // A zero-terminated text in a field of fieldSize bytes (all of which are consumed): the
    // text before the first NUL, at most fieldSize − 1 bytes, cut at a character boundary.
    std::string ReadFixedText(std::size_t fieldSize);
    // The same into a caller's buffer of outSize bytes, always terminated; false when the
    // field is not all there (out then holds an empty text).
    bool ReadFixedText(std::size_t fieldSize, char* out, std::size_t outSize);
    // n bytes of text without terminator; an embedded NUL ends the text early.
    std::string ReadText(std::size_t n);

    // A count followed by count elements of elementSize bytes each: the count when all of them
    // are there, otherwise nullopt and the reader is bad.
    std::optional<std::uint32_t> ReadCount32(std::size_t elementSize);
    std::optional<std::uint16_t> ReadCount16(std::size_t elementSize);

  private:
    // The next n bytes, advancing past them; null (and bad) when they are not there.
    const std::uint8_t* Take(std::size_t n);

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t pos_ = 0;
    bool bad_ = false;
};
