// What both scrolling windows (CScrollWnd, CScrollWndEx) share: the total size in logical
// units with its mapping mode, page and line steps, the scroll position read from and set on
// the bars (centred when the contents are smaller than the client area), scroll requests, and
// the painter preparation that shifts the origin by the scroll position. How the bars are
// shown and sized, and what the client area is, is each window's own.
#pragma once

#include <QAbstractScrollArea>
#include <QTransform>

#include "base/BaseTypes.h"
#include "shell/MapMode.h"
#include "shell/ScrollCodes.h"
#include "shell/ScrollGeometry.h"

class ScrollWindowBase : public QAbstractScrollArea {
    Q_OBJECT

  public:
    explicit ScrollWindowBase(QWidget* parent = nullptr);
    ~ScrollWindowBase() override;

    // Sets the total, page and line sizes in the units of mapMode; a zero page is a tenth of
    // the total, a zero line a tenth of the page.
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
    // The area the contents are shown in.
    virtual QSize ClientSize() const = 0;

  protected:
    // Whether requests may move the position along an axis.
    virtual bool CanScroll(Qt::Orientation orientation) const = 0;
    // Brings the bars up to sizes SetScrollSizes has just stored (their line steps are set).
    virtual void ApplyScrollSizes(int oldMapMode) = 0;
    // One pass of a reset: the view size from the client area less the border, a total of
    // cx × cy in MM_TEXT, and the origin shown.
    void ResetScrollSizesOnce(int cx, int cy);
    // Makes the window a child of parent (when it is not yet).
    void AttachTo(QWidget* parent);
    // Places the window in rect, marks it created and shows it when the style says so; TRUE.
    BOOL FinishCreate(const QRect& rect, DWORD style);

    QSize viewSize_;
    int mapMode_ = MM_TEXT;
    QSize totalLog_{10, 10};
    QSize totalDev_{20, 20};
    QSize page_{0, 0};
    QSize line_{0, 0};
    BOOL centre_ = FALSE;
    bool created_ = false;

  private:
    void OnBarAction(Qt::Orientation orientation, int action);
};
