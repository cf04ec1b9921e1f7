// An ellipse in the rectangle between two opposite corners.
#pragma once

#include "whiteboard/CGraphTwoPoint.h"

class CGraphEllipse : public CGraphTwoPoint {
  public:
    CGraphEllipse() : CGraphTwoPoint(kGraphEllipse) {}

    BOOL HitTest(int x, int y) override;

  protected:
    void DrawFigure(QPainter* dc, GraphPoint a, GraphPoint b) override;
};
