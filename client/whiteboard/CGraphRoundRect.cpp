#include "whiteboard/CGraphRoundRect.h"

#include <QPainter>
#include <cstdlib>

#include "whiteboard/internal/ShapeGeometry.h"

BOOL CGraphRoundRect::HitTest(int x, int y) {
    if (auto early = HitPrelude(x, y)) return *early;
    return BoxHit(Bounds(), GetPenWidth(), Filled(), x, y) ? TRUE : FALSE;
}

void CGraphRoundRect::DrawFigure(QPainter* dc, GraphPoint a, GraphPoint b) {
    // The corner ellipse measures half the box each way; its radii are half of that.
    const int cornerWidth = std::abs((b.x - a.x) / 2);
    const int cornerHeight = std::abs((b.y - a.y) / 2);
    dc->drawRoundedRect(FigureRect(a, b), cornerWidth / 2.0, cornerHeight / 2.0, Qt::AbsoluteSize);
}
