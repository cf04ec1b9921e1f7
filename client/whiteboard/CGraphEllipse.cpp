#include "whiteboard/CGraphEllipse.h"

#include <QPainter>
#include <cmath>
#include <cstdlib>

#include "whiteboard/internal/ShapeGeometry.h"

namespace {
constexpr int kEllipseHitTolerance = 8;
}

BOOL CGraphEllipse::HitTest(int x, int y) {
    if (auto early = HitPrelude(x, y)) return *early;
    const GraphPoint a = PointAt(0);
    const GraphPoint b = PointAt(1);
    const int cx = (a.x + b.x) / 2;
    const int cy = (a.y + b.y) / 2;
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    const double d = dx * dx - dy * dy;
    double f1x = cx, f1y = cy, f2x = cx, f2y = cy;
    int major = 0;
    if (d < 1) {
        const int f = static_cast<int>(std::sqrt(-d) / 2);
        f1y = cy - f;
        f2y = cy + f;
        major = std::abs(a.y - b.y);
    } else {
        const int f = static_cast<int>(std::sqrt(d) / 2);
        f1x = cx - f;
        f2x = cx + f;
        major = std::abs(a.x - b.x);
    }
    const int s = static_cast<int>(std::hypot(x - f1x, y - f1y) + std::hypot(x - f2x, y - f2y));
    if (Filled()) return s - major < kEllipseHitTolerance ? TRUE : FALSE;
    return std::abs(s - major) < kEllipseHitTolerance ? TRUE : FALSE;
}

void CGraphEllipse::DrawFigure(QPainter* dc, GraphPoint a, GraphPoint b) {
    dc->drawEllipse(FigureRect(a, b));
}
