// The splash window: a borderless window in the middle of the screen that shows the skin's
// splash picture while the program starts and its login dialog is open. Start-up makes it
// just before the login dialog and destroys it at the end of start-up. The picture comes from
// the skin reader (SkinLayout::LoadSplashPicture), which checks and bounds it.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

#include "base/BaseTypes.h"

class CSplashWnd : public QWidget {
  public:
    CSplashWnd();
    ~CSplashWnd() override;
    CSplashWnd(const CSplashWnd&) = delete;
    CSplashWnd& operator=(const CSplashWnd&) = delete;

    // Shows the window at the picture's size, centred on the screen. FALSE, with nothing
    // shown, for a null picture.
    BOOL Create(const QImage& picture);

    // The screen to centre on; without one, the primary screen.
    void SetScreenRect(const QRect& screen) { screen_ = screen; }
    // Called each time the window is activated, after the default handling: start-up uses it
    // to bring the window it remembers back to the top.
    void SetActivationHook(std::function<void()> hook) { onActivate_ = std::move(hook); }

    bool IsOpen() const;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    BOOL ShowCentred(QSize size);
    QRect ScreenRect() const;

    QImage image_;
    std::optional<QRect> screen_;
    std::function<void()> onActivate_;
};
