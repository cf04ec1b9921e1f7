// The floating status bar at the top edge of the screen. On a teacher-side member it counts
// raised hands and offers "Details" (the hand-up list); on a student it tells that he is logged
// in, speaking or casting his video. It slides up out of the way (4 pixels stay on the screen)
// when the pointer is elsewhere, but stays down for five seconds after a hand goes up.
#pragma once

#include <QDialog>
#include <QRect>

#include <functional>

#include "base/BaseTypes.h"
#include "discussion/DiscussionEnvironment.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class CStudentBarDlg : public QDialog {
  public:
    static constexpr int kTickMs = 1000;
    static constexpr int kRightMargin = 200;
    static constexpr int kVisibleWhenUp = 4;
    static constexpr int kNearTop = 16;
    static constexpr int kHoldSeconds = 5;
    static constexpr UINT kHandUpSound = 0;
    static constexpr UINT kDetailsCommand = 1246;

    explicit CStudentBarDlg(const DiscussionEnvironment& env, QWidget* parent = nullptr);

    // Teacher side: the hand-up count and "Details"; a student: the status text.
    void ShowDetails(bool show);
    // A member's hand went up or down.
    void SetHandUp(bool up);
    // No hand is up any more (the link to the server was lost: the list is gone).
    void ClearHandUps();
    // false slides the bar up (it stays shown); true slides it down when it is up.
    void AutoHide(bool show);

    int HandUpCount() const { return count_; }
    bool IsSlidUp() const { return slidUp_; }
    // The student's status line ("Logined classroom", "Please speaking......", ...).
    QString StatusText() const;
    // The "Hide" button.
    void OnHide();
    // One tick of timer 1.
    void Tick();
    // Places the bar at the top of the screen (on opening).
    void PlaceOnScreen();

    // Where the screen is and whether the pointer is over the bar (tests set both).
    void SetScreenRect(const QRect& screen) { screen_ = screen; }
    void SetPointerInside(std::function<bool()> inside) { pointerInside_ = std::move(inside); }
    // "Details" and the hand-up count's owner: the frame's command 1246.
    void SetPostCommand(std::function<void(UINT)> post) { postCommand_ = std::move(post); }

  protected:
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // mayHide: with ShowInfo on, a bar without raised hands is hidden as well.
    void SlideUp(bool mayHide);
    void SlideDown();
    QRect Screen() const;
    bool PointerInside() const;

    const DiscussionEnvironment& env_;
    int count_ = 0;
    bool slidUp_ = false;
    bool recentHandUp_ = false;
    int recentSeconds_ = 0;
    bool placed_ = false;
    QRect screen_;
    std::function<bool()> pointerInside_;
    std::function<void(UINT)> postCommand_;
    QPoint dragOffset_;
    QPushButton* handUp_;
    QLineEdit* count_edit_;
    QPushButton* details_;
    QPushButton* hide_;
    QLabel* status_;
    QTimer* timer_;
};
