// A sizing bar that hosts one widget filling its client area and draws either a plain caption
// with a gripper or a picture frame from the skin with a caption text and a voice level meter.
//
// DrawLevel may be called from any thread (the microphone and voice receive threads): it only
// counts, stores the level atomically and queues a repaint of the meter on the user-interface
// thread, which alone paints. Everything else runs on the user-interface thread. Whoever feeds
// levels stops doing so before the bar is destroyed.
#pragma once

#include <QFont>
#include <QImage>
#include <QTimer>
#include <atomic>

#include "bars/CZControlBar.h"
#include "bars/internal/SkinFrame.h"
#include "config/SkinLayout.h"
#include "platform/WindowMessages.h"

class CZControlBarG : public CZControlBar, public MessageTarget {
    Q_OBJECT

  public:
    // Sets the caption; lParam is a NUL-terminated UTF-8 text valid during the call (so sent,
    // not posted) or 0 for the translated "Video".
    static constexpr UINT kCaptionMessage = WM_USER + 106;
    static constexpr int kLevelTimerMs = 3000;
    // Only every this many level reports are drawn.
    static constexpr int kLevelDrawEvery = 5;
    static constexpr int kGripperWidth = 4;
    static constexpr int kCaptionTextX = 20;

    explicit CZControlBarG(QWidget* parent = nullptr);
    ~CZControlBarG() override;

    // The hosted widget, its object id, whether the bar shows a gripper while docked and
    // whether a click in it starts a drag. Before Create.
    void SetHostedChild(QWidget* child, UINT childId, BOOL gripper, BOOL dragAllowed);
    void SetColors(QWidget* child, UINT childId, BOOL gripper, BOOL dragAllowed) {
        SetHostedChild(child, childId, gripper, dragAllowed);
    }
    // The level meter's rectangle in the skin picture, the caption font size and colour.
    void SetCaptionStyle(const RectValue& levelRect, int fontSize, COLORREF textColour);
    void SetCloseButton(const RectValue& levelRect, int fontSize, COLORREF textColour) {
        SetCaptionStyle(levelRect, fontSize, textColour);
    }
    // The frame picture, the rectangle of it inside the frame and the widths of the unstretched
    // left pieces of its top and bottom strips. A null picture gives the plain drawing.
    void SetCaptionBitmap(const QImage& picture, const RectValue& inner, int topCorner,
                          int bottomCorner);
    void SetCaption(const QString& caption);
    void DrawCaption(const QString& caption) { SetCaption(caption); }
    QString Caption() const { return m_strCaption; }
    // A voice level (16-bit amplitude, sign ignored); any thread.
    void DrawLevel(int level);
    void NcPaintCaption(int level) { DrawLevel(level); }
    BOOL HasGripper() const;
    bool HasSkin() const { return m_bHasSkin.load(); }
    // Shows a small close button at the caption's right end (the video bars have one).
    void SetHasCloseButton(bool on);

    // The level last drawn and how many level reports were counted since the last reset.
    int DrawnLevel() const { return m_nDrawnLevel; }
    int LevelCallCount() const { return m_nLevelCalls.load(); }
    // Runs one tick of the level timer (the timer calls it every kLevelTimerMs).
    void OnLevelTimer();
    // The meter's rectangle in bar coordinates, empty without a skin.
    QRect LevelMeterRect() const;

    int CaptionHeight() const override;
    QMargins NcCalcClient(UINT dockBarId) const override;
    void NcPaintGripper(QPainter& painter, const QRect& barRect) override;
    QString CaptionText() const override { return m_strCaption; }
    QRect CloseButtonRect() const override;
    void OnCloseButton() override;

    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  signals:
    void closeClicked();

  private:
    void RepaintMeter();

    UINT m_nChildId = 0;
    BOOL m_bGripper = TRUE;
    QFont m_font;
    int m_nFontHeight = -12;
    COLORREF m_crText = 0x00FF0000;
    RectValue m_rcLevel;
    bars_internal::SkinFrame m_skin;
    std::atomic<bool> m_bHasSkin{false};
    QString m_strCaption;
    bool m_bCloseButton = false;

    std::atomic<int> m_nLevelCalls{0};
    std::atomic<int> m_nLevel{0};
    std::atomic<bool> m_bLevelDrawn{false};
    std::atomic<bool> m_bRepaintQueued{false};
    int m_nDrawnLevel = 0;  // user-interface thread
    QTimer m_levelTimer;
    bool m_bTimerStarted = false;
};
