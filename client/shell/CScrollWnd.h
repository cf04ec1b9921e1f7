// A plain child window with scroll-view behaviour: a total size in logical units, a mapping
// mode, page and line steps, scroll ranges and positions, and a painter preparation that
// shifts the origin by the scroll position. The lighter of the two scrolling windows: it sets
// its ranges itself and its bars follow the window style (shown while their range is not
// empty). Subclasses paint on viewport() and call OnPrepareDC on their painter.
#pragma once

#include "shell/ScrollGeometry.h"

#include <QAbstractScrollArea>
#include <QTransform>

#include "base/BaseTypes.h"
#include "shell/MapMode.h"
#include "shell/ScrollCodes.h"

class CScrollWnd : public QAbstractScrollArea {
    Q_OBJECT

  public:
    explicit CScrollWnd(QWidget* parent = nullptr);
    ~CScrollWnd() override;

    // Places the window in parent with rect and the style bits (WS_HSCROLL, WS_VSCROLL give
    // the bars, WS_VISIBLE shows it); TRUE.
    BOOL Create(QWidget* parent, const QRect& rect, DWORD style);

    void ResetScrollSizes(int cx, int cy);
    void SetScrollSizes(int mapMode, QSize total, QSize page = QSize(0, 0),
                        QSize line = QSize(0, 0));
    void ScrollToPosition(QPoint logical);
    void ScrollToDevicePosition(int x, int y);
    QPoint GetScrollPosition() const;

    virtual void OnPrepareDC(QPainter* dc, bool printing = false);
    // code: low byte horizontal, high byte vertical request (SB_NONE for none).
    virtual BOOL OnScroll(UINT code, UINT pos, BOOL doScroll = TRUE);
    virtual BOOL OnScrollBy(QSize delta, BOOL doScroll = TRUE);
    void OnHScroll(UINT code, UINT pos);
    void OnVScroll(UINT code, UINT pos);

    // The painter mapping OnPrepareDC sets, and a client point in page units.
    QTransform PrepareTransform(bool printing = false) const;
    QPoint DPtoLP(QPoint client) const;
    // The map mode and sizes the scroll arithmetic works with.
    ScrollGeometry Geometry() const;

    int GetMapMode() const { return mapMode_; }
    QSize GetTotalSize() const { return totalLog_; }
    QSize GetDeviceTotalSize() const { return totalDev_; }
    QSize GetPageSize() const { return page_; }
    QSize GetLineSize() const { return line_; }
    QSize GetViewSize() const { return viewSize_; }
    void SetCenter(BOOL centre) { centre_ = centre; }
    BOOL IsCenter() const { return centre_; }
    // Highest scroll position of each axis.
    QPoint GetScrollLimit() const;
    QSize ClientSize() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void OnBarAction(Qt::Orientation orientation, int action);
    void ApplyBarPolicies();

    QSize viewSize_;
    int mapMode_ = MM_TEXT;
    QSize totalLog_{10, 10};
    QSize totalDev_{20, 20};
    QSize page_{0, 0};
    QSize line_{0, 0};
    BOOL centre_ = FALSE;
    bool created_ = false;
    bool hasHScroll_ = true;
    bool hasVScroll_ = true;
    bool inReset_ = false;
    bool resizePending_ = false;
};
