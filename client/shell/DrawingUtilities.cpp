#include "shell/DrawingUtilities.h"

#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

void DrawEnd(QPainter* dc, int shape, const QPoint& from, const QPoint& p, int size) {
    switch (shape) {
        case kLineEndArrow:
        case kLineEndArrow2: {
            if (from == p) return;  // no direction, no head
            QPoint head[3];
            ArrowHeadPoints(from.x(), from.y(), p.x(), p.y(), head, size);
            dc->drawPolygon(head, 3, Qt::WindingFill);
            break;
        }
        case kLineEndDiamond: {
            const QPoint diamond[4] = {{p.x(), p.y() - size},
                                       {p.x() + size, p.y()},
                                       {p.x(), p.y() + size},
                                       {p.x() - size, p.y()}};
            dc->drawPolygon(diamond, 4, Qt::WindingFill);
            break;
        }
        case kLineEndCircle:
            dc->drawEllipse(QRect(QPoint(p.x() - size, p.y() - size), QSize(2 * size, 2 * size)));
            break;
        default:
            break;
    }
}

}  // namespace

void ArrowHeadPoints(int x1, int y1, int x2, int y2, QPoint points[3], int length) {
    points[0] = QPoint(x2, y2);
    const double dx = x2 - x1, dy = y2 - y1;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len == 0) {
        points[1] = points[2] = points[0];
        return;
    }
    const double a = std::asin(std::clamp(dy / len, -1.0, 1.0));
    const double angles[2] = {a + kArrowHeadAngle, a - kArrowHeadAngle};
    for (int i = 0; i < 2; ++i) {
        const int cx = static_cast<int>(std::cos(angles[i]) * length);
        const int sy = static_cast<int>(std::sin(angles[i]) * length);
        points[i + 1] = x2 > x1 ? QPoint(x2 - cx, y2 - sy) : QPoint(x2 + cx, y2 - sy);
    }
}

void DrawLineEnds(QPainter* dc, int x1, int y1, int x2, int y2, int shape, int ends, int penWidth,
                  COLORREF penColour, COLORREF fillColour) {
    if (!dc) return;
    dc->save();
    dc->setRenderHint(QPainter::Antialiasing, false);
    dc->setPen(QPen(ColorFromRef(penColour), penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    dc->setBrush(ColorFromRef(fillColour));
    const int size = LineEndSize(penWidth);
    const QPoint first(x1, y1), second(x2, y2);
    if (ends == kEndsFirst || ends == kEndsBoth) DrawEnd(dc, shape, second, first, size);
    if (ends == kEndsSecond || ends == kEndsBoth) DrawEnd(dc, shape, first, second, size);
    dc->restore();
}

void DrawArrowLine(QPainter* dc, int x1, int y1, int x2, int y2, int headStyle, int ends,
                   int penWidth, COLORREF penColour, COLORREF brushColour) {
    DrawLineEnds(dc, x1, y1, x2, y2, headStyle, ends, penWidth, penColour, brushColour);
}

QPoint CalloutSidePoint(const QRect& rect, int side, int offset, int width, BOOL start) {
    const int l = rect.x(), t = rect.y(), r = rect.x() + rect.width(), b = rect.y() + rect.height();
    const int d = start ? offset : offset + width;
    switch (side) {
        case 1:
            return QPoint(l + d, t);
        case 2:
            return QPoint(r, t + d);
        case 3:
            return QPoint(r - d, b);
        case 4:
            return QPoint(l, b - d);
        default:
            return QPoint(l, t);
    }
}

int CompareCalloutPointers(const CALLOUT_POINTER& a, const CALLOUT_POINTER& b) {
    if (a.side != b.side) return a.side < b.side ? -1 : 1;
    if (a.offset != b.offset) return a.offset < b.offset ? -1 : 1;
    return 0;
}

std::vector<QPoint> CalloutOutline(const QRect& rect, int count, const QPoint* tips,
                                   const int* sides, const int* offsets, const int* widths) {
    std::vector<CALLOUT_POINTER> pointers;
    for (int i = 0; i < count && i < kMaxCalloutPointers; ++i) {
        if (!tips || !sides || !offsets || !widths) break;
        if (sides[i] < 1 || sides[i] > 4) continue;
        pointers.push_back({tips[i].x(), tips[i].y(), sides[i], offsets[i], widths[i]});
    }
    std::stable_sort(pointers.begin(), pointers.end(),
                     [](const CALLOUT_POINTER& a, const CALLOUT_POINTER& b) {
                         return CompareCalloutPointers(a, b) < 0;
                     });
    const int l = rect.x(), t = rect.y(), r = rect.x() + rect.width(), b = rect.y() + rect.height();
    const QPoint corners[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
    std::vector<QPoint> outline;
    int nextCorner = 1;  // the corner (1 to 4) not yet added
    for (const CALLOUT_POINTER& p : pointers) {
        while (nextCorner <= p.side)
            outline.push_back(corners[nextCorner++ - 1]);
        outline.push_back(CalloutSidePoint(rect, p.side, p.offset, p.width, TRUE));
        outline.push_back(QPoint(p.tipX, p.tipY));
        outline.push_back(CalloutSidePoint(rect, p.side, p.offset, p.width, FALSE));
    }
    while (nextCorner <= 4)
        outline.push_back(corners[nextCorner++ - 1]);
    return outline;
}

void DrawCallout(QPainter* dc, const QRect& rect, int count, const QPoint* tips, const int* sides,
                 const int* offsets, const int* widths, COLORREF outlineColour,
                 COLORREF fillColour) {
    if (!dc) return;
    const std::vector<QPoint> outline = CalloutOutline(rect, count, tips, sides, offsets, widths);
    dc->save();
    dc->setRenderHint(QPainter::Antialiasing, false);
    dc->setPen(QPen(ColorFromRef(outlineColour), 1));
    dc->setBrush(ColorFromRef(fillColour));
    dc->drawPolygon(outline.data(), static_cast<int>(outline.size()), Qt::OddEvenFill);
    dc->restore();
}

BOOL SameLastThreeOctets(DWORD a, DWORD b) {
    BYTE ba[4], bb[4];
    std::memcpy(ba, &a, 4);
    std::memcpy(bb, &b, 4);
    return ba[1] == bb[1] && ba[2] == bb[2] && ba[3] == bb[3];
}

BOOL SameSubnet(DWORD a, DWORD b) {
    return SameLastThreeOctets(a, b);
}

BOOL CaptureBackground(const QImage& source, const QRect& rect, QImage* bitmap) {
    if (!bitmap || rect.width() <= 0 || rect.height() <= 0) return FALSE;
    QImage copy(rect.size(), QImage::Format_RGB32);
    if (copy.isNull()) return FALSE;
    copy.fill(Qt::black);
    if (!source.isNull()) {
        QPainter p(&copy);
        p.drawImage(QPoint(0, 0), source, rect);
    }
    *bitmap = copy;
    return TRUE;
}

BOOL BlitBitmap(QPainter* dc, const QRect& rect, const QImage& bitmap, int x, int y) {
    if (!dc || bitmap.isNull()) return FALSE;
    dc->drawImage(rect.topLeft(), bitmap, QRect(QPoint(x, y), rect.size()));
    return TRUE;
}
