// The in-memory layout of a device-independent bitmap (the BMP file's info header and colour
// entries), the raster operations of the drawing calls, and the row size rule.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"

using LONG = std::int32_t;

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;  // positive: rows stored bottom-up
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

inline constexpr int kBmpFileHeaderBytes = 14;
inline constexpr int kBmpInfoHeaderBytes = 40;
inline constexpr WORD kBmpMagic = 0x4D42;  // "BM"
inline constexpr DWORD BI_RGB = 0;

// Raster operations: how a source pixel combines with the destination.
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;
inline constexpr DWORD NOTSRCCOPY = 0x00330008;

// Bytes of one stored row: rows are padded to a multiple of 4 bytes. 0 for other depths.
constexpr int DibBytesPerLine(int width, int bits) {
    switch (bits) {
        case 1:
            return ((width + 7) / 8 + 3) & ~3;
        case 4:
            return ((width + 7) / 8) * 4;
        case 8:
        case 16:
        case 24:
        case 32:
            return (width * (bits / 8) + 3) & ~3;
        default:
            return 0;
    }
}
