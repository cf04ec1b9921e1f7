// "Add/Decrease score": asks for the number of points (0 to 100, 5 at first) that the frame's
// add-score and decrease-score commands apply to the chosen members.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

class CScoreDlg : public QDialog {
  public:
    static constexpr int kDefaultAmount = 5;
    static constexpr int kMinAmount = 0;
    static constexpr int kMaxAmount = 100;

    explicit CScoreDlg(const QString& prompt, QWidget* parent = nullptr);

    int Amount() const { return amount_; }
    void SetAmount(int amount);
    QString Prompt() const;
    QLineEdit* Edit() const { return edit_; }

    // OK: takes the value when it is a whole number in range, else says so and stays open.
    void accept() override;

  private:
    int amount_ = kDefaultAmount;
    QLabel* prompt_;
    QLineEdit* edit_;
};
