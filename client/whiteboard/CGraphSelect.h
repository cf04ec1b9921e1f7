// The rubber band of the Object and Delete tools: dragged out from a corner, drawn as a
// dotted frame, never saved or sent.
#pragma once

#include "whiteboard/CGraph.h"

class CGraphSelect : public CGraph {
  public:
    CGraphSelect() : CGraph(kGraphSelect) {}

    BOOL OnLButtonDown(QPainter* dc, UINT keyFlags, int x, int y) override;
    BOOL OnLButtonUp(QPainter* dc, UINT keyFlags, int x, int y) override;
    BOOL OnMouseMove(QPainter* dc, UINT keyFlags, int x, int y) override;
    GraphRect* GetBoundRect(GraphRect* rect) override;
    void Draw(QPainter* dc) override;
};
