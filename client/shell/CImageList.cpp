#include "shell/CImageList.h"

#include <QPainter>

#include "shell/internal/TransparentStretchBlt.h"

namespace {

constexpr int kSelectionAlpha = 128;  // half of the selection blue over the picture

}  // namespace

BOOL CImageList::Create(int cx, int cy) {
    if (cx <= 0 || cy <= 0) return FALSE;
    size_ = QSize(cx, cy);
    images_.clear();
    return TRUE;
}

int CImageList::Add(const QImage& strip, COLORREF mask) {
    if (size_.isEmpty() || strip.isNull()) return -1;
    const QImage keyed = KeyedImage(strip, mask);
    const int first = GetImageCount();
    for (int x = 0; x + size_.width() <= keyed.width(); x += size_.width()) {
        QImage one(size_, QImage::Format_ARGB32);
        one.fill(Qt::transparent);
        QPainter p(&one);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPoint(0, 0), keyed, QRect(QPoint(x, 0), size_));
        p.end();
        images_.push_back(one);
    }
    return GetImageCount() > first ? first : -1;
}

QImage CImageList::GetImage(int index) const {
    if (index < 0 || index >= GetImageCount()) return QImage();
    return images_[static_cast<size_t>(index)];
}

BOOL CImageList::Draw(QPainter* dc, int index, QPoint point, UINT style) const {
    if (!dc || index < 0 || index >= GetImageCount()) return FALSE;
    QImage image = images_[static_cast<size_t>(index)];
    if (style & ILD_SELECTED) {
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        QColor blend = ColorFromRef(kSelectionBlend);
        blend.setAlpha(kSelectionAlpha);
        p.fillRect(image.rect(), blend);
    } else if (style == ILD_NORMAL) {
        dc->fillRect(QRect(point, size_), Qt::white);
    }
    dc->drawImage(point, image);
    return TRUE;
}
