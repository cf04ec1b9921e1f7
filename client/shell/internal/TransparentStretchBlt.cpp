#include "shell/internal/TransparentStretchBlt.h"

#include <QPainter>
#include <algorithm>

QImage KeyedImage(const QImage& source, COLORREF key) {
    QImage keyed = source.convertToFormat(QImage::Format_ARGB32);
    const QRgb keyRgb = RgbFromRef(key) & 0x00FFFFFF;
    for (int y = 0; y < keyed.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x) {
            row[x] = (row[x] & 0x00FFFFFF) == keyRgb ? 0 : (row[x] | 0xFF000000);
        }
    }
    return keyed;
}

void TransparentStretchBlt(QPainter* target, const QImage& source, COLORREF key,
                           const QRect& destination, const QRect& sourceRect) {
    if (!target || source.isNull() || destination.width() <= 0 || destination.height() <= 0) {
        return;
    }
    const int w = std::min(sourceRect.width(), source.width());
    const int h = std::min(sourceRect.height(), source.height());
    if (w <= 0 || h <= 0) return;
    const QImage keyed = KeyedImage(source.copy(0, 0, w, h), key);
    target->save();
    target->setRenderHint(QPainter::SmoothPixmapTransform, false);
    target->setCompositionMode(QPainter::CompositionMode_SourceOver);
    target->drawImage(destination, keyed, QRect(0, 0, w, h));
    target->restore();
}
