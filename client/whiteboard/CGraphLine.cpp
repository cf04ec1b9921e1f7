#include "whiteboard/CGraphLine.h"

#include <QPainter>
#include <cmath>

BOOL CGraphLine::HitTest(int x, int y) {
    if (auto early = HitPrelude(x, y)) return *early;
    const GraphPoint a = PointAt(0);
    const GraphPoint b = PointAt(1);
    const int ab = static_cast<int>(std::hypot(double(a.x - b.x), double(a.y - b.y)));
    const int s = static_cast<int>(std::hypot(double(x - a.x), double(y - a.y)) +
                                   std::hypot(double(x - b.x), double(y - b.y)));
    return s - ab < 5 ? TRUE : FALSE;
}

int CGraphLine::Save(ByteWriter& out) {
    return SaveLineRecord(out);
}

BOOL CGraphLine::Load(DWORD page, QWidget* owner, DWORD id1, DWORD id2, const BYTE* data,
                      int length) {
    return LoadLineRecord(page, owner, id1, id2, data, length, 2);
}

void CGraphLine::DrawFigure(QPainter* dc, GraphPoint a, GraphPoint b) {
    dc->drawLine(a.x, a.y, b.x, b.y);
}
