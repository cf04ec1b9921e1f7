// The printed-page file (".jkv"): one page of a printed document as a JPEG picture behind a
// 16-byte header, all little-endian:
//     u32 magic 0x19797788, u32 width, u32 height, u32 n, then n bytes of JPEG (quality 70).
// The header's size is what the page is drawn at; files come from other members, so every
// field is checked against the file and the picture before anything is decoded.
#pragma once

#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/BaseTypes.h"

namespace page_file {

inline constexpr DWORD kMagic = 0x19797788;
inline constexpr std::size_t kHeaderBytes = 16;
inline constexpr int kJpegQuality = 70;
// Largest side of a page picture.
inline constexpr int kMaxSide = 8000;
// Largest page file read (a JPEG of a page is far smaller).
inline constexpr std::size_t kMaxFileBytes = 64u * 1024 * 1024;

struct Header {
    DWORD width = 0;
    DWORD height = 0;
    DWORD length = 0;
};

// The header of a page file's bytes; nothing when the magic is wrong, the file is shorter
// than the header says, or the size is zero or above kMaxSide.
std::optional<Header> ReadHeader(std::span<const BYTE> bytes);
// The page picture (RGB32) of a page file's bytes; a null picture when the header is refused
// or the JPEG is not a whole picture of exactly the header's size.
QImage Decode(std::span<const BYTE> bytes);
QImage Load(const QString& path);

// The page file of a picture (drawn on white where it is transparent); empty when the picture
// is null, too large or cannot be encoded.
std::vector<BYTE> Encode(const QImage& page, int quality = kJpegQuality);
bool Save(const QImage& page, const QString& path, int quality = kJpegQuality);

// "00000001.jkv" for page 1; the same with ".emf" for the metafile form.
QString PageName(int page, const char* extension = ".jkv");

// The size a printed page is drawn at, by the [Format] PrintRate setting: 0 keeps the
// reference size, 2 gives 515 x 735, any other value 735 x 1050; landscape (wider than high)
// swaps the pair.
QSize PrintedPageSize(int printRate, QSize reference, bool landscape);

}  // namespace page_file
