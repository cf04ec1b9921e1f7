// The complete scrolling window: like CScrollWnd, but it shows, hides and sizes its scroll
// bars itself, paints through OnPrepareDC and OnDraw, and offers a scale-to-fit mode that
// stretches the total logical size onto the client area.
#pragma once

#include "shell/ScrollWindowBase.h"

class CScrollWndEx : public ScrollWindowBase {
    Q_OBJECT

  public:
    explicit CScrollWndEx(QWidget* parent = nullptr);
    ~CScrollWndEx() override;

    // Makes the window a child of parent in rect with a sunken client edge, a white
    // background and the style's visibility; TRUE.
    BOOL Create(QWidget* parent, const QRect& rect, DWORD style);

    void ResetScrollSizes(int cx, int cy);
    void SetScaleToFitSize(int cx, int cy);
    void UpdateBars();
    // Client size with the shown bars given back; TRUE when both dimensions exceed the bars.
    BOOL GetTrueClientSize(QSize* client, QSize* barSizes) const;
    void GetScrollBarSizes(QSize* sizes) const;
    void GetScrollBarState(QSize client, bool* needH, bool* needV, QSize* range, QPoint* move,
                           BOOL insideClient) const;

    virtual void OnDraw(QPainter* dc);
    virtual void OnInitialUpdate();
    virtual void OnUpdate(QObject* sender, qintptr hint, QObject* hintObject);
    bool IsBarShown(Qt::Orientation orientation) const;
    // The client area: the window inside its edge less the shown bars.
    QSize ClientSize() const override;
    // Times UpdateBars was entered while it ran (kept for diagnosis).
    int BlockedBarUpdates() const { return blockedUpdates_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void ApplyScrollSizes(int oldMapMode) override;
    bool CanScroll(Qt::Orientation orientation) const override;

  private:
    void ShowBar(Qt::Orientation orientation, bool shown);

    bool inUpdateBars_ = false;
    int blockedUpdates_ = 0;
};
