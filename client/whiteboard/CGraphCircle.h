// A circle in the square between two opposite corners; dragging keeps it square.
#pragma once

#include "whiteboard/CGraphTwoPoint.h"

class CGraphCircle : public CGraphTwoPoint {
  public:
    CGraphCircle() : CGraphTwoPoint(kGraphCircle) {}

    BOOL OnMouseMove(QPainter* dc, UINT keyFlags, int x, int y) override;
    BOOL HitTest(int x, int y) override;

  protected:
    void DrawFigure(QPainter* dc, GraphPoint a, GraphPoint b) override;
};
