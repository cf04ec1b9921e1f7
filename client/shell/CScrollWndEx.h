// The complete scrolling window: like CScrollWnd, but it shows, hides and sizes its scroll
// bars itself, paints through OnPrepareDC and OnDraw, and offers a scale-to-fit mode that
// stretches the total logical size onto the client area.
#pragma once

#include "shell/ScrollGeometry.h"

#include <QAbstractScrollArea>
#include <QTransform>

#include "base/BaseTypes.h"
#include "shell/MapMode.h"
#include "shell/ScrollCodes.h"

class CScrollWndEx : public QAbstractScrollArea {
    Q_OBJECT

  public:
    explicit CScrollWndEx(QWidget* parent = nullptr);
    ~CScrollWndEx() override;

    // Makes the window a child of parent in rect with a sunken client edge, a white
    // background and the style's visibility; TRUE.
    BOOL Create(QWidget* parent, const QRect& rect, DWORD style);

    void ResetScrollSizes(int cx, int cy);
    void SetScrollSizes(int mapMode, QSize total, QSize page = QSize(0, 0),
                        QSize line = QSize(0, 0));
    void SetScaleToFitSize(int cx, int cy);
    void ScrollToPosition(QPoint logical);
    void ScrollToDevicePosition(int x, int y);
    QPoint GetScrollPosition() const;
    void UpdateBars();
    // Client size with the shown bars given back; TRUE when both dimensions exceed the bars.
    BOOL GetTrueClientSize(QSize* client, QSize* barSizes) const;
    void GetScrollBarSizes(QSize* sizes) const;
    void GetScrollBarState(QSize client, bool* needH, bool* needV, QSize* range, QPoint* move,
                           BOOL insideClient) const;

    virtual void OnDraw(QPainter* dc);
    virtual void OnPrepareDC(QPainter* dc, bool printing = false);
    virtual BOOL OnScroll(UINT code, UINT pos, BOOL doScroll = TRUE);
    virtual BOOL OnScrollBy(QSize delta, BOOL doScroll = TRUE);
    virtual void OnInitialUpdate();
    virtual void OnUpdate(QObject* sender, qintptr hint, QObject* hintObject);
    void OnHScroll(UINT code, UINT pos);
    void OnVScroll(UINT code, UINT pos);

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
    QPoint GetScrollLimit() const;
    bool IsBarShown(Qt::Orientation orientation) const;
    // The client area: the window inside its edge less the shown bars.
    QSize ClientSize() const;
    // Times UpdateBars was entered while it ran (kept for diagnosis).
    int BlockedBarUpdates() const { return blockedUpdates_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void OnBarAction(Qt::Orientation orientation, int action);
    void ShowBar(Qt::Orientation orientation, bool shown);

    QSize viewSize_;
    int mapMode_ = MM_TEXT;
    QSize totalLog_{10, 10};
    QSize totalDev_{20, 20};
    QSize page_{0, 0};
    QSize line_{0, 0};
    BOOL centre_ = FALSE;
    bool inUpdateBars_ = false;
    bool created_ = false;
    int blockedUpdates_ = 0;
};
