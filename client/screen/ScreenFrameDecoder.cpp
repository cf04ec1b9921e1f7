#include "screen/ScreenFrameDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "media/CGetMotionScreen.h"
#include "platform/CJpeg.h"
#include "screen/ScreenBlockCodec.h"

namespace screen {

namespace {

using Palette = std::array<QRgb, kMaxPaletteEntries>;

// One row of bits per pixel as 32-bit pixels.
void ConvertRow(QRgb* dst, const BYTE* src, int w, int bits, const Palette& palette) {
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

}  // namespace

QImage& ScreenFrameDecoder::Band(int width, int rows) {
    if (band_.width() != width || band_.height() < rows) {
        band_ = QImage(width, rows, QImage::Format_RGB32);
        largest_ = std::max(largest_, static_cast<std::size_t>(band_.sizeInBytes()));
    }
    return band_;
}

BYTE* ScreenFrameDecoder::Rows(std::vector<BYTE>& buffer, std::size_t bytes) {
    if (buffer.size() < bytes) {
        buffer.assign(bytes, 0);
        largest_ = std::max(largest_, bytes);
    }
    return buffer.data();
}

QRect ScreenFrameDecoder::Decode(const FrameView& frame, const BandSink& sink) {
    Palette palette{};
    for (std::size_t i = 0; i < frame.palette.size() / 4; ++i) {
        const BYTE* q = frame.palette.data() + 4 * i;
        palette[i] = qRgb(q[2], q[1], q[0]);
    }
    QRect drawn;
    for (const FrameBlock& b : frame.blocks) {
        int bits = frame.header.biBitCount;
        if (frame.style == kStyleJpeg) bits = 24;
        const int stride = DibBytesPerLine(b.width, bits);
        const int bandRows = std::clamp(static_cast<int>(kBandBytes / (4u * b.width)), 1, b.height);
        QImage& band = Band(b.width, bandRows);
        // Rows of the block come bottom-up: source row r is the block's row height - 1 - r.
        // A run [first, first + n) of source rows becomes one band.
        int first = 0;
        const auto put = [&](const BYTE* rows, int n) {
            for (int i = 0; i < n; ++i)
                ConvertRow(reinterpret_cast<QRgb*>(band.scanLine(n - 1 - i)),
                           rows + static_cast<std::size_t>(i) * stride, b.width, bits, palette);
            const QPoint at(b.x, b.y + b.height - first - n);
            sink(band, n, at);
            drawn |= QRect(at, QSize(b.width, n));
            first += n;
        };
        const auto putAll = [&](const BYTE* rows) {
            while (first < b.height) {
                const int n = std::min(bandRows, b.height - first);
                put(rows + static_cast<std::size_t>(first) * stride, n);
            }
        };
        if (frame.style == kStyleJpeg) {
            // A picture of another size than the block is not drawn (checked before any
            // buffer is made for it).
            int w = 0, h = 0;
            if (!CJpeg::ReadSize(b.data, &w, &h) || w != b.width || h != b.height) continue;
            const std::size_t bytes = CJpeg::RowBytes(b.width) * static_cast<std::size_t>(b.height);
            BYTE* pixels = Rows(jpeg_, bytes);
            if (CJpeg::Jpeg2RGB(b.data, b.width, b.height, std::span<BYTE>(pixels, bytes)))
                putAll(pixels);
            // A large picture's buffer is not kept for the next frame.
            if (jpeg_.size() > 4 * kBandBytes) std::vector<BYTE>().swap(jpeg_);
            continue;
        }
        const std::size_t raw = CGetMotionScreen::ImageSize(b.width, b.height, bits);
        if (b.data.size() >= raw) {
            putAll(b.data.data());  // raw bits, read in place
            continue;
        }
        if (DecodedSize(b.data) != raw) continue;
        const std::size_t pieceBytes = static_cast<std::size_t>(bandRows) * stride;
        const std::span<BYTE> rows(Rows(rows_, pieceBytes), pieceBytes);
        // Checked whole first (restored and thrown away piece by piece): a block that holds
        // more or less than its own size, or is damaged anywhere, draws nothing.
        if (!MemDecodePieces(b.data, raw, rows, [](std::span<const BYTE>) {})) continue;
        MemDecodePieces(b.data, raw, rows, [&](std::span<const BYTE> piece) {
            put(piece.data(), static_cast<int>(piece.size() / stride));
        });
    }
    return drawn;
}

QRect PutBand(QImage& target, const QImage& band, int rows, QPoint at) {
    const QRect place = QRect(at, QSize(band.width(), rows)) & target.rect();
    if (place.isEmpty()) return {};
    const std::size_t bytes = static_cast<std::size_t>(place.width()) * 4;
    const int dx = place.left() - at.x();
    for (int y = place.top(); y <= place.bottom(); ++y)
        std::memcpy(target.scanLine(y) + static_cast<std::size_t>(place.left()) * 4,
                    band.constScanLine(y - at.y()) + static_cast<std::size_t>(dx) * 4, bytes);
    return place;
}

QRect DrawScreenFrame(QImage& target, std::span<const BYTE> body) {
    const std::optional<FrameView> frame = ParseScreenFrame(body);
    if (!frame) return {};
    return DrawScreenFrame(target, *frame);
}

QRect DrawScreenFrame(QImage& target, const FrameView& frame) {
    if (target.format() != QImage::Format_RGB32 && target.format() != QImage::Format_ARGB32)
        return {};
    ScreenFrameDecoder decoder;
    QRect drawn;
    decoder.Decode(frame, [&](const QImage& band, int rows, QPoint at) {
        drawn |= PutBand(target, band, rows, at);
    });
    return drawn;
}

}  // namespace screen
