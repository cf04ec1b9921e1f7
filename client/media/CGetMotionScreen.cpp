#include "media/CGetMotionScreen.h"

#include <algorithm>
#include <cstring>

void CGetMotionScreen::SetFormat(int format, int level) {
    format_ = format;
    level_ = level;
}

BOOL CGetMotionScreen::StartGetScreen() {
    started_ = true;
    previous_ = QImage();
    return TRUE;
}

void CGetMotionScreen::EndGetScreen() {
    started_ = false;
    previous_ = QImage();
}

int CGetMotionScreen::PaletteColorCount(const BITMAPINFOHEADER* info) {
    if (!info || info->biBitCount > 8) return 0;
    if (info->biClrUsed)
        return static_cast<int>(std::min<DWORD>(info->biClrUsed, 1u << info->biBitCount));
    return 1 << info->biBitCount;
}

DWORD CGetMotionScreen::ImageSize(int width, int height, int bits) {
    if (width <= 0 || height <= 0) return 0;
    return static_cast<DWORD>(DibBytesPerLine(width, bits)) * static_cast<DWORD>(height);
}

int CGetMotionScreen::CreatePalette(std::span<const BYTE> packedDib, CPalette* palette,
                                    BYTE flags) {
    if (!palette || packedDib.size() < sizeof(BITMAPINFOHEADER)) return 0;
    BITMAPINFOHEADER h;
    std::memcpy(&h, packedDib.data(), sizeof h);
    if (h.biSize < sizeof h || h.biSize > packedDib.size()) return 0;
    const int count = PaletteColorCount(&h);
    if (count == 0) return 0;
    const std::size_t need = h.biSize + static_cast<std::size_t>(count) * sizeof(RGBQUAD);
    if (need > packedDib.size()) return 0;
    std::vector<PALETTEENTRY> entries(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const BYTE* q = packedDib.data() + h.biSize + static_cast<std::size_t>(i) * 4;
        entries[i] = {q[2], q[1], q[0], flags};
    }
    return palette->CreatePalette(entries.data(), count) ? count : 0;
}

std::vector<BYTE> CGetMotionScreen::PackRows(const QImage& image, const QRect& part) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int w = part.width();
    const int h = part.height();
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = ImageSize(w, h, 24);
    std::vector<BYTE> dib(sizeof header + header.biSizeImage, 0);
    std::memcpy(dib.data(), &header, sizeof header);
    const int stride = DibBytesPerLine(w, 24);
    for (int y = 0; y < h; ++y) {
        // Bottom-up rows of blue, green, red.
        BYTE* row = dib.data() + sizeof header + static_cast<std::size_t>(h - 1 - y) * stride;
        const QRgb* src =
            reinterpret_cast<const QRgb*>(rgb.constScanLine(part.top() + y)) + part.left();
        for (int x = 0; x < w; ++x) {
            row[3 * x] = static_cast<BYTE>(qBlue(src[x]));
            row[3 * x + 1] = static_cast<BYTE>(qGreen(src[x]));
            row[3 * x + 2] = static_cast<BYTE>(qRed(src[x]));
        }
    }
    return dib;
}

BOOL CGetMotionScreen::GetScreen(const QRect& area, std::vector<ScreenBlock>& blocks, BOOL full) {
    blocks.clear();
    if (area.isEmpty()) return FALSE;
    QImage now = GrabArea(area);
    if (now.isNull() || now.size() != area.size()) return FALSE;
    now = now.convertToFormat(QImage::Format_RGB32);
    const bool all = full || previous_.isNull() || previousArea_ != area;
    const int bandRows = std::max(kMinBandRows, (area.height() + kMaxBlocks - 1) / kMaxBlocks);
    for (int top = 0; top < area.height(); top += bandRows) {
        const int rows = std::min(bandRows, area.height() - top);
        bool changed = all;
        for (int y = top; !changed && y < top + rows; ++y)
            changed = std::memcmp(now.constScanLine(y), previous_.constScanLine(y),
                                  static_cast<std::size_t>(area.width()) * 4) != 0;
        if (!changed) continue;
        const QRect local(0, top, area.width(), rows);
        blocks.push_back({local.translated(area.topLeft()), PackRows(now, local)});
    }
    previous_ = now;
    previousArea_ = area;
    return TRUE;
}
