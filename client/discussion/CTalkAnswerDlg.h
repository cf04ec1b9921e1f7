// The asked side of a private talk: "Received a request for dialoging" with Accept, Refuse and
// a 30-second countdown. Accept and Refuse (also the close box) answer the asking member; an
// expired request sends nothing.
#pragma once

#include <QDialog>

#include <functional>

#include "base/BaseTypes.h"
#include "discussion/DiscussionEnvironment.h"

class DiscussionSender;
class QLabel;
class QTimer;

class CTalkAnswerDlg : public QDialog {
  public:
    static constexpr int kSeconds = 30;
    static constexpr int kTickMs = 1000;
    static constexpr UINT kRequestSound = 3;

    CTalkAnswerDlg(const DiscussionEnvironment& env, DiscussionSender& sender, DWORD askingId,
                   QWidget* parent = nullptr);
    ~CTalkAnswerDlg() override;

    DWORD AskingId() const { return askingId_; }
    int SecondsLeft() const { return seconds_; }
    QString FromText() const;
    // Called once the talk is accepted (the frame then opens the private tab).
    void SetOnAccepted(std::function<void(DWORD askingId)> accepted) {
        onAccepted_ = std::move(accepted);
    }
    // Starts the countdown and the sound (on opening).
    void Begin();
    void Accept();
    void Refuse();
    void Tick();
    // Closes without answering (withdrawn or expired).
    void CloseSilently();
    bool Answered() const { return answered_; }

    void reject() override { Refuse(); }

  private:
    void Finish();

    const DiscussionEnvironment& env_;
    DiscussionSender& sender_;
    DWORD askingId_;
    int seconds_ = kSeconds;
    bool done_ = false;
    bool answered_ = false;
    std::function<void(DWORD)> onAccepted_;
    QLabel* from_;
    QLabel* secondsLabel_;
    QTimer* timer_;
};
