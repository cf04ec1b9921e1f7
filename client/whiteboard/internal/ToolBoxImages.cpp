#include "whiteboard/internal/ToolBoxImages.h"

#include <QPainter>

#include "whiteboard/internal/GdiStyle.h"

namespace {

QImage Strip(int width, int count) {
    QImage strip(width * count, kToolBoxImageHeight, QImage::Format_RGB32);
    strip.fill(ColorFromRef(kToolBoxImageKey));
    return strip;
}

}  // namespace

QImage ToolStrip() {
    constexpr int kTools = 8;
    QImage strip = Strip(kToolImageWidth, kTools);
    QPainter p(&strip);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < kTools; ++i) {
        p.save();
        p.translate(i * kToolImageWidth, 0);
        switch (i) {
            case 0:  // Delete: an eraser
                p.fillRect(3, 4, 10, 7, Qt::red);
                p.drawRect(3, 4, 9, 6);
                break;
            case 1:  // Pencil: a stroke
                p.drawLine(2, 12, 6, 4);
                p.drawLine(6, 4, 10, 10);
                p.drawLine(10, 10, 13, 3);
                break;
            case 2:
                p.drawLine(2, 12, 13, 2);
                break;
            case 3:
                p.drawRect(2, 3, 11, 8);
                break;
            case 4:
                p.drawRoundedRect(2, 3, 11, 8, 3, 3);
                break;
            case 5:
                p.drawEllipse(3, 2, 10, 10);
                break;
            case 6:
                p.drawEllipse(1, 4, 13, 7);
                break;
            default:  // Text: a letter A
                p.drawLine(4, 12, 8, 2);
                p.drawLine(8, 2, 12, 12);
                p.drawLine(6, 8, 10, 8);
                break;
        }
        p.restore();
    }
    return strip;
}

QImage WidthStrip(const int* widths, int count) {
    QImage strip = Strip(kStyleImageWidth, count);
    QPainter p(&strip);
    for (int i = 0; i < count; ++i) {
        const int w = std::min(widths[i], kToolBoxImageHeight - 2);
        p.fillRect(i * kStyleImageWidth + 2, (kToolBoxImageHeight - w) / 2, kStyleImageWidth - 4, w,
                   Qt::black);
    }
    return strip;
}

QImage PenStyleStrip(const int* styles, int count) {
    QImage strip = Strip(kStyleImageWidth, count);
    QPainter p(&strip);
    PrepareGdiPainter(&p);
    for (int i = 0; i < count; ++i) {
        p.setPen(MakeGdiPen(styles[i], 1, 0));
        const int y = kToolBoxImageHeight / 2;
        p.drawLine(i * kStyleImageWidth + 2, y, (i + 1) * kStyleImageWidth - 3, y);
    }
    return strip;
}

QImage BrushStrip(const int* brushes, int count) {
    QImage strip = Strip(kStyleImageWidth, count);
    QPainter p(&strip);
    PrepareGdiPainter(&p);
    for (int i = 0; i < count; ++i) {
        const QRect r(i * kStyleImageWidth + 2, 2, kStyleImageWidth - 5, kToolBoxImageHeight - 5);
        p.fillRect(r, Qt::white);
        p.setPen(MakeGdiPen(0, 1, 0));
        p.setBrush(MakeGdiBrush(brushes[i], 0));
        p.drawRect(r);
    }
    return strip;
}
