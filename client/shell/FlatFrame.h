// The flat frame of the image combo box and the colour picker: flat while the mouse is away,
// raised while it is over the control, sunken while the control is pressed. A 10 ms timer
// watches the cursor while it is over the control and stops once it has left.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <functional>

#include "shell/ColorRef.h"

class QPainter;
class QWidget;

inline constexpr int kFlatFrameNormal = 1;
inline constexpr int kFlatFrameHover = 2;
inline constexpr int kFlatFramePressed = 4;
inline constexpr int kFlatFrameTimerMs = 10;

struct FlatFrameColours {
    COLORREF face;
    COLORREF light;
    COLORREF shadow;
};

// The face, light and shadow colours of a widget's palette.
FlatFrameColours FlatFrameColoursOf(const QWidget* widget);

// Draws the frame on dc over the client rectangle; dropWidth is the width of the drop-down
// button area at the right.
void DrawFlatFrame(QPainter* dc, const QRect& client, int state, COLORREF topLeft,
                   COLORREF bottomRight, bool enabled, const FlatFrameColours& colours,
                   int dropWidth);

// Hover tracking of one control. The hover flag is shared by every control of one class.
class FlatFrameTracker : public QObject {
  public:
    FlatFrameTracker(QWidget* control, bool* sharedHoverFlag);
    ~FlatFrameTracker() override;

    void OnMouseMove();
    void OnLButtonDown();
    void OnLButtonUp();
    void OnTimer();

    // The frame the control shows now, and its colours.
    int State() const { return state_; }
    COLORREF TopLeft() const;
    COLORREF BottomRight() const;
    bool IsPressed() const { return pressed_; }
    bool IsTimerRunning() const { return timer_.isActive(); }
    // Draws the current frame over the control's client area.
    void Paint(QPainter* dc, int dropWidth) const;

    // Where the cursor is, in screen coordinates; tests replace it.
    static void SetCursorSource(std::function<QPoint()> source);

  private:
    void SetState(int state);

    QPointer<QWidget> control_;
    bool* hover_;
    bool pressed_ = false;
    int state_ = kFlatFrameNormal;
    QTimer timer_;
};
