#include "whiteboard/CGraphTwoPoint.h"

#include <QPainter>

#include "whiteboard/internal/GdiStyle.h"

BOOL CGraphTwoPoint::OnLButtonDown(QPainter*, UINT, int x, int y) {
    if (Has(kFlagCreating)) {
        AppendPoint(x, y);
        AppendPoint(x, y);
    } else if (Has(kFlagMoving)) {
        SetLastMouse(x, y);
        SetGrabbedHandle(HitHandle(x, y));
    }
    return TRUE;
}

BOOL CGraphTwoPoint::OnLButtonUp(QPainter*, UINT, int, int) {
    if (Has(kFlagCreating)) {
        Clear(kFlagCreating);
        return FALSE;
    }
    if (Has(kFlagMoving)) {
        Clear(kFlagMoving);
        return FALSE;
    }
    return TRUE;
}

BOOL CGraphTwoPoint::OnMouseMove(QPainter*, UINT, int x, int y) {
    if (Has(kFlagCreating)) {
        if (PointCount() >= 2) SetPoint(1, x, y);
    } else if (Has(kFlagMoving)) {
        if (GetGrabbedHandle() >= 0)
            MovePointTo(GetGrabbedHandle(), x, y);
        else
            MoveTo(x, y);
    }
    return TRUE;
}

int CGraphTwoPoint::HitHandle(int x, int y) {
    return PointHandleTest(x, y);
}

GraphRect* CGraphTwoPoint::GetBoundRect(GraphRect* rect) {
    *rect = TwoPointBounds();
    return rect;
}

int CGraphTwoPoint::Save(ByteWriter& out) {
    return SaveShapeRecord(out);
}

BOOL CGraphTwoPoint::Load(DWORD page, QWidget* owner, DWORD id1, DWORD id2, const BYTE* data,
                          int length) {
    return LoadShapeRecord(page, owner, id1, id2, data, length, 2);
}

void CGraphTwoPoint::Draw(QPainter* dc) {
    if (!dc || PointCount() < 2) return;
    DrawKept(dc, TwoPointBounds().ToQRect(), [this](QPainter* p) {
        p->save();
        PrepareGdiPainter(p);
        p->setPen(MakePen());
        p->setBrush(MakeBrush());
        DrawFigure(p, PointAt(0), PointAt(1));
        p->restore();
    });
    if (Has(kFlagSelected)) {
        DrawHandle(dc, 0);
        DrawHandle(dc, PointCount() - 1);
    }
}

std::optional<BOOL> CGraphTwoPoint::HitPrelude(int x, int y) {
    if (!Bounds().Contains(x, y)) return FALSE;
    if (Has(kFlagSelected)) return TRUE;
    if (PointCount() < 2) return FALSE;
    return std::nullopt;
}
