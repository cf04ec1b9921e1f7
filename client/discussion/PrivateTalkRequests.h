// The talk requests of one member, both ways: the request dialog I run to ask someone for a
// private talk, and one answer dialog per request someone sent me. An agreed talk (I accepted,
// or the member I asked accepted) is handed to the frame, which opens the private tab.
//
// Only what fits a request in progress is taken: a reply counts only from the member I am
// asking while I ask, a request only from a listed member, and at most a few answer dialogs
// wait at a time, so no peer can open my microphone or flood the screen by himself.
//
// User-interface thread (command 11 sub-codes 2 and 3 travel with delivery class 3); a command
// that arrives on another thread is carried there.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

#include "base/BaseTypes.h"
#include "discussion/DiscussionEnvironment.h"

class CTalkAnswerDlg;
class CTalkRequestDlg;
class DiscussionSender;
class QWidget;

class PrivateTalkRequests : public QObject {
  public:
    static constexpr int kMaxAnswerDialogs = 8;
    static constexpr int kMaxAnswerDialogsPerMember = 2;

    PrivateTalkRequests(const DiscussionEnvironment& env, DiscussionSender& sender,
                        QWidget* dialogParent = nullptr);
    ~PrivateTalkRequests() override;

    // The talk with member is agreed; iAsked: I was the asking side.
    void SetOnTalkAgreed(std::function<void(DWORD member, bool iAsked)> agreed) {
        onAgreed_ = std::move(agreed);
    }
    // The frame's private-talk command: asks the member, showing the request dialog
    // (window-modal; returns at once). False when a request runs or the member is not listed.
    bool RequestTalk(DWORD memberId);
    // Peer command 11, sub-codes 2 (request) and 3 (reply); body after the sender id. Any
    // thread (carried to the user-interface thread).
    void OnTalkCommand(BYTE subCode, DWORD senderId, const BYTE* body, int len);
    // Closes every answer dialog of the member without answering.
    void CloseAnswersOf(DWORD memberId);

    CTalkRequestDlg* Request() const;
    std::vector<CTalkAnswerDlg*> AnswerDialogs() const;

  private:
    void OnRequest(DWORD senderId, bool request);
    void OnReply(DWORD senderId, bool accepted);
    void OnAnswerAccepted(DWORD memberId);
    void Forget(CTalkAnswerDlg* dialog);

    const DiscussionEnvironment& env_;
    DiscussionSender& sender_;
    QPointer<QWidget> parent_;
    std::function<void(DWORD, bool)> onAgreed_;
    QPointer<CTalkRequestDlg> request_;
    std::vector<QPointer<CTalkAnswerDlg>> answers_;
};
