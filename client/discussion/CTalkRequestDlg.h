// The asking side of a private talk: "Request dialog......" with a 30-second countdown. Opening
// sends the request; a reply, the countdown or Cancel ends it; Cancel (and only Cancel) sends
// the withdrawal.
#pragma once

#include <QDialog>

#include "base/BaseTypes.h"
#include "discussion/DiscussionEnvironment.h"

class DiscussionSender;
class QLabel;
class QTimer;

class CTalkRequestDlg : public QDialog {
  public:
    static constexpr int kSeconds = 30;
    static constexpr int kTickMs = 1000;
    static constexpr UINT kAskSound = 2;

    CTalkRequestDlg(const DiscussionEnvironment& env, DiscussionSender& sender, DWORD askedId,
                    QWidget* parent = nullptr);
    ~CTalkRequestDlg() override;

    DWORD AskedId() const { return askedId_; }
    int SecondsLeft() const { return seconds_; }
    bool Ended() const { return ended_; }
    // Sends the request and starts the countdown (called by Start before the dialog shows).
    void Begin();
    // The asked member's reply.
    void OnReply(bool accepted);
    // One second of the countdown.
    void Tick();
    // Cancel, the countdown or a reply: the dialog ends.
    void reject() override;

  private:
    const DiscussionEnvironment& env_;
    DiscussionSender& sender_;
    DWORD askedId_;
    int seconds_ = kSeconds;
    bool ended_ = false;
    bool begun_ = false;
    bool finished_ = false;
    QLabel* secondsLabel_;
    QTimer* timer_;
};
