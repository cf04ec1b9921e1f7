#include "whiteboard/CGraphPencil.h"

#include <QPainter>
#include <QPolygon>
#include <algorithm>

#include "whiteboard/internal/GdiStyle.h"
#include "whiteboard/internal/ShapeGeometry.h"

BOOL CGraphPencil::OnLButtonDown(QPainter*, UINT, int x, int y) {
    if (Has(kFlagCreating))
        AppendPoint(x, y);
    else if (Has(kFlagMoving))
        SetLastMouse(x, y);
    return TRUE;
}

BOOL CGraphPencil::OnLButtonUp(QPainter*, UINT, int x, int y) {
    if (Has(kFlagCreating)) {
        AppendPoint(x, y);
        Clear(kFlagCreating);
        return FALSE;
    }
    if (Has(kFlagMoving)) {
        Clear(kFlagMoving);
        return FALSE;
    }
    return TRUE;
}

BOOL CGraphPencil::OnMouseMove(QPainter*, UINT, int x, int y) {
    if (Has(kFlagCreating))
        AppendPoint(x, y);
    else if (Has(kFlagMoving))
        MoveTo(x, y);
    return TRUE;
}

BOOL CGraphPencil::HitTest(int x, int y) {
    if (!Bounds().Contains(x, y)) return FALSE;
    if (Has(kFlagSelected)) return TRUE;
    const int margin = GetPenWidth() + kBoundsMargin;
    for (int i = 1; i < PointCount(); ++i)
        if (CornerRect(PointAt(i - 1), PointAt(i)).Inflated(margin).Contains(x, y)) return TRUE;
    return FALSE;
}

GraphRect* CGraphPencil::GetBoundRect(GraphRect* rect) {
    *rect = GraphRect{};
    if (PointCount() == 0) return rect;
    GraphPoint p = PointAt(0);
    GraphRect r{p.x, p.y, p.x, p.y};
    for (int i = 1; i < PointCount(); ++i) {
        p = PointAt(i);
        r = {std::min(r.left, p.x), std::min(r.top, p.y), std::max(r.right, p.x),
             std::max(r.bottom, p.y)};
    }
    *rect = r.Inflated(GetPenWidth() + kBoundsMargin);
    return rect;
}

int CGraphPencil::Save(ByteWriter& out) {
    return SaveLineRecord(out);
}

BOOL CGraphPencil::Load(DWORD page, QWidget* owner, DWORD id1, DWORD id2, const BYTE* data,
                        int length) {
    return LoadLineRecord(page, owner, id1, id2, data, length, 0);
}

void CGraphPencil::Draw(QPainter* dc) {
    if (!dc || PointCount() == 0) return;
    const auto paint = [this](QPainter* p) {
        p->save();
        PrepareGdiPainter(p);
        p->setPen(MakePen());
        p->setBrush(Qt::NoBrush);
        QPolygon line;
        line.reserve(PointCount());
        for (int i = 0; i < PointCount(); ++i) {
            const GraphPoint pt = PointAt(i);
            line << QPoint(pt.x, pt.y);
        }
        if (line.size() == 1)
            p->drawPoint(line.front());
        else
            p->drawPolyline(line);
        p->restore();
    };
    DrawKept(dc, Bounds().ToQRect(), paint);
}
