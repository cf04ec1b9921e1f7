#include "whiteboard/internal/ShapeGeometry.h"

#include <algorithm>

GraphRect CornerRect(GraphPoint a, GraphPoint b) {
    return GraphRect{a.x, a.y, b.x, b.y}.Normalized();
}

QRectF FigureRect(GraphPoint a, GraphPoint b) {
    const GraphRect r = CornerRect(a, b);
    return QRectF(r.left, r.top, std::max(r.Width() - 1, 0), std::max(r.Height() - 1, 0));
}

bool BoxHit(const GraphRect& bounds, int penWidth, bool filled, int x, int y) {
    if (!bounds.Contains(x, y)) return false;
    if (filled) return true;
    const GraphRect inner = bounds.Inflated(-2 * (penWidth + kBoundsMargin));
    return !inner.Contains(x, y);
}
