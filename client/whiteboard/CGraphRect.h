// A rectangle between two opposite corners.
#pragma once

#include "whiteboard/CGraphTwoPoint.h"

class CGraphRect : public CGraphTwoPoint {
  public:
    CGraphRect() : CGraphTwoPoint(kGraphRect) {}

    BOOL HitTest(int x, int y) override;

  protected:
    void DrawFigure(QPainter* dc, GraphPoint a, GraphPoint b) override;
};
