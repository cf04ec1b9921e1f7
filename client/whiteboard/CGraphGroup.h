// A group of objects that move and scale together; a whiteboard file is loaded as one. The
// children keep their own records inside the group's record.
#pragma once

#include <memory>
#include <vector>

#include "whiteboard/CGraph.h"

class CGraphGroup : public CGraph {
  public:
    CGraphGroup() : CGraph(kGraphGroup) {}

    BOOL OnLButtonDown(QPainter* dc, UINT keyFlags, int x, int y) override;
    BOOL OnLButtonUp(QPainter* dc, UINT keyFlags, int x, int y) override;
    BOOL OnMouseMove(QPainter* dc, UINT keyFlags, int x, int y) override;
    int HitHandle(int x, int y) override;
    GraphRect* GetBoundRect(GraphRect* rect) override;
    int Save(ByteWriter& out) override;
    BOOL Load(DWORD page, QWidget* owner, DWORD id1, DWORD id2, const BYTE* data,
              int length) override;
    void Draw(QPainter* dc) override;

    void SetChildrenStyle(COLORREF penColour, COLORREF fillColour, int penStyle, int penWidth,
                          int brushStyle, const LOGFONTA& font);
    // Fixes the reference size and points for scaling; later calls do nothing unless the
    // children's points no longer match the reference.
    void Prepare();
    // Lays the children out anew after the group's corners moved.
    void ScaleChildren();

    void AddChild(std::unique_ptr<CGraph> child) { children_.push_back(std::move(child)); }
    int ChildCount() const { return static_cast<int>(children_.size()); }
    CGraph* Child(int index) const { return children_.at(index).get(); }
    bool IsPrepared() const { return prepared_ != 0; }

  private:
    int ReferencePointCount() const;

    int refWidth_ = 0;
    int refHeight_ = 0;
    double aspect_ = 0;
    std::vector<std::unique_ptr<CGraph>> children_;
    std::vector<DWORD> refPoints_;
    GraphPoint refOrigin_;
    DWORD prepared_ = 0;
};
