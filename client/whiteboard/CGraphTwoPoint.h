// What the two-point shapes (line, rectangle, round rectangle, circle, ellipse) share: the
// mouse behaviour that drags out, moves and resizes them by their two points, the point
// handles, the bounds and the shape record. Each shape adds its drawing and hit test.
#pragma once

#include <optional>

#include "whiteboard/CGraph.h"

class CGraphTwoPoint : public CGraph {
  public:
    explicit CGraphTwoPoint(DWORD typeId) : CGraph(typeId) {}

    BOOL OnLButtonDown(QPainter* dc, UINT keyFlags, int x, int y) override;
    BOOL OnLButtonUp(QPainter* dc, UINT keyFlags, int x, int y) override;
    BOOL OnMouseMove(QPainter* dc, UINT keyFlags, int x, int y) override;
    int HitHandle(int x, int y) override;
    GraphRect* GetBoundRect(GraphRect* rect) override;
    int Save(ByteWriter& out) override;
    BOOL Load(DWORD page, QWidget* owner, DWORD id1, DWORD id2, const BYTE* data,
              int length) override;
    void Draw(QPainter* dc) override;

  protected:
    // The figure itself, with pen and brush made; only called with two points.
    virtual void DrawFigure(QPainter* dc, GraphPoint a, GraphPoint b) = 0;
    // Whether the object is filled (brush style other than hollow).
    bool Filled() const { return GetBrushStyle() != kBrushHollow; }
    // The common start of every hit test: FALSE outside the bounds, TRUE when selected,
    // otherwise no answer yet.
    std::optional<BOOL> HitPrelude(int x, int y);
};
