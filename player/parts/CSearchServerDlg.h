// The modeless "Search server" dialog: shown while the search socket listens; when no class is
// announced within kSearchTimeoutMs it says so and closes. Cancel closes it (the search socket
// keeps listening).
#pragma once

#include <QDialog>

class QTimer;

class CSearchServerDlg : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogId = 141;
    static constexpr int kSearchTimeoutMs = 6000;

    explicit CSearchServerDlg(QWidget* parent = nullptr, int timeoutMs = kSearchTimeoutMs);
    // Translates, centres over the parent and starts the timer.
    void Open();

  private:
    void OnTimeout();
    QTimer* timer_ = nullptr;
};
