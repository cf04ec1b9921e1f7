// A button showing a colour swatch and a drop-down arrow. A click opens the colour grid popup;
// the choice is stored on the button and reported to the parent, synchronously, with
// WM_COLOUR_CLOSEUP, WM_COLOUR_SELENDOK and WM_COLOUR_PICKED (wParam = colour, lParam = the
// button's control id); a cancelled popup sends WM_COLOUR_CLOSEUP and WM_COLOUR_SELENDCANCEL.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <QRect>

#include "base/BaseTypes.h"
#include "platform/WindowMessages.h"
#include "shell/ColorRef.h"

class CColourPickerPopup;
class FlatFrameTracker;

inline constexpr UINT WM_COLOUR_PICKED = WM_USER + 5;
inline constexpr UINT WM_COLOUR_SELCHANGE = WM_USER + 1001;
inline constexpr UINT WM_COLOUR_DROPDOWN = WM_USER + 1002;
inline constexpr UINT WM_COLOUR_CLOSEUP = WM_USER + 1003;
inline constexpr UINT WM_COLOUR_SELENDOK = WM_USER + 1004;
inline constexpr UINT WM_COLOUR_SELENDCANCEL = WM_USER + 1005;

class CColourPicker : public QPushButton, public MessageTarget {
    Q_OBJECT

  public:
    explicit CColourPicker(QWidget* parent = nullptr, UINT id = 0);
    ~CColourPicker() override;

    COLORREF GetColour() const { return colour_; }
    // Stores the colour and redraws; sends nothing.
    void SetColour(COLORREF colour);
    void SetDlgCtrlID(UINT id) { id_ = id; }
    UINT GetDlgCtrlID() const { return id_; }
    // Sizes the button to hold its arrow and computes the arrow's rectangle.
    void SetWindowSize();
    QRect ArrowRect() const { return arrowRect_; }
    bool IsActive() const { return active_; }
    // The open popup, or null.
    CColourPickerPopup* Popup() const { return popup_.data(); }
    void OnClicked();

    int FrameState() const;
    static bool HoverFlag();

    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void TellParent(UINT message, COLORREF colour);

    bool pressed_ = false;
    bool active_ = false;
    COLORREF colour_;
    QRect arrowRect_;
    UINT id_;
    QPointer<CColourPickerPopup> popup_;
    FlatFrameTracker* tracker_;  // child of the button
};
