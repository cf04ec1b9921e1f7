// A rectangle with round corners: the corner ellipse is half the box wide and half as high.
#pragma once

#include "whiteboard/CGraphTwoPoint.h"

class CGraphRoundRect : public CGraphTwoPoint {
  public:
    CGraphRoundRect() : CGraphTwoPoint(kGraphRoundRect) {}

    BOOL HitTest(int x, int y) override;

  protected:
    void DrawFigure(QPainter* dc, GraphPoint a, GraphPoint b) override;
};
