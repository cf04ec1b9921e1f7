// BMP reader: any bytes are read (or refused) and whatever was read can be drawn.
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <cstddef>
#include <cstdint>

#include "shell/CDIB.h"
#include "shell/CPalette.h"

namespace {

constexpr qint64 kFuzzMaxBitsBytes = 4 * 1024 * 1024;
constexpr int kTargetSize = 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool limited = [] {
        CDIB::SetMaxBitsBytes(kFuzzMaxBitsBytes);
        return true;
    }();
    (void)limited;
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    CDIB dib;
    CPalette palette;
    if (!dib.Read(buffer, &palette, 0)) return 0;
    QImage target(kTargetSize, kTargetSize, QImage::Format_RGB32);
    target.fill(0);
    {
        QPainter p(&target);
        dib.Draw(&p, 2, 2, &palette, QRect(1, 1, 5, 5));
        dib.StretchDraw(&p, QRect(0, 0, kTargetSize, kTargetSize), &palette, QRect());
        dib.DrawTransparent(&p, QRect(3, 3, 9, 7), &palette, QRect());
    }
    dib.PixelColour(dib.GetWidth() - 1, dib.GetHeight() - 1);
    if (dib.GetBitCount() == 8) {
        dib.CopyBits(&dib, 0, 0, 1, 1, dib.GetWidth() - 1, dib.GetHeight() - 1, TRUE);
        dib.MapToPalette(&palette);
    }
    return 0;
}
