// A plain child window with scroll-view behaviour: a total size in logical units, a mapping
// mode, page and line steps, scroll ranges and positions, and a painter preparation that
// shifts the origin by the scroll position. The lighter of the two scrolling windows: it sets
// its ranges itself and its bars follow the window style (shown while their range is not
// empty). Subclasses paint on viewport() and call OnPrepareDC on their painter.
#pragma once

#include "shell/ScrollWindowBase.h"

class CScrollWnd : public ScrollWindowBase {
    Q_OBJECT

  public:
    explicit CScrollWnd(QWidget* parent = nullptr);
    ~CScrollWnd() override;

    // Places the window in parent with rect and the style bits (WS_HSCROLL, WS_VSCROLL give
    // the bars, WS_VISIBLE shows it); TRUE.
    BOOL Create(QWidget* parent, const QRect& rect, DWORD style);

    void ResetScrollSizes(int cx, int cy);
    QSize ClientSize() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void ApplyScrollSizes(int oldMapMode) override;
    bool CanScroll(Qt::Orientation orientation) const override;

  private:
    void ApplyBarPolicies();

    bool hasHScroll_ = true;
    bool hasVScroll_ = true;
    bool inReset_ = false;
    bool resizePending_ = false;
};
