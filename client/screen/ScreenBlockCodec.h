// The block compressor of screen frames: one zstd frame (level 1) that records its content
// size, so that a reader can refuse a block that does not restore to exactly the size it
// expects before it decodes anything. A block whose compressed form is not smaller than its
// pixel bits travels raw; readers tell the two apart by length.
#pragma once

#include <cstddef>
#include <functional>
#include <span>

#include "base/BaseTypes.h"

namespace screen {

inline constexpr int kCompressLevel = 1;

// The most bytes MemEncode may write for input of n bytes.
std::size_t MemEncodeBound(std::size_t n);
// Encodes in into out; the encoded length, 0 when out is too small or encoding failed.
int MemEncode(std::span<BYTE> out, std::span<const BYTE> in);
// Decodes one block of MemEncode into out, which must be its exact decoded size: FALSE when
// the data is damaged or declares another size (nothing is then trusted of out).
BOOL MemDecode(std::span<BYTE> out, std::span<const BYTE> in);

// Decodes one block of MemEncode that declares exactly rawSize a piece at a time through
// buffer, so no buffer of the block's size is ever made: piece gets each filled part of buffer
// in order (all of it but for the last part). FALSE when the data is not one such block, is
// damaged or restores to more or less than rawSize; the pieces handed over before the fault
// was found stand.
BOOL MemDecodePieces(std::span<const BYTE> in, std::size_t rawSize, std::span<BYTE> buffer,
                     const std::function<void(std::span<const BYTE>)>& piece);

// The size a block of MemEncode declares it restores to, 0 when it is not one.
std::size_t DecodedSize(std::span<const BYTE> in);

// The style-0 coding of one block's pixel bits into out: the compressed form when it is
// smaller, else the bits themselves. Bytes written, 0 when out cannot hold either.
int CompressScreenBlock(std::span<const BYTE> bits, std::span<BYTE> out);
// The reverse: raw size when a block of length rawSize or more is copied (exactly rawSize
// bytes) or a shorter one decodes to exactly rawSize; 0 otherwise.
int DecompressScreenBlock(std::span<const BYTE> data, std::span<BYTE> out);

}  // namespace screen
