// The connecting dialog: starts a connect attempt through the hub, shows its result in the
// words of the result codes, offers Reconnect, and gives up waiting after ten seconds.
#pragma once

#include <QDialog>
#include <QTimer>

#include <functional>

#include "app/ClientContext.h"
#include "platform/WindowMessages.h"

class CNetHub;
class QLabel;
class QPushButton;

class CConnectingDlg : public QDialog, public MessageTarget {
  public:
    static constexpr int kTimeOutMs = 10000;
    // Automatic reconnection waits this long between attempts, so an unreachable server is
    // not hammered.
    static constexpr int kAutoReconnectPauseMs = 1000;
    static constexpr UINT kResultMessage = WM_USER + 200;

    explicit CConnectingDlg(ClientContext& context, QWidget* parent = nullptr);

    // Set by the main frame after a lost connection: a failed connect is retried by itself.
    static void SetAutoReconnect(bool on);
    static bool AutoReconnect();
    // Called with every result code and the text shown (tests, and the test run mode).
    void SetResultObserver(std::function<void(int, const QString&)> observer);

    QLabel* StatusText() const { return status_; }
    QPushButton* ReconnectButton() const { return reconnect_; }
    int LastResult() const { return lastResult_; }

    // A connect attempt (also the Reconnect button).
    void OnReconnect();
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void OnResult(int code);

    ClientContext& context_;
    QLabel* status_ = nullptr;
    QPushButton* reconnect_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QTimer timer_;
    QString titleFormat_;
    bool started_ = false;
    int lastResult_ = -1;
    std::function<void(int, const QString&)> observer_;
};
