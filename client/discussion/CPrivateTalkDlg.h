// One private talk with one member, shown as a tab of the forum view: by voice (through the
// voice subsystem's PrivateVoiceControl) and by short text lines sent by UDP straight to him.
// Opening starts the voice and, when asked, tells him; closing (destruction) stops the voice
// unless I am speaking to the class, and tells him.
//
// User-interface thread only; received lines come through the forum view.
#pragma once

#include <QWidget>

#include "base/BaseTypes.h"
#include "discussion/DiscussionEnvironment.h"
#include "protocol/UserRecord.h"

class DiscussionSender;
class PrivateVoiceControl;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;

class CPrivateTalkDlg : public QWidget {
  public:
    static constexpr int kTickMs = 1000;
    static constexpr int kMaxLines = 100;
    // The unread flag is cleared at the sixth tick and every fifth after it.
    static constexpr int kFirstClearTick = 6;
    static constexpr int kClearEveryTicks = 5;

    CPrivateTalkDlg(const DiscussionEnvironment& env, DiscussionSender* sender,
                    PrivateVoiceControl* voice, QWidget* parent = nullptr);
    ~CPrivateTalkDlg() override;

    // Starts the conversation with the member: his record is copied (false when he is not
    // listed), the voice started, and with notify the private voice start sent to him.
    virtual bool Open(DWORD memberId, bool notify);

    DWORD PeerId() const { return peer_.id; }
    const USER_RECORD& Peer() const { return peer_; }

    // One conversation line: "name:text"; sets the unread flag.
    void AppendLine(bool fromPeer, const QString& text);
    void SetDirty() { dirty_ = true; }
    bool IsDirty() const { return dirty_; }
    // Enter in the input line: sends it to the peer; false when nothing was sent.
    bool SendInput();
    // One tick of timer 1.
    void OnTick();

    QString ConversationText() const;
    QLineEdit* Input() const { return input_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    const DiscussionEnvironment& env_;
    DiscussionSender* sender_;
    PrivateVoiceControl* voice_;
    USER_RECORD peer_;
    bool opened_ = false;
    bool dirty_ = false;
    int ticks_ = 0;
    QPlainTextEdit* conversation_;
    QLabel* label_;
    QLineEdit* input_;
    QTimer* timer_;
};
