// A caption-less black popup that covers an area (full-screen video) and turns Space, Enter,
// Esc and left or right clicks into one WM_LBUTTONDOWN (wParam 100, lParam 100) posted to its
// target window. The player's copy forwards only the keys and lets them go on to the dialog.
#pragma once

#include <QDialog>
#include <QPointer>

#include "base/BaseTypes.h"
#include "platform/WindowMessages.h"

class CCoverDlg : public QDialog {
    Q_OBJECT

  public:
    static constexpr WPARAM kNoticeWParam = 100;
    static constexpr LPARAM kNoticeLParam = 100;

    enum class InputRule {
        kKeysAndClicks,  // the client: keys and clicks, all swallowed
        kKeysOnly,       // the player: keys only, passed on after the notice
    };

    explicit CCoverDlg(QWidget* parent = nullptr, InputRule rule = InputRule::kKeysAndClicks);
    ~CCoverDlg() override;

    // Makes the window (hidden); TRUE.
    BOOL Create(QWidget* parent);
    void SetOwnerWnd(QObject* target) { target_ = target; }
    QObject* GetOwnerWnd() const { return target_.data(); }

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void Notify();

    QPointer<QObject> target_;
    InputRule rule_;
};
