// A freehand stroke: every mouse position, drawn as a polyline; saved as a line record. A wide
// stroke keeps its rasterised outline until its points or pen change: stroking wide
// round-jointed pens is most of what drawing a page costs.
#pragma once

#include "whiteboard/CGraph.h"

class CGraphPencil : public CGraph {
  public:
    CGraphPencil() : CGraph(kGraphPencil) {}

    BOOL OnLButtonDown(QPainter* dc, UINT keyFlags, int x, int y) override;
    BOOL OnLButtonUp(QPainter* dc, UINT keyFlags, int x, int y) override;
    BOOL OnMouseMove(QPainter* dc, UINT keyFlags, int x, int y) override;
    BOOL HitTest(int x, int y) override;
    GraphRect* GetBoundRect(GraphRect* rect) override;
    int Save(ByteWriter& out) override;
    BOOL Load(DWORD page, QWidget* owner, DWORD id1, DWORD id2, const BYTE* data,
              int length) override;
    void Draw(QPainter* dc) override;
};
