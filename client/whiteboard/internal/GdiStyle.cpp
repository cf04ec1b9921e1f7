#include "whiteboard/internal/GdiStyle.h"

#include <QImage>
#include <QPainter>
#include <QVector>

#include <map>
#include <mutex>
#include <utility>

#include "whiteboard/GraphTypes.h"

namespace {

constexpr int kHatchSize = 8;
// Rows of the six patterns, most significant bit leftmost.
constexpr BYTE kHatchRows[6][kHatchSize] = {
    {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00},  // horizontal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // forward diagonal
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // backward diagonal
    {0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08, 0x08},  // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // diagonal cross
};
constexpr int kHatchCount = 6;
// Side of a hatch brush's tile: a multiple of the pattern's.
constexpr int kTileSize = 64;
constexpr std::size_t kMaxKeptTiles = 64;

// Dash patterns of one-pixel pens, in pixels on / off.
const QVector<qreal> kDash = {18, 6};
const QVector<qreal> kDot = {3, 3};
const QVector<qreal> kDashDot = {9, 6, 3, 6};
const QVector<qreal> kDashDotDot = {9, 3, 3, 3, 3, 3};

}  // namespace

bool HatchPixelSet(int hatch, int x, int y) {
    if (hatch < 0 || hatch >= kHatchCount) return false;
    const int row = ((y % kHatchSize) + kHatchSize) % kHatchSize;
    const int col = ((x % kHatchSize) + kHatchSize) % kHatchSize;
    return (kHatchRows[hatch][row] & (0x80 >> col)) != 0;
}

QPen MakeGdiPen(int style, int width, COLORREF colour) {
    QPen pen(ColorFromRef(colour));
    const int w = width < 1 ? 1 : width;
    pen.setWidth(w);
    pen.setCapStyle(w > 1 ? Qt::RoundCap : Qt::FlatCap);
    pen.setJoinStyle(w > 1 ? Qt::RoundJoin : Qt::MiterJoin);
    if (w == 1) {
        switch (style) {
            case PS_DASH:
                pen.setDashPattern(kDash);
                break;
            case PS_DOT:
                pen.setDashPattern(kDot);
                break;
            case PS_DASHDOT:
                pen.setDashPattern(kDashDot);
                break;
            case PS_DASHDOTDOT:
                pen.setDashPattern(kDashDotDot);
                break;
            default:
                break;
        }
    }
    return pen;
}

QBrush MakeGdiBrush(int style, COLORREF colour) {
    if (style == kBrushSolid) return QBrush(ColorFromRef(colour));
    if (style < 0 || style >= kHatchCount) return QBrush(Qt::NoBrush);
    // Hatched fills tile the pattern: a large tile is laid many times fewer, and the tiles of
    // the colours in use are made once.
    static std::mutex lock;
    static std::map<std::pair<int, COLORREF>, QBrush> made;
    std::lock_guard guard(lock);
    const auto key = std::make_pair(style, colour & 0xFFFFFF);
    if (const auto it = made.find(key); it != made.end()) return it->second;
    if (made.size() >= kMaxKeptTiles) made.clear();
    QImage tile(kTileSize, kTileSize, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    const QRgb rgb = qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
    for (int y = 0; y < kTileSize; ++y)
        for (int x = 0; x < kTileSize; ++x)
            if (HatchPixelSet(style, x, y)) tile.setPixel(x, y, rgb);
    return made.emplace(key, QBrush(tile)).first->second;
}

void PrepareGdiPainter(QPainter* dc) {
    dc->setRenderHint(QPainter::Antialiasing, false);
    dc->setRenderHint(QPainter::TextAntialiasing, true);
    dc->setBackgroundMode(Qt::TransparentMode);
    dc->setBrushOrigin(0, 0);
}
