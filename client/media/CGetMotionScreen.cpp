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
    spare_ = QImage();
    return TRUE;
}

void CGetMotionScreen::EndGetScreen() {
    started_ = false;
    previous_ = QImage();
    spare_ = QImage();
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

namespace {

// Tile rectangles in tile units.
struct TileRect {
    int x0, y0, x1, y1;  // inclusive
    long long Area() const { return static_cast<long long>(x1 - x0 + 1) * (y1 - y0 + 1); }
};

TileRect Unite(const TileRect& a, const TileRect& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Greedy: the pair whose union adds the least area is merged, until few enough remain.
// Merging can make a union overlap a third rectangle; that is allowed (the blocks overlap).
void MergeDown(std::vector<TileRect>& rects, std::size_t limit) {
    while (rects.size() > limit) {
        std::size_t bi = 0, bj = 1;
        long long best = -1;
        for (std::size_t i = 0; i < rects.size(); ++i)
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                const long long cost =
                    Unite(rects[i], rects[j]).Area() - rects[i].Area() - rects[j].Area();
                if (best < 0 || cost < best) {
                    best = cost;
                    bi = i;
                    bj = j;
                }
            }
        rects[bi] = Unite(rects[bi], rects[bj]);
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bj));
    }
}

}  // namespace

std::vector<QRect> CGetMotionScreen::MergeTiles(const std::vector<bool>& dirty, int columns,
                                                int rows, QSize size) {
    // Runs of dirty tiles along each tile row, joined downwards while a run below has the
    // same extent.
    std::vector<TileRect> rects;
    std::vector<std::size_t> open;  // rects that ended on the previous row
    for (int y = 0; y < rows; ++y) {
        std::vector<std::size_t> now;
        for (int x = 0; x < columns;) {
            if (!dirty[static_cast<std::size_t>(y) * columns + x]) {
                ++x;
                continue;
            }
            int end = x;
            while (end + 1 < columns && dirty[static_cast<std::size_t>(y) * columns + end + 1])
                ++end;
            bool joined = false;
            for (std::size_t k : open)
                if (rects[k].x0 == x && rects[k].x1 == end) {
                    rects[k].y1 = y;
                    now.push_back(k);
                    joined = true;
                    break;
                }
            if (!joined) {
                rects.push_back({x, y, end, y});
                now.push_back(rects.size() - 1);
            }
            x = end + 1;
        }
        open = std::move(now);
    }
    // Many scattered changes: first one box per tile row, so the pairwise merging stays cheap.
    constexpr std::size_t kPairwiseLimit = 160;
    if (rects.size() > kPairwiseLimit) {
        std::vector<TileRect> rowsBoxes;
        for (const TileRect& r : rects) {
            for (int y = r.y0; y <= r.y1; ++y) {
                auto it = std::find_if(rowsBoxes.begin(), rowsBoxes.end(),
                                       [y](const TileRect& b) { return b.y0 == y; });
                if (it == rowsBoxes.end())
                    rowsBoxes.push_back({r.x0, y, r.x1, y});
                else
                    *it = Unite(*it, {r.x0, y, r.x1, y});
            }
        }
        rects = std::move(rowsBoxes);
    }
    MergeDown(rects, kMaxBlocks);
    std::vector<QRect> out;
    out.reserve(rects.size());
    const QRect all(QPoint(0, 0), size);
    for (const TileRect& r : rects)
        out.push_back(QRect(r.x0 * kTileSize, r.y0 * kTileSize, (r.x1 - r.x0 + 1) * kTileSize,
                            (r.y1 - r.y0 + 1) * kTileSize) &
                      all);
    return out;
}

BOOL CGetMotionScreen::GetScreen(const QRect& area, std::vector<ScreenBlock>& blocks, BOOL full) {
    blocks.clear();
    if (area.isEmpty()) return FALSE;
    QImage& now = spare_;
    if (!GrabAreaInto(area, now) || now.size() != area.size()) return FALSE;
    if (now.format() != QImage::Format_RGB32) now = now.convertToFormat(QImage::Format_RGB32);
    const bool all = full || previous_.isNull() || previousArea_ != area;
    const int columns = (area.width() + kTileSize - 1) / kTileSize;
    const int rows = (area.height() + kTileSize - 1) / kTileSize;
    std::vector<bool> dirty(static_cast<std::size_t>(columns) * rows, all);
    if (!all) {
        for (int ty = 0; ty < rows; ++ty) {
            const int y0 = ty * kTileSize;
            const int y1 = std::min(area.height(), y0 + kTileSize);
            for (int tx = 0; tx < columns; ++tx) {
                const int x0 = tx * kTileSize;
                const std::size_t bytes =
                    static_cast<std::size_t>(std::min(area.width() - x0, kTileSize)) * 4;
                bool changed = false;
                for (int y = y0; !changed && y < y1; ++y)
                    changed = std::memcmp(now.constScanLine(y) + x0 * 4,
                                          previous_.constScanLine(y) + x0 * 4, bytes) != 0;
                dirty[static_cast<std::size_t>(ty) * columns + tx] = changed;
            }
        }
    }
    for (const QRect& local : MergeTiles(dirty, columns, rows, area.size()))
        blocks.push_back({local.translated(area.topLeft()), PackRows(now, local)});
    // The grab may be the grabber's own buffer: the last picture is kept as a copy, of the
    // changed tiles only when the rest is the same.
    if (all) {
        previous_ = now.copy();
    } else {
        for (int ty = 0; ty < rows; ++ty)
            for (int tx = 0; tx < columns; ++tx) {
                if (!dirty[static_cast<std::size_t>(ty) * columns + tx]) continue;
                const int x0 = tx * kTileSize;
                const std::size_t bytes =
                    static_cast<std::size_t>(std::min(area.width() - x0, kTileSize)) * 4;
                for (int y = ty * kTileSize; y < std::min(area.height(), (ty + 1) * kTileSize); ++y)
                    std::memcpy(previous_.scanLine(y) + x0 * 4, now.constScanLine(y) + x0 * 4,
                                bytes);
            }
    }
    previousArea_ = area;
    return TRUE;
}
