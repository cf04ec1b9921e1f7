#include "whiteboard/CGraphCircle.h"

#include <QPainter>
#include <cmath>
#include <cstdlib>

#include "whiteboard/internal/ShapeGeometry.h"

namespace {
constexpr int kCircleHitTolerance = 5;
}

BOOL CGraphCircle::OnMouseMove(QPainter* dc, UINT keyFlags, int x, int y) {
    if (Has(kFlagCreating)) {
        if (PointCount() >= 2) {
            const GraphPoint p0 = PointAt(0);
            SetPoint(1, x, p0.y + x - p0.x);
        }
        return TRUE;
    }
    if (Has(kFlagMoving) && GetGrabbedHandle() >= 0 && PointCount() >= 2) {
        const int grabbed = GetGrabbedHandle();
        MovePointTo(grabbed, x, y);
        if (grabbed <= 1) {
            const GraphPoint g = PointAt(grabbed);
            const GraphPoint other = PointAt(1 - grabbed);
            SetPoint(grabbed, g.x, other.y + (g.x - other.x));
        }
        return TRUE;
    }
    return CGraphTwoPoint::OnMouseMove(dc, keyFlags, x, y);
}

BOOL CGraphCircle::HitTest(int x, int y) {
    if (auto early = HitPrelude(x, y)) return *early;
    const GraphPoint a = PointAt(0);
    const GraphPoint b = PointAt(1);
    const int cx = (a.x + b.x) / 2;
    const int cy = (a.y + b.y) / 2;
    const int d = static_cast<int>(std::hypot(double(x - cx), double(y - cy)));
    const int r = std::abs(cx - a.x);
    if (Filled()) return d - r < kCircleHitTolerance ? TRUE : FALSE;
    return std::abs(d - r) < kCircleHitTolerance ? TRUE : FALSE;
}

void CGraphCircle::DrawFigure(QPainter* dc, GraphPoint a, GraphPoint b) {
    dc->drawEllipse(FigureRect(a, b));
}
