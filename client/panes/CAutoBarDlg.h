// The small always-on-top strip at the top edge of the screen while another member's screen
// is shown: a title and two buttons (full screen on/off, stop). When the pointer has left it,
// it slides up until only a 4-pixel edge shows; the pointer on that edge brings it back.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>

#include "panes/PaneCommands.h"
#include "platform/WindowMessages.h"

class QLabel;
class QTimer;
class QToolBar;

class CAutoBarDlg : public QWidget, public MessageTarget {
    Q_OBJECT
  public:
    static constexpr int kTemplateId = 206;
    static constexpr UINT kToolBarResource = 245;
    static constexpr UINT kToolBarBitmap = 218;
    static constexpr int kCheckPeriodMs = 1000;
    static constexpr int kVisibleEdge = 4;    // what stays of a hidden strip
    static constexpr int kHideTopLimit = 16;  // a strip moved lower than this stays
    static constexpr int kRightMargin = 50;
    static constexpr int kTipChars = 79;  // a tool tip's longest text

    explicit CAutoBarDlg(QWidget* parent = nullptr);
    ~CAutoBarDlg() override;

    void SetCommandSink(CommandSink sink) { sink_ = std::move(sink); }
    void SetTitle(const QString& title);
    void SetStopAllowed(BOOL allowed);
    // Where the pointer is and how wide the screen is; tests inject both.
    void SetPointerSource(std::function<QPoint()> pointer) { pointer_ = std::move(pointer); }
    void SetScreenWidth(std::function<int()> width) { screenWidth_ = std::move(width); }

    // Shows the strip at the top right of the screen and starts watching the pointer.
    void Create();
    // One look at the pointer (the timer's work).
    void CheckPointer();
    // The pointer moved over the strip.
    void OnPointerOver();
    BOOL IsHidden() const { return hidden_; }
    BOOL IsFullScreen() const { return fullScreen_; }
    QToolBar* ToolBar() const { return bar_; }
    QString ToolTipText(UINT id) const;

    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

  private:
    void OnCommand(UINT id);

    CommandSink sink_;
    QLabel* title_ = nullptr;
    QToolBar* bar_ = nullptr;
    QTimer* timer_ = nullptr;
    QString titleText_;
    BOOL stopAllowed_ = TRUE;
    BOOL fullScreen_ = FALSE;
    BOOL hidden_ = FALSE;
    std::function<QPoint()> pointer_;
    std::function<int()> screenWidth_;
};
