#include "bars/internal/SkinFrame.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>

namespace bars_internal {

namespace {

constexpr int kStripFallbackBorder = 3;
constexpr int kFullLevel = 32767;

void Blit(QPainter& painter, const QImage& picture, QRect target, QRect source,
          const QColor& fallback) {
    if (target.width() <= 0 || target.height() <= 0) return;
    source = source.intersected(picture.rect());
    if (source.width() <= 0 || source.height() <= 0) {
        painter.fillRect(target, fallback);
        return;
    }
    painter.drawImage(target, picture, source);
}

}  // namespace

SkinFrame MakeSkinFrame(const QImage& picture, const RectValue& inner, int topCorner,
                        int bottomCorner) {
    SkinFrame frame;
    if (picture.isNull()) return frame;
    frame.picture = picture;
    const int w = picture.width();
    const int h = picture.height();
    const bool proper = inner.left >= 0 && inner.top >= 0 && inner.right > inner.left &&
                        inner.bottom > inner.top && inner.right <= w && inner.bottom <= h;
    if (proper) {
        frame.inner =
            QRect(QPoint(inner.left, inner.top), QPoint(inner.right - 1, inner.bottom - 1));
        frame.top = inner.top;
        frame.left = inner.left;
        frame.right = w - inner.right;
        frame.bottom = h - inner.bottom;
    } else {
        frame.inner = QRect(kStripFallbackBorder, h, std::max(0, w - 2 * kStripFallbackBorder), 0);
        frame.top = h;
        frame.left = frame.right = frame.bottom = kStripFallbackBorder;
    }
    const int maxCorner = std::max(0, w - kStretchColumn);
    frame.topCorner = std::clamp(topCorner, 0, maxCorner);
    frame.bottomCorner = std::clamp(bottomCorner, 0, maxCorner);
    frame.edgeColour = picture.pixelColor(0, h - 1);
    return frame;
}

void PaintSkinFrame(QPainter& painter, const SkinFrame& f, QSize barSize) {
    if (!f.Valid()) return;
    const QImage& pic = f.picture;
    const int W = barSize.width();
    const int H = barSize.height();
    const int w = pic.width();
    const int h = pic.height();
    const int T = f.top;
    const int B = f.inner.isEmpty() ? h : f.inner.top() + f.inner.height();
    const int R = w - f.right;
    const int grow = W - w + kStretchColumn;  // width of the stretched column on the bar
    const int a = f.topCorner;
    const int b = f.bottomCorner;

    // Top strip: left piece, stretched column, right piece.
    Blit(painter, pic, QRect(0, 0, a, T), QRect(0, 0, a, T), f.edgeColour);
    Blit(painter, pic, QRect(a, 0, grow, T), QRect(a, 0, kStretchColumn, T), f.edgeColour);
    Blit(painter, pic, QRect(a + grow, 0, w - a - kStretchColumn, T),
         QRect(a + kStretchColumn, 0, w - a - kStretchColumn, T), f.edgeColour);

    // Side borders, stretched down to the bottom strip.
    const int bottomHeight = f.bottom;
    const int sideHeight = H - T - bottomHeight;
    Blit(painter, pic, QRect(0, T, f.left, sideHeight), QRect(0, T, f.left, B - T), f.edgeColour);
    Blit(painter, pic, QRect(W - f.right, T, f.right, sideHeight), QRect(R, T, f.right, B - T),
         f.edgeColour);

    // Bottom strip.
    const int y = H - bottomHeight;
    const int Bm = h - B;
    Blit(painter, pic, QRect(0, y, b, bottomHeight), QRect(0, B, b, Bm), f.edgeColour);
    Blit(painter, pic, QRect(b, y, grow, bottomHeight), QRect(b, B, kStretchColumn, Bm),
         f.edgeColour);
    Blit(painter, pic, QRect(b + grow, y, w - b - kStretchColumn, bottomHeight),
         QRect(b + kStretchColumn, B, w - b - kStretchColumn, Bm), f.edgeColour);
}

QRect MeterRectInPicture(const RectValue& v, QSize pictureSize) {
    QRect rect;
    if (v.right > v.left && v.bottom > v.top) {
        rect = QRect(QPoint(v.left, v.top), QPoint(v.right - 1, v.bottom - 1));
    } else {
        rect =
            QRect(pictureSize.width() - v.left, v.top, std::max(0, v.right), std::max(0, v.bottom));
    }
    return rect.intersected(QRect(QPoint(0, 0), pictureSize));
}

QRect MeterRectOnBar(const QRect& inPicture, QSize pictureSize, QSize barSize) {
    return inPicture.translated(barSize.width() - pictureSize.width(), 0);
}

int MeterFill(int level, int meterWidth) {
    const long long magnitude =
        std::min<long long>(std::llabs(static_cast<long long>(level)), kFullLevel);
    return static_cast<int>(magnitude * std::max(0, meterWidth) / kFullLevel);
}

}  // namespace bars_internal
