// The splash window: a borderless window in the middle of the screen that shows the skin's
// splash picture while the program starts and its login dialog is open. Start-up makes it
// just before the login dialog and destroys it at the end of start-up.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "base/BaseTypes.h"

class CJpeg;

class CSplashWnd : public QWidget {
  public:
    // Key and default of the picture in the skin description file.
    static constexpr const char* kSkinSection = "Main";
    static constexpr const char* kSplashKey = "Splash";
    static constexpr const char* kDefaultSplash = "Skin\\splash.jpg";
    // Screens wider than this use the skin's "1024.ini", the others its "800.ini".
    static constexpr int kNarrowScreenWidth = 800;

    CSplashWnd();
    ~CSplashWnd() override;
    CSplashWnd(const CSplashWnd&) = delete;
    CSplashWnd& operator=(const CSplashWnd&) = delete;

    // The splash picture of a skin: [Main] Splash of the skin description file for a screen of
    // screenWidth pixels, under "<programDir>Skin/<skinName>/". programDir ends in "/".
    static QString PicturePath(const QString& programDir, const QString& skinName, int screenWidth);

    // Loads the JPEG picture and shows the window at the picture's size, centred on the
    // screen. FALSE, with nothing shown, when the picture cannot be loaded.
    BOOL Create(const QString& picturePath);
    // The same with a picture already in memory; FALSE for a null picture.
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

    std::unique_ptr<CJpeg> jpeg_;
    QImage image_;
    std::optional<QRect> screen_;
    std::function<void()> onActivate_;
};
