// The JPEG codec: JPEG files loaded and drawn, and conversion between 24-bit pixel buffers and
// JPEG data. Pixel buffers are laid out as device-independent bitmaps keep them: rows
// bottom-up, blue-green-red, every row padded to a multiple of 4 bytes.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <cstddef>
#include <span>

#include "base/BaseTypes.h"

class QPainter;

class CJpeg {
  public:
    // Pictures larger than this (in pixel-buffer bytes) are refused: a size read from outside
    // never decides an allocation on its own.
    static constexpr std::size_t kMaxPixelBytes = 256u * 1024 * 1024;

    CJpeg() = default;

    // Reads a JPEG file; FALSE (and nothing loaded) when it is not one. flags is unused.
    BOOL Load(const QString& path, int flags = 0);
    int GetWidth() const { return image_.width(); }
    int GetHeight() const { return image_.height(); }
    // Draws source of the picture into destination; both empty: the whole picture unscaled at
    // the painter's origin.
    void Draw(QPainter* dc, QRect destination, QRect source) const;

    // Bytes of one padded 24-bit row.
    static constexpr std::size_t RowBytes(int width) {
        return (static_cast<std::size_t>(width) * 3 + 3) & ~static_cast<std::size_t>(3);
    }

    // Encodes the bottom-up pixel buffer of width × height as JPEG of quality 1 to 100 into
    // output; the number of bytes written, 0 when the buffer is too small for the picture, the
    // output does not hold the result or encoding fails. components is always 1 (kept for
    // the callers' sake).
    static int RGB2Jpeg(std::span<BYTE> output, std::span<const BYTE> pixels, int width, int height,
                        int components, int quality);
    // Decodes JPEG data into the bottom-up pixel buffer of width × height. FALSE when the
    // data is not a complete JPEG picture of exactly that size or the buffer is too small;
    // the buffer's content is then undefined.
    static BOOL Jpeg2RGB(std::span<const BYTE> data, int width, int height, std::span<BYTE> pixels);
    // The picture size stored in JPEG data without decoding it; FALSE when it is unreadable.
    static BOOL ReadSize(std::span<const BYTE> data, int* width, int* height);

  private:
    QImage image_;
};
