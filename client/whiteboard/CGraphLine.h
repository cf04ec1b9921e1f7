// A straight line from its first to its second point; saved as a line record.
#pragma once

#include "whiteboard/CGraphTwoPoint.h"

class CGraphLine : public CGraphTwoPoint {
  public:
    CGraphLine() : CGraphTwoPoint(kGraphLine) {}

    BOOL HitTest(int x, int y) override;
    int Save(ByteWriter& out) override;
    BOOL Load(DWORD page, QWidget* owner, DWORD id1, DWORD id2, const BYTE* data,
              int length) override;

  protected:
    void DrawFigure(QPainter* dc, GraphPoint a, GraphPoint b) override;
};
