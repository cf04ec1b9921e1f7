#include "whiteboard/CGraphSelect.h"

#include <QPainter>

#include "whiteboard/internal/GdiStyle.h"
#include "whiteboard/internal/ShapeGeometry.h"

BOOL CGraphSelect::OnLButtonDown(QPainter*, UINT, int x, int y) {
    if (Has(kFlagCreating)) {
        AppendPoint(x, y);
        AppendPoint(x, y);
    }
    return TRUE;
}

BOOL CGraphSelect::OnLButtonUp(QPainter*, UINT, int, int) {
    if (Has(kFlagCreating)) {
        Clear(kFlagCreating);
        return FALSE;
    }
    return TRUE;
}

BOOL CGraphSelect::OnMouseMove(QPainter*, UINT, int x, int y) {
    if (Has(kFlagCreating) && PointCount() >= 2) SetPoint(1, x, y);
    return TRUE;
}

GraphRect* CGraphSelect::GetBoundRect(GraphRect* rect) {
    *rect = TwoPointBounds();
    return rect;
}

void CGraphSelect::Draw(QPainter* dc) {
    if (!dc || PointCount() < 2) return;
    dc->save();
    PrepareGdiPainter(dc);
    dc->setPen(MakeGdiPen(PS_DOT, 1, 0));
    dc->setBrush(Qt::NoBrush);
    dc->drawRect(FigureRect(PointAt(0), PointAt(1)));
    dc->restore();
}
