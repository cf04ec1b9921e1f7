// The black cover over a locked student's screen: frameless, on top of everything, over the
// whole primary screen, with "Screen locked!" in yellow across the middle.
#pragma once

#include <QWidget>

class CScreenLockDlg : public QWidget {
  public:
    static constexpr int kTextHeight = 42;

    explicit CScreenLockDlg(QWidget* parent = nullptr);
    // Covers the primary screen (or geometry, for tests) and shows the window.
    void ShowOver(const QRect& geometry);
    void ShowOverPrimaryScreen();
    QString Text() const { return text_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
};
