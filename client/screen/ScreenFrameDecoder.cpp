#include "screen/ScreenFrameDecoder.h"

#include <array>
#include <vector>

#include "media/CGetMotionScreen.h"
#include "platform/CJpeg.h"
#include "screen/ScreenBlockCodec.h"

namespace screen {

namespace {

// Copies bottom-up rows of bits per pixel into target at (x, y).
void PutRows(QImage& target, int x, int y, int w, int h, int bits, const BYTE* rows,
             const std::array<QRgb, kMaxPaletteEntries>& palette) {
    const int stride = DibBytesPerLine(w, bits);
    for (int row = 0; row < h; ++row) {
        const BYTE* src = rows + static_cast<std::size_t>(h - 1 - row) * stride;
        QRgb* dst = reinterpret_cast<QRgb*>(target.scanLine(y + row)) + x;
        switch (bits) {
            case 8:
                for (int i = 0; i < w; ++i)
                    dst[i] = palette[src[i]];
                break;
            case 16:
                // 5-5-5, blue in the low bits.
                for (int i = 0; i < w; ++i) {
                    const unsigned v = src[2 * i] | (src[2 * i + 1] << 8);
                    const int b = (v & 0x1F) << 3, g = ((v >> 5) & 0x1F) << 3,
                              r = ((v >> 10) & 0x1F) << 3;
                    dst[i] = qRgb(r | r >> 5, g | g >> 5, b | b >> 5);
                }
                break;
            case 24:
                for (int i = 0; i < w; ++i)
                    dst[i] = qRgb(src[3 * i + 2], src[3 * i + 1], src[3 * i]);
                break;
            default:
                for (int i = 0; i < w; ++i)
                    dst[i] = qRgb(src[4 * i + 2], src[4 * i + 1], src[4 * i]);
                break;
        }
    }
}

}  // namespace

QRect DrawScreenFrame(QImage& target, std::span<const BYTE> body) {
    const std::optional<FrameView> frame = ParseScreenFrame(body);
    if (!frame) return {};
    return DrawScreenFrame(target, *frame);
}

QRect DrawScreenFrame(QImage& target, const FrameView& frame) {
    if (target.format() != QImage::Format_RGB32 && target.format() != QImage::Format_ARGB32)
        return {};
    std::array<QRgb, kMaxPaletteEntries> palette{};
    for (std::size_t i = 0; i < frame.palette.size() / 4; ++i) {
        const BYTE* q = frame.palette.data() + 4 * i;
        palette[i] = qRgb(q[2], q[1], q[0]);
    }
    QRect drawn;
    std::vector<BYTE> pixels;
    for (const FrameBlock& b : frame.blocks) {
        if (b.x + b.width > target.width() || b.y + b.height > target.height()) continue;
        int bits = frame.header.biBitCount;
        const BYTE* rows = nullptr;
        if (frame.style == kStyleJpeg) {
            bits = 24;
            // A picture of another size than the block is not drawn (checked before any
            // buffer is made for it).
            int w = 0, h = 0;
            if (!CJpeg::ReadSize(b.data, &w, &h) || w != b.width || h != b.height) continue;
            pixels.resize(CJpeg::RowBytes(b.width) * static_cast<std::size_t>(b.height));
            if (!CJpeg::Jpeg2RGB(b.data, b.width, b.height, pixels)) continue;
            rows = pixels.data();
        } else {
            const std::size_t raw = CGetMotionScreen::ImageSize(b.width, b.height, bits);
            if (b.data.size() >= raw) {
                rows = b.data.data();  // raw bits, read in place
            } else {
                if (DecodedSize(b.data) != raw) continue;
                pixels.resize(raw);
                if (DecompressScreenBlock(b.data, pixels) == 0) continue;
                rows = pixels.data();
            }
        }
        PutRows(target, b.x, b.y, b.width, b.height, bits, rows, palette);
        drawn |= QRect(b.x, b.y, b.width, b.height);
    }
    return drawn;
}

}  // namespace screen
