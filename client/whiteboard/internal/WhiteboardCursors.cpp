#include "whiteboard/internal/WhiteboardCursors.h"

#include <QPainter>
#include <QPixmap>

namespace {

constexpr int kCursorSide = 16;

QPixmap Canvas() {
    QPixmap pixmap(kCursorSide, kCursorSide);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A pencil whose tip, at the bottom-left corner, is the hot spot.
QCursor PencilCursor() {
    QPixmap pixmap = Canvas();
    QPainter p(&pixmap);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::yellow);
    const QPointF body[] = {{3, 10}, {11, 2}, {14, 5}, {6, 13}};
    p.drawPolygon(body, 4);
    p.drawLine(0, 15, 3, 10);
    p.drawLine(0, 15, 6, 13);
    p.end();
    return QCursor(pixmap, 0, kCursorSide - 1);
}

// An eraser block; the hot spot at its lower-left corner.
QCursor EraserCursor() {
    QPixmap pixmap = Canvas();
    QPainter p(&pixmap);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(0, 6, 10, 9);
    p.setBrush(Qt::red);
    p.drawRect(5, 1, 10, 9);
    p.end();
    return QCursor(pixmap, 0, kCursorSide - 1);
}

}  // namespace

QCursor WhiteboardCursorShape(WhiteboardCursor cursor) {
    switch (cursor) {
        case WhiteboardCursor::kDelete: {
            static const QCursor eraser = EraserCursor();
            return eraser;
        }
        case WhiteboardCursor::kPencil: {
            static const QCursor pencil = PencilCursor();
            return pencil;
        }
        case WhiteboardCursor::kCross:
            return QCursor(Qt::CrossCursor);
        case WhiteboardCursor::kSizeAll:
            return QCursor(Qt::SizeAllCursor);
        case WhiteboardCursor::kSizeNeSw:
            return QCursor(Qt::SizeBDiagCursor);
        case WhiteboardCursor::kText:
            return QCursor(Qt::IBeamCursor);
        case WhiteboardCursor::kArrow:
        default:
            return QCursor(Qt::ArrowCursor);
    }
}
