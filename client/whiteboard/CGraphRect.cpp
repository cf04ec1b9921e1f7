#include "whiteboard/CGraphRect.h"

#include <QPainter>

#include "whiteboard/internal/ShapeGeometry.h"

BOOL CGraphRect::HitTest(int x, int y) {
    if (auto early = HitPrelude(x, y)) return *early;
    return BoxHit(Bounds(), GetPenWidth(), Filled(), x, y) ? TRUE : FALSE;
}

void CGraphRect::DrawFigure(QPainter* dc, GraphPoint a, GraphPoint b) {
    dc->drawRect(FigureRect(a, b));
}
